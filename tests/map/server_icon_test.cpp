// The server icon of a local server: set from a picture of any decoded
// format, fitted to 64 x 64, read back, refused when too large or no
// picture, and cleared.
#include "commands/caller.hpp"
#include "map/map_fixtures.hpp"
#include "map/picture_makers.hpp"

namespace ov {

// Declared by hand like the commands below it; the parameter types have to follow the definitions.
Result<std::optional<std::string>> get_server_icon(App& app, std::string id);
Result<std::string> set_server_icon(App& app, std::string id, std::string source);
Result<std::string> set_server_icon_upload(App& app, const Caller& caller, std::string id, std::string name,
                                           std::string data);
Result<> clear_server_icon(std::string id);

namespace {

namespace fs = std::filesystem;
using test::Colour;

constexpr const char* kNotPicture = "그림 파일이 아니거나 열 수 없는 형식이에요.";

class ServerIconTest : public test::MapServerTest {
 protected:
  // Writes the bytes under the home folder, outside the server folder, and returns the path to
  // pass as a source.
  fs::path picture(const std::string& name, const std::string& bytes) {
    fs::path file = home() / name;
    test::write_file(file, bytes);
    return file;
  }
};

// The tolerance applies to each colour channel by itself, while alpha must be exactly 255. A
// tolerance of 256 accepts any opaque colour.
bool near(const std::array<int, 4>& got, Colour want, int tolerance) {
  return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
         std::abs(got[2] - want.b) <= tolerance && got[3] == 255;
}

TEST_F(ServerIconTest, APictureIsFittedAndReadBack) {
  // left half red, right half blue: the cut keeps the middle of each
  map::Picture wide = test::solid_picture(200, 100, {255, 0, 0});
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 100; x < 200; ++x) std::memcpy(&wide.rgba[(y * 200 + x) * 4], "\0\0\xff\xff", 4);
  // The spaces and the newline around the path check that the source is trimmed.
  auto url = set_server_icon(app, "m1", "  " + picture("wide.png", test::png_bytes(wide)).string() + "\n");
  ASSERT_TRUE(url) << url.error();
  map::Picture icon = test::tile_picture(*url);
  EXPECT_EQ(icon.width, 64u);
  EXPECT_EQ(icon.height, 64u);
  // The cut keeps x 50 to 149 of the 200, so the colours meet at the middle of the icon. Pixel 4
  // comes from about x 56 and pixel 60 from about x 144, both well away from that edge.
  EXPECT_TRUE(near(test::pixel(icon, 4, 32), {255, 0, 0}, 1));
  EXPECT_TRUE(near(test::pixel(icon, 60, 32), {0, 0, 255}, 1));
  // Reading gives the same data URL that setting returned.
  EXPECT_EQ(get_server_icon(app, "m1").value(), *url);
  EXPECT_TRUE(fs::is_regular_file(folder / "server-icon.png"));
  auto audit = test::last_audit(app, "m1");
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->action, "아이콘 변경");

  EXPECT_TRUE(clear_server_icon("m1"));
  EXPECT_EQ(get_server_icon(app, "m1").value(), std::nullopt);
  EXPECT_TRUE(clear_server_icon("m1"));  // no icon: still fine
}

TEST_F(ServerIconTest, EveryDecodedFormatBecomesAnIcon) {
  // Three different values, so a reader that swaps channels is noticed.
  const Colour c{200, 100, 50};
  // The tolerance follows the format: 0 where the colour survives exactly, more for lossy JPEG and
  // for the 5:6:5 colours of BC1.
  struct Case {
    const char* name;
    std::string bytes;
    Colour want;
    int tolerance;
  };
  const Case cases[] = {
      {"png", test::png_bytes(test::solid_picture(8, 4, c)), c, 1},
      {"jpeg", test::jpeg_bytes(16, 8, c), c, 4},
      {"gif", test::gif_bytes(8, 4, c), c, 0},
      {"webp", test::webp_bytes(test::solid_picture(8, 4, c)), c, 0},
      {"tiff", test::tiff_bytes(home() / "scratch.tif", test::solid_picture(8, 4, c)), c, 0},
      {"bmp", test::bmp_bytes(8, 4, c), c, 0},
      {"ico-png", test::ico_bytes(16, 16, c, true), c, 0},
      {"ico-dib", test::ico_bytes(16, 16, c, false), c, 0},
      {"dds", test::dds_bytes(8, 4, c, false), c, 0},
      {"dds-bc1", test::dds_bytes(8, 4, c, true), c, 8},
      {"qoi", test::qoi_bytes(8, 4, c), c, 0},
      {"farbfeld", test::farbfeld_bytes(8, 4, c), c, 0},
      {"pbm-ascii", test::pnm_bytes('1', 8, 4, c), {255, 255, 255}, 0},
      {"pgm-ascii", test::pnm_bytes('2', 8, 4, c), {100, 100, 100}, 0},
      {"ppm-ascii", test::pnm_bytes('3', 8, 4, c), c, 0},
      {"pbm", test::pnm_bytes('4', 8, 4, c), {255, 255, 255}, 0},
      {"pgm", test::pnm_bytes('5', 8, 4, c), {100, 100, 100}, 0},
      {"ppm", test::pnm_bytes('6', 8, 4, c), c, 0},
      {"pam", test::pnm_bytes('7', 8, 4, c), c, 0},
      // linear light through a 2.2 gamma: only that it is drawn is fixed
      {"hdr", test::hdr_bytes(8, 4), {0, 0, 0}, 256},
      {"exr", test::exr_bytes(home() / "scratch.exr", 8, 4), {0, 0, 0}, 256},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each file is named .png whatever it holds, so the format has to be found from the content.
    auto url = set_server_icon(app, "m1", picture(std::string(k.name) + ".png", k.bytes).string());
    ASSERT_TRUE(url) << url.error();
    map::Picture icon = test::tile_picture(*url);
    EXPECT_EQ(icon.width, 64u);
    // The pictures have one colour, so the middle pixel stands for the whole icon.
    EXPECT_TRUE(near(test::pixel(icon, 32, 32), k.want, k.tolerance))
        << test::pixel(icon, 32, 32)[0] << "," << test::pixel(icon, 32, 32)[1] << "," << test::pixel(icon, 32, 32)[2];
  }
}

TEST_F(ServerIconTest, WhatIsNoPictureOrTooLargeIsRefused) {
  EXPECT_EQ(set_server_icon(app, "m1", picture("notes.png", "just some text").string()).error(), kNotPicture);
  std::string big = test::png_bytes(test::solid_picture(4, 4, {1, 2, 3}));
  // A valid small PNG padded with zeros to one byte over 10 MiB, so its size is the only reason to
  // refuse it.
  big.resize(10 * 1024 * 1024 + 1, '\0');
  EXPECT_EQ(set_server_icon(app, "m1", picture("big.png", big).string()).error(), "10MB보다 큰 그림은 쓸 수 없어요.");
  // The home folder exists but is no file, and gets the same answer as a missing path.
  EXPECT_EQ(set_server_icon(app, "m1", home().string()).error(), "그림 파일을 찾을 수 없어요.");
  EXPECT_EQ(set_server_icon(app, "m1", (home() / "missing.png").string()).error(), "그림 파일을 찾을 수 없어요.");
  // Server and file are both missing here, and the server is the one reported.
  EXPECT_EQ(set_server_icon(app, "nobody", (home() / "missing.png").string()).error(), "서버를 찾을 수 없어요.");
  // None of the refused calls may leave an icon behind.
  EXPECT_FALSE(fs::exists(folder / "server-icon.png"));
}

TEST_F(ServerIconTest, HeadersClaimingHugeSizesAreRefusedBeforeDecoding) {
  // a PNG whose IHDR says 100,000 x 100,000 (with a valid checksum)
  std::string ihdr = "IHDR";
  // Width and height take 4 bytes each, and with the 5 bytes added below they make up the 13 that
  // the chunk length states. The length leaves out the type name, but the checksum covers it.
  test::put_be(ihdr, 100000, 4);
  test::put_be(ihdr, 100000, 4);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  test::put_be(png, 13, 4);
  png += ihdr;
  test::put_be(png, test::crc32_of(ihdr), 4);
  EXPECT_EQ(map::decode_picture(png).error(), kNotPicture);
  // Bytes 8 to 15 of a farbfeld file are width and height. The new bytes make both 65536, and
  // their product, 2^32, would wrap to 0 in 32 bits.
  EXPECT_EQ(map::decode_picture(test::farbfeld_bytes(1, 1, {}).replace(8, 8, std::string("\0\1\0\0\0\1\0\0", 8)))
                .error(),
            kNotPicture);
  // The command gives the same error as the decoder.
  EXPECT_EQ(set_server_icon(app, "m1", picture("huge.png", png).string()).error(), kNotPicture);
}

TEST_F(ServerIconTest, IconsAreReadWithinTheirLimitAndNeverThroughALink) {
  // Exactly 2 MiB is still returned, and the content need not be a picture. One byte more reads as
  // no icon, not as an error.
  test::write_file(folder / "server-icon.png", std::string(2 * 1024 * 1024, 'x'));
  EXPECT_TRUE(get_server_icon(app, "m1").value().has_value());
  test::write_file(folder / "server-icon.png", std::string(2 * 1024 * 1024 + 1, 'x'));
  EXPECT_EQ(get_server_icon(app, "m1").value(), std::nullopt);
  fs::remove(folder / "server-icon.png");
  test::write_file(home() / "secret.txt", "not for browsers");
  // The link sits in the server folder but points outside it. Reading must answer as if there were
  // no icon.
  fs::create_symlink(home() / "secret.txt", folder / "server-icon.png");
  EXPECT_EQ(get_server_icon(app, "m1").value(), std::nullopt);
  // setting replaces the link instead of writing through it
  ASSERT_TRUE(set_server_icon(app, "m1", picture("p.png", test::png_bytes(test::solid_picture(4, 4, {9, 9, 9}))).string()));
  // The target keeps its text, and a regular file now stands where the link was.
  EXPECT_EQ(test::read_file(home() / "secret.txt"), "not for browsers");
  EXPECT_FALSE(fs::is_symlink(folder / "server-icon.png"));
}

TEST_F(ServerIconTest, UploadsAreUsedAndRemoved) {
  std::string png = test::png_bytes(test::solid_picture(64, 64, {1, 2, 3}));
  auto url = set_server_icon_upload(app, Caller::account("mia"), "m1", "icon.png", base64_encode(png));
  ASSERT_TRUE(url) << url.error();
  // An upload must be bare base64; with the data URL prefix the same picture is refused.
  EXPECT_EQ(set_server_icon_upload(app, Caller::account("mia"), "m1", "icon.png", "data:image/png;base64," + base64_encode(png)).error(),
            "올린 파일을 읽을 수 없어요.");
  EXPECT_EQ(set_server_icon_upload(app, Caller::account("mia"), "nobody", "icon.png", base64_encode(png)).error(), "서버를 찾을 수 없어요.");
  fs::path uploads = app_dir() / "uploads";
  // Covers all three calls, so a refused upload may not leave a file either. The folder may also
  // not have been made at all.
  EXPECT_TRUE(!fs::exists(uploads) || fs::is_empty(uploads));
}

TEST_F(ServerIconTest, PumpkinKeepsItsFaviconKeysInStep) {
  // The fixture registers the server as Paper, so the core is changed before any icon is set.
  ASSERT_TRUE(change_instances([](auto& list) -> Result<> {
    list[0].core = "Pumpkin";
    return {};
  }));
  // The file starts with the icon switched off and no path, so both keys have to change.
  test::write_file(folder / "pumpkin.toml", "server_name = \"x\"\nuse_favicon = false\n");
  ASSERT_TRUE(set_server_icon(app, "m1", picture("p.png", test::png_bytes(test::solid_picture(4, 4, {9, 9, 9}))).string()));
  std::string toml = test::read_file(folder / "pumpkin.toml");
  EXPECT_NE(toml.find("favicon_path = \"server-icon.png\""), std::string::npos) << toml;
  EXPECT_NE(toml.find("use_favicon = true"), std::string::npos) << toml;
  ASSERT_TRUE(clear_server_icon("m1"));
  toml = test::read_file(folder / "pumpkin.toml");
  // Clearing removes the path but leaves use_favicon as setting the icon had put it.
  EXPECT_EQ(toml.find("favicon_path"), std::string::npos) << toml;
  EXPECT_NE(toml.find("use_favicon = true"), std::string::npos) << toml;
}

}  // namespace
}  // namespace ov

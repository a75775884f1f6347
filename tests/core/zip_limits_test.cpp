/*
 * Builds zip files by hand and checks what check_zip_limits refuses before anything is unpacked:
 * too many entries, too large a declared total, symbolic links and unreadable headers. Entry
 * values describe the contents, build_zip turns them into bytes, and the fixture's open() writes
 * those to a temporary file and opens it as a ZipArchive. Opening accepts archives whose local
 * headers are damaged, so those faults surface only in the check. Limits are passed in by each
 * test, as a byte total and an entry count.
 */
#include <cstdint>
#include <vector>

#include "core/helpers.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// One stored entry of a hand-built zip. The headers may declare more bytes
// than are written: the check reads headers only, so gigabyte cases cost
// nothing.
struct Entry {
  std::string name;
  std::string data;
  // Left empty, the headers state the real length of data.
  std::optional<std::uint32_t> declared_size;
  std::uint8_t made_on = 3;  // 3: Unix, the mode below is recorded; 0: MS-DOS
  std::uint32_t mode = 0100644;
  // Damages the signature of the local header only; the central directory stays readable, so the
  // archive still opens and can be counted.
  bool broken_header = false;
  // a size the central directory alone declares, in a zip64 field
  std::optional<std::uint64_t> central_size;
};

// Always declares a size, 0 unless told otherwise, although one byte of data is written.
Entry file(std::string name, std::uint32_t declared = 0) {
  return {.name = std::move(name), .data = "x", .declared_size = declared};
}
// A zip stores a link's target as the entry's data; the mode 0120777 is what marks it as a
// symbolic link.
Entry link(std::string name, std::string target) {
  return {.name = std::move(name), .data = std::move(target), .mode = 0120777};
}
std::vector<Entry> files(size_t count) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) entries.push_back(file("f" + std::to_string(i)));
  return entries;
}

// The CRC-32 that zip uses, worked out bit by bit. 0 - (crc & 1) is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied only in the first case.
std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Writes the lowest width bytes, least significant first, as zip fields require: put(out, 0x0201,
// 2) appends 01 and then 02. Higher bytes are cut off silently.
void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A zip as a zip writer lays it out; with zip64_end the entry count is kept
// only in the zip64 end record.
std::string build_zip(const std::vector<Entry>& entries, bool zip64_end = false) {
  std::string out, directory;
  for (const auto& e : entries) {
    // A byte with its top bit set means the name is not plain ASCII; flag 0x800 then tells readers
    // to take it as UTF-8.
    bool utf8 = std::any_of(e.name.begin(), e.name.end(), [](char c) { return c & 0x80; });
    std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    // Must be taken before the local header is appended, since the central directory points to the
    // header's first byte.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // The run of fields that local and central headers have in common, in the same order. Only the
    // central one may switch to zip64, so the two can state different sizes for one entry.
    auto common = [&](std::string& to, bool central) {
      bool zip64 = central && e.central_size;
      put(to, 20, 2);                   // version needed
      put(to, utf8 ? 0x800 : 0, 2);     // flags
      put(to, 0, 2);                    // stored
      put(to, 0, 2);                    // time
      put(to, 0x21, 2);                 // date 1980-01-01
      put(to, crc32(e.data), 4);
      put(to, size, 4);
      // All ones means that the real size is in the zip64 extra field.
      put(to, zip64 ? 0xFFFFFFFF : size, 4);
      put(to, e.name.size(), 2);
      // 12 bytes: a two-byte id, a two-byte length and the eight-byte size.
      put(to, zip64 ? 12 : 0, 2);  // extra
    };
    out += e.broken_header ? "PK\x03\x09" : "PK\x03\x04";
    common(out, false);
    out += e.name;
    out += e.data;

    directory += "PK\x01\x02";
    // The high byte names the system that made the entry, which decides whether the mode below
    // counts; 20 stands for zip version 2.0.
    put(directory, static_cast<std::uint32_t>(e.made_on) << 8 | 20, 2);
    common(directory, true);
    put(directory, 0, 2);  // comment
    put(directory, 0, 2);  // disk
    put(directory, 0, 2);  // internal attributes
    // Unix modes sit in the upper 16 bits of the external attributes.
    put(directory, static_cast<std::uint64_t>(e.mode) << 16, 4);
    put(directory, offset, 4);
    directory += e.name;
    // The extra field has to follow the name directly: id 1 for zip64, length 8, then the size.
    if (e.central_size) {
      put(directory, 1, 2), put(directory, 8, 2);
      put(directory, *e.central_size, 8);
    }
  }
  std::uint64_t directory_at = out.size();
  out += directory;
  if (zip64_end) {
    std::uint64_t record_at = out.size();
    out += "PK\x06\x06";
    // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 x 8 = 44.
    put(out, 44, 8);
    put(out, 45, 2), put(out, 45, 2), put(out, 0, 4), put(out, 0, 4);
    put(out, entries.size(), 8), put(out, entries.size(), 8);
    put(out, directory.size(), 8), put(out, directory_at, 8);
    // The locator, which must stand just before the ordinary end record, tells readers where the
    // zip64 record begins.
    out += "PK\x06\x07";
    put(out, 0, 4), put(out, record_at, 8), put(out, 1, 4);
  }
  // 0xFFFF sends the reader to the zip64 record for the true count.
  std::uint64_t count = zip64_end ? 0xFFFF : entries.size();
  out += "PK\x05\x06";
  put(out, 0, 2), put(out, 0, 2), put(out, count, 2), put(out, count, 2);
  put(out, directory.size(), 4), put(out, directory_at, 4), put(out, 0, 2);
  return out;
}

class ZipLimitsTest : public ::testing::Test {
 protected:
  Result<ZipArchive> open(const std::vector<Entry>& entries, bool zip64_end = false) {
    // A new name for each call keeps archives opened earlier in the same test intact.
    fs::path path = dir_.path() / ("a" + std::to_string(++count_) + ".zip");
    test::write_file(path, build_zip(entries, zip64_end));
    return ZipArchive::open(path);
  }

 private:
  test::TempDir dir_;
  int count_ = 0;
};

TEST_F(ZipLimitsTest, RefusesWhatMustNotBeUnpacked) {
  auto broken_first = files(50001);
  // With 50001 entries and a damaged first header, the message tells which check ran first:
  // reading any header would give the reader's error instead of the count.
  broken_first.front().broken_header = true;
  // Sizes in the messages are whole MB of 1024 x 1024 bytes, rounded down. 1610612736 + 644245094
  // = 2254857830 bytes, shown as 2150MB. 600000 + 500001 is one byte over 1100000, and both sides
  // read as 1MB. A null error means the archive must pass, so a total equal to the limit is
  // allowed.
  struct Case {
    std::string what;
    std::vector<Entry> entries;
    std::uint64_t max_bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"exactly the entry limit", files(50000), 2 * kGiB, std::nullopt},
      {"one entry too many, refused before any header is read", broken_first, 2 * kGiB,
       "압축 파일 안에 항목이 너무 많아요(50001개). 50000개까지만 풀어요."},
      {"a link as the last entry although every size fits",
       {file("a.txt"), file("월드/level.dat"), link("월드/링크", "../../etc")}, 2 * kGiB,
       "압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: 월드/링크"},
      {"a link mode recorded by MS-DOS is no link",
       {{.name = "dos", .data = "x", .made_on = 0, .mode = 0120777}}, 2 * kGiB, std::nullopt},
      {"declared sizes over 2 GiB, refused at the second entry",
       {file("big", 1610612736), file("bigger", 644245094), link("never-reached", "/")},
       2 * kGiB, "압축을 풀면 2150MB가 넘어요. 2048MB까지만 풀어요."},
      {"a total equal to the limit", {file("a", 1 * kGiB), file("b", 1 * kGiB)}, 2 * kGiB,
       std::nullopt},
      {"one byte over a small limit", {file("a", 600000), file("b", 500001)}, 1100000,
       "압축을 풀면 1MB가 넘어요. 1MB까지만 풀어요."},
      {"sizes the central directory alone declares, 2 x 4 GiB",
       {{.name = "a", .data = "x", .central_size = 4 * kGiB}, {.name = "b", .data = "x", .central_size = 4 * kGiB}},
       2 * kGiB, "압축을 풀면 8192MB가 넘어요. 2048MB까지만 풀어요."},
      {"no size limit",
       {file("a", 0xF0000000), file("b", 0xF0000000), file("c", 0xF0000000)}, kNoSizeLimit,
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto zip = open(c.entries);
    // Every case must open, so that a refusal can only come from the check.
    ASSERT_TRUE(zip) << c.what << ": " << zip.error();
    auto checked = check_zip_limits(*zip, c.max_bytes, 50000);
    if (c.error) {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), *c.error) << c.what;
    } else {
      EXPECT_TRUE(checked) << c.what << ": " << checked.error();
    }
  }
}

TEST_F(ZipLimitsTest, AnUnreadableHeaderFailsWithTheReadersText) {
  auto entries = files(3);
  entries[1].broken_header = true;
  auto zip = open(entries);
  ASSERT_TRUE(zip) << zip.error();
  auto checked = check_zip_limits(*zip, 2 * kGiB, 50000);
  ASSERT_FALSE(checked);
  EXPECT_FALSE(checked.error().empty());
  // The limit and link messages all contain this word, so its absence shows that the text came
  // from the zip reader.
  EXPECT_EQ(checked.error().find("압축"), std::string::npos) << checked.error();
}

TEST_F(ZipLimitsTest, CountsEntriesFromTheCentralDirectory) {
  auto plain = open(files(3));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->entry_count(), 3u);

  // the sizes are the directory's, also where a local header says less
  auto sized = open({file("a", 5), {.name = "b", .data = "x", .central_size = 4 * kGiB}});
  ASSERT_TRUE(sized) << sized.error();
  // Entry b has a local size of 1, but the directory's 4 GiB is what counts; a adds its declared
  // 5, not its one real byte.
  EXPECT_EQ(sized->declared_bytes(), 5 + 4 * kGiB);

  auto zip64 = open(files(3), true);
  ASSERT_TRUE(zip64) << zip64.error();
  EXPECT_EQ(zip64->entry_count(), 3u);
  // The limit of 2 is compared with the count from the zip64 record, 3, not with the 0xFFFF
  // placeholder.
  auto checked = check_zip_limits(*zip64, 2 * kGiB, 2);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "압축 파일 안에 항목이 너무 많아요(3개). 2개까지만 풀어요.");
}

TEST_F(ZipLimitsTest, OpeningSomethingElseFailsWithTheReadersText) {
  test::TempDir dir;
  test::write_file(dir.path() / "server.properties", "motd=hello\n");
  // A file that is no zip and a path that does not exist both fail as an error value with some
  // text, not as an exception.
  for (fs::path path : {dir.path() / "server.properties", dir.path() / "missing.zip"}) {
    auto zip = ZipArchive::open(path);
    ASSERT_FALSE(zip) << path;
    EXPECT_FALSE(zip.error().empty());
  }
}

}  // namespace
}  // namespace ov

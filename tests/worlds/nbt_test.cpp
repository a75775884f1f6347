// The NBT codec on files written by the test tree's own encoder: the three
// forms, unchanged payloads on a write back, hostile files, and the readings
// the world and player screens rely on.
#include "worlds/nbt.hpp"

#include <sys/resource.h>

#include <bit>
#include <cmath>

#include "core/whole_file.hpp"
#include "worlds/world_fixtures.hpp"

namespace ov::nbt {
namespace {

namespace fs = std::filesystem;

class NbtTest : public test::TempHomeTest {
 protected:
  fs::path fx;
  void SetUp() override {
    TempHomeTest::SetUp();
    // The base set-up has to run first, since the fixtures are written beneath home().
    fx = home() / "fx";
    test::write_nbt_fixtures(fx);
  }
};

TEST_F(NbtTest, EachFormReadsTheSamePayloadAndIsWrittenBackInItsOwnForm) {
  // The uncompressed file is the payload itself, so its bytes serve as the reference for all three
  // forms.
  std::string plain = test::read_file(fx / "older-none" / "level.dat");
  struct Case {
    const char* folder;
    Form form;
    // The byte that tells the forms apart: 0x1f opens gzip, 0x78 zlib, and 0x0a is the tag of a
    // bare compound.
    uint8_t first;
  } cases[] = {{"older-gzip", Form::Gzip, 0x1f}, {"older-zlib", Form::Zlib, 0x78}, {"older-none", Form::None, 0x0a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    auto doc = read_nbt_file(fx / c.folder / "level.dat");
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->form, c.form);
    // Payloads are compared, not files, because two compressors may pack the same data into
    // different bytes.
    EXPECT_EQ(encode_payload(*doc), plain) << "order, string bytes and float bits are kept";
    fs::path copy = home() / (std::string(c.folder) + ".dat");
    ASSERT_TRUE(write_nbt_file(copy, *doc));
    std::string written = test::read_file(copy);
    EXPECT_EQ(static_cast<uint8_t>(written[0]), c.first);
    // The first byte alone would not show a cut or damaged stream, so the written copy is read
    // back in full.
    auto again = read_nbt_bytes(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->form, c.form);
    EXPECT_EQ(encode_payload(*again), plain);
  }
}

TEST_F(NbtTest, HostileFilesAreRefusedWithTheirReasonAndLittleMemory) {
  test::write_file(fx / "empty.dat", "");
  // 78 9c announces zlib, but what follows is no usable stream. The length 10 keeps the five
  // escaped bytes and "garba".
  test::write_file(fx / "bad-zlib.dat", std::string("\x78\x9c\x01\x02\x03garbage", 10));
  for (fs::path file : {fx / "hostile-truncated" / "level.dat", fx / "hostile-deep" / "level.dat",
                        fx / "hostile-huge" / "level.dat", fx / "hostile-bomb" / "level.dat", fx / "empty.dat",
                        fx / "bad-zlib.dat"}) {
    auto doc = read_nbt_file(file);
    ASSERT_FALSE(doc) << file;
    EXPECT_TRUE(doc.error().starts_with("NBT 형식을 읽을 수 없어요: ")) << doc.error();
    EXPECT_GT(doc.error().size(), std::string_view("NBT 형식을 읽을 수 없어요: ").size()) << "a reason follows";
  }
  EXPECT_NE(read_nbt_file(fx / "hostile-deep" / "level.dat").error().find("512"), std::string::npos);
  rusage usage{};
  // The figure is the peak of the whole process and never falls, so tests run earlier in the same
  // process count too. Linux gives it in KiB, which makes the limit 256 MiB.
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak resident KiB";
  // A file that can't be opened gets another message than one whose content is malformed.
  EXPECT_EQ(read_nbt_file(fx / "missing.dat").error().rfind("파일을 읽을 수 없어요: ", 0), 0u);
}

TEST(NbtReadings, NumbersAndTextsAsTheScreensReadThem) {
  // Float and Double hold the raw bits rather than a number, which lets a value such as NaN be
  // written back bit for bit.
  auto f = [](float x) { return Value{Float{std::bit_cast<uint32_t>(x)}}; };
  auto d = [](double x) { return Value{Double{std::bit_cast<uint64_t>(x)}}; };
  struct Case {
    Value value;
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. A double too large for the type
    // stops at INT64_MAX, and NaN or a value that is no number gives 0.
    int64_t whole;
    // Int, Long, Float and Double are read as a real number; Byte and Short give 0.0 although
    // whole_number reads them.
    double real;
    // A string stands as it is, a number is wrapped in its type name, and an array shows only its
    // item count.
    std::string text;
  } cases[] = {
      {Value{int8_t{1}}, 1, 0.0, "Byte(1)"},
      {Value{int16_t{20}}, 20, 0.0, "Short(20)"},
      {Value{int32_t{-1}}, -1, -1.0, "Int(-1)"},
      {Value{int64_t{4294967297}}, 4294967297, 4294967297.0, "Long(4294967297)"},
      {d(19.7), 19, 19.7, "Double(19.700000)"},
      {d(-2.9), -2, -2.9, "Double(-2.900000)"},
      {d(1e300), INT64_MAX, 1e300, "Double(" + std::to_string(1e300) + ")"},
      {d(std::nan("")), 0, std::nan(""), "Double(nan)"},
      {f(2.5f), 2, 2.5, "Float(2.500000)"},
      {string_value("minecraft:the_nether"), 0, 0.0, "minecraft:the_nether"},
      {Value{IntArray{{1, 2}}}, 0, 0.0, "IntArray(2 items)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(whole_number(&c.value), c.whole);
    // NaN is unequal even to itself, so it needs its own check.
    if (std::isnan(c.real)) EXPECT_TRUE(std::isnan(real_number(&c.value)));
    else EXPECT_DOUBLE_EQ(real_number(&c.value), c.real);
    EXPECT_EQ(text(&c.value), c.text);
  }
  // A missing tag is passed as null and reads as zero or as empty text, so callers need no check
  // of their own.
  EXPECT_EQ(whole_number(nullptr), 0);
  EXPECT_EQ(text(nullptr), "");
}

TEST(NbtReadings, ModifiedUtf8CarriesEmojiAndNul) {
  // The explicit length 4 keeps the NUL and the "b " behind it; without it the literal would end
  // at the NUL.
  std::string utf8 = std::string("a\0b ", 4) + "\xF0\x9F\x8C\x8D 가";
  std::string modified = modified_from_utf8(utf8);
  // NUL becomes C0 80, and U+1F30D becomes the surrogates D83C and DF0D with three bytes each,
  // while the Korean letter is unchanged. The literal is split before "b" because b is a hex digit
  // and would be taken into the escape.
  EXPECT_EQ(modified, std::string("a\xC0\x80" "b \xED\xA0\xBC\xED\xBC\x8D \xEA\xB0\x80"));
  EXPECT_EQ(utf8_from_modified(modified), utf8);
  // Half a pair has no UTF-8 form, so it becomes U+FFFD, and the text after it is kept.
  EXPECT_EQ(utf8_from_modified("\xED\xA0\xBC!"), "\xEF\xBF\xBD!") << "a lone surrogate";
}

}  // namespace
}  // namespace ov::nbt

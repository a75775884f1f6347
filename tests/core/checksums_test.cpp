// Digest checks and the kind checks of downloaded files.
#include "core/checksums.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "support/tiny_zip.hpp"

namespace ov {
namespace {

using test::TempDir;
using test::write_file;

constexpr std::string_view kMd5Fail = "다운로드 파일의 MD5 검증에 실패했어요. 파일을 사용하지 않았어요.";
constexpr std::string_view kSha1Fail = "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요.";
constexpr std::string_view kSha256Fail = "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.";
constexpr std::string_view kSha512Fail =
    "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.";

using Verify = Result<> (*)(const std::filesystem::path&, std::string_view);

// One row of the digest table. The function pointer lets a single loop drive all four verify
// functions, and mismatch can be a view because the messages are constants that live as long as
// the program.
struct DigestCase {
  const char* name;
  std::string content;
  Verify verify;
  std::string expected;
  std::string_view mismatch;  // empty: passes
};

// Letter case in the expected digest is ignored, but nothing is trimmed: a line break or blank
// after a right digest is a mismatch. An empty expected digest fails too and doesn't count as "no
// check", as the wrong sha1 row shows.
TEST(Checksums, DigestsMatchTheStandardsAndCompareWithoutLetterCase) {
  const std::string abc = "abc";
  // 1,000,000 bytes are 15 full reads of 65,536 and one partial read, so both the carrying over
  // between reads and the short last one are tested.
  const std::string million(1'000'000, 'a');  // crosses many 64 KiB reads
  const std::string sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const DigestCase cases[] = {
      {"md5", abc, verify_md5, "900150983cd24fb0d6963f7d28e17f72", {}},
      {"sha1", abc, verify_sha1, "a9993e364706816aba3e25717850c26c9cd0d89d", {}},
      {"sha1 upper case", abc, verify_sha1, "A9993E364706816ABA3E25717850C26C9CD0D89D", {}},
      {"sha256", abc, verify_sha256, sha256_abc, {}},
      {"sha512", abc, verify_sha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
       {}},
      {"sha256 of a million bytes", million, verify_sha256,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", {}},
      {"sha256 of nothing", "", verify_sha256,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", {}},
      {"trailing line break", abc, verify_sha256, sha256_abc + "\n", kSha256Fail},
      {"trailing blank", abc, verify_sha256, sha256_abc + " ", kSha256Fail},
      {"wrong md5", abc, verify_md5, "00000000000000000000000000000000", kMd5Fail},
      {"wrong sha1", abc, verify_sha1, "", kSha1Fail},
      {"wrong sha512", abc, verify_sha512, sha256_abc, kSha512Fail},
  };
  TempDir dir;
  auto file = dir.path() / "file.bin";
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overwrites the same file, so a row can't lean on the content of the one before.
    write_file(file, c.content);
    auto result = c.verify(file, c.expected);
    if (c.mismatch.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      // ASSERT and not EXPECT, because the next line reads error(), which only a failed result
      // has.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.mismatch);
    }
  }
}

TEST(Checksums, AMissingFileIsSaidAsMissing) {
  TempDir dir;
  // "x" could match no digest, yet the answer names the missing file and not a mismatch.
  auto result = verify_sha256(dir.path() / "absent", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "그 파일이나 폴더가 없어요. (No such file or directory)");
}

TEST(Checksums, FileDigestIsLowerCaseHex) {
  TempDir dir;
  write_file(dir.path() / "f", "abc");
  EXPECT_EQ(file_digest(dir.path() / "f", DigestKind::Md5).value(), "900150983cd24fb0d6963f7d28e17f72");
}

// The manifest may stand anywhere among the entries, but its name must match in letter case. A zip
// without entries is still a zip and gets a message of its own, while an HTML page or a file of
// zero bytes is refused as no jar at all.
TEST(DownloadedJar, IsAZipWithTheManifestNamedExactly) {
  const std::string not_jar = "다운로드한 파일이 정상적인 jar가 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.";
  const std::string no_manifest = "다운로드한 jar 파일에 MANIFEST가 없어 서버 파일로 쓸 수 없어요.";
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: passes
  } cases[] = {
      {"only the manifest", test::zip_of({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"}}), ""},
      {"a server jar", test::zip_of({{"net/Main.class", "x"}, {"META-INF/MANIFEST.MF", "M"}}), ""},
      {"manifest in lower case", test::zip_of({{"meta-inf/manifest.mf", "M"}}), no_manifest},
      {"no manifest", test::zip_of({{"a.txt", "a"}}), no_manifest},
      {"no entries", test::zip_of({}), "다운로드한 jar 파일이 비어 있어요."},
      {"an HTML error page", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", not_jar},
      {"an empty file", "", not_jar},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir.path() / "server.jar";
    write_file(file, c.bytes);
    auto result = check_downloaded_jar(file);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
    // Compared after passing and failing rows alike, so a refused file also keeps its bytes.
    EXPECT_EQ(test::read_file(file), c.bytes) << "checks never change the file";
  }
}

// A failure to open is told apart from a bad jar: the message has its own beginning, followed by
// the system's reason.
TEST(DownloadedJar, AFileThatCannotBeOpenedNamesTheSystemError) {
  TempDir dir;
  auto result = check_downloaded_jar(dir.path() / "absent.jar");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "다운로드한 파일을 열 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)");
}

// Both the first bytes and the size decide, not the file name. The limit itself is refused:
// 1,048,576 bytes fail and 1,048,577 pass.
TEST(DownloadedExe, IsAnElfFileLargerThanOneMebibyte) {
  const std::string not_exe = "다운로드한 파일이 실행 파일이 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.";
  auto elf = [](size_t size) {
    std::string bytes(size, '\0');
    // The literal is split because a hex escape takes every hex digit after it, and the E of ELF
    // is one.
    bytes.replace(0, 4, "\x7F" "ELF");
    return bytes;
  };
  // 2 MiB, so the size can't be the reason for the refusal and only the "MZ" at the start is.
  std::string windows(2 << 20, '\0');
  windows.replace(0, 2, "MZ");
  struct Case {
    const char* name;
    std::string bytes;
    bool passes;
  } cases[] = {
      {"exactly 1 MiB", elf(1 << 20), false},
      {"1 MiB and a byte", elf((1 << 20) + 1), true},
      {"one byte", "\x7F", false},
      {"a Windows executable", windows, false},
      {"an HTML page of 2 MiB", "<html>" + std::string(2 << 20, ' '), false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir.path() / "pumpkin.exe";
    write_file(file, c.bytes);
    auto result = check_downloaded_exe(file);
    if (c.passes) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), not_exe);
    }
  }
  // A missing file must not be reported as a wrong kind of file.
  auto missing = check_downloaded_exe(dir.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "다운로드한 파일을 열 수 없어요: 그 파일이나 폴더가 없어요. (No such file or directory)");
}

}  // namespace
}  // namespace ov

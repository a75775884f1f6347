/*
 * Judges files on disk by digest or by form. For a digest, OpenSSL's EVP functions consume the
 * file read by read, and the result becomes hex text to compare with the expected one. The jar
 * check instead lists the archive through libarchive, and the executable check looks at the first
 * four bytes and the size. Each path opens the file through the same small owner class, whose
 * destructor closes the descriptor on every return.
 */
#include "core/checksums.hpp"
#include "core/messages.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "core/zip_reader.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr size_t kBuffer = 65536;

// A regular file's descriptor, closed on every path out; a FIFO or device
// is refused at once, never waited on.
class File {
 public:
  // The constructor does not throw on a failed open; callers test ok() first, since fd() is then
  // -1 and error() holds the reason.
  explicit File(const fs::path& path) {
    auto fd = platform::open_file_at(AT_FDCWD, path.c_str(), true);
    if (fd) fd_ = fd->release();
    else error_ = fd.error();
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  std::string error() const { return msg::failure_reason(error_); }

 private:
  int fd_ = -1;
  int error_ = 0;
};

const EVP_MD* algorithm(DigestKind kind) {
  switch (kind) {
    case DigestKind::Md5: return EVP_md5();
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha512: return EVP_sha512();
  }
  // Only a value outside the four enumerators gets here.
  return nullptr;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// An unreadable file and a wrong digest stay distinct: the first returns the read's own error, the
// second `mismatch`.
Result<> verify(const fs::path& file, std::string_view expected, DigestKind kind, std::string_view mismatch) {
  auto digest = file_digest(file, kind);
  if (!digest) return fail(digest.error());
  if (!equal_ignoring_ascii_case(*digest, expected)) return fail(std::string(mismatch));
  return {};
}

// Whether the file is a zip archive that records no entries at all: only
// the end-of-central-directory record, which the entry reader refuses.
bool is_empty_zip(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 22) return false;
  auto size = static_cast<uint64_t>(info.st_size);
  // The record is 22 bytes plus a comment of at most 65535, so the last 65557 bytes are enough to
  // find it, however large the file is.
  size_t tail = static_cast<size_t>(std::min<uint64_t>(size, 22 + 0xFFFF));
  std::vector<unsigned char> bytes(tail);
  // pread takes its own offset, so it does not matter how far the archive reader has already moved
  // the descriptor.
  if (::pread(fd, bytes.data(), tail, static_cast<off_t>(size - tail)) != static_cast<ssize_t>(tail)) return false;
  auto le16 = [&](size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  // Searches backwards, since the record stands last. The first `at` tested is tail - 22, so the
  // highest byte read, at + 21, is still inside the buffer; decrementing within the condition lets
  // index 0 be tested before the loop ends.
  for (size_t at = tail - 22 + 1; at-- > 0;) {
    if (bytes[at] != 'P' || bytes[at + 1] != 'K' || bytes[at + 2] != 5 || bytes[at + 3] != 6) continue;
    // This passes over signature bytes that merely occur inside a comment or other data. Without a
    // comment, a 22-byte file matches at 0: 0 + 22 + 0 equals 22.
    if (at + 22 + le16(at + 20) != tail) continue;  // the comment must reach the end
    // The two fields count the entries on this disk and in the whole archive; both must be zero.
    return le16(at + 8) == 0 && le16(at + 10) == 0;
  }
  return false;
}

std::string hex_text(const unsigned char* digest, unsigned length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // The high half comes first, so the byte 0x3F becomes "3f".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace

Result<std::string> file_digest(const fs::path& path, DigestKind kind) {
  File file(path);
  if (!file.ok()) return fail(file.error());
  ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), algorithm(kind), nullptr) != 1)
    return fail("digest unavailable");
  std::vector<unsigned char> buffer(kBuffer);
  for (;;) {
    ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before any data came, so the same piece is asked for again.
      if (errno == EINTR) continue;
      return fail(msg::failure_reason(errno));
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return hex_text(digest, length);
}

std::string bytes_digest(std::string_view bytes, DigestKind kind) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm(kind), nullptr);
  return hex_text(digest, length);
}

Result<> verify_md5(const fs::path& file, std::string_view expected) {
  return verify(file, expected, DigestKind::Md5,
                "다운로드 파일의 MD5 검증에 실패했어요. 파일을 사용하지 않았어요.");
}

Result<> verify_sha1(const fs::path& file, std::string_view expected) {
  return verify(file, expected, DigestKind::Sha1,
                "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요.");
}

Result<> verify_sha256(const fs::path& file, std::string_view expected) {
  return verify(file, expected, DigestKind::Sha256,
                "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.");
}

Result<> verify_sha512(const fs::path& file, std::string_view expected) {
  return verify(file, expected, DigestKind::Sha512,
                "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
}

Result<> check_downloaded_jar(const fs::path& path) {
  File file(path);
  if (!file.ok()) return fail("다운로드한 파일을 열 수 없어요: ", file.error());
  constexpr std::string_view kNotJar =
      "다운로드한 파일이 정상적인 jar가 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.";
  ZipReader reader(archive_read_new());
  if (!reader) return fail(std::string(kNotJar));
  // The seekable reader works from the central directory, as a jar loader does.
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), file.fd(), kBuffer) != ARCHIVE_OK) {
    // An archive without entries fails to open just as a web page does, so it is told apart here
    // to get its own message.
    if (is_empty_zip(file.fd())) return fail("다운로드한 jar 파일이 비어 있어요.");
    return fail(std::string(kNotJar));
  }
  bool any = false, manifest = false;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive's codes grow more negative with severity, so a warning is tolerated while a
    // failed or fatal header rejects the file.
    if (status < ARCHIVE_WARN) return fail(std::string(kNotJar));
    any = true;
    const char* name = archive_entry_pathname_utf8(entry);
    // The UTF-8 name is null when it cannot be converted; the name as stored is tried then.
    if (!name) name = archive_entry_pathname(entry);
    // After a readable manifest is found the loop still visits the remaining headers, so damage in
    // a later one rejects the file too.
    if (!manifest && name && std::strcmp(name, "META-INF/MANIFEST.MF") == 0) {
      // Opening means its data can be read (not encrypted, a known method).
      char probe[1];
      // Zero bytes read is still success, so an empty manifest counts.
      manifest = archive_read_data(reader.get(), probe, sizeof probe) >= 0;
    }
  }
  if (!any) return fail("다운로드한 jar 파일이 비어 있어요.");
  if (!manifest) return fail("다운로드한 jar 파일에 MANIFEST가 없어 서버 파일로 쓸 수 없어요.");
  return {};
}

Result<> check_downloaded_exe(const fs::path& path) {
  File file(path);
  if (!file.ok()) return fail("다운로드한 파일을 열 수 없어요: ", file.error());
  struct stat info {};
  // A failed fstat gives size 0, which the size test below refuses.
  uint64_t size = ::fstat(file.fd(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  static constexpr char kElf[] = {0x7F, 'E', 'L', 'F'};
  char head[sizeof kElf] = {};
  size_t have = 0;
  // One read may return fewer bytes than asked. A file shorter than four bytes leaves `have` below
  // 4 and is refused.
  while (have < sizeof head) {
    ssize_t got = ::read(file.fd(), head + have, sizeof head - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  // The size test is strict: 1048576 bytes are refused, 1048577 pass.
  if (have == sizeof head && std::memcmp(head, kElf, sizeof kElf) == 0 && size > 1024 * 1024) return {};
  return fail("다운로드한 파일이 실행 파일이 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.");
}

}  // namespace ov

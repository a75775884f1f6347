#include "tunnels/release_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/checksums.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/result.hpp"
#include "core/whole_file.hpp"
#include "json/json.hpp"
#include "platform/open_beneath.hpp"

namespace ov::tunnel {
namespace fs = std::filesystem;
namespace {

std::unexpected<FetchFailure> fetch_failed(FetchStep step, std::string detail) {
  return std::unexpected(FetchFailure{step, std::move(detail)});
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The asset's "sha256:<hex>" digest from the release metadata, lower-cased.
std::expected<std::string, FetchFailure> stated_digest(const http::Client& client, const ReleaseFile& file) {
  std::string url = release_metadata_url(file);
  http::Request request{"GET", url, {{"Accept", "application/vnd.github+json"}}, ""};
  auto response = client.send(std::move(request));
  if (!response) return fetch_failed(FetchStep::Download, response.error().why());
  if (response->status() >= 400) return fetch_failed(FetchStep::Download, http::status_text(response->status(), url));
  auto text = response->text();
  if (!text) return fetch_failed(FetchStep::Download, text.error().why());
  json::Value release = json::Value::parse(*text, nullptr, false);
  auto assets = release.is_object() ? release.find("assets") : release.end();
  if (assets != release.end() && assets->is_array()) {
    for (const json::Value& asset : *assets) {
      if (!asset.is_object() || asset.value("name", json::Value()) != file.asset) continue;
      auto digest = asset.find("digest");
      if (digest == asset.end() || !digest->is_string()) break;
      std::string stated = digest->get<std::string>();
      if (stated.starts_with("sha256:") && is_sha256_hex(std::string_view(stated).substr(7)))
        return ascii_lower(stated.substr(7));
      break;
    }
  }
  return fetch_failed(FetchStep::Download,
                      "the release " + std::string(file.tag) + " states no SHA-256 for " + std::string(file.asset));
}

struct DigestContext {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string hex_of(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Streams the body into `fd`, hashing it on the way; gives its digest, or
// Invalid as soon as the first bytes are not an ELF program.
std::expected<std::string, FetchFailure> stream_body(http::Response& response, int fd) {
  std::unique_ptr<EVP_MD_CTX, DigestContext> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return fetch_failed(FetchStep::Save, "SHA-256 is not available");
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  uint64_t total = 0;
  std::string head;
  while (true) {
    auto got = response.read(std::span<char>(buffer.get(), 1 << 16));
    if (!got) return fetch_failed(FetchStep::Read, got.error().why());
    if (*got == 0) break;
    if (head.size() < 4) {
      head.append(buffer.get(), std::min<size_t>(*got, 4 - head.size()));
      if (!std::string_view("\x7f" "ELF").starts_with(head)) return fetch_failed(FetchStep::Invalid, "");
    }
    EVP_DigestUpdate(context.get(), buffer.get(), *got);
    if (int err = write_all(fd, std::string_view(buffer.get(), *got)); err != 0)
      return fetch_failed(FetchStep::Save, msg::failure_reason(err));
    total += *got;
  }
  if (total < kSmallestProgram || head != "\x7f" "ELF") return fetch_failed(FetchStep::Invalid, "");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return hex_of(digest, length);
}

// Whether the program is the one its record names. A record that is there
// but cannot be read is an error: the program is then neither trusted nor
// fetched over.
Result<bool> matches_record(const fs::path& target) {
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return false;
  constexpr std::string_view kCannotRead = "프로그램 확인 기록을 읽을 수 없어요: ";
  // a FIFO is never waited on
  auto fd = platform::open_file_at(AT_FDCWD, digest_record_path(target).c_str(), false);
  if (!fd) {
    // none, or a link, which is no record of ours: fetched again
    if (fd.error() == ENOENT || fd.error() == ELOOP) return false;
    return fail(kCannotRead, msg::failure_reason(fd.error()));
  }
  auto text = read_whole_fd(fd->get(), 128);
  if (!text) {
    if (text.error() == kFileTooLarge) return false;
    return fail(kCannotRead, text.error());
  }
  std::string recorded = trim(*text);
  auto actual = file_digest(target, DigestKind::Sha256);
  return actual && is_sha256_hex(recorded) && ascii_lower(recorded) == *actual;
}

}  // namespace

std::string release_metadata_url(const ReleaseFile& file) {
  return std::string(kReleaseApi) + "/repos/" + std::string(file.repository) + "/releases/tags/" +
         std::string(file.tag);
}

std::string release_download_url(const ReleaseFile& file) {
  return std::string(kReleaseHost) + "/" + std::string(file.repository) + "/releases/download/" +
         std::string(file.tag) + "/" + std::string(file.asset);
}

fs::path digest_record_path(const fs::path& program) {
  fs::path record = program;
  record += ".sha256";
  return record;
}

std::expected<fs::path, FetchFailure> ensure_release_file(const ReleaseFile& file, const fs::path& target) {
  auto matches = matches_record(target);
  if (!matches) return fetch_failed(FetchStep::Read, matches.error());
  if (*matches) return target;
  std::error_code ec;
  fs::remove(target, ec);
  fs::remove(digest_record_path(target), ec);

  // A program of tens of megabytes on a slow line: each wait may take long.
  auto client = http::http_client_with_timeout(180);
  if (!client) return fetch_failed(FetchStep::Download, client.error());
  client->user_agent(std::string(http::kPlainUserAgent));
  auto expected = stated_digest(*client, file);
  if (!expected) return std::unexpected(expected.error());

  std::string url = release_download_url(file);
  auto response = client->get(url);
  if (!response) return fetch_failed(FetchStep::Download, response.error().why());
  if (response->status() >= 400) return fetch_failed(FetchStep::Download, http::status_text(response->status(), url));

  // A name of its own, so two fetches never write into one another's file.
  std::string part_template = target.string() + ".part-XXXXXX";
  int fd = ::mkostemp(part_template.data(), O_CLOEXEC);
  if (fd < 0) return fetch_failed(FetchStep::Save, msg::failure_reason(errno));
  fs::path part(part_template);
  auto discard = [&](FetchFailure failure) {
    ::close(fd);
    std::error_code ignored;
    fs::remove(part, ignored);
    return std::unexpected(std::move(failure));
  };
  auto digest = stream_body(*response, fd);
  if (!digest) return discard(digest.error());
  if (*digest != *expected) return discard({FetchStep::Invalid, ""});
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) return discard({FetchStep::Save, msg::failure_reason(errno)});
  ::close(fd);
  if (::rename(part.c_str(), target.c_str()) != 0) {
    std::string why = msg::failure_reason(errno);
    fs::remove(part, ec);
    return fetch_failed(FetchStep::Save, why);
  }
  if (auto kept = write_file_atomically(digest_record_path(target), *digest + "\n"); !kept) {
    fs::remove(target, ec);
    return fetch_failed(FetchStep::Save, kept.error());
  }
  sync_folder(target.parent_path());
  return target;
}

}  // namespace ov::tunnel

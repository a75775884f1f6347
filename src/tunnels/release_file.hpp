#pragma once
// The helper programs (cloudflared, the playit agent) come from one pinned
// release each. The release's metadata names the asset's SHA-256; the body
// must match it, and the digest is kept beside the program so that a file
// changed on disk is fetched again before it is ever run.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ov::tunnel {

struct ReleaseFile {
  std::string_view repository;  // owner/name on GitHub
  std::string_view tag;
  std::string_view asset;
};

inline constexpr std::string_view kReleaseApi = "https://api.github.com";
inline constexpr std::string_view kReleaseHost = "https://github.com";
inline constexpr uint64_t kSmallestProgram = 1024 * 1024;

enum class FetchStep {
  Download,  // the metadata or the body could not be had
  Read,      // the body broke off, or the record of the kept one cannot be read
  Invalid,   // too small, not an ELF program, or another digest
  Save,      // writing or renaming failed
};

struct FetchFailure {
  FetchStep step;
  std::string detail;  // the client's or the system's text
};

std::string release_metadata_url(const ReleaseFile& file);
std::string release_download_url(const ReleaseFile& file);

// Where the digest of `program` is kept: "<program>.sha256".
std::filesystem::path digest_record_path(const std::filesystem::path& program);

// The program at `target`, fetched first unless it is there and matches its
// recorded digest (a changed or unrecorded file is deleted and fetched).
std::expected<std::filesystem::path, FetchFailure> ensure_release_file(const ReleaseFile& file,
                                                                      const std::filesystem::path& target);

}  // namespace ov::tunnel

#pragma once
// Downloads from the distributors: the address is checked, the body streams
// into a temporary file beside the target in 64 KiB pieces, and one rename
// gives the finished file the target's name. A failed or cancelled download
// leaves neither a half-written target nor its temporary file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

class EventHub;
namespace http {
class Client;
}

// Where a server's software comes from, and the digests its publisher
// states (hexadecimal, either letter case).
struct DownloadSpec {
  std::string url;
  std::optional<std::string> sha1;
  std::optional<std::string> sha256;
  std::optional<std::string> md5;
};

// What a cancelled download (or installer run) ends with.
inline constexpr std::string_view kDownloadCancelled = "다운로드를 취소했어요.";

// Called after every piece written: bytes so far, and the announced length.
using DownloadProgress = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

// Server software: "server-download" events for every piece, cancellable
// under a non-empty operation id, and the file checked before it takes the
// target's name (the stated digests, else its kind: an executable for the
// core "Pumpkin", a jar otherwise).
Result<> download_with_progress(EventHub& events, const http::Client& client, const DownloadSpec& spec,
                                const std::filesystem::path& target, std::string_view core,
                                std::string_view version, std::string_view operation_id);

// Any other file; no checks of its own.
Result<> download_file(const http::Client& client, std::string_view url, const std::filesystem::path& target,
                       const DownloadProgress& progress);

// The cancel marks, one per operation id, compared unchanged. A mark stays
// until a new server creation under the same id clears it.
Result<> cancel_create_download(std::string operation_id);
void clear_download_cancel(std::string_view operation_id);
bool download_cancelled(std::string_view operation_id);

}  // namespace ov

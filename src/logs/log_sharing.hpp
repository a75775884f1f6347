#pragma once
// Masking a log before it leaves the machine (secret-looking values, the
// user name in home-folder paths, IP addresses) and sharing it through the
// public log-paste service.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/console.hpp"

namespace ov {
class App;
}

namespace ov::logs {

// The paste service: its API host and the name its failures are worded with.
inline constexpr std::string_view kPasteApiHost = "api.mclo.gs";
inline constexpr std::string_view kPasteServiceName = "mclo.gs";
inline constexpr std::string_view kPasteUserAgent = "Ostrivelkane (local Linux desktop app)";

inline constexpr uint32_t kShareLines = 200000;
inline constexpr size_t kShareMostBytes = 9000000;
inline constexpr std::string_view kShareCutNote = "(앞부분은 너무 길어 잘랐습니다)\n";

struct MaskedText {
  std::string text;
  Masked counts;
};

// Never fails; patterns are compiled once for the whole program.
MaskedText mask_log(std::string text);
// The last kShareMostBytes of the text (from a character boundary), after
// the cut note; the text itself when it fits.
std::string cut_for_upload(std::string text);
// "content=" and the text, every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string paste_form_body(std::string_view text);
// Sends the text; the link, or the failure worded with the service's name.
Result<std::string> upload_to_paste_service(std::string_view text);

// Commands.
Result<SharePreview> preview_share_log(App& app, std::string id, std::string file_name);
Result<std::string> share_log(App& app, std::string id, std::string file_name);

}  // namespace ov::logs

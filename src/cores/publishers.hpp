#pragma once
// The publishers of server software and Java, and the one way a request to
// them is made: one GET, no retry, failures worded per caller.
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "json/value.hpp"

namespace ov::cores {

// Origins of the publishers' interfaces; the paths are added by the callers.
inline constexpr std::string_view kMojangMeta = "https://piston-meta.mojang.com";
inline constexpr std::string_view kPaperFill = "https://fill.papermc.io";
inline constexpr std::string_view kPurpurApi = "https://api.purpurmc.org";
inline constexpr std::string_view kFabricMeta = "https://meta.fabricmc.net";
inline constexpr std::string_view kForgeFiles = "https://files.minecraftforge.net";
inline constexpr std::string_view kForgeMaven = "https://maven.minecraftforge.net";
inline constexpr std::string_view kNeoForgeMaven = "https://maven.neoforged.net";
inline constexpr std::string_view kGithubApi = "https://api.github.com";
inline constexpr std::string_view kAdoptiumApi = "https://api.adoptium.net";

// The catalogue and build lists: 20 seconds a wait, no connect limit.
Result<http::Client> catalog_client();
// The core download: 90 seconds a wait, which bounds each read, never the
// whole transfer.
Result<http::Client> core_download_client();

// Caller text as one path segment: everything but letters, digits and
// "-._~" is percent-encoded, and a segment of dots only is encoded whole, so
// no text can add, climb or drop a path level.
std::string path_segment(std::string_view text);

// How one request's failures read.
struct RequestWords {
  std::string_view failed;                     // + the client's text
  std::optional<std::string> status_message;  // for 400..599; none: the client's text
  std::string_view not_json;                   // before the client's text; empty: none
};

// The answer's body as JSON. A failed request gives `failed` + the client's
// text; a status 400..599 its own message or the client's text; a body that
// cannot be read or is not JSON the client's text (after `not_json`).
Result<json::Value> get_json(const http::Client& client, const std::string& url, const RequestWords& words);

// The same, for a body read as text.
Result<std::string> get_text(const http::Client& client, const std::string& url, const RequestWords& words);

// The client's text for a body that is not JSON.
std::string not_json_text(std::string_view detail);

// The text at a JSON pointer; none when it is missing or not a text.
std::optional<std::string> text_at(const json::Value& value, const char* pointer);

}  // namespace ov::cores

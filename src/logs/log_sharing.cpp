/*
 * Masks private values in a log, then either previews the result or uploads it to the paste
 * service. Both commands go through read_masked, which reads the lines, joins them and hands the
 * text to mask_log, so what is previewed and what is sent pass the same rules. share_log then
 * shortens the masked text, encodes it as a form body and posts it on a network worker. Masking
 * comes before shortening, so a cut cannot part a secret from the key word that marks it. The one
 * state shared between calls is the compiled pattern set, which is read only.
 */
#include "logs/log_sharing.hpp"

#include <re2/re2.h>

#include <array>

#include "base/internal_fault.hpp"
#include "base/text.hpp"
#include "core/http_client.hpp"
#include "core/workers.hpp"
#include "json/json.hpp"
#include "logs/log_files.hpp"

namespace ov::logs {
namespace {

// RE2 does not throw on a bad pattern; it logs and leaves ok() false. The logging is off here
// because the MaskPatterns constructor checks ok() itself.
RE2::Options quiet_options() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

struct MaskPatterns {
  // Groups are key word, separator and value. The value ends at white space, a comma, a semicolon
  // or a closing bracket, so "token=abc, next" loses only "abc".
  RE2 secret{R"((?i)\b(token|password|passwd|secret|api[_-]?key|webhook)(\s*[=:]\s*)([^\s,;\]\)]+))",
             quiet_options()};
  RE2 home{R"((?i)([A-Z]:\\Users\\|/home/|/Users/)([^\\/\s\]\)]+))", quiet_options()};
  RE2 ipv4{R"(\b(?:\d{1,3}\.){3}\d{1,3}\b([+\-.]?))", quiet_options()};
  // This is wide on purpose of matching: a clock time such as 12:34:56 fits it too, and keeps_ipv6
  // sorts those out.
  RE2 ipv6{R"((?i)\b(?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4}\b)", quiet_options()};

  MaskPatterns() {
    std::array<std::pair<const RE2*, const char*>, 4> labelled = {
        {{&secret, "secret"}, {&home, "home"}, {&ipv4, "ipv4"}, {&ipv6, "ipv6"}}};
    for (auto [pattern, label] : labelled)
      if (!pattern->ok()) throw InternalFault(label);
  }
};

// Compiled once, on first use.
const MaskPatterns& mask_patterns() {
  // A function-local static is initialised once even when several threads arrive together; if the
  // constructor throws, the next call tries again.
  static const MaskPatterns patterns;
  return patterns;
}

// One replace-all pass. `decide` gets the groups (0 = whole match) and
// appends the replacement, returning whether the match counts; the text is
// copied only when something matched.
template <size_t Groups, class Decide>
uint32_t replace_all(std::string& text, const RE2& pattern, Decide decide) {
  std::array<re2::StringPiece, Groups> groups;
  re2::StringPiece input(text);
  size_t at = 0;
  std::string out;
  bool changed = false;
  uint32_t count = 0;
  // The search gets the whole text and a start offset, not a substring, so \b can still see the
  // byte before the offset.
  while (at <= text.size() &&
         pattern.Match(input, at, text.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(Groups))) {
    // The groups point into `text`, so it must stay unchanged until the loop ends; that is why the
    // result grows in `out`.
    size_t start = static_cast<size_t>(groups[0].data() - text.data());
    size_t end = start + groups[0].size();
    if (!changed) {
      out.reserve(text.size());
      changed = true;
    }
    out.append(text, at, start - at);
    if (decide(groups, out)) ++count;
    // An empty match would be found again at the same place forever, so one byte is copied and
    // stepped over.
    if (end == start) {
      if (end < text.size()) out += text[end];
      at = end + 1;
    } else {
      at = end;
    }
  }
  if (!changed) return 0;
  if (at < text.size()) out.append(text, at, std::string::npos);
  text = std::move(out);
  return count;
}

std::string_view view(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

bool keeps_ipv4(std::string_view address, std::string_view after) {
  if (!after.empty() || address.starts_with("127.") || address == "0.0.0.0") return true;
  size_t start = 0;
  while (start <= address.size()) {
    size_t dot = address.find('.', start);
    std::string_view number = address.substr(start, dot == std::string_view::npos ? dot : dot - start);
    unsigned value = 0;
    for (char c : number) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return true;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

// "::" and "::1" stay, and other short forms with "::" are masked. Without "::" a hex letter
// decides: 12:34:56 stays, fe80:0:0:0:1:2:3:4 is masked. Setting bit 0x20 folds upper case into
// lower.
bool keeps_ipv6(std::string_view match) {
  if (match == "::" || match == "::1") return true;
  if (match.find("::") != std::string_view::npos) return false;
  return std::none_of(match.begin(), match.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'f'; });
}

}  // namespace

MaskedText mask_log(std::string text) {
  const MaskPatterns& p = mask_patterns();
  Masked counts;
  counts.secrets = replace_all<4>(text, p.secret, [](auto& g, std::string& out) {
    out.append(view(g[1])).append(view(g[2])).append("[REDACTED]");
    return true;
  });
  counts.paths = replace_all<3>(text, p.home, [](auto& g, std::string& out) {
    out.append(view(g[1])).append("[USER]");
    return true;
  });
  counts.ips = replace_all<2>(text, p.ipv4, [](auto& g, std::string& out) {
    std::string_view whole = view(g[0]), after = view(g[1]);
    // The trailing sign is not part of the address. A masked match has none, since keeps_ipv4
    // keeps any match with a sign, so writing "[IP]" drops no other byte.
    std::string_view address = whole.substr(0, whole.size() - after.size());
    if (keeps_ipv4(address, after)) {
      out.append(whole);
      return false;
    }
    out.append("[IP]");
    return true;
  });
  counts.ips += replace_all<1>(text, p.ipv6, [](auto& g, std::string& out) {
    if (keeps_ipv6(view(g[0]))) {
      out.append(view(g[0]));
      return false;
    }
    out.append("[IP]");
    return true;
  });
  return MaskedText{std::move(text), counts};
}

std::string cut_for_upload(std::string text) {
  if (text.size() <= kShareMostBytes) return text;
  // The front is dropped and the end, with the newest lines, is kept. A text 10 bytes over the
  // limit starts at byte 10, or a little later if that byte is inside a character. The note is
  // added on top of the limit.
  size_t from = text.size() - kShareMostBytes;
  // continuation bytes are 10xxxxxx: step forward to the next character
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  std::string out(kShareCutNote);
  out.append(text, from, std::string::npos);
  return out;
}

std::string paste_form_body(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string body = "content=";
  body.reserve(text.size() * 3 / 2 + 16);
  // The loop variable is unsigned so that the shift gives 0 to 15 for bytes above 127 too: 0xEA
  // becomes "%EA", a newline "%0A".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      body += static_cast<char>(c);
    } else {
      body += '%';
      body += kHex[c >> 4];
      body += kHex[c & 15];
    }
  }
  return body;
}

Result<std::string> upload_to_paste_service(std::string_view text) {
  std::string name(kPasteServiceName);
  auto client = http::http_client_with_timeout(60);
  if (!client) return fail(name + "에 올리지 못했어요: " + client.error());
  client->user_agent(std::string(kPasteUserAgent));
  http::Request request;
  request.method = "POST";
  request.url = "https://" + std::string(kPasteApiHost) + "/1/log";
  request.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
  request.body = paste_form_body(text);
  auto response = client->send(std::move(request));
  if (!response) return fail(name + "에 올리지 못했어요: " + response.error().why());
  if (auto status = response->error_for_status(); !status) return fail(status.error().why());
  auto body = response->text();
  if (!body) return fail(body.error().why());
  // Parsing without exceptions gives a discarded value for text that is not JSON, which is tested
  // before any field is looked up.
  json::Value reply = json::Value::parse(*body, nullptr, false);
  if (reply.is_discarded()) return fail("error decoding response body");
  auto success = reply.find("success");
  // Only a real boolean true counts as success; a missing field, a string or a number goes on to
  // the refusal below.
  if (success != reply.end() && success->is_boolean() && success->get<bool>()) {
    auto url = reply.find("url");
    if (url != reply.end() && url->is_string()) return url->get<std::string>();
    return fail(name + "가 주소를 주지 않았어요.");
  }
  auto error = reply.find("error");
  std::string why = error != reply.end() && error->is_string() ? error->get<std::string>() : "까닭을 알 수 없어요";
  return fail(name + "가 거절했어요: " + why);
}

namespace {

Result<std::pair<uint32_t, MaskedText>> read_masked(App& app, std::string_view id, std::string_view file_name) {
  auto lines = read_log_lines(app, id, file_name, kShareLines);
  if (!lines) return fail(lines.error());
  size_t total = 0;
  for (const std::string& line : *lines) total += line.size() + 1;
  std::string joined;
  joined.reserve(total);
  for (size_t i = 0; i < lines->size(); ++i) {
    if (i) joined += '\n';
    joined += (*lines)[i];
  }
  auto count = static_cast<uint32_t>(lines->size());
  // The lines are freed before masking, which may build a second copy of the joined text, so that
  // three copies are not held at once.
  lines->clear();
  lines->shrink_to_fit();
  return std::pair{count, mask_log(std::move(joined))};
}

}  // namespace

// The figures come from the whole masked text, before any shortening for upload.
Result<SharePreview> preview_share_log(App& app, std::string id, std::string file_name) {
  auto read = read_masked(app, id, file_name);
  if (!read) return fail(read.error());
  SharePreview preview = share_preview(read->second.text, read->second.counts);
  preview.lines = read->first;  // lines read, empty ones at the end included
  return preview;
}

// The log is read afresh, so lines written since a preview are included. The lambda holds `text`
// by reference, so `text` must outlive the worker's run.
Result<std::string> share_log(App& app, std::string id, std::string file_name) {
  auto read = read_masked(app, id, file_name);
  if (!read) return fail(read.error());
  std::string text = cut_for_upload(std::move(read->second.text));
  return run_on_network_worker([&] { return upload_to_paste_service(text); });
}

}  // namespace ov::logs

#include "cores/publishers.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

namespace ov::cores {
namespace {

Result<http::Client> client_waiting(uint64_t seconds) {
  auto client = http::http_client_with_timeout(seconds);
  if (!client) return fail(client.error());
  return std::move(*client);
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The response of one GET with its status judged; the body not read yet.
Result<http::Response> answered(const http::Client& client, const std::string& url, const RequestWords& words) {
  auto response = client.get(url);
  if (!response) return fail(words.failed, response.error().message);
  if (auto status = response->error_for_status(); !status)
    return fail(words.status_message.value_or(status.error().message));
  return std::move(*response);
}

}  // namespace

Result<http::Client> catalog_client() { return client_waiting(20); }
Result<http::Client> core_download_client() { return client_waiting(90); }

std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool dots_only = text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  for (unsigned char c : text) {
    if (is_unreserved(c) && !(dots_only && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string not_json_text(std::string_view detail) {
  return "error decoding response body: " + std::string(detail);
}

Result<std::string> get_text(const http::Client& client, const std::string& url, const RequestWords& words) {
  auto response = answered(client, url, words);
  if (!response) return fail(response.error());
  auto body = response->text();
  if (!body) return fail(words.not_json, body.error().message);
  return std::move(*body);
}

Result<json::Value> get_json(const http::Client& client, const std::string& url, const RequestWords& words) {
  auto body = get_text(client, url, words);
  if (!body) return fail(body.error());
  try {
    return json::Value::parse(*body);
  } catch (const nlohmann::json::exception& e) {
    return fail(words.not_json, not_json_text(e.what()));
  }
}

std::optional<std::string> text_at(const json::Value& value, const char* pointer) {
  const json::Value::json_pointer at(pointer);
  if (!value.contains(at)) return std::nullopt;
  const json::Value& found = value.at(at);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

}  // namespace ov::cores

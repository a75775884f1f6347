// The request head through Beast's parser: strict HTTP/1.1 framing, with a
// limit on its size and a deadline for the whole of it.
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <iterator>

#include "core/text.hpp"
#include "web/connection.hpp"

namespace head_http = boost::beast::http;

namespace ov::web {

std::optional<RequestHead> read_request_head(Connection& connection, const HeadLimits& limits) {
  head_http::request_parser<head_http::empty_body> parser;
  parser.eager(false);  // the head only; the routes read bodies themselves
  parser.header_limit(limits.bytes);
  parser.body_limit(boost::none);  // each route has its own limit

  auto deadline = std::chrono::steady_clock::now() + limits.whole_head;
  std::string pending;  // bytes given to the parser but not yet taken
  std::string raw;      // the head as taken, for the UTF-8 check
  char chunk[8192];
  RequestHead head;
  while (true) {
    if (!pending.empty()) {
      boost::system::error_code ec;
      size_t used = parser.put(boost::asio::buffer(pending.data(), pending.size()), ec);
      raw.append(pending, 0, used);
      pending.erase(0, used);
      if (!ec && parser.is_header_done()) break;
      if (ec == head_http::error::header_limit) {
        head.refusal = 431;
        return head;
      }
      if (ec && ec != head_http::error::need_more) {
        head.refusal = 400;
        return head;
      }
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::string error;
    size_t got = connection.read_some(chunk, sizeof chunk, std::min(limits.per_read, left), error);
    if (got == 0) return std::nullopt;
    pending.append(chunk, got);
    if (pending.size() > limits.bytes + sizeof chunk) {
      head.refusal = 431;
      return head;
    }
  }
  if (!is_valid_utf8(raw)) return std::nullopt;

  const auto& request = parser.get();
  // The size limit alone would let tens of thousands of tiny lines through.
  if (static_cast<size_t>(std::distance(request.begin(), request.end())) > limits.lines) {
    head.refusal = 431;
    return head;
  }
  // Body bytes that came with the head go back to the connection.
  connection.unread(pending);
  head.method = std::string(request.method_string());
  std::string_view target = request.target();
  size_t mark = target.find('?');
  head.path = std::string(target.substr(0, mark));
  if (mark != std::string_view::npos) head.query = std::string(target.substr(mark + 1));
  // A header the guard decides on may not come twice: which one a browser,
  // a proxy and this server would believe could differ.
  bool single = true;
  auto once = [&](std::string_view name, std::string& into) {
    if (request.count(name) > 1) single = false;
    auto it = request.find(name);
    if (it == request.end()) return false;
    into = std::string(it->value());
    return true;
  };
  once("Host", head.host);
  once("Content-Type", head.content_type);
  once("Cf-Connecting-Ip", head.connecting_ip);
  if (std::string origin; once("Origin", origin)) head.origin = std::move(origin);
  if (!single) {
    head.refusal = 400;
    return head;
  }
  for (const auto& field : request)
    if (boost::beast::iequals(field.name_string(), "x-qd-session")) head.session = std::string(field.value());
  head.content_length = parser.content_length().value_or(0);
  return head;
}

}  // namespace ov::web

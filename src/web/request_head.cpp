// The request head through Beast's parser: strict HTTP/1.1 framing, with a
// limit on its size and on its number of lines.
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <iterator>

#include "base/text.hpp"
#include "web/connection.hpp"
#include "web/known_devices.hpp"

namespace head_http = boost::beast::http;

namespace ov::web {

struct HeadReader::Impl {
  head_http::request_parser<head_http::empty_body> parser;
  uint32_t bytes = 0;
  uint32_t lines = 0;
  std::string pending;  // bytes given to the parser but not yet taken
  std::string raw;      // the head as taken, for the UTF-8 check
  RequestHead head;

  State refuse(int status) {
    head.refusal = status;
    return State::Refused;
  }
  State finish();
};

HeadReader::HeadReader(uint32_t bytes, uint32_t lines) : impl_(std::make_unique<Impl>()) {
  impl_->bytes = bytes;
  impl_->lines = lines;
  impl_->parser.eager(false);  // the head only; the routes read bodies themselves
  impl_->parser.header_limit(bytes);
  impl_->parser.body_limit(boost::none);  // each route has its own limit
}

HeadReader::~HeadReader() = default;

RequestHead& HeadReader::head() { return impl_->head; }

std::string& HeadReader::rest() { return impl_->pending; }

HeadReader::State HeadReader::feed(std::string_view bytes) {
  Impl& r = *impl_;
  r.pending.append(bytes);
  boost::system::error_code ec;
  size_t used = r.parser.put(boost::asio::buffer(r.pending.data(), r.pending.size()), ec);
  r.raw.append(r.pending, 0, used);
  r.pending.erase(0, used);
  if (!ec && r.parser.is_header_done()) return r.finish();
  if (ec == head_http::error::header_limit) return r.refuse(431);
  if (ec && ec != head_http::error::need_more) return r.refuse(400);
  // what the parser keeps back while it waits for a line's end
  if (r.pending.size() > r.bytes) return r.refuse(431);
  return State::More;
}

HeadReader::State HeadReader::Impl::finish() {
  if (!is_valid_utf8(raw)) return State::Broken;
  const auto& request = parser.get();
  // The size limit alone would let tens of thousands of tiny lines through.
  if (static_cast<size_t>(std::distance(request.begin(), request.end())) > lines) return refuse(431);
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
  if (!single) return refuse(400);
  for (const auto& field : request) {
    if (boost::beast::iequals(field.name_string(), "x-qd-session")) head.session = std::string(field.value());
    if (field.name() == head_http::field::cookie) add_device_tokens(field.value(), head.devices);
    if (field.name() == head_http::field::accept_encoding) {
      if (!head.accept_encoding.empty()) head.accept_encoding += ',';
      head.accept_encoding += field.value();
    }
  }
  head.content_length = parser.content_length().value_or(0);
  return State::Done;
}

}  // namespace ov::web

#include "web/reply.hpp"

#include <boost/beast/http/status.hpp>

#include "json/writer.hpp"
#include "platform/assets.hpp"

namespace ov::web {

std::string reply_head(int status, std::string_view content_type, size_t content_length, std::string_view extra,
                       std::string_view cache_control) {
  namespace http = boost::beast::http;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
  head += http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: " + std::to_string(content_length);
  head += "\r\nCache-Control: ";
  head += cache_control;
  head += "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer";
  // on every reply, so that no answer of ours (an upload's name shown back,
  // a JSON error opened as a page) can be framed or run as another kind
  head += "\r\nContent-Security-Policy: ";
  head += platform::kPagePolicy;
  head += "\r\n";
  head += extra;
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string json_text_member(std::string_view key, std::string_view text) {
  json::TextWriter out;
  out.begin_object();
  out.key(key);
  out.string(text);
  out.end_object();
  return out.take();
}

std::string_view busy_reply() {
  static const std::string whole = [] {
    std::string body = json_text_member("error", kBusy);
    return reply_head(503, kJsonType, body.size()) + body;
  }();
  return whole;
}

}  // namespace ov::web

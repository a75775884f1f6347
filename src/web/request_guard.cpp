#include "web/request_guard.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "base/text.hpp"

namespace ov::web {
namespace {

// The name or address of a Host value, lower case, without its port, its
// brackets and one final dot; `literal` tells an IP address.
std::string host_name_part(std::string_view host, bool& literal) {
  literal = false;
  std::string name = ascii_lower(trim(host));
  if (name.starts_with('[')) {
    size_t close = name.find(']');
    std::string inside = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    in6_addr v6{};
    literal = close != std::string::npos && ::inet_pton(AF_INET6, inside.c_str(), &v6) == 1;
    return inside;
  }
  if (size_t colon = name.rfind(':'); colon != std::string::npos) name.resize(colon);
  if (name.ends_with('.')) name.pop_back();
  in_addr v4{};
  literal = ::inet_pton(AF_INET, name.c_str(), &v4) == 1;
  return name;
}

}  // namespace

bool host_allowed(std::string_view host_header, std::string_view machine_name,
                  const std::function<std::optional<std::string>()>& tunnel_host) {
  if (trim(host_header).empty()) return true;
  bool literal = false;
  std::string name = host_name_part(host_header, literal);
  if (literal || name == "localhost") return true;
  std::string machine = ascii_lower(machine_name);
  if (machine.ends_with(".local")) machine.resize(machine.size() - 6);
  if (!machine.empty() && (name == machine || name == machine + ".local")) return true;
  std::optional<std::string> tunnel = tunnel_host();
  return tunnel && !tunnel->empty() && name == ascii_lower(*tunnel);
}

bool origin_allowed(std::string_view origin, std::string_view host_header, bool through_tunnel) {
  std::string host = trim(host_header);
  if (host.empty()) return false;
  return ascii_lower(trim(origin)) == ascii_lower(std::string(through_tunnel ? "https://" : "http://") + host);
}

bool is_json_type(std::string_view content_type) {
  return ascii_lower(trim(content_type.substr(0, content_type.find(';')))) == "application/json";
}

std::string tunnel_visitor(std::string_view connecting_ip) {
  std::string text = trim(connecting_ip);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return "tunnel " + text;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return "tunnel ?";
  std::fill(std::begin(v6.s6_addr) + 8, std::end(v6.s6_addr), 0);
  char out[INET6_ADDRSTRLEN];
  ::inet_ntop(AF_INET6, &v6, out, sizeof out);
  return std::string("tunnel ") + out + "/64";
}

std::string host_of_address(std::string_view address) {
  size_t start = address.find("://");
  address.remove_prefix(start == std::string_view::npos ? 0 : start + 3);
  return std::string(address.substr(0, address.find_first_of("/?#")));
}

}  // namespace ov::web

#pragma once
// What a request must show before anything counts it or checks a password:
// a Host that names this server (so a page that rebinds its own name to this
// computer is refused), no Origin but the page's own (so another site cannot
// post sign-ins or commands in a browser's name), and JSON where a body is
// JSON. And who a request through the tunnel comes from.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::web {

// An IP literal (rebinding needs a name), "localhost", this machine's name
// with or without ".local", or the tunnel's host; any letter case, a port
// and one final dot allowed. A request without a Host names nothing and
// passes. The tunnel's host (none while no tunnel runs) is asked for only
// when nothing else matched.
bool host_allowed(std::string_view host_header, std::string_view machine_name,
                  const std::function<std::optional<std::string>()>& tunnel_host);

// The page's own origin: "http://" (or, through the tunnel, "https://")
// followed by the Host the request was sent to.
bool origin_allowed(std::string_view origin, std::string_view host_header, bool through_tunnel);

// application/json, with or without parameters, in any letter case.
bool is_json_type(std::string_view content_type);

// The key a tunnel visitor is counted and locked out under: "tunnel " and
// the address cloudflared reports (an IPv6 address cut to its /64, which one
// subscriber holds whole), or "tunnel ?" when it reports none it may have.
std::string tunnel_visitor(std::string_view connecting_ip);

// The host of an address such as "https://a.trycloudflare.com".
std::string host_of_address(std::string_view address);

}  // namespace ov::web

/*
 * Splits URLs with libcurl's parser and judges their hosts. check_download_url builds on url_parts
 * and accepts an https URL whose host is a listed domain or lies below one. is_local_network_host
 * takes a bare host, tries it as an IPv4 and then an IPv6 address, and otherwise goes by the
 * name's spelling; no name is looked up in DNS.
 */
#include "core/url_rules.hpp"
#include "base/text.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>

namespace ov {
namespace {

// True only strictly below the domain; the size test keeps the index from wrapping. For
// "cdn.modrinth.com" and "modrinth.com" it looks at index 16 - 12 - 1 = 3, the dot.
bool ends_with_label(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// curl allocates the text, so it is copied and then given back through curl_free. A part the URL
// lacks comes out empty.
std::string take(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::optional<UrlParts> url_parts(std::string_view url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
  if (!parsed) return std::nullopt;
  // curl reads up to the first NUL, so text with one inside is refused below; otherwise only its
  // front would be parsed.
  std::string text(url);
  // Any scheme parses, so that "ftp://..." is refused as not HTTPS rather
  // than as malformed; an empty authority leaves the host empty.
  if (text.find('\0') != std::string::npos ||
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY) != CURLUE_OK)
    return std::nullopt;
  return UrlParts{ascii_lower(take(parsed.get(), CURLUPART_SCHEME)), take(parsed.get(), CURLUPART_HOST)};
}

Result<> check_download_url(std::string_view url) {
  auto parts = url_parts(url);
  if (!parts) return fail("다운로드 주소가 형식이 맞지 않아요: ", url);
  if (parts->scheme != "https") return fail("HTTPS가 아닌 곳에서는 파일을 받지 않아요: ", url);
  // url_parts leaves the host's case as written, while the domain list is in lower case.
  std::string host = ascii_lower(parts->host);
  // Whole labels only: "evilmodrinth.com" is not below "modrinth.com". An IP
  // address never equals a domain.
  for (std::string_view domain : kDistributorDomains)
    if (host == domain || ends_with_label(host, domain)) return {};
  return fail("아는 배포처가 아니라 파일을 받지 않아요: ", host);
}

bool is_local_network_host(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  std::string name = ascii_lower(host);
  if (name.empty()) return false;

  unsigned char v4[4];
  if (inet_pton(AF_INET, name.c_str(), v4) == 1) {
    return v4[0] == 10 || v4[0] == 127 || (v4[0] == 172 && (v4[1] & 0xF0) == 16) ||
           (v4[0] == 192 && v4[1] == 168) || (v4[0] == 169 && v4[1] == 254);
  }
  unsigned char v6[16];
  if (inet_pton(AF_INET6, name.c_str(), v6) == 1) {
    static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The masks compare the leading 7 and 10 bits: first bytes fc and fd match, and so does fe80
    // up to febf.
    return std::equal(v6, v6 + 16, kLoopback) || (v6[0] & 0xFE) == 0xFC ||
           (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);
  }
  // Each suffix starts with its dot, so "nas.lan" matches and "mylan" does not.
  return name == "localhost" || name.ends_with(".localhost") || name.ends_with(".local") ||
         name.ends_with(".lan") || name.ends_with(".home.arpa");
}

}  // namespace ov

/*
 * Answers HTTP requests on two loopback ports, one TLS and one plain, from handlers that a test
 * registers by path. An accept thread per port hands each connection to a thread of its own, which
 * parses a request, records it, looks up its handler and lets that write the response through an
 * Exchange. The TLS side presents a certificate made at run time and signed by a CA made with it,
 * whose PEM route_client() passes to the HTTP client along with the two ports. Routes, recorded
 * requests, open sockets and connection threads share one mutex. Stopping wakes whatever blocks,
 * then joins the accept threads before the connection threads.
 */
#include "support/https_fake.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/http_client.hpp"
#include "core/url_rules.hpp"

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace ov::test {
namespace {

[[noreturn]] void openssl_failed(const char* what) { throw std::runtime_error(std::string("test PKI: ") + what); }

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Takes `value` in the syntax of OpenSSL's configuration files. The context supplies what some
// values are computed from: "hash" reads the subject's public key and "keyid:always" the issuer's
// key identifier, so both must be set by then.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
  if (!ext || X509_add_ext(cert, ext, -1) != 1) openssl_failed("extension");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns the certificate unsigned, because the extensions have to be added before the signature
// that covers them. A null issuer makes it name itself as issuer, as a root does.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
  Cert cert(X509_new());
  if (!cert) openssl_failed("certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  // This points into the certificate, so the entry added below changes the subject in place.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  // The data belongs to the BIO and must be copied out before it is freed.
  std::string out(data, static_cast<size_t>(length));
  BIO_free(bio);
  return out;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(length));
  BIO_free(bio);
  return out;
}

// The CA comes first: the server certificate takes its issuer name and authority key identifier
// from it and is signed with its key. The CA's key is dropped on return, so nothing more can be
// signed by it.
TestPki make_pki() {
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) openssl_failed("key");

  Cert ca = make_cert(ca_key.get(), "Ostrivelkane throwaway test CA", nullptr, 1);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) openssl_failed("sign CA");

  Cert server = make_cert(server_key.get(), "ov-https-fake", ca.get(), 2);
  std::string names =
      "DNS:localhost,DNS:elsewhere.example,DNS:*.elsewhere.example,DNS:playit.gg,DNS:*.playit.gg,DNS:mclo.gs,"
      "DNS:*.mclo.gs,IP:127.0.0.1";
  // Mojang's resource store lies two levels below minecraft.net
  names += ",DNS:*.download.minecraft.net";
  // A wildcard doesn't match the bare domain, so both forms go in: a.example adds "DNS:a.example"
  // and "DNS:*.a.example".
  for (std::string_view domain : kDistributorDomains) {
    names += ",DNS:" + std::string(domain);
    names += ",DNS:*." + std::string(domain);
  }
  add_extension(server.get(), ca.get(), NID_subject_alt_name, names);
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) openssl_failed("sign server");

  return {pem_of(ca.get()), pem_of(server.get()), pem_of(server_key.get())};
}

// A status not listed still gets a valid line, such as "HTTP/1.1 429 Status".
std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Leaves out the blank line that ends the headers, since the caller has yet to add Content-Length
// or Transfer-Encoding.
std::string head(int status, const FakeHeaders& headers) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  return text;
}

}  // namespace

// Made on first use and kept for the rest of the process, so every fake presents the same
// certificate under the same CA. Initialisation of a local static is thread-safe.
const TestPki& test_pki() {
  static const TestPki pki = make_pki();
  return pki;
}

Exchange::Exchange(const FakeRequest& request, std::function<bool(std::string_view)> write,
                   std::function<bool(std::chrono::milliseconds)> sleep)
    : request_(request), write_(std::move(write)), sleep_(std::move(sleep)) {}

bool Exchange::send(std::string_view bytes) { return write_(bytes); }

void Exchange::respond(int status, std::string_view body, const FakeHeaders& headers) {
  std::string text = head(status, headers);
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // A HEAD response states the length the body would have but carries none; sent anyway, those
  // bytes would be read as the start of the next response.
  if (request_.method != "HEAD") text += body;
  send(text);
}

void Exchange::redirect(int status, std::string_view location) {
  respond(status, "moved", {{"Location", std::string(location)}});
}

bool Exchange::begin_chunked(int status, const FakeHeaders& headers) {
  return send(head(status, headers) + "Transfer-Encoding: chunked\r\n\r\n");
}

bool Exchange::chunk(std::string_view data) {
  // A chunk of size zero ends the body, so empty data must send nothing.
  if (data.empty()) return true;
  char size[32];
  // The size goes out in hexadecimal: 26 bytes are announced as "1a".
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return send(std::string(size) + std::string(data) + "\r\n");
}

bool Exchange::end_chunked() { return send("0\r\n\r\n"); }

bool Exchange::sleep(std::chrono::milliseconds pause) { return sleep_(pause); }

// Members are destroyed in reverse order, so `io` comes before the acceptors that use it.
struct HttpsFake::Impl {
  asio::io_context io;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor tls_acceptor{io};
  tcp::acceptor plain_acceptor{io};
  std::thread tls_thread, plain_thread;

  // Guards `routes`, `seen`, `open` and `connections`.
  mutable std::mutex lock;
  std::map<std::string, Handler> routes;
  std::vector<FakeRequest> seen;
  std::set<int> open;  // connection sockets, shut down on stop
  std::vector<std::thread> connections;
  std::atomic<bool> stopping{false};
  bool routed = false;

  // Separate from `lock`, so a pausing handler holds up neither new connections nor other
  // requests.
  std::mutex sleep_lock;
  std::condition_variable woken;

  Impl() {
    const TestPki& pki = test_pki();
    tls.use_certificate_chain(asio::buffer(pki.cert_pem));
    tls.use_private_key(asio::buffer(pki.key_pem), ssl::context::pem);
    for (tcp::acceptor* acceptor : {&tls_acceptor, &plain_acceptor}) {
      // Port 0 lets the system pick a free one, so several fakes can run side by side.
      tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
      acceptor->open(loopback.protocol());
      acceptor->set_option(tcp::acceptor::reuse_address(true));
      acceptor->bind(loopback);
      acceptor->listen();
    }
    // The threads start last, once the TLS context is complete and both sockets listen.
    tls_thread = std::thread([this] { accept_loop(tls_acceptor, true); });
    plain_thread = std::thread([this] { accept_loop(plain_acceptor, false); });
  }

  void accept_loop(tcp::acceptor& acceptor, bool secure) {
    while (!stopping) {
      tcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      if (ec) {
        if (stopping) return;
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      std::lock_guard guard(lock);
      // Checked again under the lock that stop() takes to collect connections. One accepted too
      // late is closed here by its destructor and gets no thread.
      if (stopping) return;
      open.insert(socket.native_handle());
      connections.emplace_back([this, secure, s = std::move(socket)]() mutable { serve(std::move(s), secure); });
    }
  }

  // True when the whole length passed, false when stop() cut it short: wait_for returns the
  // predicate's value, here negated.
  bool pause(std::chrono::milliseconds length) {
    std::unique_lock guard(sleep_lock);
    return !woken.wait_for(guard, length, [&] { return stopping.load(); });
  }

  void serve(tcp::socket socket, bool secure) {
    // Read before the socket is moved from; it is the key in `open`.
    int fd = socket.native_handle();
    if (secure) {
      ssl::stream<tcp::socket> stream(std::move(socket), tls);
      boost::system::error_code ec;
      stream.handshake(ssl::stream_base::server, ec);
      if (!ec) session(stream, true);
      // Erasing and closing under one lock keeps stop() from shutting down a descriptor number
      // that has since been reused.
      std::lock_guard guard(lock);
      open.erase(fd);
      stream.next_layer().close(ec);
    } else {
      session(socket, false);
      std::lock_guard guard(lock);
      open.erase(fd);
      boost::system::error_code ec;
      socket.close(ec);
    }
  }

  template <class Stream>
  void session(Stream& stream, bool secure) {
    // Outlives the single request, since a read may take in the first bytes of the next one.
    beast::flat_buffer buffer;
    while (!stopping) {
      beast::http::request_parser<beast::http::string_body> parser;
      parser.body_limit(64 * 1024 * 1024);
      boost::system::error_code ec;
      beast::http::read(stream, buffer, parser, ec);
      if (ec) return;
      const auto& message = parser.get();
      FakeRequest request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      auto question = request.target.find('?');
      // "/a?b=1" gives path "/a" and query "b=1". Without a question mark npos takes the whole
      // target.
      request.path = request.target.substr(0, question);
      if (question != std::string::npos) request.query = request.target.substr(question + 1);
      request.tls = secure;
      for (const auto& field : message) {
        std::string name(field.name_string());
        // Names are kept in lower case, so handlers must look them up that way. A repeated header
        // keeps its last value.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers[name] = std::string(field.value());
      }
      request.body = message.body();
      bool keep_alive = message.keep_alive();

      Handler handler;
      {
        std::lock_guard guard(lock);
        // Recorded before any handler runs, so requests without a route show up in requests() too.
        seen.push_back(request);
        // The handler is copied and runs after the lock is released, so it may itself call route()
        // or requests(), and a slow one blocks no other connection.
        if (auto it = routes.find(request.path); it != routes.end()) handler = it->second;
      }
      Exchange exchange(
          request,
          [&](std::string_view bytes) {
            if (stopping) return false;
            boost::system::error_code write_error;
            asio::write(stream, asio::buffer(bytes.data(), bytes.size()), write_error);
            return !write_error;
          },
          [this](std::chrono::milliseconds length) { return pause(length); });
      if (handler) handler(exchange);
      else exchange.respond(404, "no such route");
      if (exchange.closes() || !keep_alive) return;
    }
  }

  void stop() {
    // Set before the shutdowns, so that an accept loop whose accept fails returns instead of
    // trying again. Later calls do nothing.
    if (stopping.exchange(true)) return;
    woken.notify_all();
    // Shutting down the listening socket makes the blocked accept return with an error.
    for (tcp::acceptor* acceptor : {&tls_acceptor, &plain_acceptor}) ::shutdown(acceptor->native_handle(), SHUT_RDWR);
    if (tls_thread.joinable()) tls_thread.join();
    if (plain_thread.joinable()) plain_thread.join();
    std::vector<std::thread> running;
    {
      std::lock_guard guard(lock);
      // Ends reads and writes in progress but leaves closing to the connection's thread, which
      // still owns the socket.
      for (int fd : open) ::shutdown(fd, SHUT_RDWR);
      // With the accept threads joined nothing is added any more. The threads are joined outside
      // the lock because each takes it to finish, and a handler must not call stop(), as it would
      // join its own thread.
      running.swap(connections);
    }
    for (std::thread& t : running) t.join();
    boost::system::error_code ec;
    tls_acceptor.close(ec);
    plain_acceptor.close(ec);
  }
};

HttpsFake::HttpsFake() : impl_(std::make_unique<Impl>()) {}

HttpsFake::~HttpsFake() {
  stop();
  // Clears the client's routing, which would otherwise still point at ports that are now closed.
  if (impl_->routed) http::testing::set_routing(std::nullopt);
}

void HttpsFake::stop() { impl_->stop(); }

// Matches the exact path without its query. A second handler for a path replaces the first, from
// the next request on.
void HttpsFake::route(std::string path, Handler handler) {
  std::lock_guard guard(impl_->lock);
  impl_->routes[std::move(path)] = std::move(handler);
}

// Both ports can be asked for only until stop(), which closes the acceptors.
uint16_t HttpsFake::tls_port() const { return impl_->tls_acceptor.local_endpoint().port(); }
uint16_t HttpsFake::plain_port() const { return impl_->plain_acceptor.local_endpoint().port(); }

std::string HttpsFake::plain_url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(plain_port()) + std::string(path);
}

void HttpsFake::route_client() {
  http::testing::set_routing(http::testing::Routing{
      {":443:127.0.0.1:" + std::to_string(tls_port()), ":80:127.0.0.1:" + std::to_string(plain_port())},
      test_pki().ca_pem});
  impl_->routed = true;
}

std::vector<FakeRequest> HttpsFake::requests() const {
  std::lock_guard guard(impl_->lock);
  return impl_->seen;
}

}  // namespace ov::test

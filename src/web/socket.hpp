#pragma once
// A connection's socket, for the two files that handle sockets: the waiting
// thread's (reactor.cpp) and the connection threads' (connection.cpp).
#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "platform/tcp.hpp"
#include "web/connection.hpp"

namespace ov::web {

struct Connection::Impl {
  platform::TcpStream stream;
  std::string unread;
  std::string address;
  bool tunnel = false;
};

// A socket of the waiting thread's, moved to a connection of its own for a
// connection thread. It costs that one descriptor and nothing more: a
// request handed on opens no event loop of its own. `address`: its peer's,
// as the waiting thread read it when the connection came.
Connection adopt_socket(boost::asio::ip::tcp::socket& socket, bool tunnel, std::string address);

}  // namespace ov::web

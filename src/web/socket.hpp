#pragma once
// A connection's socket, for the two files that handle sockets: the waiting
// thread's (reactor.cpp) and the connection threads' (connection.cpp).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "web/connection.hpp"

namespace ov::web {

struct Connection::Impl {
  Impl(std::unique_ptr<boost::asio::io_context> context, boost::asio::ip::tcp::socket socket, bool tunnel);

  // Runs the started operation until `done` or the deadline; an operation
  // still running then is cancelled and reported as timed out.
  void run_until(const bool& done, Deadline deadline, boost::system::error_code& ec);

  std::unique_ptr<boost::asio::io_context> context;
  boost::asio::ip::tcp::socket socket;
  std::string unread;
  std::string address;
  bool tunnel = false;
};

// A socket of the waiting thread's, moved to a connection of its own
// (with an event loop of its own) for a connection thread.
Connection adopt_socket(boost::asio::ip::tcp::socket& socket, bool tunnel);

}  // namespace ov::web

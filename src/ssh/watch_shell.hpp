#pragma once
// The host watcher's own sh on one host: a channel of the host's pooled
// login that stays open and is fed one request at a time, so watching a
// host starts no login shell (with its start-up files) while nothing
// changes there. The sessions listing goes through it, and when no server
// process of the account's own (a Java, a Pumpkin) has started, ended or
// become one since the last listing (each by its number and its start, read
// by the shell itself) the shell answers that it is the same, forking
// nothing.
//
//   WatchShell& shell = ...;                 // one per host, kept between passes
//   auto listing = shell.list(pairs);        // sessions_script()'s output
//   auto probed = shell.run(script);         // a script's standard output
//
// Every answer has its time limit. A shell that has not answered within a
// few seconds is ended on the host and the request asked again of a new
// one; one whose channel went (the host's limit of sessions gave it to a
// call, the link was lost) is started again on the next request.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "ssh/log_follow.hpp"

namespace ov {

class RemoteState;
struct SshConnection;

class WatchShell {
 public:
  WatchShell(RemoteState& state, std::string host_id);
  ~WatchShell();
  WatchShell(const WatchShell&) = delete;
  WatchShell& operator=(const WatchShell&) = delete;

  // The output of sessions_script() now, or the last one again when no
  // server's process (a Java, a Pumpkin) of the account's started, ended or
  // came by an exec in place since and it was for the same servers, unless
  // `fresh` (a start under way); a full listing at least every minute (a
  // session renamed changes no process).
  // A new listing also tells where the logs of the folders `logs_of` are
  // now (their index in it to the place), for the consoles of servers it
  // finds running to begin there.
  struct Listing {
    std::string text;
    std::map<size_t, LogPlace> places;
  };
  Result<Listing> list(const std::vector<std::pair<std::string, std::string>>& servers, bool fresh,
                       const std::vector<std::string>& logs_of, std::chrono::seconds limit);
  // The standard output of `script`, run by the shell in a subshell of its
  // own with no input (an `exit` in it ends only that).
  Result<std::string> run(std::string_view script, std::chrono::seconds limit);

  struct Channel;  // shared with the thread of the shell's stream

 private:
  // The text the shell printed for one request, by kind ("list", "same", "run").
  Result<std::pair<std::string, std::string>> ask(std::string head, std::string body, std::chrono::seconds limit);
  // Lets the shell go; `end_on_host` ends its processes there too.
  void drop(bool end_on_host = false);

  RemoteState& state_;
  const std::string host_;
  std::mutex asking_;  // one request at a time
  std::shared_ptr<Channel> channel_;
  std::string last_listing_;
  std::vector<std::pair<std::string, std::string>> last_servers_;
  int since_full_ = 0;
};

}  // namespace ov

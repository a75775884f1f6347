#pragma once
// Internal faults: an exception that escapes a thread ends that thread only and
// leaves an entry in crash-log.txt; fatal signals write what they safely can.
#include <exception>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

namespace ov {

// A fault raised on purpose by our own code; carries where it was raised and
// the backtrace of that moment.
class InternalFault : public std::runtime_error {
 public:
  explicit InternalFault(std::string message,
                         std::source_location where = std::source_location::current());
  const std::source_location& where() const { return where_; }
  const std::string& backtrace() const { return backtrace_; }

 private:
  std::source_location where_;
  std::string backtrace_;
};

[[noreturn]] void fault(std::string message,
                        std::source_location where = std::source_location::current());

// Installs the terminate handler and the fatal-signal handlers, and ignores
// SIGPIPE. Call once, first thing in main.
void install_fault_hook();

// The crash-log entry for a fault: "[secs] file:line — panicked at
// file:line:col:\nmessage\n<backtrace>\n\n".
std::string format_crash_entry(unsigned long long secs, const std::string& location,
                               const std::string& fault_text, const std::string& backtrace);

// Appends the entry for the exception to crash-log.txt (when the app data
// folder exists) and prints it to standard error.
void report_fault(const std::exception_ptr& error);

// The backtrace of the calling thread, one frame a line.
std::string capture_backtrace(int skip = 0);

// Runs fn, reporting an escaping exception instead of letting it end the
// process. Returns false when fn faulted.
bool run_guarded(const std::function<void()>& fn);

// Threads whose faults end only themselves.
std::jthread start_thread(std::function<void(std::stop_token)> fn);
void start_detached(std::function<void()> fn);

}  // namespace ov

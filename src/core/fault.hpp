#pragma once
// The crash log: an exception that escapes a thread (an InternalFault or
// any other) ends that thread only and leaves an entry in crash-log.txt;
// fatal signals write what they safely can.
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "base/internal_fault.hpp"

namespace ov {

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

// Runs fn, reporting an escaping exception instead of letting it end the
// process. Returns false when fn faulted.
bool run_guarded(const std::function<void()>& fn);

// Threads whose faults end only themselves.
std::jthread start_thread(std::function<void(std::stop_token)> fn);
void start_detached(std::function<void()> fn);

}  // namespace ov

/*
 * Records faults by two routes. Exceptions pass through run_guarded or on_terminate to
 * report_fault, which builds one string with format_crash_entry and gives it to
 * append_to_crash_log. Fatal signals reach on_fatal_signal, which writes its entry piece by piece
 * from fixed buffers. install_fault_hook has to run first for that second route, since it fills
 * the global path and registers the stack the handler uses.
 */
#include "core/fault.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/helpers.hpp"
#include "core/paths.hpp"

namespace ov {
namespace {

// A path outside the source root comes back whole. With the root /a/ov/, /a/ov/src/x.cpp becomes
// src/x.cpp.
std::string relative_source(const char* file) {
  std::string_view f(file);
  std::string_view root(OV_SOURCE_DIR "/");
  if (f.substr(0, root.size()) == root) f.remove_prefix(root.size());
  return std::string(f);
}

void write_all(int fd, const char* text, size_t len);

void append_to_crash_log(const std::string& entry) {
  auto dir = app_data_dir();
  if (dir) {
    // The folder is not created: a fault before the app ever ran leaves no
    // file. Like the stores beside it, the log is the owner's alone; a FIFO
    // in its place is never waited on.
    int fd = ::open((*dir / "crash-log.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
      write_all(fd, entry.data(), entry.size());
      ::close(fd);
    }
  }
  std::cerr << entry << '\n';
  std::cerr.flush();
}

// Fatal signals: everything here must be async-signal-safe, so the path is
// prepared in advance.
char g_crash_log_path[4096];
char g_alt_stack[64 * 1024];

// write may take only part of the text, so the loop goes on from where it stopped. An error or a
// zero return drops the rest.
void write_all(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

// Digits fill the buffer from its end: 407 stores 7, 0, 4 and leaves i at 21, so three bytes go
// out. The do-while makes 0 print as one digit.
void write_number(int fd, unsigned long long value) {
  char digits[24];
  int i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  write_all(fd, digits + i, sizeof digits - static_cast<size_t>(i));
}

void write_signal_entry(int fd, int sig, void* const* frames, int count) {
  time_t t = ::time(nullptr);
  write_text(fd, "[");
  write_number(fd, t < 0 ? 0 : static_cast<unsigned long long>(t));
  write_text(fd, "] ? \xE2\x80\x94 fatal signal ");
  write_number(fd, static_cast<unsigned long long>(sig));
  write_text(fd, " (");
  write_text(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
  write_text(fd, ")\n");
  backtrace_symbols_fd(frames, count, fd);
  write_text(fd, "\n\n");
}

// The signal stays blocked while its handler runs, so the raise takes effect on return and the
// process ends with the real signal as its status.
void on_fatal_signal(int sig) {
  void* frames[64];
  int count = backtrace(frames, 64);
  // Empty when install_fault_hook got no data folder or too long a path; standard error still gets
  // the entry.
  if (g_crash_log_path[0] != '\0') {
    int fd = ::open(g_crash_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
      write_signal_entry(fd, sig, frames, count);
      ::close(fd);
    }
  }
  write_signal_entry(STDERR_FILENO, sig, frames, count);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Resetting SIGABRT before the abort keeps on_fatal_signal from logging the same fault a second
// time.
void on_terminate() {
  if (auto error = std::current_exception())
    report_fault(error);
  else
    append_to_crash_log(format_crash_entry(unix_time_secs(), "?", "panicked at ?:\nterminate called",
                                           capture_backtrace(1)));
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

std::string format_crash_entry(unsigned long long secs, const std::string& location,
                               const std::string& fault_text, const std::string& backtrace) {
  std::string entry = "[" + std::to_string(secs) + "] " + location + " \xE2\x80\x94 " + fault_text;
  entry += '\n';
  entry += backtrace;
  entry += "\n\n";
  return entry;
}

// Rethrows to sort the exception by type, so error must not be null. Only an InternalFault
// supplies a location; without a trace of its own, the entry shows the stack here, not at the
// throw.
void report_fault(const std::exception_ptr& error) {
  std::string location = "?";
  std::string text = "panicked at ?";
  std::string message;
  std::string trace;
  try {
    std::rethrow_exception(error);
  } catch (const InternalFault& f) {
    std::string file = relative_source(f.where().file_name());
    location = file + ":" + std::to_string(f.where().line());
    text = "panicked at " + location + ":" + std::to_string(f.where().column());
    message = f.what();
    trace = f.backtrace();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception";
  }
  if (trace.empty()) trace = capture_backtrace(1);
  if (!message.empty()) text += ":\n" + message;
  append_to_crash_log(format_crash_entry(unix_time_secs(), location, text, trace));
}

bool run_guarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    report_fault(std::current_exception());
    return false;
  }
}

std::jthread start_thread(std::function<void(std::stop_token)> fn) {
  // An exception leaving a thread's function would call std::terminate, so run_guarded stands in
  // between.
  return std::jthread([fn = std::move(fn)](std::stop_token stop) {
    run_guarded([&] { fn(stop); });
  });
}

void start_detached(std::function<void()> fn) {
  std::thread([fn = std::move(fn)] { run_guarded(fn); }).detach();
}

void install_fault_hook() {
  ::signal(SIGPIPE, SIG_IGN);
  std::set_terminate(on_terminate);

  if (auto dir = app_data_dir()) {
    std::string path = (*dir / "crash-log.txt").string();
    // Strictly less leaves room for the ending zero.
    if (path.size() < sizeof g_crash_log_path)
      std::memcpy(g_crash_log_path, path.c_str(), path.size() + 1);
  }
  // backtrace() loads its unwinder on first use; do that now, not in a handler.
  void* prime[1];
  backtrace(prime, 1);

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
  // the process instead of running it again.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

}  // namespace ov

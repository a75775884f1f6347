#pragma once
// A program on a pseudo-terminal: its screen output read as bytes, typed
// keys written as bytes, the terminal's size changed. The program leads a
// session and process group of its own.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "platform/process_handle.hpp"
#include "platform/wake.hpp"

namespace ov::platform {

struct PtyRequest {
  std::vector<std::string> argv;  // argv[0] without a slash is looked up on PATH
  std::filesystem::path cwd;
  std::vector<std::pair<std::string, std::string>> set_env;  // on top of ours
  std::vector<std::string> unset_env;
  uint16_t rows = 24;
  uint16_t cols = 80;
};

// Why a start failed: the terminal itself, or the program on it.
struct PtyError {
  bool terminal = false;  // the pseudo-terminal could not be made
  std::string text;       // the system's text
};

class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(PtyChild&& other) noexcept;
  PtyChild& operator=(PtyChild&& other) noexcept;
  ~PtyChild();  // closes the terminal; the process itself is left alone

  // A program whose handle cannot be taken (no descriptor left) is ended
  // at once and is an error: it could not be ended later.
  static std::expected<PtyChild, PtyError> spawn(const PtyRequest& request);

  pid_t pid() const { return pid_; }  // also its process group
  // Takes the handle of the process, taken as it started before anyone
  // could collect it, for an owner that ends and collects it from now on.
  std::optional<ProcessHandle> release_handle() { return std::exchange(handle_, std::nullopt); }

  // A second handle on the terminal's output, for a reader thread of its own.
  Result<int> reader_fd() const;
  // Writes all of it.
  Result<> write_all(std::string_view bytes);
  Result<> resize(uint16_t rows, uint16_t cols);
  void close();

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<ProcessHandle> handle_;
};

}  // namespace ov::platform

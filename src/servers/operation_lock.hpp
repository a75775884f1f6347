#pragma once
// One operation at a time on a server: a start, a backup, a restore, a
// settings save or an import holds the server while it works, and any other
// of them asked meanwhile is refused at once rather than queued, so that
// nothing starts a server whose world is being put back or archives files
// that are being replaced.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

inline constexpr std::string_view kServerBusy = "다른 작업이 이 서버를 쓰고 있어요. 끝난 뒤 다시 해주세요.";

class OperationLock {
 public:
  // Held until the returned lock is destroyed; kServerBusy while another
  // holds the server.
  static Result<OperationLock> take(std::string_view server_id);

  OperationLock(OperationLock&& other) noexcept;
  OperationLock& operator=(OperationLock&&) = delete;
  OperationLock(const OperationLock&) = delete;
  ~OperationLock();

 private:
  explicit OperationLock(std::string id) : id_(std::move(id)) {}
  std::string id_;
  bool held_ = true;
};

}  // namespace ov

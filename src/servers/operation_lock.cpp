/*
 * Keeps one process-wide set of busy server ids: taking a lock inserts the id, and a second take
 * of the same id fails at once because the insert finds it there. The lock's destructor erases the
 * id again.
 */
#include "servers/operation_lock.hpp"

#include <set>

#include "core/guarded.hpp"

namespace ov {
namespace {

Guarded<std::set<std::string, std::less<>>>& busy_servers() {
  static Guarded<std::set<std::string, std::less<>>> ids;
  return ids;
}

}  // namespace

Result<OperationLock> OperationLock::take(std::string_view server_id) {
  bool taken = busy_servers().with([&](auto& ids) { return ids.emplace(server_id).second; });
  if (!taken) return fail(std::string(kServerBusy));
  return OperationLock(std::string(server_id));
}

// The moved-from lock drops its hold; otherwise its destructor would free the server while the new
// lock still counts on it.
OperationLock::OperationLock(OperationLock&& other) noexcept : id_(std::move(other.id_)), held_(other.held_) {
  other.held_ = false;
}

OperationLock::~OperationLock() {
  if (held_) busy_servers().with([&](auto& ids) { ids.erase(id_); });
}

}  // namespace ov

#include <libnotify/notify.h>

#include <mutex>

#include "platform/desktop_notice.hpp"

namespace ov::platform {

Result<> show_desktop_notice(const std::string& title, const std::string& body) {
  // libnotify keeps process-wide state: one caller at a time
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  if (!notify_is_initted() && !notify_init("Drovank")) return fail("데스크톱 알림을 준비하지 못했어요.");
  NotifyNotification* notice = notify_notification_new(title.c_str(), body.c_str(), "dialog-information");
  GError* error = nullptr;
  const bool shown = notify_notification_show(notice, &error);
  g_object_unref(notice);
  if (shown) return {};
  std::string cause = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return fail("데스크톱 알림을 띄우지 못했어요: ", cause);
}

}  // namespace ov::platform

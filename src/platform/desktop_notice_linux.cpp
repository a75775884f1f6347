#include <libnotify/notify.h>

#include <mutex>

#include "platform/desktop_notice.hpp"

namespace ov::platform {

namespace {

// Whether the session's notification service reads markup in a body (its
// "body-markup" capability). The summary is plain text to every service.
bool service_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) markup |= g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
  g_list_free_full(caps, g_free);
  return markup;
}

std::string escaped(const std::string& text) {
  gchar* out = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(out);
  g_free(out);
  return result;
}

}  // namespace

Result<> show_desktop_notice(const std::string& title, const std::string& body) {
  // libnotify keeps process-wide state: one caller at a time
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  if (!notify_is_initted() && !notify_init("Drovank")) return fail("데스크톱 알림을 준비하지 못했어요.");
  // A body comes from a server's alert (a task's message, a link's target
  // named in a backup's notice): where the service reads markup it is
  // escaped, so that it shows as the text it is and never as a link or a
  // picture fetched from elsewhere. A service without markup shows it as it is.
  const std::string shown_body = service_reads_markup() ? escaped(body) : body;
  NotifyNotification* notice = notify_notification_new(title.c_str(), shown_body.c_str(), "dialog-information");
  GError* error = nullptr;
  const bool shown = notify_notification_show(notice, &error);
  g_object_unref(notice);
  if (shown) return {};
  std::string cause = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return fail("데스크톱 알림을 띄우지 못했어요: ", cause);
}

}  // namespace ov::platform

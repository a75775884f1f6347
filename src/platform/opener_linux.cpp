/*
 * Hands URIs to the desktop's default handler through GIO; a path becomes a file URI first and
 * takes the same way.
 */
#include <gio/gio.h>
#include <unistd.h>

#include "platform/opener.hpp"

namespace ov::platform {

Result<> open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // Copied before g_error_free releases the message.
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

Result<> open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text(uri);
  g_free(uri);
  g_object_unref(file);
  return open_url(text);
}

std::filesystem::path resource_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path();
}

}  // namespace ov::platform

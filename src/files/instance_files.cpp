/*
 * Picks the implementation of a server's files by where the server lives, and offers one-call
 * reads, writes and listings on top of it. The providers of the two remote places sit in globals
 * behind one mutex, while a local server needs none. Each helper gets its own InstanceFiles from
 * files_for, makes a single call and lets it go, so nothing stays open between calls.
 */
#include "files/instance_files.hpp"

#include <mutex>

#include "base/text.hpp"
#include "files/local_files.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

std::mutex g_providers_lock;
FilesProvider g_ssh_files;
FilesProvider g_panel_files;

// Gives a copy, so that the provider runs after the lock is released: a slow one holds nobody up,
// and replacing it meanwhile does not destroy the one being called. Local must be handled before
// this, as it has no slot.
FilesProvider provider_of(Place place) {
  std::lock_guard lock(g_providers_lock);
  return place == Place::Panel ? g_panel_files : g_ssh_files;
}

}  // namespace

std::string name_taken_text(std::string_view name) { return std::string(name) + "이(가) 이미 있어요."; }

Place place_of(const ServerInstance& server) {
  if (is_panel_server(server)) return Place::Panel;
  if (is_ssh_server(server)) return Place::Ssh;
  return Place::Local;
}

// The swap leaves the former provider in the parameter, which is returned so that the caller can
// put it back. For Local nothing is stored and an empty function comes back.
FilesProvider provide_instance_files(Place place, FilesProvider provider) {
  if (place == Place::Local) return {};
  std::lock_guard lock(g_providers_lock);
  FilesProvider& slot = place == Place::Panel ? g_panel_files : g_ssh_files;
  std::swap(slot, provider);
  return provider;
}

Result<std::unique_ptr<InstanceFiles>> files_for(App& app, const ServerInstance& server, std::string_view feature) {
  Place place = place_of(server);
  if (place == Place::Local) return local_instance_files(server);
  FilesProvider provider = provider_of(place);
  // the App installs both when it starts; only a test takes one away
  if (!provider) return fail(std::string(feature) + "을(를) 할 수 없어요: 이 서버가 있는 곳에 닿을 길이 없어요.");
  return provider(app, server);
}

// Works for a local server too, since files_for decides the place.
Result<std::string> read_remote_instance_text(App& app, const ServerInstance& server, std::string_view file) {
  auto files = files_for(app, server, "서버 파일 읽기");
  if (!files) return fail(files.error());
  return (*files)->read_text(file);
}

Result<std::string> read_remote_instance_bytes(App& app, const ServerInstance& server, std::string_view file,
                                               uint64_t max_bytes) {
  auto files = files_for(app, server, "서버 파일 읽기");
  if (!files) return fail(files.error());
  auto bytes = (*files)->read_bytes(file, max_bytes);
  // Only the text is passed on; a caller that must tell a file over the cap from other failures
  // needs read_bytes itself.
  if (!bytes) return fail(std::move(bytes.error().text));
  return std::move(*bytes);
}

Result<> write_remote_instance_file(App& app, const ServerInstance& server, std::string_view file,
                                    std::string_view content) {
  auto files = files_for(app, server, "서버 파일 쓰기");
  if (!files) return fail(files.error());
  return (*files)->write_file(file, content);
}

Result<std::vector<FileRow>> list_remote_instance_dir(App& app, const ServerInstance& server,
                                                      std::string_view folder) {
  auto files = files_for(app, server, "서버 파일 목록");
  if (!files) return fail(files.error());
  return (*files)->list_dir(folder);
}

// The line is split at its first '=', and the key must match exactly after trimming. A matching
// line without a usable number does not end the search: "view-distance=abc" followed by
// "view-distance = 12" gives 12. "#view-distance=8" does not match, as the '#' belongs to its key.
std::optional<uint32_t> property_u32(std::string_view text, std::string_view key) {
  for (const std::string& raw : split_lines(text)) {
    std::string line = trim(raw);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim(std::string_view(line).substr(0, eq)) != key) continue;
    if (auto value = parse_whole_number<uint32_t>(trim(std::string_view(line).substr(eq + 1)))) return value;
  }
  return std::nullopt;
}

}  // namespace ov::files

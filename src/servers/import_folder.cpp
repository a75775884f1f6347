/*
 * Registers an existing folder as a server, either where it stands or after copying it under the
 * servers root. The path is resolved first, since the later checks compare paths as text
 * components. Both ways end in the same registration, which builds a record from what lies in the
 * folder and saves the list under the instances lock. A copy therefore has to be complete before
 * it is registered.
 */
#include "servers/import_folder.hpp"

#include <algorithm>
#include <mutex>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "platform/folders.hpp"
#include "platform/local_tree.hpp"
#include "servers/core_detect.hpp"
#include "servers/create.hpp"
#include "servers/folder_copy.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/launch_target.hpp"
#include "servers/port.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kResolveFailure = "서버 폴더를 확인할 수 없어요: ";
constexpr std::string_view kNotAServerFolder =
    "이 폴더는 서버 폴더로 등록할 수 없어요. 서버 파일이 들어 있는 폴더를 골라주세요.";

// For 50 of 200 files this gives {"stage":"copying","done":50,"total":200}.
std::string copy_progress(uint64_t done, uint64_t total) {
  return "{\"stage\":\"copying\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}";
}

// The folders that hold far more than one server: registered, they could be
// trashed, restored over or started in as if they were one.
bool is_reserved_folder(const fs::path& folder) {
  std::vector<fs::path> reserved{fs::path("/")};
  if (auto home = platform::home_dir()) reserved.push_back(*home);
  if (auto root = servers_root()) reserved.push_back(*root);
  if (auto data = app_data_dir()) reserved.push_back(*data);
  // The folder must arrive resolved, as each reserved place is made canonical before comparing;
  // one that cannot be, for instance because it does not exist, is compared in its normalized
  // form. Only equality counts: the home folder is refused, a folder inside it is not.
  return std::any_of(reserved.begin(), reserved.end(), [&](const fs::path& place) {
    std::error_code ec;
    fs::path resolved = fs::canonical(place, ec);
    return (ec ? place.lexically_normal() : resolved) == folder;
  });
}

// None for "/", whose filename is empty, and for a name that is not UTF-8; each caller supplies
// its own fallback.
std::optional<std::string> last_component(const fs::path& folder) {
  std::string name = folder.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace

void emit_archive_import(App& app, std::string_view payload) { app.events().emit("archive-import", payload); }

// Works on the caller's list and saves nothing. The record is appended as the last step, so on
// failure the list is unchanged.
Result<ServerInstance> add_registration(std::vector<ServerInstance>& list, const fs::path& folder) {
  if (registered_at(list, folder)) return fail("이 폴더는 이미 등록되어 있어요.");
  std::optional<fs::path> jar;
  std::error_code ec;
  // The Pumpkin executable takes precedence; jars are searched for only when it is absent.
  if (fs::is_regular_file(folder / kPumpkinExecutable, ec)) jar = folder / kPumpkinExecutable;
  else jar = find_server_jar(folder);

  ServerInstance server;
  server.name = last_component(folder).value_or("이름 없는 서버");
  DetectedCore detected = detect_core(folder, jar);
  server.core = detected.core;
  server.version = detected.version.value_or(std::string(kUnknownVersion));
  server.path = path_text(folder);
  // A default by core, put in place before read_server_port receives the record, along with the
  // core and path.
  server.port = server.core == "BungeeCord" || server.core == "Velocity" ? 25577 : 25565;
  server.id = new_instance_id();
  server.launchMode = find_forge_args(folder) ? "script" : "jar";
  server.javaPath = "java";
  server.maxMemoryMib = 4096;
  server.minMemoryMib = 4096;
  server.port = read_server_port(server);
  if (jar) server.serverJar = path_text(*jar);
  server.createdAt = unix_time_secs();
  if (auto settled = settle_linked(server); !settled) return fail(settled.error());
  list.push_back(server);
  return server;
}

// Takes the instances lock itself, a plain mutex, so a caller already holding it must use
// add_registration instead. The lock stays held until the view is built.
Result<InstanceView> register_folder_in_place(App& app, const fs::path& folder) {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  auto added = add_registration(*list, folder);
  if (!added) return fail(added.error());
  if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  return instance_view(app, std::move(*added));
}

Result<InstanceView> import_instance(App& app, std::string folder_arg, std::optional<bool> copy) {
  std::string given = trim(folder_arg);
  std::error_code ec;
  if (given.empty() || !fs::is_directory(given, ec))
    return fail("서버 폴더를 찾을 수 없어요. 폴더 경로를 다시 확인해주세요.");
  auto folder = resolve_folder(given, kResolveFailure);
  if (!folder) return fail(folder.error());
  if (is_reserved_folder(*folder)) return fail(std::string(kNotAServerFolder));

  if (copy.value_or(false)) {
    auto root = servers_root();
    if (!root) return fail(root.error());
    fs::path resolved_root = resolve_folder(*root, "").value_or(*root);
    // A folder already under the root is registered in place even when a copy was asked for. Both
    // spellings of the root are tried because it may be reached through a link. Whole components
    // are compared, so "/srv/servers2" is not within "/srv/servers".
    if (!is_within(*folder, resolved_root) && !is_within(*folder, *root)) {
      auto destination = claim_server_folder(*root, last_component(*folder).value_or("가져온 서버"));
      if (!destination) return fail(destination.error());
      // Plain counters suffice although several threads copy, because the copied calls never
      // overlap.
      uint64_t total = 0, done = 0;
      auto copied = copy_server_folder(*folder, *destination,
                                       {.planned =
                                            [&](uint64_t files) {
                                              total = files;
                                              emit_archive_import(app, copy_progress(0, total));
                                            },
                                        .copied =
                                            [&] {
                                              ++done;
                                              // Limits the events to every 50th file and the last:
                                              // 120 files report at 50, 100 and 120.
                                              if (done % 50 == 0 || done == total)
                                                emit_archive_import(app, copy_progress(done, total));
                                            }});
      // A failed copy leaves its files behind, so the claimed folder is removed here.
      if (!copied) {
        (void)platform::remove_tree(*destination);
        return fail(copied.error());
      }
      emit_archive_import(app, "{\"stage\":\"complete\"}");
      // From here on the copy is the folder to register, and the source is left unregistered.
      folder = resolve_folder(*destination, kResolveFailure);
      if (!folder) return fail(folder.error());
    }
  }
  return register_folder_in_place(app, *folder);
}

}  // namespace ov

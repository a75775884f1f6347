/*
 * Duplicates a stopped local server into a sibling folder, and decides what may happen to folders
 * that interrupted jobs left. The copy is built under a working name, given its port, renamed, and
 * only then saved to the list, with the job closed last. The list is locked after the long file
 * copy and before the port and sort order are chosen. The two checks on leftovers answer on the
 * side of leaving things alone when something cannot be read.
 */
#include "servers/duplicate.hpp"
#include "core/messages.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/working_folders.hpp"
#include "platform/local_tree.hpp"
#include "servers/create.hpp"
#include "servers/folder_copy.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/port.hpp"
#include "servers/stopped_guard.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// The copy, made whole under a working name, takes "<name> - 복사본", then
// "<name> - 복사본 2" … 999: the first that nothing has, claimed by the
// rename itself.
constexpr unsigned kMostCopies = 999;

// Used both to name copies and to recognise them later, so a changed format would stop earlier
// copies from being recognised. The first copy carries no number: "lobby - 복사본", then "lobby - 복사본
// 2".
std::string copy_folder_name(const std::string& name, unsigned n) {
  return name + " - 복사본" + (n == 1 ? "" : " " + std::to_string(n));
}

Result<fs::path> name_copy_folder(WorkingFolder& working, const fs::path& parent, const std::string& name) {
  for (unsigned n = 1; n <= kMostCopies; ++n) {
    std::string candidate = copy_folder_name(name, n);
    auto named = working.name_inner_as("copy", candidate);
    if (named) return parent / candidate;
    // Only a taken name is worth another number; other errors end the search at once.
    if (named.error() != EEXIST) return fail(msg::failure_reason(named.error()));
  }
  return fail("복사본 폴더 이름을 생성할 수 없어요.");
}

}  // namespace

std::optional<uint16_t> next_free_port(uint16_t source_port, const std::vector<ServerInstance>& list) {
  std::set<uint16_t> used;
  for (const ServerInstance& s : list) used.insert(s.port);
  // 25565 starts the search at 25566, and 80 starts it at 1024. 65535 stays where it is, since
  // adding one would leave the port range.
  unsigned start = std::max<unsigned>(source_port == 65535 ? 65535 : source_port + 1u, 1024);
  // The counter is wider than a port on purpose: a uint16_t is never above 65535, so it would wrap
  // to 0 and the loop could run forever.
  for (unsigned port = start; port <= 65535; ++port)
    if (!used.contains(static_cast<uint16_t>(port))) return static_cast<uint16_t>(port);
  // The comparison sees the value before the decrement, so the body runs from start - 1 down to
  // 1024 inclusive, and not at all when start is 1024.
  for (unsigned port = start; port-- > 1024;)
    if (!used.contains(static_cast<uint16_t>(port))) return static_cast<uint16_t>(port);
  return std::nullopt;
}

bool copy_is_registered(std::string_view job, const fs::path& folder) {
  if (job != "duplicate") return true;
  auto list = load_instances();
  if (!list) return true;
  auto named = file_id_of(folder);
  // True means the folder stays, so a folder whose identity cannot be read is kept.
  if (!named) return true;
  // Compared by device and inode, so a path spelled differently or reached through a link still
  // matches.
  if (std::any_of(list->begin(), list->end(),
                  [&](const ServerInstance& s) { return is_local_server(s) && file_id_of(s.path) == named; }))
    return true;
  // only what a copy of a server beside it is named can be such a copy
  std::string name = folder.filename().native();
  auto parent = file_id_of(folder.parent_path());
  return std::none_of(list->begin(), list->end(), [&](const ServerInstance& s) {
    if (!is_local_server(s)) return false;
    // "/srv/lobby/" has an empty last part, so the loop below steps up to "/srv/lobby". It stops
    // at the root, which is its own parent.
    fs::path source = fs::path(s.path).lexically_normal();
    while (source.has_relative_path() && source.filename().empty()) source = source.parent_path();
    bool named_so = false;
    for (unsigned n = 1; n <= kMostCopies && !named_so; ++n) named_so = name == copy_folder_name(source.filename().native(), n);
    // The name alone is not enough: the source must also sit in the same parent folder. If that
    // parent cannot be identified, no source matches and the folder stays.
    return named_so && parent && file_id_of(source.parent_path()) == parent;
  });
}

bool job_place_looked_after(const fs::path& root) {
  std::error_code ec;
  fs::path place = fs::canonical(root, ec);
  if (ec) return false;
  // Both sides are canonical, so links and ".." cannot distort the comparison. An outer folder
  // that no longer resolves simply does not match.
  auto lies_in = [&](const fs::path& outer) {
    fs::path folder = fs::canonical(outer, ec);
    return !ec && is_within(place, folder);
  };
  // the servers root as it stands: looking for it makes nothing
  auto custom = custom_servers_root();
  // unread, the root is unknown: the place is not taken for one looked after
  if (!custom) return false;
  // No custom root set means the default one. If that fails too, the registered servers below can
  // still give a yes.
  auto servers = *custom ? Result<fs::path>(**custom) : default_servers_root();
  if (servers && lies_in(*servers)) return true;
  auto list = load_instances();
  if (!list) return false;
  return std::any_of(list->begin(), list->end(),
                     [&](const ServerInstance& s) { return is_local_server(s) && lies_in(s.path); });
}

Result<InstanceView> duplicate_instance(App& app, std::string id) {
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  if (auto here = require_local(*at, "서버 복제"); !here) return fail(here.error());
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  if (!at->server) return fail(std::string(kInstanceNotFound));
  const auto& source = at->server;

  fs::path folder = source->path;
  while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  // A path that is only the root is refused, as there is no place beside it for a copy.
  if (!folder.has_relative_path() || !folder.has_parent_path())
    return fail("서버 폴더의 상위 경로를 찾을 수 없어요.");
  std::string name = folder.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return fail("서버 폴더 이름을 읽을 수 없어요.");

  // copied under a working name beside it, so that a failed or killed copy
  // leaves no folder that looks like a server
  fs::path parent = folder.parent_path();
  platform::UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return fail(msg::failure_reason(errno));
  auto working = WorkingFolder::make("duplicate", parent, "", parent_fd.get());
  if (!working) return fail(kCannotCopyServer, working.error());
  // checked again right before the copy reads the folder
  if (auto stopped = ensure_instance_stopped(app, id); !stopped) return fail(stopped.error());
  fs::path copying = parent / working->name() / "copy";
  int step = 0;
  CopyProgress progress;
  // The copying threads report one at a time under a lock, and they have ended before the copy
  // returns, so a plain int is enough for the count.
  progress.copied = [&] { working_step("duplicate", ++step); };
  if (auto copied = copy_server_folder(folder, copying, progress); !copied) return fail(copied.error());
  // Taken only now so that the lock is not held during the long copy, and kept until the return,
  // past the save.
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  ServerInstance copy = *source;
  copy.id = new_instance_id();
  copy.name = source->name + " 복사본";
  uint32_t highest = 0;
  for (const ServerInstance& s : *list) highest = std::max(highest, s.sortOrder);
  // A highest order of 7 gives 8. At the maximum it stays put, since adding one would wrap to 0.
  copy.sortOrder = list->empty() ? 1 : (highest == UINT32_MAX ? UINT32_MAX : highest + 1);
  copy.createdAt = unix_time_secs();
  auto port = next_free_port(source->port, *list);
  if (!port) return fail("복사본에 줄 빈 포트가 없어요. 쓰지 않는 서버를 정리해주세요.");
  copy.port = *port;
  // The copied settings still carry the source's port, so the new one is written before the folder
  // gets its final name.
  if (auto written = write_server_port(copying, copy.core, copy.port); !written) return fail(written.error());
  working_step("duplicate", ++step);
  // until the registration is saved, the job's record names the copy: a
  // failure or a kill from here on takes it away again
  auto destination = name_copy_folder(*working, parent, name);
  if (!destination) return fail(destination.error());
  working_step("duplicate", ++step);
  copy.path = path_text(*destination);
  if (copy.serverJar) {
    fs::path jar = *copy.serverJar;
    // For a server in /srv/a, /srv/a/libs/x.jar becomes libs/x.jar and is moved under the copy. A
    // jar at /srv/shared/x.jar gives a path starting with "..", so the copy goes on using that
    // same file.
    fs::path relative = jar.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != ".." && jar.is_absolute())
      copy.serverJar = path_text(*destination / relative);
  }
  if (auto settled = settle_linked(copy); !settled) return fail(settled.error());
  list->push_back(copy);
  if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  working_step("duplicate", ++step);
  // Closed only after the list is saved; any earlier, a failed save would leave a folder that
  // neither the list nor a job accounts for.
  working->done();
  return instance_view(app, std::move(copy));
}

}  // namespace ov

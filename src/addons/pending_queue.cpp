#include "addons/pending_queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "base/text.hpp"
#include "console/alerts.hpp"
#include "core/addon_target.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "core/whole_moves.hpp"
#include "json/json.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

constexpr std::string_view kQueueFile = "queue.json";
constexpr std::string_view kAlreadyHandled = "이미 처리된 항목이에요.";
constexpr std::string_view kCannotMakePendingFolder = "대기 폴더를 생성할 수 없어요: ";
constexpr std::string_view kCannotSaveQueue = "대기 목록을 저장할 수 없어요: ";
constexpr std::string_view kCannotReadQueue = "대기 목록을 읽을 수 없어요: ";
constexpr std::string_view kCannotKeepOldFile = "이전 파일을 보관할 수 없어요: ";

Result<> make_pending_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(kCannotMakePendingFolder, msg::failure_reason(ec.value()));
  return {};
}

// The queue as read, and whether queue.json was there but did not parse.
struct ReadQueue {
  std::vector<Waiting> queue;
  bool unparsed = false;
};

// The waiting entries whose staged file is there; a queue.json that cannot
// be read at all is the error.
Result<ReadQueue> read_queue(const fs::path& folder) {
  auto text = read_store_file(folder / kQueueFile, kCannotReadQueue);
  if (!text) return fail(text.error());
  ReadQueue read;
  if (!*text) return read;
  auto queue = json::parse_json<std::vector<Waiting>>(**text);
  if (!queue) {
    read.unparsed = true;
    return read;
  }
  read.queue = keep_waiting_with_staged_file(std::move(*queue), folder);
  return read;
}

// A queue.json that was read but does not parse as a queue is renamed aside
// before anything is written over it, so its entries are not lost unseen.
Result<> set_aside_unparsed_queue(const fs::path& folder) {
  fs::path file = folder / kQueueFile;
  std::error_code ec;
  fs::path aside = file;
  aside += ".bad-" + std::to_string(unix_time_secs());
  fs::rename(file, aside, ec);
  if (ec) return fail(kCannotSaveQueue, msg::failure_reason(ec.value()));
  return {};
}

bool is_bare_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void remove_staged(const fs::path& folder, const std::string& staged) {
  if (!is_bare_name(staged)) return;
  std::error_code ec;
  fs::remove(folder / staged, ec);
}

}  // namespace

std::unique_lock<std::mutex> lock_pending_queue(std::string_view server_id) {
  static std::mutex table_lock;
  static std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> locks;
  std::shared_ptr<std::mutex> held;
  {
    std::lock_guard guard(table_lock);
    auto& slot = locks[std::string(server_id)];
    if (!slot) slot = std::make_shared<std::mutex>();
    held = slot;
  }
  return std::unique_lock<std::mutex>(*held);  // the map keeps the mutex alive
}

Result<fs::path> pending_dir(std::string_view server_id) {
  auto base = instance_data_dir(server_id);
  if (!base) return fail(base.error());
  return *base / "pending";
}

Result<fs::path> addon_restore_dir(std::string_view server_id) {
  auto base = instance_data_dir(server_id);
  if (!base) return fail(base.error());
  fs::path folder = *base / "restore" / "addons";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("이전 모드 보관 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  return folder;
}

Result<std::vector<Waiting>> load_pending_queue(const fs::path& folder) {
  auto read = read_queue(folder);
  if (!read) return fail(read.error());
  return std::move(read->queue);
}

Result<> save_pending_queue(const fs::path& folder, const std::vector<Waiting>& queue) {
  if (auto made = make_pending_folder(folder); !made) return made;
  if (auto written = write_file_atomically(folder / kQueueFile, json::to_pretty(queue)); !written)
    return fail(kCannotSaveQueue, written.error());
  return {};
}

std::string sanitize_addon_file_name(std::string_view text) {
  if (text.size() >= 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    text.remove_prefix(2);
  size_t cut = text.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return "addon.jar";
  std::string clean;
  for (char c : last)
    if (std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos) clean += c;
  if (clean.empty() || clean == "." || clean == "..") return "addon.jar";
  return clean;
}

Result<> stage_pending_file(const fs::path& folder, Waiting entry, const fs::path& source) {
  if (auto made = make_pending_folder(folder); !made) return made;
  entry.fileName = sanitize_addon_file_name(entry.fileName);
  if (!entry.replaces.empty()) entry.replaces = sanitize_addon_file_name(entry.replaces);
  entry.staged = sanitize_addon_file_name(entry.id + "-" + entry.fileName);
  // read before the file moves in: a file the queue cannot list would never be applied
  auto read = read_queue(folder);
  if (!read) return fail(read.error());
  if (read->unparsed)
    if (auto aside = set_aside_unparsed_queue(folder); !aside) return aside;
  std::vector<Waiting>& queue = read->queue;
  if (auto moved = move_file(source, folder / entry.staged); !moved)
    return fail("받은 파일을 대기시킬 수 없어요: ", moved.error());
  auto earlier = std::find_if(queue.begin(), queue.end(), [&](const Waiting& w) {
    return (!w.replaces.empty() && w.replaces == entry.replaces) || w.fileName == entry.fileName;
  });
  if (earlier != queue.end()) {
    if (earlier->staged != entry.staged) remove_staged(folder, earlier->staged);
    queue.erase(earlier);
  }
  queue.push_back(std::move(entry));
  return save_pending_queue(folder, queue);
}

Result<> cancel_pending(const fs::path& folder, std::string_view entry_id) {
  auto read = load_pending_queue(folder);
  if (!read) return fail(read.error());
  std::vector<Waiting>& queue = *read;
  auto found = std::find_if(queue.begin(), queue.end(), [&](const Waiting& w) { return w.id == entry_id; });
  // a queue that did not parse lists nothing to cancel, so nothing is written over it
  if (found == queue.end()) return fail(std::string(kAlreadyHandled));
  remove_staged(folder, found->staged);
  queue.erase(found);
  return save_pending_queue(folder, queue);
}

Result<std::string> move_in_stamped(const WholePlace& from, const fs::path& folder, std::string_view name,
                                    uint64_t secs) {
  int to = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (to < 0) return fail(msg::failure_reason(errno));
  platform::UniqueFd to_fd(to);
  for (int tries = 0;; ++tries, ++secs) {
    std::string stored = std::to_string(secs) + "-" + std::string(name);
    // across disks whole, or not at all: the item stays where it was
    auto moved = move_entry_whole(from, WholePlace{folder, "", to_fd.get(), stored});
    if (moved) return stored;
    if (moved.error().code != EEXIST || tries == 1000) return fail(moved.error().reason);
  }
}

Result<std::string> move_in_stamped(const fs::path& file, const fs::path& folder, std::string_view name,
                                    uint64_t secs) {
  int from = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from < 0) return fail(msg::failure_reason(errno));
  platform::UniqueFd from_fd(from);
  return move_in_stamped(WholePlace{file.parent_path(), "", from_fd.get(), file.filename().native()}, folder, name, secs);
}

namespace {

bool is_plain_file_at(int dir_fd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Whether `name` in the folder holds the bytes of the open file.
bool holds_bytes_of(int dir_fd, const std::string& name, int source_fd) {
  auto there = platform::open_file_at(dir_fd, name.c_str(), false);
  return there && same_file_bytes(there->get(), source_fd);
}

// A copy of the add-on `name` of the folder kept in the restore folder as
// "<secs>-<name>" (the next free second's name when taken), the file
// staying where it is. One already kept with the same bytes is that copy:
// a start cut short after it kept one keeps no second.
Result<std::string> keep_in_restore(int dir_fd, const std::string& name, const fs::path& restore_folder,
                                    uint64_t secs) {
  std::error_code ec;
  fs::create_directories(restore_folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  platform::UniqueFd restore(::open(restore_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!restore) return fail(msg::failure_reason(errno));
  auto source = platform::open_file_at(dir_fd, name.c_str(), false);
  if (!source) return fail(msg::failure_reason(source.error()));
  if (auto names = platform::entry_names_at(restore.get()))
    for (const std::string& stored : *names)
      if (stored.size() > name.size() + 1 && stored.ends_with("-" + name) && holds_bytes_of(restore.get(), stored, source->get()))
        return stored;
  for (int tries = 0;; ++tries, ++secs) {
    std::string stored = std::to_string(secs) + "-" + name;
    auto kept = keep_file_whole(dir_fd, name, WholePlace{restore_folder, "", restore.get(), stored});
    if (kept) return stored;
    if (kept.error().code != EEXIST || tries == 1000) return fail(kept.error().reason);
  }
}

// Takes away a kept copy that is no longer needed; what could not go is
// said, after a space.
std::string drop_kept(const fs::path& restore_folder, const std::string& stored) {
  if (::unlink((restore_folder / stored).c_str()) == 0 || errno == ENOENT) return "";
  return " " + msg::copy_left_at(path_text(restore_folder / stored), msg::failure_reason(errno));
}

}  // namespace

Result<std::optional<std::string>> put_addon_in_place(int source_fd, const WholePlace& place, const std::string& replaces,
                                                      const fs::path& restore_folder, uint64_t now_secs) {
  if (!replaces.empty() && !is_bare_name(replaces)) return fail(std::string(msg::kMalformedFilePath));
  bool replacing = !replaces.empty() && is_plain_file_at(place.dir_fd, replaces);
  // it took its name before (a start cut short after that): never put again,
  // and never kept as the file it replaced
  bool named = holds_bytes_of(place.dir_fd, place.name, source_fd);
  if (named && (!replacing || replaces == place.name)) return std::optional<std::string>();
  std::optional<WholeCopy> copy;
  if (!named) {
    auto made = WholeCopy::make(source_fd, place, 0644);
    if (!made) return fail(made.error().reason);
    copy.emplace(std::move(*made));
  }
  std::optional<std::string> kept;
  if (replacing) {
    auto stored = keep_in_restore(place.dir_fd, replaces, restore_folder, now_secs);
    if (!stored) return fail(std::string(kCannotKeepOldFile) + stored.error());
    kept = *stored;
  }
  // the replaced file stays where it was until the new one takes its name
  if (copy)
    if (auto put = copy->name(true); !put) return fail(put.error().reason + (kept ? drop_kept(restore_folder, *kept) : ""));
  if (!replacing || replaces == place.name) return kept;
  // one of another name goes only now; were it to stay, both would load
  if (::unlinkat(place.dir_fd, replaces.c_str(), 0) == 0 || errno == ENOENT) return kept;
  std::string why = msg::failure_reason(errno);
  if (::unlinkat(place.dir_fd, place.name.c_str(), 0) != 0 && errno != ENOENT)
    return fail(msg::both_addons_stayed(place.name, replaces, why));
  return fail(why + drop_kept(restore_folder, *kept));
}

namespace {

// Puts one waiting file in (put_addon_in_place); the error is why it waits on.
Result<> install_waiting(const fs::path& folder, const Waiting& entry, const fs::path& addon_folder,
                         const fs::path& restore_folder, uint64_t now_secs) {
  // a hand-edited queue.json must not lead a move out of these folders
  if (!is_bare_name(entry.fileName) || !is_bare_name(entry.staged) ||
      (!entry.replaces.empty() && !is_bare_name(entry.replaces)))
    return fail(std::string(msg::kMalformedFilePath));
  std::error_code ec;
  fs::create_directories(addon_folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  platform::UniqueFd dir(::open(addon_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(msg::failure_reason(errno));
  auto staged = platform::open_file_at(AT_FDCWD, (folder / entry.staged).c_str(), false);
  if (!staged) return fail(msg::failure_reason(staged.error()));
  auto put = put_addon_in_place(staged->get(), WholePlace{addon_folder, "", dir.get(), entry.fileName},
                                entry.replaces, restore_folder, now_secs);
  if (!put) return fail(put.error());
  *staged = platform::UniqueFd();
  remove_staged(folder, entry.staged);
  return {};
}

struct QueueOutcome {
  std::vector<AppliedAddon> applied;
  std::vector<std::string> failed;  // "<name> (<why>)"
  std::string unsaved;              // why the queue could not be written after them
};

QueueOutcome apply_queue(const fs::path& folder, std::vector<Waiting>& queue, const fs::path& addon_folder,
                         const fs::path& restore_folder, uint64_t now_secs) {
  QueueOutcome outcome;
  if (queue.empty()) return outcome;
  std::vector<Waiting> stayed;
  for (Waiting& entry : queue) {
    if (auto installed = install_waiting(folder, entry, addon_folder, restore_folder, now_secs); installed) {
      outcome.applied.push_back({entry.displayName, entry.fromVersion, entry.toVersion});
    } else {
      outcome.failed.push_back(entry.displayName + " (" + installed.error() + ")");
      stayed.push_back(std::move(entry));
    }
  }
  // what stayed unwritten is found in place at the next start, and not put again
  if (auto saved = save_pending_queue(folder, stayed); !saved) outcome.unsaved = saved.error();
  return outcome;
}

}  // namespace

Result<std::vector<AppliedAddon>> apply_pending_queue(const fs::path& folder, const fs::path& addon_folder,
                                                      const fs::path& restore_folder, uint64_t now_secs) {
  auto queue = load_pending_queue(folder);
  if (!queue) return fail(queue.error());
  return apply_queue(folder, *queue, addon_folder, restore_folder, now_secs).applied;
}

Result<> apply_queue_before_start(App& app, std::string_view server_id, const fs::path& server_folder,
                                  std::string_view core) {
  auto lock = lock_pending_queue(server_id);
  auto folder = pending_dir(server_id);
  if (!folder) return {};
  auto queue = load_pending_queue(*folder);
  if (!queue) return fail(queue.error());
  if (queue->empty()) return {};
  auto target = addon_target_for_core(core);
  if (!target) return {};
  auto restore = addon_restore_dir(server_id);
  if (!restore) return {};
  QueueOutcome outcome = apply_queue(*folder, *queue, server_folder / target->folder, *restore, unix_time_secs());
  // what waits still is said, each with why; it is tried again at the next start
  if (!outcome.failed.empty()) {
    std::string detail;
    for (const std::string& failed : outcome.failed) detail += (detail.empty() ? "" : ", ") + failed;
    console::announce_server_alert(
        app, server_id, console::kAlertServer,
        "대기하던 업데이트 " + std::to_string(outcome.failed.size()) + "개를 적용하지 못했어요: " + detail,
        console::AlertWeight::MustPass);
  }
  if (!outcome.unsaved.empty())
    console::announce_server_alert(app, server_id, console::kAlertServer, outcome.unsaved, console::AlertWeight::MustPass);
  if (outcome.applied.empty()) return {};
  std::string names;
  for (const AppliedAddon& a : outcome.applied) {
    append_audit_entry(app, server_id, "모드", "대기하던 업데이트 적용",
                       a.displayName + " " + a.fromVersion + " -> " + a.toVersion);
    names += (names.empty() ? "" : ", ") + a.displayName;
  }
  console::announce_server_alert(app, server_id, "서버",
                        "대기하던 업데이트 " + std::to_string(outcome.applied.size()) + "개를 적용했어요: " + names);
  return {};
}

Result<std::vector<Waiting>> list_pending_addons(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto folder = pending_dir(id);
  if (!folder) return fail(folder.error());
  auto lock = lock_pending_queue(id);
  return load_pending_queue(*folder);
}

Result<> cancel_pending_addon(App& app, std::string id, std::string entry_id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto folder = pending_dir(id);
  if (!folder) return fail(folder.error());
  {
    auto lock = lock_pending_queue(id);
    if (auto cancelled = cancel_pending(*folder, entry_id); !cancelled) return cancelled;
  }
  append_audit_entry(app, id, "모드·플러그인", "대기 취소", entry_id);
  return {};
}

std::string free_entry_id(const std::vector<Waiting>& queue, uint64_t secs, size_t n) {
  for (;; ++n) {
    std::string id = std::to_string(secs) + "-" + std::to_string(n);
    if (std::none_of(queue.begin(), queue.end(), [&](const Waiting& w) { return w.id == id; })) return id;
  }
}

}  // namespace ov::addons

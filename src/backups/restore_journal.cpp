#include "backups/restore_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "core/working_folders.hpp"
#include "platform/local_tree.hpp"
#include "servers/folder_copy.hpp"

namespace fs = std::filesystem;

namespace ov {
// Named, not anonymous: RestoreSwap::State holds its types.
namespace restore_steps {

using platform::UniqueFd;

constexpr std::string_view kCommitMark = "commit";
constexpr std::string_view kHeader = "stamp";
// A journal is a few lines per top-level item and one per item kept back.
constexpr uint64_t kLongestJournal = uint64_t{256} << 20;

// One step of the journal. `Had`: the server held an item of that name, moved
// to old/ before the restored one came in; `Fresh`: it held none; `Kept`: an
// item of the old copy that the archive lacks, moved back from old/ into the
// restored folder (`name` is its relative path there). Each names the items
// it moved.
enum class StepKind { Had, Fresh, Kept };

// An item by its inode and, where the file system keeps one, its birth time
// in nanoseconds (0: none): an inode number freed and given to a new item
// is not taken for the old one.
struct ItemId {
  uint64_t ino = 0, born = 0;
};

struct JournalItem {
  std::string name;
  StepKind kind = StepKind::Fresh;
  ItemId own;     // the server's own item (Had, Kept)
  ItemId staged;  // the restored one (Had, Fresh)
};

struct Identity {
  uint64_t dev = 0, ino = 0, born = 0;
  bool operator==(const Identity&) const = default;
};

struct Journal {
  bool headed = false;
  Identity stamp, server;
  std::vector<JournalItem> items;
  bool committed = false;
};

// The working folder's places, each held open.
struct Places {
  UniqueFd server, restoring, stamp, staging, old;
  uint64_t dev = 0;  // every moved item lies on the working folder's volume
};

// A kept item's relative path: plain components below a top-level item.
bool plain_relative(const std::string& name) {
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view part = std::string_view(name).substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    size_t space = line.find(' ');
    words.push_back(line.substr(0, space));
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  }
  return words;
}

std::optional<uint64_t> number_of(std::string_view word) {
  // the journal writes no sign
  if (word.starts_with('+')) return std::nullopt;
  return parse_whole_number<uint64_t>(word);
}

// "stamp <dev> <ino> <born> <server dev> <server ino> <born>" first; then one line a step,
// each item as "<ino> <born>": "+<hex name> <item> <staged item>",
// "-<hex name> <staged item>", "=<hex relative path> <item>", and "commit".
// A line cut short by a crash has no rename behind it.
Journal parse_journal(const std::string& text) {
  Journal journal;
  std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) return journal;
  auto head = words_of(lines.front());
  std::optional<uint64_t> values[6];
  if (head.size() != 7 || head[0] != kHeader) return journal;
  for (int i = 0; i < 6; ++i)
    if (!(values[i] = number_of(head[i + 1]))) return journal;
  journal.headed = true;
  journal.stamp = {*values[0], *values[1], *values[2]};
  journal.server = {*values[3], *values[4], *values[5]};
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == kCommitMark) {
      journal.committed = true;
      continue;
    }
    if (line.size() < 2 || (line[0] != '+' && line[0] != '-' && line[0] != '=')) continue;
    auto words = words_of(std::string_view(line).substr(1));
    StepKind kind = line[0] == '+' ? StepKind::Had : line[0] == '-' ? StepKind::Fresh : StepKind::Kept;
    size_t ids = kind == StepKind::Had ? 2 : 1;
    if (words.size() != 1 + 2 * ids) continue;
    auto name = from_hex(words[0]);
    std::optional<uint64_t> values[4];
    bool read = name && name->find('\0') == std::string::npos;
    for (size_t i = 0; read && i < 2 * ids; ++i) read = (values[i] = number_of(words[i + 1])).has_value();
    // a top-level item is one name; a kept one lies below it
    if (!read || !plain_relative(*name) || (name->find('/') != std::string::npos) != (kind == StepKind::Kept))
      continue;
    JournalItem item{std::move(*name), kind};
    ItemId first{*values[0], *values[1]};
    if (kind == StepKind::Fresh) item.staged = first;
    else item.own = first;
    if (kind == StepKind::Had) item.staged = {*values[2], *values[3]};
    journal.items.push_back(std::move(item));
  }
  return journal;
}

std::string id_text(const ItemId& id) { return " " + std::to_string(id.ino) + " " + std::to_string(id.born); }

std::string line_of(const JournalItem& item) {
  switch (item.kind) {
    case StepKind::Had: return "+" + hex_of(item.name) + id_text(item.own) + id_text(item.staged);
    case StepKind::Fresh: return "-" + hex_of(item.name) + id_text(item.staged);
    case StepKind::Kept: return "=" + hex_of(item.name) + id_text(item.own);
  }
  return {};
}

// What stands at `name` in `dir`, a link as the link; none when nothing does.
std::optional<struct stat> look_at(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

bool is_folder_at(int dir, const std::string& name) {
  auto st = look_at(dir, name);
  return st && S_ISDIR(st->st_mode);
}

// The item at `name` in `dir` with its volume; none when nothing is there.
std::optional<std::pair<ItemId, uint64_t>> item_at(int dir, const std::string& name) {
  struct statx sx {};
  int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name.c_str(), flags, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
  ItemId id{sx.stx_ino, 0};
  if (sx.stx_mask & STATX_BTIME)
    id.born = static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
  return std::pair{id, static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor))};
}

Identity identity_of(int fd) {
  auto there = item_at(fd, "");
  if (!there) return {};
  return {there->second, there->first.ino, there->first.born};
}

// Whether the item at `name` is the one the journal moved.
bool ours_at(int dir, const std::string& name, const ItemId& id, uint64_t dev) {
  auto there = item_at(dir, name);
  return there && there->first.ino == id.ino && there->first.born == id.born && there->second == dev;
}

UniqueFd open_folder_at(int dir, const std::string& name) {
  return UniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A folder below `root` along a path without links; the invalid descriptor
// when there is none.
UniqueFd open_below(int root, std::string_view relative) {
  auto fd = platform::open_beneath(root, relative, O_RDONLY | O_DIRECTORY);
  return fd ? std::move(*fd) : UniqueFd();
}

Result<> rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return fail(msg::failure_reason(errno));
  return {};
}

Result<> append_line(int fd, const std::string& line) {
  if (int code = write_all(fd, line + "\n")) return fail(msg::failure_reason(code));
  if (::fsync(fd) != 0) return fail(msg::failure_reason(errno));
  return {};
}

// Parent folders of relative paths, opened once while a run of paths shares
// them.
class ParentCache {
 public:
  explicit ParentCache(int root) : root_(root) {}
  int get(std::string_view parent) {
    if (fd_ && parent == held_) return fd_.get();
    held_ = std::string(parent);
    fd_ = open_below(root_, parent);
    return fd_.get();
  }

 private:
  int root_;
  std::string held_;
  UniqueFd fd_;
};

std::string cannot_prove(std::string_view where) {
  return std::string(where) + ": 이 되돌리기가 옮긴 것이 아니에요";
}

// Undoes the journal's steps, last first: each kept item goes back to the
// old copy, each restored item back to the staging, and the item it
// replaced returns. Only items that are the very ones it moved are touched:
// anything else stops it, with every place left as it stands.
Result<> roll_back(const Places& at, const std::vector<JournalItem>& items) {
  ParentCache server_parents(at.server.get()), old_parents(at.old.get());
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const std::string& name = it->name;
    switch (it->kind) {
      case StepKind::Kept: {
        auto [parent, leaf_view] = split_last_slash(name);
        std::string leaf(leaf_view);
        int here = server_parents.get(parent), there = old_parents.get(parent);
        if (here < 0 || there < 0) break;  // its folders are not where it left them
        // what stands here now is the one moved back, unless it never moved
        if (ours_at(here, leaf, it->own, at.dev) && !look_at(there, leaf))
          if (auto back = rename_at(here, leaf, there, leaf); !back) return fail(name + ": " + back.error());
        break;
      }
      case StepKind::Had: {
        if (!look_at(at.old.get(), name)) break;  // never moved away
        if (!ours_at(at.old.get(), name, it->own, at.dev)) return fail(cannot_prove("old/" + name));
        if (look_at(at.server.get(), name)) {
          if (!ours_at(at.server.get(), name, it->staged, at.dev) || look_at(at.staging.get(), name))
            return fail(cannot_prove(name));
          if (auto back = rename_at(at.server.get(), name, at.staging.get(), name); !back)
            return fail(name + ": " + back.error());
        }
        if (auto back = rename_at(at.old.get(), name, at.server.get(), name); !back)
          return fail(name + ": " + back.error());
        break;
      }
      case StepKind::Fresh:
        if (ours_at(at.server.get(), name, it->staged, at.dev) && !look_at(at.staging.get(), name))
          if (auto back = rename_at(at.server.get(), name, at.staging.get(), name); !back)
            return fail(name + ": " + back.error());
        break;
    }
  }
  return {};
}

// The items below the replaced folder `name` (now in old/) that the restored
// one lacks, as relative paths, each folder's in byte order; the walk goes
// down only where both hold a real folder, so it ends where the archive's
// tree ends. A folder that cannot be read fails it: what it holds would be
// lost with the old copy.
Result<std::vector<std::string>> items_the_archive_lacks(const Places& at, const std::string& name) {
  std::vector<std::string> lacking;
  std::vector<std::string> folders{name};
  while (!folders.empty()) {
    std::string folder = std::move(folders.back());
    folders.pop_back();
    UniqueFd old_dir = open_below(at.old.get(), folder), restored_dir = open_below(at.server.get(), folder);
    if (!old_dir || !restored_dir) return fail(path_text(folder) + ": " + msg::failure_reason(errno));
    auto names = platform::entry_names_at(old_dir.get());
    if (!names) return fail(path_text(folder) + ": " + msg::failure_reason(names.error()));
    std::sort(names->begin(), names->end());
    std::vector<std::string> deeper;
    for (const std::string& entry : *names) {
      std::string relative = folder + "/" + entry;
      struct stat there {};
      if (::fstatat(restored_dir.get(), entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return fail(path_text(relative) + ": " + msg::failure_reason(errno));
        lacking.push_back(relative);
      } else if (S_ISDIR(there.st_mode) && is_folder_at(old_dir.get(), entry)) {
        deeper.push_back(relative);
      }
    }
    // depth first, in byte order
    folders.insert(folders.end(), deeper.rbegin(), deeper.rend());
  }
  return lacking;
}

// The working folder of a journal, when it is the one the journal names.
enum class Found { Ours, Gone, NotOurs };

Found open_stamp(Places& at, const std::string& stamp, const Journal& journal) {
  at.restoring = open_folder_at(at.server.get(), std::string(kRestoringFolder));
  if (!at.restoring) return errno == ENOENT ? Found::Gone : Found::NotOurs;
  at.stamp = open_folder_at(at.restoring.get(), stamp);
  if (!at.stamp) return errno == ENOENT ? Found::Gone : Found::NotOurs;
  if (identity_of(at.stamp.get()) != journal.stamp) return Found::NotOurs;
  at.dev = journal.stamp.dev;
  at.staging = open_folder_at(at.stamp.get(), "new");
  at.old = open_folder_at(at.stamp.get(), "old");
  return Found::Ours;
}

Result<> remove_stamp(const Places& at, const std::string& stamp) {
  if (auto removed = platform::remove_tree_at(at.restoring.get(), stamp); !removed && removed.error() != ENOENT)
    return fail(msg::failure_reason(removed.error()));
  ::unlinkat(at.server.get(), std::string(kRestoringFolder).c_str(), AT_REMOVEDIR);  // only once empty
  return {};
}

void remove_journal(const fs::path& journal_folder, const std::string& stamp) {
  ::unlink((journal_folder / stamp).c_str());
  sync_folder(journal_folder);
}

void say(const fs::path& server_folder, const std::string& stamp, std::string_view why) {
  std::cerr << "[backups] 되돌리기를 마무리하지 못했어요: " << path_text(server_folder) << " (" << stamp << "): " << why
            << '\n';
}

}  // namespace restore_steps

using namespace restore_steps;

struct RestoreSwap::State {
  fs::path server_folder, journal_folder;
  std::string stamp;
  Places at;
  UniqueFd journal;
  std::vector<JournalItem> done;
};

RestoreSwap::RestoreSwap(std::unique_ptr<State> state) : state_(std::move(state)) {}
RestoreSwap::RestoreSwap(RestoreSwap&&) noexcept = default;
RestoreSwap& RestoreSwap::operator=(RestoreSwap&&) noexcept = default;
RestoreSwap::~RestoreSwap() = default;

Result<fs::path> restore_journal_dir(std::string_view id) {
  auto data = instance_data_path(id);
  if (!data) return data;
  return *data / "restoring";
}

Result<RestoreSwap> RestoreSwap::begin(const fs::path& server_folder, const fs::path& journal_folder) {
  auto state = std::make_unique<State>();
  state->server_folder = server_folder;
  state->journal_folder = journal_folder;
  Places& at = state->at;
  // the server folder as its path leads, a link there followed
  at.server = UniqueFd(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at.server) return fail(msg::failure_reason(errno));
  const std::string restoring(kRestoringFolder);
  std::error_code ec;
  fs::create_directories(journal_folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));

  // The journal claims the stamp before anything is made in the server
  // folder, and its head names the working folder before that gets its
  // "new" and "old": whatever a kill leaves there, the next start knows for
  // its own (recover_restores).
  std::string base = std::to_string(unix_time_secs());
  for (int n = 0;; ++n) {
    std::string stamp = n ? base + "-" + std::to_string(n) : base;
    state->journal = UniqueFd(::open((journal_folder / stamp).c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!state->journal) {
      if (errno == EEXIST) continue;
      return fail(msg::failure_reason(errno));
    }
    sync_folder(journal_folder);
    working_step("restore-begin", 1);
    if (!at.restoring) {
      if (::mkdirat(at.server.get(), restoring.c_str(), 0700) == 0 || errno == EEXIST)
        at.restoring = open_folder_at(at.server.get(), restoring);
      if (!at.restoring) {
        int error = errno;
        state->journal = UniqueFd();
        remove_journal(journal_folder, stamp);
        return fail(restoring + ": " + msg::failure_reason(error));
      }
    }
    if (::mkdirat(at.restoring.get(), stamp.c_str(), 0700) != 0) {
      int error = errno;
      state->journal = UniqueFd();
      remove_journal(journal_folder, stamp);
      if (error == EEXIST) continue;
      return fail(msg::failure_reason(error));
    }
    state->stamp = stamp;
    break;
  }
  working_step("restore-begin", 2);
  at.stamp = open_folder_at(at.restoring.get(), state->stamp);
  if (!at.stamp) {
    int error = errno;
    (void)RestoreSwap(std::move(state)).drop();
    return fail(msg::failure_reason(error));
  }
  Identity stamp = identity_of(at.stamp.get()), server = identity_of(at.server.get());
  at.dev = stamp.dev;
  std::string head = std::string(kHeader);
  for (uint64_t value : {stamp.dev, stamp.ino, stamp.born, server.dev, server.ino, server.born})
    head += " " + std::to_string(value);
  if (auto noted = append_line(state->journal.get(), head); !noted) {
    (void)RestoreSwap(std::move(state)).drop();
    return fail(noted.error());
  }
  working_step("restore-begin", 3);
  if (::mkdirat(at.stamp.get(), "new", 0700) != 0 || ::mkdirat(at.stamp.get(), "old", 0700) != 0 ||
      !(at.staging = open_folder_at(at.stamp.get(), "new")) || !(at.old = open_folder_at(at.stamp.get(), "old"))) {
    int error = errno;
    (void)RestoreSwap(std::move(state)).drop();
    return fail(msg::failure_reason(error));
  }
  working_step("restore-begin", 4);
  return RestoreSwap(std::move(state));
}

fs::path RestoreSwap::staging() const {
  return state_->server_folder / kRestoringFolder / state_->stamp / "new";
}

int RestoreSwap::stamp_fd() const { return state_->at.stamp.get(); }

Result<> RestoreSwap::drop() {
  State& s = *state_;
  s.journal = UniqueFd();
  if (s.at.restoring)
    if (auto removed = remove_stamp(s.at, s.stamp); !removed) return removed;
  remove_journal(s.journal_folder, s.stamp);
  return {};
}

fs::path RestoreSwap::working_folder() const {
  return state_->server_folder / kRestoringFolder / state_->stamp;
}

Result<> RestoreSwap::swap_in(const std::function<bool()>& reached, bool& stopped) {
  State& s = *state_;
  Places& at = s.at;
  auto undo = [&](const std::string& name, const std::string& error) -> Result<> {
    s.journal = UniqueFd();
    std::string text = path_text(name) + "을(를) 되돌릴 수 없어요: " + error;
    auto back = roll_back(at, s.done);
    if (back) {
      (void)drop();  // what stays goes at the next start
      return fail(text);
    }
    // the journal stays: the next start puts back what this could not
    return fail(text + " " + std::string(msg::kPutBackAtNextStart) + " (" + back.error() + ")");
  };
  auto stop_here = [&]() {
    if (reached()) return false;
    s.journal = UniqueFd();
    stopped = true;
    return true;
  };
  auto staged = platform::entry_names_at(at.staging.get());
  if (!staged) return undo("new", msg::failure_reason(staged.error()));
  std::sort(staged->begin(), staged->end());
  for (const std::string& name : *staged) {
    auto fresh = item_at(at.staging.get(), name);
    if (!fresh) return undo(name, msg::failure_reason(errno));
    auto there = item_at(at.server.get(), name);
    JournalItem item{name, there ? StepKind::Had : StepKind::Fresh};
    item.staged = fresh->first;
    if (there) item.own = there->first;
    if (auto noted = append_line(s.journal.get(), line_of(item)); !noted) return undo(name, noted.error());
    s.done.push_back(item);
    if (item.kind == StepKind::Had) {
      if (auto moved = rename_at(at.server.get(), name, at.old.get(), name); !moved) return undo(name, moved.error());
      if (stop_here()) return {};
    }
    if (auto moved = rename_at(at.staging.get(), name, at.server.get(), name); !moved)
      return undo(name, moved.error());
    if (stop_here()) return {};
    if (item.kind != StepKind::Had || !is_folder_at(at.old.get(), name) || !is_folder_at(at.server.get(), name))
      continue;

    // what was added after the backup stays: back from the old copy, every
    // move noted (in one flush) before the first is made
    auto lacking = items_the_archive_lacks(at, name);
    if (!lacking) return undo(name, lacking.error());
    if (lacking->empty()) continue;
    std::vector<JournalItem> kept;
    std::string lines;
    ParentCache old_parents(at.old.get());
    for (const std::string& relative : *lacking) {
      auto [parent, leaf] = split_last_slash(relative);
      int dir = old_parents.get(parent);
      std::optional<std::pair<ItemId, uint64_t>> own;
      if (dir >= 0) own = item_at(dir, std::string(leaf));
      if (!own) return undo(relative, msg::failure_reason(errno));
      kept.push_back({relative, StepKind::Kept, own->first});
      lines += line_of(kept.back()) + "\n";
    }
    lines.pop_back();
    if (auto noted = append_line(s.journal.get(), lines); !noted) return undo(name, noted.error());
    ParentCache server_parents(at.server.get());
    for (const JournalItem& item_kept : kept) {
      s.done.push_back(item_kept);
      auto [parent, leaf_view] = split_last_slash(item_kept.name);
      std::string leaf(leaf_view);
      int from = old_parents.get(parent), to = server_parents.get(parent);
      if (from < 0 || to < 0) return undo(item_kept.name, msg::failure_reason(errno));
      if (auto moved = rename_at(from, leaf, to, leaf); !moved) return undo(item_kept.name, moved.error());
      if (stop_here()) return {};
    }
  }
  // every rename on the disk before the mark that makes them final
  Result<> committed;
  if (auto synced = platform::sync_folders({at.server.get(), at.old.get(), at.staging.get()}); !synced)
    committed = fail(msg::failure_reason(synced.error()));
  else
    committed = append_line(s.journal.get(), std::string(kCommitMark));
  s.journal = UniqueFd();
  if (!committed) {
    std::string text = std::string(msg::kCannotPutBack) + committed.error();
    auto back = roll_back(at, s.done);
    if (back) {
      (void)drop();
      return fail(text);
    }
    return fail(text + " " + std::string(msg::kPutBackAtNextStart) + " (" + back.error() + ")");
  }
  return {};
}

void recover_restores(const fs::path& server_folder, const fs::path& journal_folder) {
  UniqueFd journals(::open(journal_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!journals) return;
  auto names = platform::entry_names_at(journals.get());
  if (!names) return;
  std::sort(names->begin(), names->end());
  for (const std::string& stamp : *names) {
    auto st = look_at(journals.get(), stamp);
    if (!st || !S_ISREG(st->st_mode)) continue;
    if (static_cast<uint64_t>(st->st_size) > kLongestJournal) {
      say(server_folder, stamp, "기록이 너무 길어요");
      continue;
    }
    auto text = read_whole_file(journal_folder / stamp);
    if (!text) continue;
    Journal journal = parse_journal(*text);
    if (!journal.headed) {
      // cut off before its first line: nothing was unpacked or moved yet, and
      // the working folder it claimed, when it got that far, is still empty
      // (only an empty folder goes: it cannot be told from another by its name)
      if (UniqueFd server(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); server)
        if (UniqueFd restoring = open_folder_at(server.get(), std::string(kRestoringFolder)); restoring) {
          ::unlinkat(restoring.get(), stamp.c_str(), AT_REMOVEDIR);
          ::unlinkat(server.get(), std::string(kRestoringFolder).c_str(), AT_REMOVEDIR);  // only once empty
        }
      remove_journal(journal_folder, stamp);
      continue;
    }
    Places at;
    at.server = UniqueFd(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.server || identity_of(at.server.get()) != journal.server) {
      // another folder stands at the server's path now: its own journal waits
      say(server_folder, stamp, "되돌리던 그 폴더가 아니에요");
      continue;
    }
    Found found = open_stamp(at, stamp, journal);
    if (found != Found::Ours) {
      if (found == Found::NotOurs) say(server_folder, stamp, cannot_prove(std::string(kRestoringFolder) + "/" + stamp));
      remove_journal(journal_folder, stamp);
      continue;
    }
    if (!journal.committed) {
      bool placed = at.staging && at.old;
      auto back = placed ? roll_back(at, journal.items) : Result<>();
      if (!placed && !journal.items.empty()) back = fail("new/old: " + msg::failure_reason(ENOENT));
      if (!back) {
        say(server_folder, stamp, back.error());
        continue;
      }
    }
    // finished or undone: the staging and the old copy go, and the journal
    // only with them, so that a start after removes what this one could not
    if (auto removed = remove_stamp(at, stamp); !removed) {
      say(server_folder, stamp, removed.error());
      continue;
    }
    remove_journal(journal_folder, stamp);
  }
}

}  // namespace ov

#include "core/working_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <optional>
#include <tuple>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/random_token.hpp"
#include "core/whole_file.hpp"
#include "platform/local_tree.hpp"
#include "platform/rename_no_replace.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using platform::UniqueFd;
using Json = nlohmann::json;

std::atomic<WorkingStepHook> step_hook{nullptr};

// This run's mark on its records: a record of another run belongs to a job
// whose process is gone (one app holds a data folder at a time).
const std::string& run_mark() {
  static const std::string mark = random_token(16);
  return mark;
}

std::string fresh_token() {
  static std::atomic<uint64_t> counter{0};
  return random_token(8) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Paths go into the record as hexadecimal, so that any bytes survive JSON.
std::optional<std::string> unhex(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return from_hex(value.get_ref<const std::string&>());
}

// Where the records lie, there or not: looking for them makes nothing.
Result<fs::path> records_path() {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return *data / "working-jobs";
}

Result<fs::path> records_folder() {
  auto folder = records_path();
  if (!folder) return folder;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return folder;
}


std::string join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

std::pair<std::string, std::string> split_last(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool entry_exists(int dir_fd, const std::string& name, struct stat* st = nullptr) {
  struct stat own {};
  return ::fstatat(dir_fd, name.c_str(), st ? st : &own, AT_SYMLINK_NOFOLLOW) == 0;
}

// What a file is (its device and inode), to know it again under another name.
struct FileIdentity {
  uint64_t dev = 0, ino = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// The folders and files below an open folder, parents before children, with
// what each file is; anything else (nothing else is made there) is left out.
std::expected<void, int> list_tree(int dir_fd, const std::string& prefix, std::vector<std::string>& folders,
                                   std::vector<std::string>& files, std::vector<FileIdentity>& ids) {
  auto names = platform::entry_names_at(dir_fd);
  if (!names) return std::unexpected(names.error());
  std::vector<std::string> sorted = *names;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& name : sorted) {
    struct stat st {};
    if (!entry_exists(dir_fd, name, &st)) return std::unexpected(errno);
    std::string relative = join(prefix, name);
    if (S_ISREG(st.st_mode)) {
      files.push_back(relative);
      ids.push_back(identity_of(st));
    } else if (S_ISDIR(st.st_mode)) {
      folders.push_back(relative);
      int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return std::unexpected(errno);
      UniqueFd held(sub);
      if (auto listed = list_tree(sub, relative, folders, files, ids); !listed) return listed;
    }
  }
  return {};
}

// The folder `relative` below `base`, made with its parents when missing,
// never through a link.
std::expected<UniqueFd, int> made_folder(int base, const std::string& relative) {
  UniqueFd at(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (!at) return std::unexpected(errno);
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (::mkdirat(at.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(errno);
    int next = ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::unexpected(errno);
    at = UniqueFd(next);
  }
  return at;
}

// What a replacement needs to be undone: where the files came from and
// went, what each file that comes in is, and the folders it made.
struct Replacement {
  std::string from, target;
  std::vector<std::string> files, made;
  std::vector<FileIdentity> ids;  // by file; none in a record that names none
};

Json replacement_json(const Replacement& r, bool done) {
  Json files = Json::array(), made = Json::array(), ids = Json::array();
  for (const std::string& f : r.files) files.push_back(hex_of(f));
  for (const std::string& f : r.made) made.push_back(hex_of(f));
  for (const FileIdentity& id : r.ids) ids.push_back({id.dev, id.ino});
  return {{"from", hex_of(r.from)}, {"target", hex_of(r.target)}, {"files", files}, {"ids", ids}, {"made", made},
          {"done", done}};
}

std::optional<Replacement> replacement_of(const Json& value) {
  Replacement r;
  auto from = unhex(value.value("from", Json())), target = unhex(value.value("target", Json()));
  if (!from || !target) return std::nullopt;
  r.from = *from;
  r.target = *target;
  for (const char* key : {"files", "made"}) {
    const Json list = value.value(key, Json::array());
    if (!list.is_array()) return std::nullopt;
    for (const Json& item : list) {
      auto text = unhex(item);
      if (!text) return std::nullopt;
      (std::string_view(key) == "files" ? r.files : r.made).push_back(std::move(*text));
    }
  }
  const Json ids = value.value("ids", Json::array());
  if (!ids.is_array()) return std::nullopt;
  for (const Json& id : ids) {
    if (!id.is_array() || id.size() != 2 || !id[0].is_number_unsigned() || !id[1].is_number_unsigned())
      return std::nullopt;
    r.ids.push_back({id[0].get<uint64_t>(), id[1].get<uint64_t>()});
  }
  if (!r.ids.empty() && r.ids.size() != r.files.size()) return std::nullopt;
  return r;
}

// Puts back what a replacement had done, from the last file to the first:
// a file that came in (no longer in the working tree, and in the target the
// very file the record names) is taken out again, and the file it replaced,
// kept in "old", returns; the folders it made go once empty. What it cannot
// tell for its own it leaves; false when a kept file could not return,
// which then stays kept.
bool undo_replacement(int working_fd, int target_fd, const Replacement& r) {
  bool all_back = true;
  for (size_t i = r.files.size(); i-- > 0;) {
    auto [folder, name] = split_last(r.files[i]);
    auto staged = platform::open_beneath(working_fd, join(r.from, folder), O_RDONLY | O_DIRECTORY);
    auto kept = platform::open_beneath(working_fd, join("old", folder), O_RDONLY | O_DIRECTORY);
    bool has_kept = kept && entry_exists(kept->get(), name);
    auto place = platform::open_beneath(target_fd, folder, O_RDONLY | O_DIRECTORY);
    if (!place) {
      all_back = all_back && !has_kept;
      continue;
    }
    bool came_in = !staged || !entry_exists(staged->get(), name);
    struct stat st {};
    if (came_in && i < r.ids.size() && entry_exists(place->get(), name, &st) && S_ISREG(st.st_mode) &&
        identity_of(st) == r.ids[i])
      ::unlinkat(place->get(), name.c_str(), 0);
    if (has_kept && !platform::rename_no_replace_at(kept->get(), name, place->get(), name)) all_back = false;
  }
  for (auto it = r.made.rbegin(); it != r.made.rend(); ++it) ::unlinkat(target_fd, it->c_str(), AT_REMOVEDIR);
  return all_back;
}

// Whether `name` in the folder is the very folder (device and inode) a
// job moved there, not one put in its place.
bool is_folder_of(int dir_fd, const std::string& name, dev_t dev, ino_t ino) {
  struct stat st {};
  return entry_exists(dir_fd, name, &st) && S_ISDIR(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

// What name_inner_as moved out and the record names, unless `kept` holds it:
// taken away, never anything else of that name.
void take_away_named_out(const Json& record, int parent_fd, const fs::path& parent_path, JobResultKept kept) {
  const Json out = record.value("out", Json());
  if (!out.is_object()) return;
  auto name = unhex(out.value("name", Json()));
  const Json dev = out.value("dev", Json()), ino = out.value("ino", Json());
  if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == ".." ||
      !dev.is_number_unsigned() || !ino.is_number_unsigned())
    return;
  if (!is_folder_of(parent_fd, *name, static_cast<dev_t>(dev.get<uint64_t>()), static_cast<ino_t>(ino.get<uint64_t>())))
    return;
  if (kept && kept(record.value("job", ""), parent_path / *name)) return;
  (void)platform::remove_tree_at(parent_fd, *name);
}

// The names a put-back into a move's source writes its files under before
// each takes its own: the job's token in them, so that a start takes away
// that put-back's files alone.
std::string put_back_prefix(std::string_view job_name) {
  if (job_name.starts_with(kWorkingPrefix)) job_name.remove_prefix(kWorkingPrefix.size());
  return std::string(kWorkingPrefix) + "back-" + std::string(job_name) + "-";
}

// What a put-back that a kill cut short left: its working files, all at the
// top of the source it was making whole (`name` in `dir`), taken away; only
// plain files of its own names, never through a link, a bounded look. False
// while one stays.
bool sweep_put_back(int dir, const std::string& name, std::string_view job_name) {
  auto walk = platform::DeepWalk::open(dir, name);
  if (!walk) return true;  // a file, or gone: nothing was written in it
  const std::string prefix = put_back_prefix(job_name);
  bool all_gone = true;
  for (uint64_t seen = 0; seen < platform::kMostTalliedNames; ++seen) {
    auto child = walk->next();
    if (!child) return all_gone;
    struct stat st {};
    if (!child->starts_with(prefix) || ::fstatat(walk->folder(), child->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(walk->folder(), child->c_str(), 0) != 0 && errno != ENOENT) all_gone = false;
  }
  return false;
}

bool plain_name(const std::optional<std::string>& name) {
  return name && !name->empty() && *name != "." && *name != ".." && name->find('/') == std::string::npos;
}

// A move cut short after its copy took its name, its source still where
// the record says: the source gets back what its removal had taken, then
// the copy (the very entry it named) goes again. False while the source
// cannot be made whole: both stay, and so does the record.
bool take_back_cut_move(const Json& record, int parent_fd, const fs::path& record_path) {
  const Json moving = record.value("moving", Json());
  if (!moving.is_object()) return true;
  auto root = unhex(moving.value("root", Json())), parent = unhex(moving.value("parent", Json()));
  auto name = unhex(moving.value("name", Json())), out = unhex(moving.value("out", Json()));
  std::optional<FileIdentity> from, copy;
  for (auto [dev, ino, into] : {std::tuple{"dev", "ino", &from}, std::tuple{"outDev", "outIno", &copy}}) {
    const Json d = moving.value(dev, Json()), i = moving.value(ino, Json());
    if (d.is_number_unsigned() && i.is_number_unsigned()) *into = FileIdentity{d.get<uint64_t>(), i.get<uint64_t>()};
  }
  if (!root || !parent || !plain_name(name) || !plain_name(out) || !from || !copy) return true;
  UniqueFd top(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return true;
  auto folder = platform::open_beneath(top.get(), *parent, O_RDONLY | O_DIRECTORY);
  struct stat st {};
  if (!folder || !entry_exists(folder->get(), *name, &st) || identity_of(st) != *from) return true;  // the move went through
  const std::string job_name = record.value("name", "");
  if (!sweep_put_back(folder->get(), *name, job_name)) {
    std::cerr << "[housekeeping] " << path_text(record_path) << ": " << msg::failure_reason(EIO) << "\n";
    return false;
  }
  if (!entry_exists(parent_fd, *out, &st) || identity_of(st) != *copy) return true;
  if (auto back = put_back_from_copy(parent_fd, *out, folder->get(), *name, job_name); !back) {
    std::cerr << "[housekeeping] " << path_text(record_path) << ": " << msg::failure_reason(back.error()) << "\n";
    return false;
  }
  (void)platform::remove_tree_at(parent_fd, *out);
  return true;
}

std::string step_error(const std::string& relative, int code) {
  return to_utf8_lossy(relative) + ": " + msg::failure_reason(code);
}

}  // namespace

std::expected<void, int> put_back_from_copy(int copy_dir, const std::string& copy, int to_dir, const std::string& name,
                                            std::string_view job_name) {
  platform::TreeCopy how;
  how.keep_links = true;
  how.keep_modes = true;
  how.exclusive = false;
  how.skip_existing = true;
  how.working_prefix = put_back_prefix(job_name);
  how.sync = true;
  // every file written at the top of the source, where a start after a kill looks (sweep_put_back)
  std::optional<UniqueFd> top;
  if (auto opened = platform::open_beneath(to_dir, name, O_RDONLY | O_DIRECTORY)) {
    top = std::move(*opened);
    how.working_dir = top->get();
  }
  auto copied = platform::copy_tree_at(copy_dir, copy, to_dir, name, how);
  if (!copied) return std::unexpected(copied.error());
  return {};
}

void set_working_step_hook(WorkingStepHook hook) { step_hook.store(hook); }

void working_step(std::string_view job, int step) {
  if (WorkingStepHook hook = step_hook.load()) hook(job, step);
}

Result<WorkingFolder> WorkingFolder::make(std::string_view job, const fs::path& root, const std::string& parent,
                                          int parent_fd) {
  auto records = records_folder();
  if (!records) return fail(records.error());
  WorkingFolder folder;
  std::string token = fresh_token();
  folder.job_ = job;
  folder.root_ = root;
  folder.parent_ = parent;
  folder.name_ = std::string(kWorkingPrefix) + token;
  folder.record_ = *records / (token + ".json");
  Json record = {{"run", run_mark()}, {"job", job}, {"root", hex_of(root.native())}, {"parent", hex_of(parent)},
                 {"name", folder.name_}};
  if (auto written = folder.write_record(record.dump()); !written) return fail(written.error());
  folder.parent_fd_ = UniqueFd(::fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (!folder.parent_fd_ || ::mkdirat(parent_fd, folder.name_.c_str(), 0755) != 0) {
    int code = errno;
    std::error_code ignored;
    fs::remove(folder.record_, ignored);
    folder.named_ = true;  // nothing of its own to take away
    errno = code;          // for a caller that says the folder's own errno
    return fail(msg::failure_reason(code));
  }
  int fd = ::openat(parent_fd, folder.name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  folder.fd_ = UniqueFd(fd);
  // what the folder is, so that a start later takes away this one alone
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(msg::failure_reason(errno));
  record["dev"] = static_cast<uint64_t>(st.st_dev);
  record["ino"] = static_cast<uint64_t>(st.st_ino);
  if (auto written = folder.write_record(record.dump()); !written) return fail(written.error());
  return folder;
}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : job_(std::move(other.job_)),
      record_(std::move(other.record_)),
      record_text_(std::move(other.record_text_)),
      root_(std::move(other.root_)),
      parent_(std::move(other.parent_)),
      name_(std::move(other.name_)),
      parent_fd_(std::move(other.parent_fd_)),
      fd_(std::move(other.fd_)),
      named_(other.named_),
      out_(std::move(other.out_)),
      out_dev_(other.out_dev_),
      out_ino_(other.out_ino_) {
  other.named_ = true;
}

WorkingFolder::~WorkingFolder() {
  if (named_) return;
  fd_ = UniqueFd();
  if (parent_fd_) {
    if (!out_.empty() && is_folder_of(parent_fd_.get(), out_, out_dev_, out_ino_))
      (void)platform::remove_tree_at(parent_fd_.get(), out_);
    // one that cannot go now keeps its record: the next start takes it away
    if (auto removed = platform::remove_tree_at(parent_fd_.get(), name_); !removed && removed.error() != ENOENT) return;
  }
  std::error_code ignored;
  fs::remove(record_, ignored);
}

std::expected<void, int> WorkingFolder::name_as(const std::string& name) {
  if (auto renamed = platform::rename_no_replace_at(parent_fd_.get(), name_, parent_fd_.get(), name); !renamed)
    return renamed;
  named_ = true;
  std::error_code ignored;
  fs::remove(record_, ignored);
  return {};
}

std::expected<void, int> WorkingFolder::name_inner_as(const std::string& inner, const std::string& name) {
  struct stat st {};
  if (!entry_exists(fd_.get(), inner, &st)) return std::unexpected(errno);
  if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
  // recorded before the move: a kill right after it leaves a folder the next start knows for its own
  Json value = Json::parse(record_text_);
  value["out"] = {{"name", hex_of(name)}, {"dev", static_cast<uint64_t>(st.st_dev)},
                  {"ino", static_cast<uint64_t>(st.st_ino)}};
  if (!write_record(value.dump())) return std::unexpected(EIO);
  if (auto renamed = platform::rename_no_replace_at(fd_.get(), inner, parent_fd_.get(), name); !renamed)
    return renamed;
  out_ = name;
  out_dev_ = st.st_dev;
  out_ino_ = st.st_ino;
  return {};
}

void WorkingFolder::done() {
  fd_ = UniqueFd();
  (void)platform::remove_tree_at(parent_fd_.get(), name_);
  named_ = true;
  std::error_code ignored;
  fs::remove(record_, ignored);
}

Result<> WorkingFolder::note_move(const MoveSource& source, int source_dir, const std::string& inner,
                                  const std::string& name) {
  struct stat from {}, copy {};
  if (!entry_exists(source_dir, source.name, &from) || !entry_exists(fd_.get(), inner, &copy))
    return fail(msg::failure_reason(errno));
  Json value = Json::parse(record_text_);
  value["moving"] = {{"root", hex_of(source.root.native())}, {"parent", hex_of(source.parent)},
                     {"name", hex_of(source.name)}, {"dev", static_cast<uint64_t>(from.st_dev)},
                     {"ino", static_cast<uint64_t>(from.st_ino)}, {"out", hex_of(name)},
                     {"outDev", static_cast<uint64_t>(copy.st_dev)}, {"outIno", static_cast<uint64_t>(copy.st_ino)}};
  return write_record(value.dump());
}

Result<> WorkingFolder::write_record(std::string text) {
  if (auto written = write_file_atomically(record_, text); !written) return written;
  record_text_ = std::move(text);
  return {};
}

Result<size_t> WorkingFolder::replace_into(const std::string& from, const std::string& target) {
  Replacement r{from, target, {}, {}, {}};
  auto staged = platform::open_beneath(fd_.get(), from, O_RDONLY | O_DIRECTORY);
  if (!staged) return fail(msg::failure_reason(staged.error()));
  std::vector<std::string> folders;
  if (auto listed = list_tree(staged->get(), "", folders, r.files, r.ids); !listed)
    return fail(msg::failure_reason(listed.error()));
  UniqueFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(msg::failure_reason(errno));
  auto target_fd = platform::open_beneath(root.get(), target, O_RDONLY | O_DIRECTORY);
  if (!target_fd) return fail(msg::failure_reason(target_fd.error()));

  // every refusal before the first move
  for (const std::string& folder : folders) {
    struct stat st {};
    auto [above, name] = split_last(folder);
    auto parent = platform::open_beneath(target_fd->get(), above, O_RDONLY | O_DIRECTORY);
    bool missing = !parent && parent.error() == ENOENT;
    if (!missing && !parent) return fail(step_error(above, parent.error()));
    if (missing || !entry_exists(parent->get(), name, &st)) r.made.push_back(folder);
    else if (!S_ISDIR(st.st_mode)) return fail(step_error(folder, ENOTDIR));
  }
  for (const std::string& file : r.files) {
    struct stat st {};
    auto [above, name] = split_last(file);
    auto parent = platform::open_beneath(target_fd->get(), above, O_RDONLY | O_DIRECTORY);
    if (parent && entry_exists(parent->get(), name, &st) && S_ISDIR(st.st_mode)) return fail(step_error(file, EISDIR));
  }

  Json value = Json::parse(record_text_);
  value["replace"] = replacement_json(r, false);
  if (auto written = write_record(value.dump()); !written) return fail(written.error());

  auto undo = [&](const std::string& text) -> Result<size_t> {
    if (undo_replacement(fd_.get(), target_fd->get(), r)) return fail(text);
    // what could not return stays kept, with the record, for the next start
    named_ = true;
    return fail(text + " " + std::string(msg::kPutBackAtNextStart));
  };
  for (const std::string& folder : r.made)
    if (::mkdirat(target_fd->get(), folder.c_str(), 0755) != 0 && errno != EEXIST) return undo(step_error(folder, errno));
  int step = 0;
  for (const std::string& file : r.files) {
    working_step(job_, ++step);
    auto [above, name] = split_last(file);
    auto from_parent = platform::open_beneath(staged->get(), above, O_RDONLY | O_DIRECTORY);
    auto place = platform::open_beneath(target_fd->get(), above, O_RDONLY | O_DIRECTORY);
    if (!from_parent || !place) return undo(step_error(file, !place ? place.error() : from_parent.error()));
    if (entry_exists(place->get(), name)) {
      auto kept = made_folder(fd_.get(), join("old", above));
      if (!kept) return undo(step_error(file, kept.error()));
      if (auto aside = platform::rename_no_replace_at(place->get(), name, kept->get(), name); !aside)
        return undo(step_error(file, aside.error()));
    }
    if (auto put = platform::rename_no_replace_at(from_parent->get(), name, place->get(), name); !put)
      return undo(step_error(file, put.error()));
  }
  // every file is in: what was kept aside may go
  value["replace"]["done"] = true;
  if (auto written = write_record(value.dump()); !written) return undo(written.error());
  return r.files.size();
}

void recover_unfinished_jobs(JobResultKept kept, JobPlaceLookedAfter looked_after) {
  auto records = records_path();
  if (!records) return;
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(*records, ec))
    if (entry.path().extension() == ".json") found.push_back(entry.path());
  for (const fs::path& path : found) {
    auto text = read_store_file(path);
    // a record that cannot be read now is kept, with what it is about, for the next start
    if (!text) {
      std::cerr << "[housekeeping] " << path_text(path) << ": " << text.error() << "\n";
      continue;
    }
    Json record = *text ? Json::parse(**text, nullptr, false) : Json();
    if (record.is_object() && record.value("run", "") == run_mark()) continue;
    auto root_path = record.is_object() ? unhex(record.value("root", Json())) : std::nullopt;
    auto parent = record.is_object() ? unhex(record.value("parent", Json())) : std::nullopt;
    std::string name = record.is_object() ? record.value("name", "") : "";
    // only a name of its own kind, in the one place it was made
    if (root_path && parent && name.starts_with(kWorkingPrefix) && name.find('/') == std::string::npos) {
      UniqueFd root(::open(root_path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      auto parent_fd = root ? platform::open_beneath(root.get(), *parent, O_RDONLY | O_DIRECTORY)
                            : std::expected<UniqueFd, int>(std::unexpected(errno));
      fs::path parent_path = parent->empty() ? fs::path(*root_path) : fs::path(*root_path) / *parent;
      // A record is the app's word alone: outside the places the app looks
      // after, it takes away its own working folder (the very one it made)
      // and nothing else.
      bool looked_after_here = !looked_after || looked_after(*root_path);
      if (parent_fd) {
        take_away_named_out(record, parent_fd->get(), parent_path, kept);
        if (!take_back_cut_move(record, parent_fd->get(), path)) continue;
      }
      struct stat st {};
      const Json dev = record.value("dev", Json()), ino = record.value("ino", Json());
      bool identified = dev.is_number_unsigned() && ino.is_number_unsigned();
      if (parent_fd && entry_exists(parent_fd->get(), name, &st) && S_ISDIR(st.st_mode)) {
        bool its_own = identified ? identity_of(st) == FileIdentity{dev.get<uint64_t>(), ino.get<uint64_t>()}
                                  : looked_after_here;
        const Json replace = record.value("replace", Json());
        auto replacement = replace.is_object() ? replacement_of(replace) : std::nullopt;
        bool unfinished = replacement && !replace.value("done", false);
        if (!its_own || (unfinished && !looked_after_here)) {
          fs::remove(path, ec);
          continue;
        }
        if (unfinished) {
          auto working = platform::open_beneath(parent_fd->get(), name, O_RDONLY | O_DIRECTORY);
          auto target = platform::open_beneath(root.get(), replacement->target, O_RDONLY | O_DIRECTORY);
          // a file that cannot return yet is never erased: all is kept for the next start
          if (!working || !target || !undo_replacement(working->get(), target->get(), *replacement)) continue;
        }
        // one that cannot go now keeps its record for the start after
        if (!platform::remove_tree_at(parent_fd->get(), name)) continue;
      } else if (parent_fd && looked_after_here && entry_exists(parent_fd->get(), name)) {
        // something else put at the working name (a link): taken away as
        // the one entry it is, never followed
        (void)platform::remove_tree_at(parent_fd->get(), name);
      }
    }
    fs::remove(path, ec);
  }
}

}  // namespace ov

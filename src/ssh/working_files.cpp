#include "ssh/working_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/whole_file.hpp"
#include "core/working_folders.hpp"
#include "core/working_records.hpp"
#include "platform/open_beneath.hpp"
#include "ssh/connection.hpp"
#include "ssh/exec.hpp"
#include "ssh/path.hpp"
#include "ssh/shell_text.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kRecordFolder = "ssh-working";
constexpr uint64_t kRecordMost = 64ull << 20;
// a clean-up that the host does not do soon is left to the next sweep
constexpr uint64_t kRemovalSecs = 5;
// well below the 128 KiB that Linux allows one argument, the script of `sh -c`
constexpr size_t kScriptMost = 32 * 1024;

// Working files of the jobs running in this process, so that a sweep never
// takes one that a job has just begun to write again.
std::mutex in_flight_lock;
std::map<std::string, int>& in_flight() {
  static auto* table = new std::map<std::string, int>;
  return *table;
}
std::string flight_key(std::string_view host_id, std::string_view folder, std::string_view file) {
  return std::string(host_id) + '\0' + std::string(folder) + '\0' + std::string(file);
}
void mark_in_flight(std::string_view host_id, std::string_view folder, const std::vector<std::string>& files, int by) {
  std::lock_guard held(in_flight_lock);
  for (const std::string& file : files) {
    std::string key = flight_key(host_id, folder, file);
    if ((in_flight()[key] += by) <= 0) in_flight().erase(key);
  }
}
bool is_in_flight(std::string_view host_id, std::string_view folder, std::string_view file) {
  std::lock_guard held(in_flight_lock);
  return in_flight().contains(flight_key(host_id, folder, file));
}

// The one script piece that removes the tree `tree`: only a real folder,
// never a link of its name. One that stays, or is there again just after
// (an unzip of a killed job still writing into it), fails the script, so
// that its record stays for the next sweep.
std::string removal_of_tree(std::string_view tree) {
  return "( " + host_path_script("d", tree, LastPart::AsItIs) +
         "if [ -d \"$d\" ] && [ ! -L \"$d\" ]; then rm -rf -- \"$d\"; fi; [ ! -d \"$d\" ] || [ -L \"$d\" ] ) || exit 1; ";
}

// The one script piece that removes each of `names` in `parent`.
std::string removal_of_files(std::string_view parent, const std::vector<std::string_view>& names) {
  std::string piece = "( " + host_path_script("d", parent, LastPart::Followed) + "rm -f --";
  for (std::string_view name : names) piece += " \"$d\"/" + shell_quote(name);
  return piece + " ); ";
}

// Whether the host ran the scripts through.
bool removed_on_host(SshConnection& conn, const std::vector<std::string>& scripts) {
  for (const std::string& script : scripts) {
    if (conn.closed()) return false;
    auto out = ssh_run(conn, script, kRemovalSecs);
    if (!out || (out->status != 0 && out->status != kHostFolderMissing)) return false;
  }
  return true;
}

enum class Kind { File, Folder, Tree };

// What a sweep may act on: a path below the folder as the checks write it,
// and for a file or a tree, one of our working names. A tree is one name in
// the folder itself (the checks refuse our folders' names everywhere else).
bool fair_path(const nlohmann::json& value, Kind kind) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (kind == Kind::Tree)
    return text.find('/') == std::string::npos &&
           ((text.starts_with(kWorkingPrefix) && text.size() > kWorkingPrefix.size()) ||
            (text.starts_with(kHostUploadPrefix) && text.ends_with(".zip.parts")));
  auto checked = remote_relative_path(text);
  if (!checked || *checked != text || text.empty()) return false;
  if (kind == Kind::Folder) return true;
  std::string_view name = split_last_slash(text).second;
  return (name.starts_with('.') && name.ends_with(".uploading")) ||
         (name.starts_with(kHostUploadPrefix) && name.ends_with(".zip"));
}

// The names of one kind a record holds, those in flight here left out.
std::vector<std::string> fair_paths(const nlohmann::json& record, const char* key, Kind kind,
                                    std::string_view host_id, std::string_view folder) {
  std::vector<std::string> out;
  auto listed = record.find(key);
  if (listed == record.end() || !listed->is_array()) return out;
  for (const auto& path : *listed)
    if (fair_path(path, kind) && (kind == Kind::Folder || !is_in_flight(host_id, folder, path.get<std::string>())))
      out.push_back(path.get<std::string>());
  return out;
}

}  // namespace

WorkingFiles::WorkingFiles(std::string_view host_id, std::string_view folder, std::vector<std::string> files,
                           std::vector<std::string> folders, std::vector<std::string> trees)
    : host_(host_id), folder_(folder), files_(std::move(files)), folders_(std::move(folders)), trees_(std::move(trees)) {
  mark_in_flight(host_, folder_, files_, 1);
  mark_in_flight(host_, folder_, trees_, 1);
  if (files_.empty() && folders_.empty() && trees_.empty()) return;
  auto path = new_working_record(kRecordFolder, working_record_key(host_, folder_));
  if (!path) return;
  record_ = std::move(*path);
  nlohmann::json record = {{"host", host_}, {"folder", folder_}, {"files", files_}, {"folders", folders_}};
  // a record without trees reads as one of the build before them
  if (!trees_.empty()) record["trees"] = trees_;
  fd_ = create_held_file(record_, 0600);
  if (fd_ < 0) {
    record_.clear();
    return;
  }
  if (write_all(fd_, record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) != 0) drop_record(true);
}

WorkingFiles::~WorkingFiles() { finish(false); }

void WorkingFiles::drop_record(bool forget) {
  if (forget && !record_.empty()) ::unlink(record_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  record_.clear();
}

void WorkingFiles::finish(bool forget) {
  drop_record(forget);
  if (finished_) return;
  finished_ = true;
  mark_in_flight(host_, folder_, files_, -1);
  mark_in_flight(host_, folder_, trees_, -1);
}

void WorkingFiles::done() { finish(true); }

void WorkingFiles::discard(SshConnection& conn) {
  if (finished_) return;
  if (files_.empty() && folders_.empty() && trees_.empty()) return finish(true);
  finish(removed_on_host(conn, working_removal_scripts(folder_, files_, folders_, trees_)));
}

std::vector<std::string> working_removal_scripts(std::string_view folder, const std::vector<std::string>& files,
                                                 const std::vector<std::string>& folders,
                                                 const std::vector<std::string>& trees) {
  std::vector<std::string> scripts;
  std::string script;
  auto add = [&](std::string piece) {
    if (!script.empty() && script.size() + piece.size() > kScriptMost) {
      scripts.push_back(std::move(script) + "true");
      script.clear();
    }
    if (script.empty()) script = host_root_script(folder);
    script += piece;
  };
  // the files of one folder go together, in as few pieces as the size allows
  std::map<std::string_view, std::vector<std::string_view>> by_parent;
  for (const std::string& file : files) {
    auto [parent, name] = split_last_slash(file);
    by_parent[parent].push_back(name);
  }
  for (const auto& [parent, names] : by_parent) {
    std::vector<std::string_view> piece;
    size_t size = 0;
    for (std::string_view name : names) {
      piece.push_back(name);
      size += name.size() + 8;
      if (size > kScriptMost / 2) {
        add(removal_of_files(parent, piece));
        piece.clear();
        size = 0;
      }
    }
    if (!piece.empty()) add(removal_of_files(parent, piece));
  }
  for (const std::string& tree : trees) add(removal_of_tree(tree));
  // deepest first: a folder sorts before everything inside it
  std::vector<std::string> deepest_first = folders;
  std::sort(deepest_first.rbegin(), deepest_first.rend());
  for (const std::string& made : deepest_first)
    add("( " + host_path_script("d", made, LastPart::AsItIs) + "rmdir -- \"$d\" 2>/dev/null ); ");
  if (!script.empty()) scripts.push_back(std::move(script) + "true");
  return scripts;
}

void sweep_working_files(SshConnection& conn, std::string_view host_id, std::string_view folder) {
  auto [path, dir, names] = working_records_of(kRecordFolder, working_record_key(host_id, folder));
  if (!dir) return;
  for (const std::string& name : names) {
    platform::UniqueFd record(::openat(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {}, named {};
    // a job that runs holds its record
    if (!record || ::fstat(record.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::flock(record.get(), LOCK_EX | LOCK_NB) != 0)
      continue;
    // one that went while it was being opened
    if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
      continue;
    std::string text;  // past its bound, a record says nothing usable
    if (held.st_size <= static_cast<off_t>(kRecordMost)) {
      auto read = read_whole_fd(record.get(), kRecordMost);
      // one that cannot be read now is kept for a later sweep, never taken for a bad one
      if (!read) continue;
      if (read->empty()) continue;  // one being made: its job takes the lock next
      text = std::move(*read);
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    bool readable = parsed.is_object() && parsed.contains("host") && parsed["host"].is_string() &&
                    parsed.contains("folder") && parsed["folder"].is_string() && parsed.contains("files") &&
                    parsed["files"].is_array() && parsed.contains("folders") && parsed["folders"].is_array();
    if (!readable) {
      // a record of ours that says nothing usable is kept aside, never acted on
      if (keep_bad_copy(path / name)) ::unlinkat(dir.get(), name.c_str(), 0);
      continue;
    }
    if (parsed["host"] != host_id || parsed["folder"] != folder) continue;  // another folder's, by chance
    if (removed_on_host(conn, working_removal_scripts(folder, fair_paths(parsed, "files", Kind::File, host_id, folder),
                                                      fair_paths(parsed, "folders", Kind::Folder, host_id, folder),
                                                      fair_paths(parsed, "trees", Kind::Tree, host_id, folder))))
      ::unlinkat(dir.get(), name.c_str(), 0);
  }
}

}  // namespace ov

/*
 * Works out where the app keeps its own files and where servers go, and makes those folders when
 * they are needed. The store paths go through make_app_data_dir, so the folder is there, or an
 * error is returned, before a store is opened. The servers root is the folder named in
 * servers-root.txt when that is usable, else the default. The text of that file is the one state
 * shared between calls, guarded by a mutex and checked against the file's stamp.
 */
#include "core/paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/file_stamp.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace ov {

// Only names the folder and makes nothing, so it also suits plain comparisons such as
// in_app_data_dir.
Result<fs::path> app_data_dir() {
  auto home = platform::data_home();
  if (!home) return fail("앱 데이터 폴더를 찾을 수 없어요.");
  return *home / kAppIdentifier;
}

Result<fs::path> make_app_data_dir() {
  auto dir = app_data_dir();
  if (!dir) return dir;
  constexpr fs::perms kOwnerOnly = fs::perms::owner_all;
  // there already as it is made, as on nearly every call: one look
  struct stat st {};
  // The mask takes in the setuid, setgid and sticky bits too, so only exactly 0700 takes this
  // short way.
  if (::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700) return dir;
  std::error_code ec;
  // mkdir makes a single level, so the parents must be there first.
  fs::create_directories(dir->parent_path(), ec);
  // Made closed rather than closed after: no moment in which others may enter.
  if (!ec && ::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
    ec = std::error_code(errno, std::generic_category());
  // EEXIST was let through above, as another process may have made the folder meanwhile. What is
  // there can also be a plain file, which this look turns into ENOTDIR.
  if (!ec) {
    bool folder = fs::is_directory(*dir, ec);
    if (!folder && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) return fail("앱 데이터 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  fs::file_status status = fs::status(*dir, ec);
  if (!ec && status.permissions() != kOwnerOnly) fs::permissions(*dir, kOwnerOnly, fs::perm_options::replace, ec);
  return dir;
}

Result<fs::path> store_path(std::string_view file_name) {
  auto dir = make_app_data_dir();
  if (!dir) return dir;
  return *dir / file_name;
}

// Compares whole components of the written paths, without looking at the disk or following links.
// With the folder "/d/app", "/d/app/x" is inside, while "/d/app2", "/d/app/../x" and "/d/app"
// itself are not.
bool in_app_data_dir(const fs::path& path) {
  auto dir = app_data_dir();
  if (!dir) return false;
  fs::path inside = path.lexically_normal(), folder = dir->lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // a trailing "/"
  auto [at_folder, at_path] = std::mismatch(folder.begin(), folder.end(), inside.begin(), inside.end());
  return at_folder == folder.end() && at_path != inside.end();
}

Result<fs::path> app_settings_path() { return store_path("settings.json"); }
Result<fs::path> audit_log_path() { return store_path("audit-log.json"); }
Result<fs::path> servers_root_path() { return store_path("servers-root.txt"); }

// Everything but ASCII letters, digits and "-" becomes "_", so "../x" gives "___x" and cannot
// leave its parent folder. Data on disk is found again by this name, so a changed mapping would no
// longer lead to existing folders.
std::string instance_folder_name(std::string_view id) {
  std::string name;
  name.reserve(id.size());
  for (size_t i = 0; i < id.size();) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name += keep ? static_cast<char>(c) : '_';
    i += keep ? 1 : utf8_sequence_length(id, i);  // one "_" per character, not per byte
  }
  return name;
}

Result<fs::path> instance_data_path(std::string_view id) {
  // An empty id would give an empty name, and so the "server-data" folder that holds the data of
  // all servers.
  if (id.empty()) return fail("서버 번호가 형식이 맞지 않아요.");
  auto dir = make_app_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / "server-data" / instance_folder_name(id);
}

Result<fs::path> instance_data_dir(std::string_view id) {
  auto folder = instance_data_path(id);
  if (!folder) return folder;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail("서버 보관 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  return folder;
}

// Only picks a path; servers_root makes the folder. The second choice also rests on the data home,
// so the documents folder is reached only when there is no data home at all.
Result<fs::path> default_servers_root() {
  std::error_code ec;
  if (auto home = platform::data_home(); home && fs::is_directory(*home, ec))
    return *home / "Ostrivelkane" / "servers";
  if (auto dir = app_data_dir()) return *dir / "servers";
  if (auto docs = platform::documents_dir()) return *docs / "servers";
  return fail("앱 데이터 폴더를 찾을 수 없어요.");
}

namespace {

// servers-root.txt as last read, kept while the file is the one it was read
// from: every listing of the servers asks for it, and reads it only when it
// changed (a look at its stamp, no open).
struct KeptRootFile {
  fs::path path;
  FileStamp stamp;
  // As read, untrimmed; custom_servers_root trims its copy on each call.
  std::string text;
};
std::mutex g_kept_root_lock;
std::optional<KeptRootFile> g_kept_root;

// Gives no text when the file is missing, and an error when it is there but cannot be read.
Result<std::optional<std::string>> servers_root_text(const fs::path& file) {
  struct stat st {};
  // one look where nothing is there (most users never choose a root), and
  // the link's target where a link is
  if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return std::optional<std::string>{};
  // After another lstat failure `st` is still all zeros and so no regular file: the kept text is
  // passed over and the read below reports the error.
  if ((S_ISLNK(st.st_mode) ? ::stat(file.c_str(), &st) == 0 : true) && S_ISREG(st.st_mode)) {
    std::lock_guard lock(g_kept_root_lock);
    if (g_kept_root && g_kept_root->path == file && g_kept_root->stamp == file_stamp(st))
      return std::optional(g_kept_root->text);
  }
  // Taken before the read, so a write that comes during it counts as later than this time.
  const auto read_at = std::chrono::system_clock::now();
  auto text = read_store_file(file, "저장 위치를 읽을 수 없어요: ", &st);
  // A missing file or a failed read is not remembered, so the next call looks again.
  if (text && *text && stamp_settled(file_stamp(st), read_at)) {
    std::lock_guard lock(g_kept_root_lock);
    g_kept_root = KeptRootFile{file, file_stamp(st), **text};
  }
  return text;
}

}  // namespace

Result<std::optional<fs::path>> custom_servers_root() {
  auto file = servers_root_path();
  if (!file) return std::optional<fs::path>{};
  auto text = servers_root_text(*file);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<fs::path>{};
  std::string folder = trim(**text);
  std::error_code ec;
  // A blank file or a folder that is not there now counts as no choice. The file itself stays, so
  // the choice holds again once the folder is back.
  if (folder.empty() || !fs::is_directory(folder, ec)) return std::optional<fs::path>{};
  return std::optional<fs::path>(folder);
}

Result<fs::path> servers_root() {
  fs::path root;
  // unread, the chosen root is unknown: no server goes to the default instead
  auto custom = custom_servers_root();
  if (!custom) return fail(custom.error());
  if (*custom) {
    root = **custom;
  } else {
    auto fallback = default_servers_root();
    if (!fallback) return fallback;
    root = *fallback;
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail("기본 서버 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  return root;
}

Result<std::string> get_servers_root() {
  auto root = servers_root();
  if (!root) return fail(root.error());
  return path_text(*root);
}

Result<std::string> set_servers_root(const std::string& folder_arg) {
  std::string folder = trim(folder_arg);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return fail("그 폴더를 찾을 수 없어요.");
  // The stored path is absolute and free of links, so it does not depend on the working directory
  // of a later start.
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return fail("폴더를 확인할 수 없어요: ", msg::failure_reason(ec.value()));

  // A real write also finds what permission bits do not show, such as a disk mounted read-only.
  fs::path probe = canonical / ".ostrivelkane-write-test";
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out || !(out << "ok") || !(out.flush())) {
      // Streams do not promise to set errno, so 0 is replaced by EACCES to give a reason at all.
      std::error_code why(errno ? errno : EACCES, std::generic_category());
      return fail("그 폴더에는 파일을 쓸 수 없어요: ", msg::failure_reason(why.value()));
    }
  }
  fs::remove(probe, ec);

  auto file = servers_root_path();
  if (!file) return fail(file.error());
  std::string text = path_text(canonical);
  if (auto written = write_file_atomically(*file, text); !written)
    return fail("저장 위치를 기억할 수 없어요: ", written.error());
  return text;
}

// Without the file the default applies again, and having no file to remove is no error. The kept
// text needs no clearing: servers_root_text finds the file missing before it looks at what was
// kept.
Result<std::string> reset_servers_root() {
  auto file = servers_root_path();
  if (!file) return fail(file.error());
  std::error_code ec;
  if (fs::is_regular_file(*file, ec)) {
    fs::remove(*file, ec);
    if (ec) return fail("저장 위치를 복원할 수 없어요: ", msg::failure_reason(ec.value()));
  }
  return get_servers_root();
}

}  // namespace ov

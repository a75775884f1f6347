/*
 * Packs a server folder, or only its worlds, into a zip archive, and later finds, lists, deletes
 * and prunes archives by file name alone. There is no index: the seconds and the note in the name
 * are the whole record, so backup_file_name and backup_row must stay in step. A new archive is
 * walked, written under a hidden working name, synced and only then renamed, so a listing never
 * shows a half-written one. Deletion and pruning both go through resolve_backup_file, which
 * decides what counts as an archive of the folder.
 */
#include "backups/backup_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/settings_store.hpp"
#include "core/working_folders.hpp"
#include "core/zip_tree.hpp"
#include "files/relative_path.hpp"
#include "platform/local_tree.hpp"
#include "platform/open_beneath.hpp"
#include "platform/rename_no_replace.hpp"
#include "servers/folder_copy.hpp"
#include "worlds/world_folder.hpp"

namespace fs = std::filesystem;

namespace ov {
// Serves as the walk's leave_out callback and is asked again for each world of a worlds-only
// backup, so both kinds of archive skip the same names.
bool left_out_by_name(std::string_view name) { return files::is_app_working_name(name); }

namespace {

// Counted in characters, not bytes: 40 Hangul syllables take 120 bytes in the file name.
constexpr size_t kNameWordLimit = 40;
constexpr std::string_view kZipSuffix = ".zip";
// Comes after ".zip", so an archive still being written does not end in ".zip" and backup_row
// refuses it.
constexpr std::string_view kMakingSuffix = ".making";
// Both a message and a marker: create_backup_zip hands it to the writer and then looks for it at
// the start of the error, to decide whether the working file is kept.
constexpr std::string_view kCannotFinish = "백업을 마무리할 수 없어요: ";

// Owns one descriptor until the scope ends; a negative one, from a failed open, is ignored.
// Copying is barred because a second close could hit a descriptor number that has since been given
// to another file.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// The text of a walk that could not go on, as the backup reports it.
std::string walk_failure_text(const fs::path& root, const ZipTreeFailure& failure) {
  // Only a failed listing adds the system's reason; other failures name just the path.
  if (!failure.listing) return "백업할 파일을 읽을 수 없어요: " + path_text(root / failure.relative);
  return "백업할 파일을 읽을 수 없어요: " + path_text(root / failure.relative) + ": " + msg::failure_reason(failure.code);
}

// The folders above a world in a subfolder (worlds/ of worlds/main), each
// once, so that every entry comes after its folder's.
void add_folders_on_the_way(ZipTree& tree, int root_fd, const std::string& world, std::set<std::string>& added) {
  // For "a/b/c" this visits "a" and then "a/b", never the world itself; a name without a slash
  // adds nothing.
  for (size_t slash = world.find('/'); slash != std::string::npos; slash = world.find('/', slash + 1)) {
    std::string folder = world.substr(0, slash);
    // The set is shared by all worlds of one backup, so worlds/main and worlds/main_nether add
    // "worlds/" once.
    if (!added.insert(folder).second) continue;
    // O_PATH is enough for fstat and needs no read permission on the folder itself.
    auto fd = platform::open_beneath(root_fd, folder, O_PATH | O_DIRECTORY);
    struct stat st {};
    if (!fd || ::fstat(fd->get(), &st) != 0) return;
    ZipSource source;
    // The trailing slash is what marks a directory entry in a zip; `relative` keeps the plain
    // path.
    source.name = folder + "/";
    source.relative = folder;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    source.mode = st.st_mode & 07777;
    source.folder = true;
    tree.sources.push_back(std::move(source));
  }
}

// Everything the archive holds, each folder before its contents; links and
// special files are left out and named.
Result<ZipTree> list_backup_tree(int root_fd, const fs::path& root, const std::vector<std::string>* worlds,
                                 std::optional<FileId> skip) {
  // The folder to skip is known by device and inode rather than by path, so it is recognised
  // however its path is spelled.
  ZipTreeOptions options;
  options.leave_out = left_out_by_name;
  if (skip) options.skip = std::pair{skip->dev, skip->ino};
  ZipTree tree;
  std::expected<void, ZipTreeFailure> walked;
  if (!worlds) {
    walked = zip_add_contents(tree, root_fd, "", "", options);
  } else {
    std::set<std::string> on_the_way;
    for (const std::string& world : *worlds) {
      struct stat st {};
      // The link itself is looked at here, not its target. A world that has gone meanwhile is
      // passed over without a word.
      if (left_out_by_name(world) || ::fstatat(root_fd, world.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      add_folders_on_the_way(tree, root_fd, world, on_the_way);
      // a world reached through a link is left out and named, as in a whole backup
      if (S_ISLNK(st.st_mode)) tree.left_out.push_back(world);
      // Also ends the turn for a link just named above, since an unfollowed link is not a
      // directory.
      if (!S_ISDIR(st.st_mode)) continue;
      if (walked = zip_add_path(tree, root_fd, world, world, options); !walked) break;
    }
  }
  // The first world that fails ends the loop, and the partial tree is dropped rather than
  // returned.
  if (!walked) return fail(walk_failure_text(root, walked.error()));
  return tree;
}

// The two suffixes count without a look inside, so "world_nether" needs no level.dat; other names
// do.
bool is_world_folder(int root_fd, const std::string& name) {
  if (name.ends_with("_nether") || name.ends_with("_the_end")) return true;
  struct stat st {};
  return ::fstatat(root_fd, (name + "/level.dat").c_str(), &st, 0) == 0;
}

std::vector<std::string> world_names_in(int root_fd) {
  std::vector<std::string> worlds;
  auto names = platform::entry_names_at(root_fd);
  if (!names) return worlds;
  for (const std::string& name : *names) {
    struct stat st {};
    // Follows links, unlike the walk: a link to a world folder is listed here so that the walk can
    // leave it out by name instead of it going unmentioned.
    if (::fstatat(root_fd, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (is_world_folder(root_fd, name)) worlds.push_back(name);
  }
  return worlds;
}

// The top world folders, and the level the server opens with its nether and
// end where they lie in the folder (worlds/main): the folder, or the link on
// its way, which the walk then leaves out and names.
std::vector<std::string> worlds_to_keep(int root_fd, const fs::path& server_folder) {
  std::vector<std::string> worlds = world_names_in(root_fd);
  for (const std::string& folder : level_dimension_folders(folder_level_name(server_folder))) {
    WorldPlace place = where_world_lies(server_folder, folder);
    // Worlds outside the folder have no place in the list; no_world_to_keep reports them.
    if (place.lies != WorldLies::Beneath && place.lies != WorldLies::BehindLink) continue;
    // once only, also where the level lies inside a world taken whole
    bool taken = std::any_of(worlds.begin(), worlds.end(), [&](const std::string& world) {
      // The added slash keeps "world" from covering "world_nether", while "world/inner" still
      // counts as taken.
      return place.path == world || place.path.starts_with(world + "/");
    });
    if (!taken) worlds.push_back(place.path);
  }
  return worlds;
}

// Why a worlds-only archive would hold no world: the worlds that lie
// outside the folder or behind a link, which no backup follows; none when
// one of `worlds` lies in the folder, or none is anywhere yet.
std::optional<std::string> no_world_to_keep(int root_fd, const fs::path& server_folder,
                                            const std::vector<std::string>& worlds) {
  constexpr size_t kMostNamed = 10;
  std::vector<std::string> away;
  for (const std::string& folder : level_dimension_folders(folder_level_name(server_folder))) {
    WorldPlace place = where_world_lies(server_folder, folder);
    if (place.lies == WorldLies::Outside) away.push_back(to_utf8_lossy(place.path));
  }
  for (const std::string& world : worlds) {
    struct stat st {};
    if (::fstatat(root_fd, world.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // One world that is really in the folder is enough: the backup goes ahead, and any links are
    // named by the walk instead.
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    away.push_back(to_utf8_lossy(world));
  }
  if (away.empty()) return std::nullopt;
  std::string named;
  // With 12 worlds away, the text counts 12, names the first ten and ends with "…".
  for (size_t i = 0; i < away.size() && i < kMostNamed; ++i) named += (i ? ", " : "") + away[i];
  if (away.size() > kMostNamed) named += ", …";
  return "월드만 백업할 수 없어요. 서버 폴더 밖에 있거나 링크 너머에 있어서 이 월드 " + std::to_string(away.size()) +
         "개를 담지 못해요: " + named;
}

bool name_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Reserved device names of Windows: never the name of an archive.
bool is_reserved_name(std::string_view name) {
  // Judged up to the first dot and without case, so "CON.tar.zip" is reserved. Of the numbered
  // names "com1" to "com9" are, but "com0" and "com10" are not.
  std::string stem = ascii_lower(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// A name the user gave for an archive: one plain component.
bool acceptable_backup_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.ends_with(' ') || name.ends_with('.')) return false;
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
  std::string lower = ascii_lower(name);
  // Percent-encoded dots and slashes are refused too; the search runs on the lowercased name, so
  // "%2E" is caught as well.
  for (std::string_view encoded : {"%2e", "%2f", "%5c"})
    if (lower.find(encoded) != std::string::npos) return false;
  return !is_reserved_name(name) && is_valid_utf8(name);
}

}  // namespace

Result<fs::path> backups_dir(const ServerInstance& server, const AppSettings& settings) {
  std::string root = trim(settings.backupRoot);
  std::error_code ec;
  if (!root.empty() && fs::is_directory(root, ec)) {
    std::string folder = fs::path(server.path).filename().native();
    // A path with a trailing slash has an empty last component: "/srv/mc/" gives "mc" only by way
    // of its parent path.
    if (folder.empty()) folder = fs::path(server.path).parent_path().filename().native();
    std::string id = instance_folder_name(server.id);
    // The id keeps two servers apart whose folders share a name under the same root.
    return fs::path(root) / (folder.empty() ? id : folder + "-" + id);
  }
  auto data = instance_data_path(server.id);
  if (!data) return fail(data.error());
  return *data / "backups";
}

Result<fs::path> backups_dir(const ServerInstance& server) {
  // without the settings the folder is unknown: never a guess
  auto settings = load_app_settings();
  if (!settings) return fail(settings.error());
  return backups_dir(server, *settings);
}

std::vector<std::string> world_folder_names(const fs::path& server_folder) {
  int root_fd = ::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return {};
  FdCloser closer(root_fd);
  return world_names_in(root_fd);
}

// For 100 and "before update!" the result is "100-before_update_.zip". Only an empty note becomes
// "backup"; "!!!" becomes "___".
std::string backup_file_name(uint64_t secs, std::string_view note) {
  std::string word;
  size_t characters = 0;
  // `i` moves by the bytes of each decoded character while `characters` counts the characters, so
  // the limit never cuts one in half.
  for (size_t i = 0; i < note.size() && characters < kNameWordLimit; ++characters) {
    size_t length = 1;
    char32_t c = utf8_decode(note, i, length);
    if (c == '-' || is_unicode_alphanumeric(c)) word.append(note.substr(i, length));
    else word.push_back('_');
    i += length;
  }
  if (word.empty()) word = "backup";
  return std::to_string(secs) + "-" + word + std::string(kZipSuffix);
}

// Splits at the first dash, so "100-a-b.zip" gives 100 and the note "a-b". The way back is not
// exact: every "_" turns into a space, whatever character it stood for.
std::optional<BackupFile> backup_row(std::string_view file_name, uint64_t size_bytes) {
  if (!file_name.ends_with(kZipSuffix)) return std::nullopt;
  std::string_view stem = file_name.substr(0, file_name.size() - kZipSuffix.size());
  size_t dash = stem.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto secs = parse_whole_number<uint64_t>(stem.substr(0, dash));
  if (!secs) return std::nullopt;
  BackupFile row;
  row.fileName = std::string(file_name);
  row.sizeMib = static_cast<double>(size_bytes) / 1048576.0;
  row.createdAt = *secs;
  row.note = std::string(stem.substr(dash + 1));
  std::replace(row.note.begin(), row.note.end(), '_', ' ');
  row.worldsOnly = row.note.ends_with("월드만");
  return row;
}

// The caller's checks and locks come first; from there the order matters: open and walk the
// folder, reserve a name, write, sync, rename. Each failure before the rename returns an error
// with nothing new under a listed name.
Result<BackupFile> create_backup_zip(const fs::path& server_folder, std::string_view note,
                                     const fs::path& backups_folder, bool worlds_only,
                                     std::vector<std::string>* left_out, size_t most_in_flight) {
  std::string noted(note);
  if (worlds_only) noted += kWorldsOnlyMark;
  int root_fd = ::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Saved at once, because the calls before the error is reported may overwrite errno.
  int root_error = errno;
  FdCloser root_closer(root_fd);
  std::vector<std::string> worlds;
  if (worlds_only && root_fd >= 0) {
    worlds = worlds_to_keep(root_fd, server_folder);
    // Refusing here and just below comes before the backups folder is made, so a backup with no
    // world to hold does not leave an empty folder behind.
    if (auto why = no_world_to_keep(root_fd, server_folder, worlds)) return fail(std::move(*why));
  }
  if (worlds_only && worlds.empty()) return fail("담을 월드 폴더를 찾지 못했어요. 서버를 한 번 켜 주세요.");
  std::error_code ec;
  // Made before the walk, so that file_id_of has a folder to identify when the backups folder lies
  // inside the server folder.
  fs::create_directories(backups_folder, ec);
  if (ec) return fail("백업 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  if (root_fd < 0)
    return fail("백업할 파일을 읽을 수 없어요: " + path_text(server_folder) + ": " + msg::failure_reason(root_error));

  time_t started = static_cast<time_t>(unix_time_secs());
  auto walk = list_backup_tree(root_fd, server_folder, worlds_only ? &worlds : nullptr, file_id_of(backups_folder));
  if (!walk) return fail(walk.error());

  // a name nobody holds: a taken one (final or being made) moves to the next second
  uint64_t secs = unix_time_secs();
  std::string name;
  fs::path temporary;
  int out_fd = -1;
  // If the name for second 100 is taken, 101 is tried, and so on; createdAt follows the name, not
  // the clock.
  for (;; ++secs) {
    name = backup_file_name(secs, noted);
    if (name_exists(backups_folder / name)) continue;
    temporary = backups_folder / ("." + name + std::string(kMakingSuffix));
    // held while it is written, so that start-up housekeeping leaves it alone
    out_fd = create_held_file(temporary, 0600);
    if (out_fd >= 0) break;
    // EEXIST means that another writer holds this working name, so the loop moves on a second; any
    // other error ends the backup.
    if (errno != EEXIST) return fail(msg::kCannotBackUp, msg::failure_reason(errno));
  }

  ZipWriteOptions options;
  options.entry_time = started;
  options.most_in_flight = most_in_flight;
  options.cannot_read = [&](const std::string& relative, int) {
    return "백업할 파일을 읽을 수 없어요: " + path_text(server_folder / relative);
  };
  options.cannot_write = msg::kCannotBackUp;
  options.cannot_finish = kCannotFinish;
  FdCloser out_closer(out_fd);  // after the rename: the lock goes with the descriptor
  auto written = write_zip(out_fd, root_fd, server_folder, walk->sources, options);
  if (!written) {
    // the archive stays for a look, until the next start, when only its end could not be written
    if (!written.error().starts_with(kCannotFinish)) ::unlink(temporary.c_str());
    return fail(written.error());
  }
  // a backup is listed by its name: it takes it only once on the disk
  if (::fsync(out_fd) != 0) {
    // Saved before the unlink, which may set errno itself.
    int code = errno;
    ::unlink(temporary.c_str());
    return fail(msg::kCannotBackUp, msg::failure_reason(code));
  }
  // The name was free when writing began but may have been taken since; the rename then fails with
  // EEXIST instead of replacing that archive.
  for (;; ++secs) {
    auto moved = platform::rename_no_replace(temporary, backups_folder / name);
    if (moved) break;
    if (moved.error() != EEXIST) return fail("백업 파일을 옮길 수 없어요: ", msg::failure_reason(moved.error()));
    // Built for secs + 1 because the loop adds the one only afterwards: a clash at 100 names 101,
    // then secs becomes 101, so the name and createdAt agree.
    name = backup_file_name(secs + 1, noted);
  }
  // The file's own fsync does not cover its new name; that is an entry of the folder, which is
  // synced separately.
  sync_folder(backups_folder);
  if (left_out) {
    *left_out = std::move(walk->left_out);
    // Files that disappeared between the walk and the packing join the links and special files the
    // walk passed over.
    left_out->insert(left_out->end(), written->vanished.begin(), written->vanished.end());
  }
  BackupFile made;
  made.fileName = name;
  made.sizeMib = static_cast<double>(written->bytes) / 1048576.0;
  made.createdAt = secs;
  // This row carries the note in full, while a later listing rebuilds it from the name: "a/b" here
  // reads "a b" there.
  made.note = noted;
  made.worldsOnly = worlds_only;
  return made;
}

std::string backup_audit_detail(const BackupFile& made, const std::vector<std::string>& left_out) {
  std::string detail = made.fileName;
  if (left_out.empty()) return detail;
  detail += " (빠진 항목 " + std::to_string(left_out.size()) + "개: ";
  for (size_t i = 0; i < left_out.size(); ++i) {
    if (i) detail += ", ";
    // File names on disk may be any bytes, so they are made valid UTF-8 before they enter the log
    // text.
    detail += to_utf8_lossy(left_out[i]);
  }
  return detail + ")";
}

std::vector<BackupFile> list_backup_files(const fs::path& backups_folder) {
  std::vector<BackupFile> rows;
  int dir_fd = ::open(backups_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return rows;
  FdCloser closer(dir_fd);
  auto names = platform::entry_names_at(dir_fd);
  if (!names) return rows;
  for (const std::string& name : *names) {
    struct stat st {};
    // An entry that cannot be looked at still gets its row, with size 0.
    uint64_t size = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (auto row = backup_row(name, size)) rows.push_back(std::move(*row));
  }
  sort_backups_newest_first(rows);
  return rows;
}

// Separators are refused before trimming, and the rest of the name is judged after it. A name that
// could never be an archive gives kBadBackupName; a proper name with nothing suitable behind it
// gives kBackupNotFound.
Result<fs::path> resolve_backup_file(const fs::path& backups_folder, std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return fail(std::string(kBadBackupName));
  std::string trimmed = trim(name);
  if (!acceptable_backup_name(trimmed)) return fail(std::string(kBadBackupName));
  std::error_code ec;
  // Resolves links in the folder's own path first, so the lstat below has only the last component
  // left to judge.
  fs::path folder = fs::canonical(backups_folder, ec);
  if (ec) return fail(std::string(kBackupNotFound));
  fs::path file = folder / trimmed;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return fail(std::string(kBackupNotFound));
  // a link could lead anywhere; only the folder's own files are backups
  if (S_ISLNK(st.st_mode)) return fail(std::string(kBadBackupName));
  // Directories, sockets and the like are reported as not found.
  if (!S_ISREG(st.st_mode)) return fail(std::string(kBackupNotFound));
  return file;
}

Result<> delete_backup_file(const fs::path& backups_folder, std::string_view name) {
  auto file = resolve_backup_file(backups_folder, name);
  if (!file) return fail(file.error());
  if (::unlink(file->c_str()) != 0) return fail("백업을 삭제할 수 없어요: ", msg::failure_reason(errno));
  return {};
}

void remove_unfinished_backups(const fs::path& backups_folder) {
  int dir_fd = ::open(backups_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  FdCloser closer(dir_fd);
  auto names = platform::entry_names_at(dir_fd);
  if (!names) return;
  // The length test asks for something between the leading dot and the suffix: ".making" by itself
  // is left alone, ".a.making" is a candidate.
  for (const std::string& name : *names)
    if (name.size() > 1 + kMakingSuffix.size() && name.starts_with('.') && name.ends_with(kMakingSuffix))
      (void)remove_unheld_file(dir_fd, name);
}

void prune_old_backups(const fs::path& backups_folder, uint32_t days) {
  prune_old_backups(backups_folder, days, unix_time_secs_vouched());
}

// With 7 days, a newest archive at 1000000 and now at 2000000, ages count from 1000000 and the
// cutoff is 1000000 - 604800 = 395200; an archive at exactly 395200 stays. A `now` of 0 finds
// nothing past keeping.
std::vector<BackupFile> backups_past_keeping(std::vector<BackupFile> rows, uint32_t days, uint64_t now) {
  std::vector<BackupFile> past;
  if (days == 0 || now == 0 || rows.size() <= kNewestKeptByAge) return past;
  sort_backups_newest_first(rows);
  // ages count from the newest archive: a clock set ahead finds nothing
  // older by it; and from now where that one is named ahead of it, by a
  // clock since set right
  uint64_t from = std::min(now, rows.front().createdAt);
  // Widened before the multiplication: 50000 days are 4320000000 seconds, more than 32 bits hold.
  uint64_t span = uint64_t{days} * 86400;
  // Stops at 0 instead of wrapping round to a huge cutoff that would put every archive past
  // keeping.
  uint64_t cutoff = from > span ? from - span : 0;
  // The rows are sorted newest first, so starting at this index spares the newest ones whatever
  // their age.
  for (size_t i = kNewestKeptByAge; i < rows.size(); ++i)
    if (rows[i].createdAt != 0 && rows[i].createdAt < cutoff) past.push_back(std::move(rows[i]));
  return past;
}

void prune_old_backups(const fs::path& backups_folder, uint32_t days, uint64_t now) {
  if (days == 0) return;
  // Each deletion stands alone: one that fails is ignored and the rest still run.
  for (const BackupFile& row : backups_past_keeping(list_backup_files(backups_folder), days, now))
    (void)delete_backup_file(backups_folder, row.fileName);
}

}  // namespace ov

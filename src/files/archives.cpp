#include "files/archives.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/working_folders.hpp"
#include "core/zip_reader.hpp"
#include "files/file_audit.hpp"
#include "files/instance_files.hpp"
#include "files/local_paths.hpp"
#include "files/scratch_folder.hpp"
#include "files/unpack_folders.hpp"
#include "files/zip_packing.hpp"
#include "panel/panel_rules.hpp"
#include "panel/panel_store.hpp"
#include "platform/open_beneath.hpp"
#include "platform/rename_no_replace.hpp"
#include "platform/unnamed_file.hpp"
#include "servers/instance_store.hpp"
#include "servers/zip_entries.hpp"
#include "ssh/archives.hpp"
#include "ssh/files.hpp"
#include "ssh/path.hpp"
#include "ssh/upload_list.hpp"

namespace ov::files {
namespace {

using platform::UniqueFd;

bool ends_with_zip(std::string_view name) {
  return name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".zip";
}

// The archive's name, then "-2", "-3"… on the stem with every ".zip" cut off.
std::string archive_candidate(const std::string& name, uint64_t counter) {
  if (counter < 2) return name;
  std::string_view stem = name;
  while (stem.ends_with(".zip")) stem.remove_suffix(4);
  return std::string(stem) + "-" + std::to_string(counter) + ".zip";
}

std::expected<UniqueFd, int> open_folder_of(const LocalFolder& folder, const std::string& inside) {
  return platform::open_beneath(folder.fd(), inside, O_RDONLY | O_DIRECTORY);
}

std::string inside_child(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Writes the archive of `sources` in the open folder `dir_fd` (the folder
// `parent` of the server folder) and gives it the first free name of
// `archive_name`, "-2", "-3"…; the name it got. It is written without a name
// and named once complete, so that a kill leaves no partial archive; where
// the file system cannot, inside a job's working folder beside it, which a
// failure takes away at once and the next start after a kill.
Result<std::string> write_zip_here(int dir_fd, const LocalFolder& folder, const std::string& parent,
                                   const std::vector<ZipSource>& sources, const std::string& archive_name) {
  constexpr const char* kInner = "zip";
  std::optional<WorkingFolder> working;
  auto file = platform::open_unnamed_file(dir_fd, 0644);
  if (!file) {
    if (file.error() != EOPNOTSUPP && file.error() != EISDIR) return fail(msg::kCannotMakeZip, msg::failure_reason(file.error()));
    auto made = WorkingFolder::make("zip", folder.path(), parent, dir_fd);
    if (!made) return fail(msg::kCannotMakeZip, made.error());
    working.emplace(std::move(*made));
    int fd = ::openat(working->fd(), kInner, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(msg::kCannotMakeZip, msg::failure_reason(errno));
    file = UniqueFd(fd);
  }
  auto written = write_picked_zip(file->get(), folder, sources);
  if (!written) return fail(written.error());
  // named only once on the disk
  if (::fsync(file->get()) != 0) return fail(msg::kCannotMakeZip, msg::failure_reason(errno));
  working_step("zip", 1);
  // a name taken meanwhile moves the archive on to the next one
  for (uint64_t counter = 1;; ++counter) {
    std::string chosen = archive_candidate(archive_name, counter);
    auto named = working ? platform::rename_no_replace_at(working->fd(), kInner, dir_fd, chosen)
                         : platform::name_unnamed_file(file->get(), dir_fd, chosen);
    if (named) return chosen;
    if (named.error() != EEXIST) return fail(msg::kCannotMakeZip, msg::failure_reason(named.error()));
  }
}

// The panel packs items of one folder itself and names the archive.
Result<std::string> zip_panel_items(App& app, const ServerInstance& server, const std::vector<std::string>& paths) {
  if (paths.empty()) return fail("묶을 것을 골라주세요.");
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  std::optional<std::string> root;
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    auto item = panel::normalize_panel_item_path(path);
    if (!item) return fail(item.error());
    if (root && *root != item->first) return fail("패널에서는 같은 폴더의 것만 한 번에 묶을 수 있어요.");
    root = item->first;
    names.push_back(item->second);
  }
  auto made = target->api.compress_files(target->ref, *root, names);
  if (!made) return fail(made.error());
  audit_file_change(app, server.id, "압축하기", Place::Panel, *made);
  return made;
}

}  // namespace

Result<std::string> zip_server_paths(App& app, std::string id, std::vector<std::string> paths, std::string name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Panel) return zip_panel_items(app, *server, paths);
  auto checked_name = check_entry_name(name);
  if (!checked_name) return fail(checked_name.error());
  std::string archive_name = ends_with_zip(*checked_name) ? *checked_name : *checked_name + ".zip";
  if (paths.empty()) return fail("묶을 것을 골라주세요.");
  if (place_of(*server) == Place::Ssh) {
    auto made = ssh_zip_items(server->remoteHost, server->path, paths, archive_name);
    if (!made) return fail(made.error());
    audit_file_change(app, id, "압축하기", Place::Ssh, *made);
    return made;
  }
  // the name as the file system spells it: an escaped byte is that byte, as in a new file's name
  auto one = check_relative_path(archive_name);
  if (!one || one->size() != 1) return fail(one ? std::string(kBadPath) : word(one.error(), kPlaceWords));
  archive_name = one->front();

  auto folder = LocalFolder::open(server->path);
  if (!folder) return fail(std::string(kNoSuchPlace));
  std::vector<LocalItem> items;
  for (const std::string& path : paths) {
    auto item = folder->existing(path);
    if (!item) return fail(word(item.error(), kPlaceWords));
    if (item->inside.empty()) return fail(std::string(kBadPath));  // the server folder itself
    items.push_back(std::move(*item));
  }
  std::string archive_folder = items.front().parent();
  auto dir = open_folder_of(*folder, archive_folder);
  if (!dir) return fail(msg::kCannotMakeZip, msg::failure_reason(dir.error()));

  // everything that goes in is listed before the archive is made, so a
  // refused pick leaves nothing behind and the archive never lists itself
  ZipTree tree;
  for (const LocalItem& item : items) {
    std::string_view rest = item.inside;
    // items of another folder keep their path in the server folder
    if (!archive_folder.empty() && rest.starts_with(archive_folder + "/")) rest.remove_prefix(archive_folder.size() + 1);
    if (auto added = add_picked(tree, *folder, item, std::string(rest)); !added) return fail(added.error());
  }
  auto made = write_zip_here(dir->get(), *folder, archive_folder, tree.sources, archive_name);
  if (!made) return fail(made.error());
  // as a path carries it: the folder may hold bytes a path cannot spell
  std::string result = path_in_path(inside_child(archive_folder, *made));
  audit_file_change(app, id, "압축", Place::Local, result);
  return result;
}

namespace {

// An entry's name as a path below the target, or nothing when it would
// leave it: an absolute name, a drive, or a ".." part.
std::optional<std::vector<std::string>> unzip_entry_parts(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) return std::nullopt;
  auto parts = entry_parts(name, DotDot::Refuse);
  if (!parts || parts->empty()) return std::nullopt;
  return parts;
}

// How the entries land, or why the archive is refused before anything is
// made: a name of the app's own work, a file named twice (a second entry of
// one name never replaces the first), a file with entries below it.
// Read through the descriptor the entries are unpacked from: a file put at the
// archive's path meanwhile is never the one planned.
Result<std::set<uint64_t>> plan_unzip(int archive_fd) {
  std::vector<LandingEntry> entries;
  auto walked = walk_zip_fd(archive_fd, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    if (auto parts = unzip_entry_parts(entry.name); parts && !entry.is_link)
      entries.push_back({join_parts(*parts), entry.is_dir, entry.position, entry.name});
    return {};
  });
  if (!walked) return fail(msg::kZipBroken, walked.error());
  LandingPlan plan = plan_landing(std::move(entries), false, false);
  if (plan.clash) return fail(landing_clash_text(*plan.clash));
  return std::move(plan.skipped);
}

// Unpacks every entry but the `skipped` into the open target folder.
Result<> unpack_entries(ZipReader& zip, UniqueFd target, const std::set<uint64_t>& skipped) {
  archive* reader = zip.get();
  UnpackFolders folders(std::move(target));
  uint64_t total = 0;  // bytes really written, against the budget
  int files_written = 0;
  uint64_t position = 0;
  archive_entry* entry = nullptr;
  auto cannot = [](int code) { return fail(msg::kCannotUnpack, msg::failure_reason(code)); };
  for (;;) {
    int status = zip.next(&entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(msg::kZipBroken, zip_reader_error(reader));
    ++position;
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) return fail("압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: " + zip_entry_name(entry));
    std::string name = zip_entry_name(entry);
    auto parts = unzip_entry_parts(name);
    if (!parts || skipped.contains(position)) continue;
    bool is_folder = type == AE_IFDIR || name.ends_with('/');
    if (is_folder) {
      (void)folders.folder(*parts, parts->size());
      continue;
    }
    auto created = folders.create_new_file(*parts);
    if (!created) return cannot(created.error());
    UniqueFd out = std::move(*created);
    std::optional<uint64_t> declared;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0)
      declared = static_cast<uint64_t>(archive_entry_size(entry));
    uint64_t written = 0;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      int read = archive_read_data_block(reader, &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read < ARCHIVE_WARN) return fail(msg::kZipBroken, zip_reader_error(reader));
      // an entry holding more than it declared is stopped there
      if (declared && written + size > *declared)
        return fail(msg::kZipBroken, to_utf8_lossy(name) + "이(가) 적힌 크기보다 커요.");
      total += size;
      if (total > kUnzipByteLimit) return fail(zip_budget_refusal(total, kUnzipByteLimit));
      if (!write_all(out.get(), static_cast<const char*>(block), size)) return cannot(errno);
      written += size;
    }
    if (::close(out.release()) != 0) return cannot(errno);
    working_step("unzip", ++files_written);
  }
}

}  // namespace

namespace {

constexpr std::string_view kCannotReadZip = "zip을 읽을 수 없어요: ";

// An archive the reader calls broken may only be unreadable (EIO on a
// failing disk): what the file holds is read through, and a read that fails
// says so. Its holes are passed over: a sparse file of terabytes holds
// nothing to read.
Result<> judged_zip_failure(Result<> outcome, int archive_fd) {
  if (outcome || !outcome.error().starts_with(msg::kZipBroken)) return outcome;
  std::vector<char> buffer(1 << 20);
  for (off_t at = 0;;) {
    off_t data = ::lseek(archive_fd, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) return outcome;  // no data past `at`
    if (data < 0) data = at;  // a file system that cannot tell: all of it is data
    off_t hole = ::lseek(archive_fd, data, SEEK_HOLE);
    if (hole <= data) hole = -1;  // untold, or the file changed meanwhile: read on to its end
    for (at = data; hole < 0 || at < hole;) {
      ssize_t n = ::pread(archive_fd, buffer.data(), buffer.size(), at);
      if (n == 0) return outcome;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(kCannotReadZip, msg::failure_reason(errno));
      at += n;
    }
  }
}

Result<> unpack_readable(const std::filesystem::path& archive_path, int archive_fd,
                         const std::function<Result<UniqueFd>()>& make_target) {
  auto zip = ZipArchive::open(archive_path);
  if (!zip) return fail(msg::kZipBroken, zip.error());
  if (auto within = check_zip_limits(*zip, kUnzipByteLimit, kUnzipEntryLimit); !within) return fail(within.error());
  auto skipped = plan_unzip(archive_fd);
  if (!skipped) return fail(skipped.error());

  Utf8LocaleScope utf8;
  auto reader = open_zip_reader_fd(archive_fd, false);
  if (!reader) return fail(msg::kZipBroken, reader.error());
  auto target = make_target();
  if (!target) return fail(target.error());
  return unpack_entries(*reader, std::move(*target), *skipped);
}

// Checks the archive's limits over its directory, then unpacks every entry
// into the folder `make_target` gives; a refused archive makes no folder.
Result<> unpack_checked(const std::filesystem::path& archive_path, int archive_fd,
                        const std::function<Result<UniqueFd>()>& make_target) {
  return judged_zip_failure(unpack_readable(archive_path, archive_fd, make_target), archive_fd);
}

std::string unzip_stem(const std::string& archive_name) {
  std::string stem = std::filesystem::path(archive_name).stem().string();
  return stem.empty() ? "unzipped" : stem;
}

// An SSH server's archive is fetched into a private folder here, checked and
// unpacked by the same rules as a local one, and the result put into a new
// folder beside the archive on the host. Nothing here is in the server folder.
Result<std::string> unzip_on_host(App& app, const ServerInstance& server, std::string_view path) {
  auto parts = check_relative_path(path);
  if (!parts) return fail(word(parts.error(), kTouchWords));
  std::string relative = join_parts(*parts);
  auto kind = ssh_kind(server.remoteHost, server.path, relative);
  if (!kind) return fail(kind.error());
  if (*kind == RemoteKind::Absent) return fail(std::string(kNoSuchFile));
  if (*kind == RemoteKind::Folder || !ends_with_zip(parts->back())) return fail("zip 파일이 아니에요.");
  const std::string& name = parts->back();
  std::string parent = join_parts(*parts, parts->size() - 1);

  auto scratch = ScratchFolder::make("ostrivelkane-unzip-");
  if (!scratch) return fail("zip을 열 수 없어요: ", scratch.error());
  std::filesystem::path archive_path = scratch->path() / "archive.zip";
  int made = ::open(archive_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) return fail("zip을 열 수 없어요: ", msg::failure_reason(errno));
  UniqueFd archive_fd(made);
  std::atomic<uint64_t> last{UINT64_MAX};
  auto fetched = ssh_download_to(server.remoteHost, server.path, relative, archive_fd.get(), [&](uint64_t sent, uint64_t total) {
    uint64_t now = total == 0 ? 0 : sent * 100 / total;
    if (last.exchange(now) != now) emit_remote_upload(app, "download", name, "downloading", sent, total);
  });
  emit_remote_upload(app, "download", name, "done", 0, 0);
  if (!fetched) return fail(fetched.error());
  if (::lseek(archive_fd.get(), 0, SEEK_SET) != 0) return fail("zip을 열 수 없어요: ", msg::failure_reason(errno));

  std::filesystem::path unpacked = scratch->path() / "out";
  auto unpacked_here = unpack_checked(archive_path, archive_fd.get(), [&]() -> Result<UniqueFd> {
    if (::mkdir(unpacked.c_str(), 0700) != 0) return fail(msg::kCannotUnpack, msg::failure_reason(errno));
    int fd = ::open(unpacked.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(msg::kCannotUnpack, msg::failure_reason(errno));
    return UniqueFd(fd);
  });
  if (!unpacked_here) return fail(unpacked_here.error());

  std::vector<UploadEntry> files;
  std::vector<std::string> folders;
  if (auto listed = collect_local_files(unpacked, files, &folders); !listed) return fail(listed.error());
  // folders that no file lies in are made one by one, parents first
  std::set<std::string> empty_folders(folders.begin(), folders.end());
  for (const UploadEntry& file : files)
    for (size_t slash = file.relative.find('/'); slash != std::string::npos; slash = file.relative.find('/', slash + 1))
      empty_folders.erase(file.relative.substr(0, slash));

  auto chosen = ssh_make_free_folder(server.remoteHost, server.path, parent, unzip_stem(name));
  if (!chosen) return fail(chosen.error());
  std::string result = inside_child(parent, *chosen);
  auto target = join_remote_path(server.path, result);
  if (!target) return fail(target.error());
  std::vector<RemoteUpload> list;
  list.reserve(files.size());
  for (UploadEntry& file : files) list.push_back({*target + "/" + file.relative, std::move(file.local)});
  // the folder made for the archive goes too when the upload fails
  auto sent = ssh_upload_dir(
      list, server.remoteHost, server.path,
      [&](uint64_t done, uint64_t total, std::string_view) { emit_remote_upload(app, "upload", *chosen, "files", done, total); },
      {result});
  emit_remote_upload(app, "upload", *chosen, "done", 0, 0);
  if (!sent) return fail(sent.error());
  for (const std::string& folder : empty_folders)
    if (auto made_folder = ssh_make_folder(server.remoteHost, server.path, result + "/" + folder); !made_folder)
      return fail(made_folder.error());
  audit_file_change(app, server.id, "압축 풀기", Place::Ssh, result);
  return result;
}

// A zip the panel is to unpack is fetched into a private folder here first
// and its names read: one that would put a name of the app's own work into
// the server (the panel's trash among them) is refused, as here. What the
// reader cannot read as a zip is left for the panel to judge.
Result<> check_panel_archive_names(App& app, const panel::PanelTarget& target, std::string_view path) {
  std::string name(split_last_slash(folder_argument(path)).second);
  auto scratch = ScratchFolder::make("ostrivelkane-unzip-");
  if (!scratch) return fail("zip을 열 수 없어요: ", scratch.error());
  std::string archive_path = (scratch->path() / "archive.zip").string();
  std::atomic<uint64_t> last{UINT64_MAX};
  auto fetched = target.api.download_to_path(target.ref, path, archive_path, [&](uint64_t got, uint64_t stated) {
    uint64_t now = stated == 0 ? 0 : got * 100 / stated;
    if (last.exchange(now) != now) emit_remote_upload(app, "download", name, "downloading", got, stated);
  });
  emit_remote_upload(app, "download", name, "done", 0, 0);
  if (!fetched) return fail(fetched.error());
  int fd = ::open(archive_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("zip을 열 수 없어요: ", msg::failure_reason(errno));
  UniqueFd archive_fd(fd);
  std::optional<LandingClash> found;
  auto walked = walk_zip_fd(archive_fd.get(), [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    auto parts = entry_parts(entry.name, DotDot::Climb);
    if (!found && parts && holds_app_name(join_parts(*parts)))
      found = LandingClash{LandingClash::AppName, to_utf8_lossy(entry.name)};
    return {};
  });
  if (walked && found) return fail(landing_clash_text(*found));
  return {};
}

// The panel unpacks the archive itself, where it chooses; the answer is the
// archive's folder.
Result<std::string> unzip_on_panel(App& app, const ServerInstance& server, std::string_view path) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  if (auto checked = check_panel_archive_names(app, *target, path); !checked) return fail(checked.error());
  if (auto unpacked = target->api.decompress_file(target->ref, path); !unpacked) return fail(unpacked.error());
  audit_file_change(app, server.id, "압축 풀기", Place::Panel, path);
  std::string folder = trim(path);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return std::string(split_last_slash(folder).first);
}

}  // namespace

Result<std::string> unzip_server_path(App& app, std::string id, std::string path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Panel) return unzip_on_panel(app, *server, path);
  if (place_of(*server) == Place::Ssh) return unzip_on_host(app, *server, path);
  auto target = resolve_local_server_path(*server, path);
  if (!target) return fail(target.error());
  const LocalFolder& folder = target->folder;
  const LocalItem& item = target->item;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(item.path, ec) || !ends_with_zip(item.path.string()))
    return fail("zip 파일이 아니에요.");

  std::string stem = unzip_stem(item.name());
  auto parent = folder.open_parent(item);
  if (!parent) return fail("zip을 열 수 없어요: ", msg::failure_reason(parent.error()));

  // unpacked under a working name and named once whole, so that a failure
  // or a kill leaves no half folder under the archive's name
  std::optional<WorkingFolder> working;
  auto archive_fd = folder.open_file(item);
  if (!archive_fd) return fail("zip을 열 수 없어요: ", msg::failure_reason(archive_fd.error()));
  auto unpacked = unpack_checked(item.path, archive_fd->get(), [&]() -> Result<UniqueFd> {
    auto made = WorkingFolder::make("unzip", folder.path(), item.parent(), parent->get());
    if (!made) return fail(msg::kCannotUnpack, made.error());
    working.emplace(std::move(*made));
    int fd = ::fcntl(working->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail(msg::kCannotUnpack, msg::failure_reason(errno));
    return UniqueFd(fd);
  });
  if (!unpacked) return fail(unpacked.error());
  // the first free name: one taken meanwhile moves it on
  std::string chosen;
  for (uint64_t n = 1;; ++n) {
    chosen = n == 1 ? stem : stem + "-" + std::to_string(n);
    auto named = working->name_as(chosen);
    if (named) break;
    if (named.error() != EEXIST) return fail(msg::kCannotUnpack, msg::failure_reason(named.error()));
  }
  std::string result = path_in_path(inside_child(item.parent(), chosen));
  audit_file_change(app, id, "압축 풀기", Place::Local, result);
  return result;
}

}  // namespace ov::files

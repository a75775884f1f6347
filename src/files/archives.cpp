#include "files/archives.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/helpers.hpp"
#include "core/text.hpp"
#include "core/zip_reader.hpp"
#include "files/file_audit.hpp"
#include "files/instance_files.hpp"
#include "files/local_paths.hpp"
#include "files/local_tree.hpp"
#include "files/zip_writer.hpp"
#include "servers/instance_store.hpp"
#include "ssh/remote_archives.hpp"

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

}  // namespace

Result<std::string> zip_server_paths(App& app, std::string id, std::vector<std::string> paths, std::string name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (auto local = refuse_remote(*server, "압축하기"); !local && place_of(*server) != Place::Ssh)
    return fail(local.error());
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
  if (auto one = check_relative_path(archive_name); !one || one->size() != 1)
    return fail(one ? std::string(kBadPath) : word(one.error(), kPlaceWords));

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
  if (!dir) return fail("zip을 만들 수 없어요: ", os_error(dir.error()));

  // made only where nothing is, so two runs never share one archive
  std::string chosen;
  UniqueFd file;
  for (uint64_t counter = 1;; ++counter) {
    chosen = archive_candidate(archive_name, counter);
    int fd = ::openat(dir->get(), chosen.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      file = UniqueFd(fd);
      break;
    }
    if (errno != EEXIST) return fail("zip을 만들 수 없어요: ", os_error(errno));
  }
  struct stat own{};
  ::fstat(file.get(), &own);

  auto packed = [&]() -> Result<> {
    auto writer = ZipWriter::open(std::move(file));
    if (!writer) return fail(writer.error());
    for (const LocalItem& item : items) {
      std::string_view rest = item.inside;
      // items of another folder keep their path in the server folder
      if (!archive_folder.empty() && rest.starts_with(archive_folder + "/")) rest.remove_prefix(archive_folder.size() + 1);
      if (auto added = zip_add_item(*writer, *folder, item, to_utf8_lossy(rest), {own.st_dev, own.st_ino}); !added)
        return added;
    }
    return writer->finish();
  }();
  if (!packed) {
    ::unlinkat(dir->get(), chosen.c_str(), 0);
    return fail(packed.error());
  }
  std::string result = inside_child(archive_folder, chosen);
  audit_file_change(app, id, "압축", Place::Local, result);
  return result;
}

namespace {

// An entry's name as a path below the target, or nothing when it would
// leave it: "\" is a separator, and a drive or a root is refused before
// the parts are checked.
std::optional<std::vector<std::string>> unzip_entry_parts(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.front() == '/') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) return std::nullopt;
  auto parts = check_relative_path(name);
  if (!parts) return std::nullopt;
  return std::move(*parts);
}

// Folders below the target, made and opened one part at a time, never
// through a link; the last one is kept for the next entry.
class UnzipFolders {
 public:
  explicit UnzipFolders(UniqueFd root) : root_(std::move(root)) {}

  std::expected<int, int> folder(const std::vector<std::string>& parts, size_t count) {
    std::string key = join_parts(parts, count);
    if (count == 0) return root_.get();
    if (key == last_key_ && last_) return last_.get();
    UniqueFd at;
    int current = root_.get();
    for (size_t i = 0; i < count; ++i) {
      if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(errno);
      int fd = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return std::unexpected(errno);
      at = UniqueFd(fd);
      current = fd;
    }
    last_ = std::move(at);
    last_key_ = key;
    return last_.get();
  }

 private:
  UniqueFd root_;
  UniqueFd last_;
  std::string last_key_;
};

bool write_whole(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Unpacks every entry into the open target folder.
Result<> unpack_entries(archive* reader, UniqueFd target) {
  UnzipFolders folders(std::move(target));
  uint64_t total = 0;  // bytes really written, against the budget
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(zip_reader_error(reader));
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) return fail("압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: " + zip_entry_name(entry));
    std::string name = zip_entry_name(entry);
    auto parts = unzip_entry_parts(name);
    if (!parts) continue;
    bool is_folder = type == AE_IFDIR || name.ends_with('/') || name.ends_with('\\');
    if (is_folder) {
      (void)folders.folder(*parts, parts->size());
      continue;
    }
    auto parent = folders.folder(*parts, parts->size() - 1);
    if (!parent) return fail(os_error(parent.error()));
    int fd = ::openat(*parent, parts->back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(os_error(errno));
    UniqueFd out(fd);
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
      if (read < ARCHIVE_WARN) return fail(zip_reader_error(reader));
      // an entry holding more than it declared is stopped there
      if (declared && written + size > *declared)
        return fail("zip이 깨졌어요: ", name + ": more data than its recorded size");
      total += size;
      if (total > kUnzipByteLimit) return fail(zip_budget_refusal(total, kUnzipByteLimit));
      if (!write_whole(out.get(), static_cast<const char*>(block), size)) return fail(os_error(errno));
      written += size;
    }
    if (::close(out.release()) != 0) return fail(os_error(errno));
  }
}

}  // namespace

Result<std::string> unzip_server_path(App& app, std::string id, std::string path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // the host's own unzip tools differ in how they treat links and huge
  // archives, and the local rules cannot reach files there
  if (place_of(*server) == Place::Ssh) return fail("SSH 서버의 zip 파일은 여기서 풀 수 없어요.");
  if (auto local = refuse_remote(*server, "압축 풀기"); !local) return fail(local.error());
  auto target = resolve_local_server_path(*server, path);
  if (!target) return fail(target.error());
  const LocalFolder& folder = target->folder;
  const LocalItem& item = target->item;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(item.path, ec) || !ends_with_zip(item.path.string()))
    return fail("zip 파일이 아니에요.");

  std::string stem = std::filesystem::path(item.name()).stem().string();
  if (stem.empty()) stem = "unzipped";
  auto parent = folder.open_parent(item);
  if (!parent) return fail("zip을 열 수 없어요: ", os_error(parent.error()));
  auto free_name = [&]() {
    for (uint64_t n = 1;; ++n) {
      std::string candidate = n == 1 ? stem : stem + "-" + std::to_string(n);
      struct stat st{};
      if (::fstatat(parent->get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return candidate;
    }
  };
  std::string chosen = free_name();

  auto archive_fd = folder.open_item(item, O_RDONLY);
  if (!archive_fd) return fail("zip을 열 수 없어요: ", os_error(archive_fd.error()));
  // the limits are checked over the directory before anything is written
  auto zip = ZipArchive::open(item.path);
  if (!zip) return fail("zip이 깨졌어요: ", zip.error());
  if (auto within = check_zip_limits(*zip, kUnzipByteLimit, kUnzipEntryLimit); !within) return fail(within.error());

  Utf8LocaleScope utf8;
  ZipReader reader(archive_read_new());
  if (!reader) return fail(os_error(ENOMEM));
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), archive_fd->get(), 1 << 16) < ARCHIVE_WARN)
    return fail("zip이 깨졌어요: ", zip_reader_error(reader.get()));

  // the folder is claimed by making it; one made meanwhile moves the name on
  while (::mkdirat(parent->get(), chosen.c_str(), 0755) != 0) {
    if (errno != EEXIST) return fail(os_error(errno));
    chosen = free_name();
  }
  int made = ::openat(parent->get(), chosen.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made < 0) return fail(os_error(errno));
  if (auto unpacked = unpack_entries(reader.get(), UniqueFd(made)); !unpacked) return fail(unpacked.error());
  std::string result = inside_child(item.parent(), chosen);
  audit_file_change(app, id, "압축 풀기", Place::Local, result);
  return result;
}

}  // namespace ov::files

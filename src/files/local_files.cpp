/*
 * Carries out the file operations of a server on this computer. Most methods go through the same
 * steps: LocalFolder turns the path text into a LocalItem inside the server folder, the item or
 * its parent is opened beneath the folder's held descriptor, and a failure of either step is
 * worded for the user. The method that resolves the path sets what is accepted: existing() needs
 * the item, fresh() allows a free name in a folder that exists, and entry() takes a link as the
 * link. Moving to the trash is handed to trash_local_item instead.
 */
#include "files/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"
#include "core/file_stamp.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "files/file_trash.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "files/relative_path.hpp"

namespace ov::files {
namespace {

// Words an error number from the opening step, which can still find the item gone or leading
// outside although the path check passed. `words` lets a file and a place be refused differently
// for the same error.
std::string opened_error(int error, PathWords words) {
  if (left_the_folder(error)) return std::string(words.outside);
  if (error == ENOENT) return std::string(words.not_found);
  return msg::failure_reason(error);
}

// `folder_` keeps the server folder open for the object's whole life, and the calls work from that
// descriptor. `server_` is a copy kept for trash(), which starts from the server's record and not
// from the open folder.
class LocalInstanceFiles final : public InstanceFiles {
 public:
  LocalInstanceFiles(ServerInstance server, LocalFolder folder)
      : server_(std::move(server)), folder_(std::move(folder)) {}

  Place place() const override { return Place::Local; }

  Result<std::vector<FileRow>> list_dir(std::string_view text) override {
    // The server folder itself has an empty `inside`, so it is built here and not looked up by a
    // path.
    LocalItem top{folder_.path(), "", true};
    auto item = folder_argument(text).empty() ? std::expected<LocalItem, PathError>(top) : folder_.existing(text);
    if (!item) return fail(word(item.error(), kPlaceWords));
    auto dir = folder_.open_item(*item, O_RDONLY | O_DIRECTORY);
    // ENOTDIR means the path names something other than a folder, which deserves its own sentence
    // and not the system's.
    if (!dir) return fail(dir.error() == ENOTDIR ? std::string(kNotAFolder) : opened_error(dir.error(), kPlaceWords));
    auto listed = list_folder(std::move(*dir));
    if (!listed) return fail(listed.error());
    std::vector<FileRow> rows;
    rows.reserve(listed->size());
    for (ListedEntry& e : *listed) rows.push_back({std::move(e.name), e.directory, e.size, e.modified_at});
    sort_file_rows(rows);
    return rows;
  }

  // The general refusal of read_bytes is replaced by the text-specific one when the file is over
  // the limit. The conversion can change bytes that are not UTF-8, so a caller that needs the
  // exact content must use read_bytes.
  Result<std::string> read_text(std::string_view file) override {
    auto bytes = read_bytes(file, kTextReadLimit);
    if (!bytes) return fail(bytes.error().too_large ? std::string(kTextTooBig) : bytes.error().text);
    return to_utf8_lossy(*bytes);
  }

  std::expected<std::string, ReadFailure> read_bytes(std::string_view file, uint64_t max_bytes) override {
    auto refuse = [](std::string text, bool too_large = false) {
      return std::unexpected(ReadFailure{std::move(text), too_large});
    };
    auto item = folder_.existing(file);
    if (!item) return refuse(word(item.error(), kFileWords));
    struct stat st {};
    auto fd = folder_.open_file(*item, &st);
    if (!fd) {
      if (platform::not_a_file(fd.error())) return refuse(std::string(kNotAFile));
      return refuse(opened_error(fd.error(), kFileWords));
    }
    // Refused by its reported size before anything is read into memory. The sentence names the cap
    // in whole units of 1024 * 1024 bytes, so 4,194,304 is shown as 4.
    if (static_cast<uint64_t>(st.st_size) > max_bytes)
      return refuse("파일이 너무 커요(" + std::to_string(max_bytes / (1024 * 1024)) + "MB 넘음).", true);
    auto bytes = read_to_end(fd->get());
    if (!bytes) return refuse(bytes.error());
    // The file may have grown since its size was taken, as a log being written does, so the cap is
    // checked again on what was really read.
    if (bytes->size() > max_bytes)
      return refuse("파일이 너무 커요(" + std::to_string(max_bytes / (1024 * 1024)) + "MB 넘음).", true);
    return std::move(*bytes);
  }

  // fresh() resolves an existing link to its target, so writing through a link replaces the
  // target's content and leaves the link in place. A missing parent folder is an error here;
  // upload() is the call that makes folders.
  Result<> write_file(std::string_view file, std::string_view content) override {
    auto item = folder_.fresh(file);
    if (!item) return fail(word(item.error(), kPlaceWords));
    if (auto written = replace_file(folder_, *item, content); !written)
      return fail(written.error() == EISDIR ? std::string(kNotAFile) : opened_error(written.error(), kPlaceWords));
    return {};
  }

  // An existing link has been resolved by fresh(), so the answer is the kind of what it points to.
  // A link that points nowhere comes back as NotFound and therefore counts as Absent, while one
  // leading out of the server folder is an error.
  Result<EntryKind> stat(std::string_view path) override {
    if (folder_argument(path).empty()) return EntryKind::Folder;
    auto item = folder_.fresh(path);
    if (!item) {
      if (item.error() == PathError::NotFound) return EntryKind::Absent;
      return fail(word(item.error(), kPlaceWords));
    }
    if (!item->exists) return EntryKind::Absent;
    auto parent = folder_.open_parent(*item);
    if (!parent) return fail(opened_error(parent.error(), kPlaceWords));
    struct stat st {};
    // The item can vanish between the path check and this call, so ENOENT is again Absent and not
    // a failure.
    if (::fstatat(parent->get(), item->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Result<EntryKind>(EntryKind::Absent) : fail(msg::failure_reason(errno));
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
  }

  Result<std::string> stamp(std::string_view path) override {
    struct stat st {};
    if (folder_argument(path).empty()) {
      // The server folder has no parent to look it up in here, so its stamp is taken from the held
      // descriptor.
      if (::fstat(folder_.fd(), &st) != 0) return fail(msg::failure_reason(errno));
    } else {
      auto item = folder_.fresh(path);
      if (!item) {
        if (item.error() == PathError::NotFound) return std::string(kAbsentStamp);
        return fail(word(item.error(), kPlaceWords));
      }
      if (!item->exists) return std::string(kAbsentStamp);
      auto parent = folder_.open_parent(*item);
      if (!parent) return fail(opened_error(parent.error(), kPlaceWords));
      // the item itself, a link as the link: nothing is opened
      if (::fstatat(parent->get(), item->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result<std::string>(std::string(kAbsentStamp)) : fail(msg::failure_reason(errno));
    }
    return stamp_text(file_stamp(st), st.st_mode);
  }

  Result<> rename(std::string_view from, std::string_view to) override {
    // a link moves as the link, wherever it points
    auto source = folder_.entry(from);
    if (!source) return fail(word(source.error(), kFileWords));
    auto target = folder_.fresh(to);
    if (!target) return fail(word(target.error(), kPlaceWords));
    // An empty `inside` is the server folder itself, which may be neither moved nor replaced.
    if (source->inside.empty() || target->inside.empty()) return fail(std::string(kBadPath));
    if (target->exists) return fail(std::string(kNameTaken));
    // The check above only answers early; an item that appears at the target after it is caught by
    // EEXIST, which gets the same sentence.
    if (auto moved = rename_beneath(folder_, *source, *target); !moved)
      return fail(moved.error() == EEXIST ? std::string(kNameTaken) : opened_error(moved.error(), kPlaceWords));
    return {};
  }

  // Makes one level only, because fresh() fails when the parent is missing. An existing folder is
  // refused just as a file is, so a caller that does not mind one must ask stat() first, as
  // upload() does.
  Result<> make_folder(std::string_view text) override {
    auto item = folder_.fresh(text);
    if (!item) return fail(word(item.error(), kPlaceWords));
    if (item->exists) return fail(std::string(kNameTaken));
    if (auto made = make_folder_beneath(folder_, *item); !made)
      return fail(made.error() == EEXIST ? std::string(kNameTaken) : opened_error(made.error(), kPlaceWords));
    return {};
  }

  Result<std::string> pack_folder(std::string_view) override { return fail(std::string(kNotAFile)); }

  Result<> remove(std::string_view file) override {
    auto item = folder_.existing(file);
    if (!item) return fail(word(item.error(), kFileWords));
    auto parent = folder_.open_parent(*item);
    if (!parent) return fail(opened_error(parent.error(), kFileWords));
    // Without AT_REMOVEDIR a folder is not removed; the call fails and the system's reason is
    // given.
    if (::unlinkat(parent->get(), item->name().c_str(), 0) != 0) return fail(msg::failure_reason(errno));
    return {};
  }

  Result<> upload(std::string_view file, std::string_view bytes, const ByteProgress& progress) override {
    auto parts = check_relative_path(file);
    if (!parts) return fail(word(parts.error(), kPlaceWords));
    std::string folder;
    // Walks every part but the last, from the top down, since make_folder needs the parent to be
    // there. For "a/b/c.txt" it looks at "a", then at "a/b". Folders made on the way stay if a
    // later step fails.
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
      folder += (folder.empty() ? "" : "/") + (*parts)[i];
      auto kind = stat(folder);
      if (!kind) return fail(kind.error());
      if (*kind == EntryKind::File) return fail(std::string(kNotAFolder));
      if (*kind == EntryKind::Absent)
        if (auto made = make_folder(folder); !made) return made;
    }
    // The write is a single step, so progress hears only the start and the end: 0 of 10 and 10 of
    // 10 for ten bytes. The second call comes only after the write succeeded.
    if (progress) progress(0, bytes.size());
    if (auto written = write_file(file, bytes); !written) return written;
    if (progress) progress(bytes.size(), bytes.size());
    return {};
  }

  Result<std::string> trash(std::string_view path) override { return trash_local_item(server_, path); }

 private:
  ServerInstance server_;
  LocalFolder folder_;
};

}  // namespace

// The server record is copied into the object, so the result does not depend on how long the
// caller keeps `server`.
Result<std::unique_ptr<InstanceFiles>> local_instance_files(const ServerInstance& server) {
  auto folder = LocalFolder::open(server.path);
  if (!folder) return fail(folder.error());
  return std::unique_ptr<InstanceFiles>(std::make_unique<LocalInstanceFiles>(server, std::move(*folder)));
}

}  // namespace ov::files

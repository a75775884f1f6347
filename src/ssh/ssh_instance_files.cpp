/*
 * Carries out the file operations of a server that lives on an SSH host by passing each one, with
 * the host and the server's folder, to the ssh_ functions. What the class adds is translation:
 * remote kinds, errors and "name taken" answers become the values and wording of the files
 * interface. The provider installed at the end builds one such object from a server's host and
 * path, and the object keeps no connection of its own.
 */
#include "ssh/ssh_instance_files.hpp"

#include "base/text.hpp"
#include "files/instance_files.hpp"
#include "files/relative_path.hpp"
#include "ssh/archives.hpp"
#include "ssh/files.hpp"
#include "ssh/trash.hpp"

namespace ov {
namespace {

using files::EntryKind;
using files::Place;

// An item leading outside the folder is worded as the local branch words
// touching it.
template <class T>
Result<T> worded_for_touching(Result<T> result) {
  // The error is matched by its whole text, so just this one is reworded; a lost connection, say,
  // passes through unchanged.
  if (!result && result.error() == kPathOutsideServerFolder) return fail(std::string(files::kOutsideTouch));
  return result;
}

// Connects only when a call needs it, after its path check.
class SshInstanceFiles final : public files::InstanceFiles {
 public:
  SshInstanceFiles(std::string host, std::string folder) : host_(std::move(host)), folder_(std::move(folder)) {}

  Place place() const override { return Place::Ssh; }

  Result<std::vector<FileRow>> list_dir(std::string_view folder) override { return ssh_list_dir(host_, folder_, folder); }

  Result<std::string> read_text(std::string_view file) override { return ssh_read_text(host_, folder_, file); }

  std::expected<std::string, files::ReadFailure> read_bytes(std::string_view file, uint64_t max_bytes) override {
    auto bytes = ssh_read_file(host_, folder_, file, max_bytes);
    // The flag goes along with the text, so that a caller can tell a file over max_bytes from a
    // failed read.
    if (!bytes) return std::unexpected(files::ReadFailure{std::move(bytes.error().text), bytes.error().too_large});
    return std::move(*bytes);
  }

  Result<> write_file(std::string_view file, std::string_view content) override {
    return ssh_write_file(host_, folder_, file, content);
  }

  Result<EntryKind> stat(std::string_view path) override {
    // An empty path means the server folder itself and is answered without asking the host, so
    // this says nothing of whether that folder is there.
    if (files::folder_argument(path).empty()) return EntryKind::Folder;
    auto kind = ssh_kind(host_, folder_, path);
    if (!kind) return fail(kind.error());
    switch (*kind) {
      case RemoteKind::Absent: return EntryKind::Absent;
      case RemoteKind::File: return EntryKind::File;
      case RemoteKind::Folder: return EntryKind::Folder;
    }
    return EntryKind::Absent;
  }

  Result<std::string> stamp(std::string_view path) override {
    auto attributes = worded_for_touching(ssh_attributes(host_, folder_, path));
    if (!attributes) return fail(attributes.error());
    // A missing item is a stamp of its own and no error, so comparing two stamps also shows a file
    // that appeared or went away.
    if (!*attributes) return std::string("absent");
    const SftpAttributes& a = **attributes;
    // Permissions 33188, size 120 and time 1700000000 give "33188 120 1700000000". A change that
    // leaves all three as they were gives the same stamp.
    return std::to_string(a.permissions) + " " + std::to_string(a.size) + " " + std::to_string(a.modified);
  }

  // A taken name reads as the local branch says it, naming the item.
  Result<> rename(std::string_view from, std::string_view to) override {
    auto moved = worded_for_touching(ssh_rename_unless_taken(host_, folder_, from, to));
    if (!moved) return fail(moved.error());
    // Two layers: an error means the rename failed, while a false value means the name is taken.
    // The message names the last part of the target, not its whole path.
    if (!*moved) return fail(files::name_taken_text(split_last_slash(to).second));
    return {};
  }

  // Missing parents are made too.
  Result<> make_folder(std::string_view folder) override {
    auto made = ssh_new_folder(host_, folder_, folder);
    if (!made) return fail(made.error());
    if (!*made) return fail(std::string(files::kNameTaken));
    return {};
  }

  Result<std::string> pack_folder(std::string_view folder) override { return ssh_pack_folder(host_, folder_, folder); }

  Result<> remove(std::string_view file) override { return ssh_delete_file(host_, folder_, file); }

  Result<> upload(std::string_view file, std::string_view bytes, const files::ByteProgress& progress) override {
    return ssh_upload_file_with_progress(host_, folder_, file, bytes, progress);
  }

  Result<std::string> trash(std::string_view path) override {
    return worded_for_touching(ssh_trash_path(host_, folder_, path));
  }

  std::optional<Result<std::string>> tail_text(std::string_view file, size_t count) override {
    return ssh_tail_text(host_, folder_, file, count);
  }

 private:
  std::string host_;
  std::string folder_;
};

}  // namespace

void provide_ssh_instance_files() {
  // The host and path are copied into the object, so it does not depend on the ServerInstance
  // afterwards, nor does it see a later change of either.
  files::provide_instance_files(Place::Ssh, [](App&, const ServerInstance& server) -> Result<std::unique_ptr<files::InstanceFiles>> {
    return std::unique_ptr<files::InstanceFiles>(std::make_unique<SshInstanceFiles>(server.remoteHost, server.path));
  });
}

}  // namespace ov

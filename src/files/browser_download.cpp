#include "files/browser_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/text.hpp"
#include "files/instance_files.hpp"
#include "files/local_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

constexpr std::string_view kDownloadTooBig = "64MB보다 큰 파일은 브라우저로 내려받을 수 없어요.";

Result<Handed> hand_local_file(const ServerInstance& server, std::string_view path) {
  auto read = read_local_whole(server, path, {kPlaceWords, kBrowserDownloadLimit, kDownloadTooBig, "파일을 읽을 수 없어요: ", true});
  if (!read) return fail(read.error());
  return hand_over(to_utf8_lossy(read->name), read->bytes);
}

Result<Handed> hand_remote_item(InstanceFiles& files, std::string_view path) {
  if (files.place() == Place::Ssh) {
    // the server folder itself is no item to hand over
    if (auto parts = check_relative_path(path); !parts) return fail(word(parts.error(), kPlaceWords));
  }
  auto kind = files.stat(path);
  if (!kind) return fail(kind.error());
  std::string read_path(path);
  bool packed = *kind == EntryKind::Folder;
  if (packed) {
    auto archive = files.pack_folder(path);
    if (!archive) return fail(archive.error());
    read_path = std::move(*archive);
  }
  // a host packs a folder into its file trash, a folder of the app's own
  std::optional<OwnFolderPaths> own;
  if (packed && files.place() == Place::Ssh) own.emplace(kRemoteTrashName);
  auto bytes = files.read_bytes(read_path, kBrowserDownloadLimit);
  // the archive goes whatever the read gave
  if (packed) static_cast<void>(files.remove(read_path));
  own.reset();
  if (!bytes) {
    if (bytes.error().too_large && files.place() == Place::Ssh) return fail(std::string(kDownloadTooBig));
    return fail(std::move(bytes.error().text));
  }
  return hand_over(std::string(split_last_slash(read_path).second), *bytes);
}

}  // namespace

Result<Handed> read_server_file_download(App& app, std::string id, std::string path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Local) return hand_local_file(*server, path);
  auto files = files_for(app, *server, "파일 내려받기");
  if (!files) return fail(files.error());
  return hand_remote_item(**files, path);
}

}  // namespace ov::files

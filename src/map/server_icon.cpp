// The server icon: server-icon.png in the server folder, shown, replaced by
// a picture fitted to 64 x 64, and removed. Local servers for now; SSH and
// panel servers are refused by name until their branches arrive. The icon
// is never followed through a link: a link out of the folder reads as no
// icon and is replaced, not written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "base/text.hpp"
#include "commands/define.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/messages.hpp"
#include "cores/pumpkin_toml.hpp"
#include "files/instance_files.hpp"
#include "files/uploads.hpp"
#include "map/picture_codec.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_trash.hpp"
#include "servers/instance_store.hpp"
#include "ssh/files.hpp"
#include "state/app.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// The name is fixed and relative to the server folder; the local, SSH and panel paths below all
// use it.
constexpr std::string_view kIconFile = "server-icon.png";
constexpr uint64_t kPictureLimit = 10 * 1024 * 1024;
constexpr uint64_t kIconLimit = 2 * 1024 * 1024;

bool is_pumpkin(const ServerInstance& s) { return s.core == "Pumpkin"; }

// At most limit + 1 bytes of an open file, so that a longer one shows.
Result<std::string> read_capped(int fd, uint64_t limit) {
  // The extra byte is how callers tell "exactly at the limit" from "too long": they compare the
  // returned size with the limit, as this function does not fail on a long file.
  std::string bytes(static_cast<size_t>(limit) + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is repeated; it says nothing about the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(msg::failure_reason(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Closes its descriptor on every way out of a scope. It must not be copied, since both copies
// would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The icon's bytes; none when it is missing, not a file, or a link.
Result<std::optional<std::string>> read_icon_file(const fs::path& folder) {
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return fail(msg::failure_reason(errno));
  // O_NOFOLLOW makes a link fail with ELOOP, which reads as no icon below. O_NONBLOCK keeps a FIFO
  // of this name from blocking the open until a writer comes; the regular-file test then sorts it
  // out.
  Fd file{::openat(dir.fd, std::string(kIconFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == EISDIR) return std::optional<std::string>();
    return fail(msg::failure_reason(errno));
  }
  struct stat st{};
  if (::fstat(file.fd, &st) != 0) return fail(msg::failure_reason(errno));
  if (!S_ISREG(st.st_mode)) return std::optional<std::string>();
  auto bytes = read_capped(file.fd, kIconLimit);
  if (!bytes) return fail(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

// The picture fitted to cover 64 x 64, then its middle cut out.
map::Picture fit_icon(const map::Picture& in) {
  // The larger of the two scales makes both sides reach 64. A 200x100 picture gets 0.64 and
  // becomes 128x64, and the crop starts at x = (128 - 64) / 2 = 32.
  double s = std::max(64.0 / in.width, 64.0 / in.height);
  auto w = static_cast<uint32_t>(std::max(1.0, std::round(in.width * s)));
  auto h = static_cast<uint32_t>(std::max(1.0, std::round(in.height * s)));
  map::Picture scaled = map::resize_lanczos3(in, w, h);
  // Only the longer side has anything to cut; a square picture takes the other branch with an
  // offset of 0.
  if (w < h) return map::crop(scaled, 0, (h - 64) / 2, 64, 64);
  return map::crop(scaled, (w - 64) / 2, 0, 64, 64);
}

// A remote server's icon: none whenever the host cannot give one.
std::optional<std::string> remote_icon(App& app, const ServerInstance& server) {
  // Errors are dropped on purpose at each step here, so an unreachable host shows as a server
  // without an icon.
  auto files = files::files_for(app, server, "서버 아이콘");
  if (!files) return std::nullopt;
  auto bytes = (*files)->read_bytes(kIconFile, kIconLimit);
  if (!bytes) return std::nullopt;
  return map::png_data_url(*bytes);
}

}  // namespace

Result<std::optional<std::string>> get_server_icon(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (!is_local_server(*server)) {
    // The panel target is resolved first because remote_icon would hide the failure; this way a
    // panel that cannot be resolved is reported as an error.
    if (is_panel_server(*server))
      if (auto target = panel::resolve_panel_target(*server); !target) return fail(target.error());
    return remote_icon(app, *server);
  }
  auto bytes = read_icon_file(server->path);
  if (!bytes) return fail(bytes.error());
  // read_icon_file may return one byte more than the limit; such an icon is treated as absent and
  // not as an error.
  if (!*bytes || (*bytes)->size() > kIconLimit) return std::optional<std::string>();
  return std::optional<std::string>(map::png_data_url(**bytes));
}

// Everything that can fail on the picture's side (open, size, decode, fit, encode) happens before
// the first write, so a bad picture leaves the current icon as it was.
Result<std::string> set_server_icon(App& app, std::string id, std::string source) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  fs::path picture_path = trim(source);
  Fd file{::open(picture_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat st{};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When the open failed, fstat was never called, so errno is still the open's. A missing path
    // and something that is not a regular file share the "not found" message; other causes, such
    // as denied access, are named.
    if (file.fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EISDIR)
      return fail("그림을 읽을 수 없어요: ", msg::failure_reason(errno));
    return fail("그림 파일을 찾을 수 없어요.");
  }
  // Refuses a large file before reading any of it. The test after the read is still needed, as the
  // file may have grown since fstat.
  if (static_cast<uint64_t>(st.st_size) > kPictureLimit) return fail("10MB보다 큰 그림은 쓸 수 없어요.");
  auto bytes = read_capped(file.fd, kPictureLimit);
  if (!bytes) return fail("그림을 읽을 수 없어요: ", bytes.error());
  if (bytes->size() > kPictureLimit) return fail("10MB보다 큰 그림은 쓸 수 없어요.");
  auto picture = map::decode_picture(*bytes);
  if (!picture) return fail(picture.error());
  // The result is checked separately in the remote and local branches, because each words the
  // failure differently.
  auto png = map::encode_png(fit_icon(*picture));
  if (!is_local_server(*server)) {
    // a remote Pumpkin server keeps its pumpkin.toml as it is
    if (!png) return fail("아이콘을 만들 수 없어요: ", png.error());
    auto files = files::files_for(app, *server, "서버 아이콘");
    if (!files) return fail(files.error());
    if (auto sent = (*files)->write_file(kIconFile, *png); !sent) return fail(sent.error());
    append_audit_entry(app, id, "서버", is_panel_server(*server) ? "아이콘 변경 (패널)" : "아이콘 변경 (SSH)",
                       "server-icon.png를 64x64로 새로 저장했어요.");
    // Returns the bytes just sent, with no second trip to the host; the local branch reads its
    // file back instead.
    return map::png_data_url(*png);
  }
  if (!png) return fail("아이콘을 저장할 수 없어요: ", png.error());

  fs::path folder = server->path;
  if (auto written = write_file_atomically(folder / kIconFile, *png); !written)
    return fail("아이콘을 저장할 수 없어요: ", written.error());
  // The configuration is pointed at the icon only after the file is in place, and the audit entry
  // is added only once both steps have succeeded.
  if (is_pumpkin(*server))
    if (auto favicon = cores::set_pumpkin_favicon(folder, std::string(kIconFile)); !favicon) return fail(favicon.error());
  append_audit_entry(app, id, "서버", "아이콘 변경", "server-icon.png를 64x64로 새로 저장했어요.");
  // Read back through the same function that get_server_icon uses, so the caller sees what is
  // stored. A file that vanished in between is reported as missing.
  auto stored = read_icon_file(folder);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail(msg::failure_reason(ENOENT));
  return map::png_data_url(**stored);
}

Result<std::string> set_server_icon_upload(App& app, const Caller& caller, std::string id, std::string name,
                                           std::string data) {
  auto upload = files::store_upload(app.uploads(), caller, name, data);
  if (!upload) return fail(upload.error());
  auto result = set_server_icon(app, std::move(id), upload->string());
  // The stored upload is only a carrier for the bytes, so it is removed whether or not the icon
  // was accepted.
  app.uploads().remove(*upload);
  return result;
}

Result<> clear_server_icon(std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_panel_server(*server)) {
    // into the panel's file trash, from where it can come back
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    auto rows = panel::pfs::list_dir(target->api, target->ref, "");
    if (!rows) return fail(rows.error());
    // No icon in the server's root folder counts as already cleared, so a repeated call succeeds
    // without asking the panel to move a missing file.
    if (std::none_of(rows->begin(), rows->end(), [](const FileRow& row) { return row.name == kIconFile; })) return {};
    auto moved = panel::pfs::move_to_trash(target->api, target->ref, kIconFile);
    if (!moved) return fail(moved.error());
    return {};
  }
  if (is_ssh_server(*server)) {
    ssh_remove_file(server->remoteHost, server->path, kIconFile);
    return {};
  }
  fs::path icon = fs::path(server->path) / kIconFile;
  struct stat st{};
  // lstat and unlink both act on the name itself, so a link is removed and its target stays. A
  // directory of this name is left alone, and a file that disappears between the two calls is no
  // error.
  if (::lstat(icon.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(icon.c_str()) != 0 && errno != ENOENT)
    return fail("아이콘을 삭제할 수 없어요: ", msg::failure_reason(errno));
  // Runs even when there was no file to delete, so a leftover favicon setting is cleared too.
  if (is_pumpkin(*server))
    if (auto favicon = cores::set_pumpkin_favicon(server->path, std::nullopt); !favicon) return fail(favicon.error());
  return {};
}

// The name lists hold only the arguments a caller sends, in the order of the function's
// parameters; App and Caller are not among them.
void register_server_icon_commands(Registry& r) {
  define<&get_server_icon>(r, {15, "get_server_icon", CommandKind::Async, {"id"},
                               "Reads `server-icon.png` of the server folder in a form the screen can show; it is "
                               "the icon that the Minecraft server list shows. No value when the server has no icon.",
                               true, WebList::Read});
  // The source is a path that this process opens itself. A browser has no such path, so its
  // command below stores the bytes first and then goes through the same function.
  define<&set_server_icon>(r, {16, "set_server_icon", CommandKind::Async, {"id", "source"},
                               "Puts the chosen picture in as the server icon. Minecraft reads only a 64x64 PNG, so "
                               "any picture is fitted to that size."});
  define<&clear_server_icon>(r, {17, "clear_server_icon", CommandKind::Async, {"id"},
                                 "Deletes the server icon; the default picture comes back.", true, WebList::Server,
                                 "id"});
  define<&set_server_icon_upload>(r, {28, "set_server_icon_upload", CommandKind::Async, {"id", "name", "data"},
                                      "Uses a picture uploaded from the browser as the server icon.", true,
                                      WebList::Server, "id", {}, false, nullptr, BodySize::Large});
}

}  // namespace ov

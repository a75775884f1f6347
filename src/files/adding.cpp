#include "files/adding.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/text.hpp"
#include "core/file_pieces.hpp"
#include "core/messages.hpp"
#include "core/part_file.hpp"
#include "core/working_folders.hpp"
#include "core/whole_file.hpp"
#include "core/whole_moves.hpp"
#include "files/file_audit.hpp"
#include "files/file_count.hpp"
#include "files/instance_files.hpp"
#include "files/local_files.hpp"
#include "files/local_paths.hpp"
#include "files/scratch_folder.hpp"
#include "files/uploads.hpp"
#include "files/zip_packing.hpp"
#include "json/writer.hpp"
#include "panel/panel_rules.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_trash.hpp"
#include "panel/panel_working.hpp"
#include "platform/local_tree.hpp"
#include "platform/rename_no_replace.hpp"
#include "platform/unnamed_file.hpp"
#include "servers/instance_store.hpp"
#include "ssh/archives.hpp"
#include "ssh/files.hpp"
#include "ssh/path.hpp"
#include "ssh/upload_list.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

using platform::copy_file_bytes;
using platform::copy_tree_at;
using platform::TreeCopy;
using platform::UniqueFd;

// The progress of one item on "remote-upload".
void emit_upload_progress(App& app, std::string_view name, std::string_view stage, uint64_t sent, uint64_t total) {
  std::string payload = "{\"kind\":\"upload\",\"name\":";
  json::append_quoted(payload, name);
  payload += ",\"stage\":";
  json::append_quoted(payload, stage);
  payload += ",\"sent\":" + std::to_string(sent) + ",\"total\":" + std::to_string(total) + "}";
  app.events().emit("remote-upload", payload);
}

// "\" written "/", then "/" trimmed at both ends.
std::string target_folder_text(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  size_t first = text.find_first_not_of('/');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of('/');
  return text.substr(first, last - first + 1);
}

// The last component of a path of this computer, as text.
std::string last_name(const std::string& source) {
  fs::path path(source);
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return to_utf8_lossy(path.filename().native());
}

bool is_folder(const std::string& source) {
  std::error_code ec;
  return fs::is_directory(source, ec);
}

// The first name that two picked items share; they would land on one place,
// the second failing after the first was put.
std::optional<std::string> picked_twice(const std::vector<std::string>& sources) {
  std::vector<std::string> names;
  for (const std::string& source : sources) {
    std::error_code ec;
    if (!is_folder(source) && !fs::is_regular_file(source, ec)) continue;
    std::string name = last_name(source);
    if (name.empty()) continue;
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    names.push_back(std::move(name));
  }
  return std::nullopt;
}

std::string folder_in_the_way(std::string_view name) {
  return std::string(name) + " 폴더가 이미 있어요. 합치려면 다시 놓고 `합치기`를 눌러주세요.";
}

// A picked file or folder named as the app names its own work.
std::string app_name_refusal(std::string_view name) { return std::string(name) + ": " + std::string(kAppWorkingName); }

// The first name of the app's own work below a picked folder, never
// walking through a link; none when it holds none.
std::optional<std::string> app_name_inside(const std::string& folder) {
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  std::optional<std::string> found;
  (void)platform::tally_tree_at(AT_FDCWD, top, [&](std::string_view name, bool) {
    if (!found && is_app_working_name(name)) found = to_utf8_lossy(name);
    return found.has_value();
  });
  return found;
}

struct FolderPlan {
  std::string name;
  std::string target;  // relative to the server folder
  std::string source;
};

// Every picked folder is looked at before the first is put: one of the
// app's own names, on it or inside it, puts none.
Result<std::vector<FolderPlan>> plan_folders(std::string_view path, const std::vector<std::string>& folders) {
  std::string base = target_folder_text(path);
  std::vector<FolderPlan> plan;
  for (const std::string& source : folders) {
    if (!is_folder(source)) continue;
    std::string name = last_name(source);
    if (name.empty()) return fail("폴더 이름을 읽을 수 없어요.");
    if (is_app_working_name(name)) return fail(app_name_refusal(name));
    if (auto inside = app_name_inside(source))
      return fail("넣을 폴더 안의 " + name + "/…/" + *inside + ": 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.");
    plan.push_back({name, child_path(base, name), source});
  }
  return plan;
}

// Copies one source folder into its target beneath the server folder: into
// a working folder beside it first, which takes the target's name only
// once whole; a merge into a folder that is there puts the copied files in
// all together, keeping what they replace until the last is in.
Result<uint32_t> copy_local_folder(App& app, const ServerInstance& server, const FolderPlan& entry) {
  auto target = resolve_local_new_item(server, entry.target, kPlaceWords);
  if (!target) return fail(target.error());
  uint64_t total = count_files_in_folder(entry.source);
  fs::path source(entry.source);
  while (source.has_relative_path() && source.filename().empty()) source = source.parent_path();
  int source_parent = ::open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto parent = target->folder.open_parent(target->item);
  // what the system says follows a sentence that names the folder
  auto cannot = [&](std::string_view reason) { return fail(entry.name + "을(를) 추가할 수 없어요: ", reason); };
  auto outcome = [&]() -> Result<uint32_t> {
    if (source_parent < 0) return cannot(msg::failure_reason(errno));
    UniqueFd from(source_parent);
    if (!parent) {
      if (left_the_folder(parent.error())) return fail(std::string(kOutsideFile));
      return cannot(msg::failure_reason(parent.error()));
    }
    auto working = WorkingFolder::make("folders", target->folder.path(), target->item.parent(), parent->get());
    if (!working) return cannot(working.error());
    uint64_t done = 0;
    int step = 0;
    TreeCopy how;
    how.on_file = [&] {
      emit_upload_progress(app, entry.name, "files", ++done, total);
      working_step("folders", ++step);
    };
    // what turns up there since the look is still never put
    how.leave_out = [](std::string_view name) { return is_app_working_name(name); };
    // each file on the disk before the folder takes its name
    how.sync = true;
    auto copied = copy_tree_at(from.get(), source.filename().native(), working->fd(), "tree", how);
    if (!copied) return cannot(msg::failure_reason(copied.error()));
    if (target->item.exists) {
      auto merged = working->replace_into("tree", target->item.inside);
      if (!merged) return cannot(merged.error());
    } else if (auto named = platform::rename_no_replace_at(working->fd(), "tree", parent->get(), target->item.name());
               !named) {
      if (named.error() == EEXIST) return fail(folder_in_the_way(entry.name));
      return cannot(msg::failure_reason(named.error()));
    }
    return static_cast<uint32_t>(*copied);
  }();
  emit_upload_progress(app, entry.name, "done", 0, 0);
  return outcome;
}

// Puts one folder onto the server's host, file by file, its folders made
// first, over the files there only in a merge; gives the files sent.
Result<uint32_t> upload_ssh_folder(App& app, const ServerInstance& server, const FolderPlan& entry, bool merge) {
  auto sent = [&]() -> Result<uint32_t> {
    std::vector<UploadEntry> files;
    if (auto listed = collect_local_files(entry.source, files); !listed) return fail(listed.error());
    auto target = join_remote_path(server.path, entry.target);
    if (!target) return fail(target.error());
    std::vector<RemoteUpload> list;
    list.reserve(files.size());
    for (UploadEntry& file : files) list.push_back({*target + "/" + file.relative, std::move(file.local)});
    auto count = ssh_upload_dir(list, server.remoteHost, server.path, [&](uint64_t done, uint64_t total, std::string_view) {
      emit_upload_progress(app, entry.name, "files", done, total);
    }, {}, merge);
    if (!count) return fail(count.error());
    return static_cast<uint32_t>(*count);
  }();
  emit_upload_progress(app, entry.name, "done", 0, 0);
  return sent;
}

std::string file_in_the_way(std::string_view name) {
  return std::string(name) + "이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.";
}

// One file source bound for a remote place.
struct RemoteFilePlan {
  std::string source, name, relative;
};

// A picked file read as it is sent; a failure to read it names the file.
struct PickedFile {
  FilePieces pieces;
  PieceSource source;
};
Result<std::unique_ptr<PickedFile>> open_picked(const RemoteFilePlan& file) {
  auto pieces = FilePieces::open(file.source);
  if (!pieces) return fail(file.name + "을(를) 읽을 수 없어요: ", pieces.error());
  auto picked = std::make_unique<PickedFile>(PickedFile{std::move(*pieces), {}});
  picked->source = [owner = picked.get(), name = file.name]() -> Result<std::string_view> {
    auto piece = owner->pieces.next();
    if (!piece) return fail(name + "을(를) 읽을 수 없어요: ", piece.error());
    return piece;
  };
  return picked;
}

// Every name is looked at (`taken`) before the first file is sent, so a
// clash sends none; sources that are not plain files are left out. A name
// holding "\" is refused as a typed one is: every place reads it as a
// separator, and the file would land in a folder of another name. Each file
// is handed to `send` to be read as it goes.
Result<uint32_t> send_remote_files(App& app, const ServerInstance& server, std::string_view path,
                                   const std::vector<std::string>& files, Place place,
                                   const std::function<Result<bool>(const RemoteFilePlan&)>& taken,
                                   const std::function<Result<>(const RemoteFilePlan&, PickedFile&)>& send) {
  std::string base = target_folder_text(path);
  std::vector<RemoteFilePlan> planned;
  for (const std::string& source : files) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) continue;
    std::string name = last_name(source);
    if (name.empty()) return fail("파일 이름을 읽을 수 없어요.");
    if (name.find('\\') != std::string::npos) return fail(std::string(kSlashInName));
    RemoteFilePlan file{source, name, child_path(base, name)};
    auto there = taken(file);
    if (!there) return fail(there.error());
    if (*there) return fail(file_in_the_way(name));
    planned.push_back(std::move(file));
  }
  uint32_t sent = 0;
  for (const RemoteFilePlan& file : planned) {
    auto picked = open_picked(file);
    if (!picked) return fail(picked.error());
    if (auto up = send(file, **picked); !up) return fail(up.error());
    ++sent;
  }
  audit_file_change(app, server.id, "파일 추가", place, std::to_string(sent) + "개");
  return sent;
}

Result<uint32_t> add_ssh_files(App& app, const ServerInstance& server, std::string_view path,
                               const std::vector<std::string>& files) {
  return send_remote_files(
      app, server, path, files, Place::Ssh,
      [&](const RemoteFilePlan& file) -> Result<bool> {
        auto kind = ssh_kind(server.remoteHost, server.path, file.relative);
        if (!kind) return fail(kind.error());
        return *kind != RemoteKind::Absent;
      },
      [&](const RemoteFilePlan& file, PickedFile& picked) -> Result<> {
        // "uploading" once per whole percent, then "done" whatever came of it
        UploadProgress progress(app, file.name, 0);
        auto added = ssh_add_pieces(server.remoteHost, server.path, file.relative, picked.pieces.size(), picked.source,
                                    [&](uint64_t done, uint64_t total) { progress.report_upload_bytes(done, total); });
        emit_upload_progress(app, file.name, "done", 0, 0);
        if (!added) return fail(added.error());
        // never over an item that turned up since the look
        if (!*added) return fail(file_in_the_way(file.name));
        return {};
      });
}

// Seconds since 1970, 0 before it.
uint64_t seconds_since_epoch() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

// Packs one folder of this computer into a zip in a private folder here,
// every entry starting with `top`; gives the archive's path.
Result<fs::path> pack_folder_here(const ScratchFolder& scratch, const FolderPlan& entry, const std::string& top,
                                  uint32_t put_so_far) {
  fs::path source(entry.source);
  while (source.has_relative_path() && source.filename().empty()) source = source.parent_path();
  fs::path base = source.has_parent_path() && source.parent_path() != source ? source.parent_path() : source;
  auto folder = LocalFolder::open(base);
  if (!folder) return fail(folder.error());
  auto item = folder->existing(source.filename().string());
  if (!item) return fail(std::string(kNoSuchPlace));
  fs::path archive = scratch.path() / ("ostrivelkane-up-" + std::to_string(seconds_since_epoch()) + "-" +
                                       std::to_string(put_so_far) + ".zip");
  ZipTree tree;
  if (auto added = add_picked(tree, *folder, *item, top); !added) return fail(added.error());
  int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(msg::failure_reason(errno));
  UniqueFd file(fd);
  if (auto written = write_picked_zip(file.get(), *folder, tree.sources); !written) return fail(written.error());
  if (::close(file.release()) != 0) return fail(msg::failure_reason(errno));
  return archive;
}

// Each folder travels to the panel as one zip that the panel unpacks in
// the target folder; the archive never outlives its folder's turn. A new
// folder is unpacked under a working name and renamed by the panel once
// whole, so that a failure leaves no part of it under its name (and takes
// away what was sent); a merge into a folder that is there unpacks into it.
Result<uint32_t> put_panel_folders(App& app, const ServerInstance& server, std::string_view path,
                                   const std::vector<FolderPlan>& plan, bool merge) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  panel::sweep_panel_working_names(*target);
  std::vector<bool> there;
  for (const FolderPlan& entry : plan) {
    auto kind = panel::list_panel_dir_if_present(target->api, target->ref, entry.target);
    if (!kind) return fail(kind.error());
    if (!merge && *kind != panel::ItemKind::Absent) return fail(folder_in_the_way(entry.name));
    there.push_back(*kind != panel::ItemKind::Absent);
  }
  std::string base = target_folder_text(path);
  uint32_t put = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    const FolderPlan& entry = plan[i];
    emit_upload_progress(app, entry.name, "packing", 0, 0);
    auto sent = [&]() -> Result<> {
      auto scratch = ScratchFolder::make("ostrivelkane-up-");
      if (!scratch) return fail(scratch.error());
      std::string top = there[i] ? entry.name : working_upload_name(entry.name);
      auto archive = pack_folder_here(*scratch, entry, top, put);
      if (!archive) return fail(archive.error());
      auto bytes = read_whole_file(*archive);
      if (!bytes) return fail(bytes.error());
      std::string remote = std::string(panel::kFolderArchivePrefix) + std::to_string(seconds_since_epoch()) + ".zip";
      std::string remote_path = child_path(base, remote), working_path = child_path(base, top);
      panel::PanelWorkingNames held(*target, there[i] ? std::vector<std::string>{remote_path}
                                                      : std::vector<std::string>{remote_path, working_path});
      emit_upload_progress(app, entry.name, "uploading", 0, bytes->size());
      auto landed = [&]() -> Result<> {
        if (auto up = target->api.upload_file(target->ref, base, remote, *bytes); !up) return up;
        working_step("folders", 1);
        emit_upload_progress(app, entry.name, "unpacking", 0, 0);
        if (auto unpacked = target->api.decompress_file(target->ref, remote_path); !unpacked) return unpacked;
        working_step("folders", 2);
        if (there[i]) return {};
        // the panel's rename never replaces: a folder that appeared meanwhile stays as it is
        if (auto renamed = target->api.rename_file(target->ref, working_path, entry.target); !renamed) {
          auto now = panel::list_panel_dir_if_present(target->api, target->ref, entry.target);
          if (now && *now != panel::ItemKind::Absent) return fail(folder_in_the_way(entry.name));
          return renamed;
        }
        return {};
      }();
      if (!landed) {
        held.discard();
        return landed;
      }
      (void)target->api.delete_files(target->ref, {remote_path});
      held.done();
      return {};
    }();
    emit_upload_progress(app, entry.name, "done", 0, 0);
    if (!sent) return fail(sent.error());
    put += static_cast<uint32_t>(count_files_in_folder(entry.source));
  }
  return put;
}

// The names are looked up in one listing of the target folder.
Result<uint32_t> add_panel_files(App& app, const ServerInstance& server, std::string_view path,
                                 const std::vector<std::string>& files) {
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  std::string base = target_folder_text(path);
  auto listing = panel::pfs::list_dir(target->api, target->ref, base);
  if (!listing) return fail(listing.error());
  return send_remote_files(
      app, server, path, files, Place::Panel,
      [&](const RemoteFilePlan& file) -> Result<bool> {
        return std::any_of(listing->begin(), listing->end(), [&](const FileRow& row) { return row.name == file.name; });
      },
      [&](const RemoteFilePlan& file, PickedFile& picked) {
        uint64_t size = picked.pieces.size();
        emit_upload_progress(app, file.name, "uploading", 0, size);
        auto up = target->api.upload_stream(target->ref, base, file.name, size, [&](char* into, size_t capacity) {
          auto read = picked.pieces.read_into(into, capacity);
          if (!read) return Result<size_t>(fail(file.name + "을(를) 읽을 수 없어요: ", read.error()));
          return read;
        });
        emit_upload_progress(app, file.name, "done", 0, 0);
        return up;
      });
}

// The folder entry marks an SSH host alone: a panel's reads "폴더 추가" as a
// local one's does.
void audit_folders_added(App& app, const ServerInstance& server, std::string_view detail) {
  audit_file_change(app, server.id, "폴더 추가", place_of(server) == Place::Ssh ? Place::Ssh : Place::Local, detail);
}

std::string folders_audit_detail(size_t folders, uint32_t files) {
  return std::to_string(folders) + "개 · 파일 " + std::to_string(files) + "개";
}

}  // namespace

Result<uint32_t> put_folders(App& app, const ServerInstance& server, std::string_view path,
                             const std::vector<std::string>& folders, bool merge) {
  auto plan = plan_folders(path, folders);
  if (!plan) return fail(plan.error());
  if (place_of(server) == Place::Panel) return put_panel_folders(app, server, path, *plan, merge);
  bool on_host = place_of(server) == Place::Ssh;
  if (!merge) {
    for (const FolderPlan& entry : *plan) {
      // on a host only a folder stops it; a file of that name fails the upload
      auto taken = [&]() -> Result<bool> {
        if (on_host) return ssh_stat(server.remoteHost, server.path, entry.target);
        auto target = resolve_local_new_item(server, entry.target, kPlaceWords);
        if (!target) return fail(target.error());
        return target->item.exists;
      }();
      if (!taken) return fail(taken.error());
      if (*taken) return fail(folder_in_the_way(entry.name));
    }
  }
  uint32_t put = 0;
  for (const FolderPlan& entry : *plan) {
    auto sent = on_host ? upload_ssh_folder(app, server, entry, merge) : copy_local_folder(app, server, entry);
    if (!sent) return sent;
    put += *sent;
  }
  return put;
}

namespace {

// A picked file lands whole or not at all, never over an item there:
// written without a name, flushed to disk and named once complete; where
// the file system names no unnamed file, made in a recorded working folder
// beside its place (core/whole_moves.hpp).
std::expected<void, PutFailure> put_whole_file(const LocalTarget& target, int source) {
  auto failed = [](int code) { return std::unexpected(PutFailure{code, msg::failure_reason(code)}); };
  auto parent = target.folder.open_parent(target.item);
  if (!parent) return failed(parent.error());
  std::string name = target.item.name();
  auto unnamed = platform::open_unnamed_file(parent->get(), 0644);
  if (!unnamed) {
    if (unnamed.error() != EOPNOTSUPP && unnamed.error() != EISDIR) return failed(unnamed.error());
    return put_file_whole(source, WholePlace{target.folder.path(), target.item.parent(), parent->get(), name}, 0644,
                          false);
  }
  if (auto bytes = copy_file_bytes(source, unnamed->get()); !bytes) return failed(bytes.error());
  if (::fsync(unnamed->get()) != 0) return failed(errno);
  if (auto named = platform::name_unnamed_file(unnamed->get(), parent->get(), name); !named)
    return failed(named.error());
  ::fsync(parent->get());
  return {};
}

}  // namespace

Result<uint32_t> add_server_files(App& app, std::string id, std::string path, std::vector<std::string> sources,
                                  bool merge) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // before anything is put, as every other check
  if (auto twice = picked_twice(sources)) return fail(named_twice(*twice));
  for (const std::string& source : sources)
    if (std::string name = last_name(source); is_app_working_name(name)) return fail(app_name_refusal(name));
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (std::string& source : sources) (is_folder(source) ? folders : files).push_back(std::move(source));
  uint32_t put = 0;
  if (!folders.empty()) {
    auto in = put_folders(app, *server, path, folders, merge);
    if (!in) return in;
    audit_folders_added(app, *server, folders_audit_detail(folders.size(), *in));
    put = *in;
  }
  if (files.empty()) return put;
  if (place_of(*server) == Place::Ssh) {
    auto sent = add_ssh_files(app, *server, path, files);
    if (!sent) return sent;
    return put + *sent;
  }
  if (place_of(*server) == Place::Panel) {
    auto sent = add_panel_files(app, *server, path, files);
    if (!sent) return sent;
    return put + *sent;
  }

  // every file is looked at before the first is copied, so a clash adds none
  std::string base = target_folder_text(path);
  struct Planned {
    std::string source, name;
    LocalTarget target;
  };
  std::vector<Planned> planned;
  for (const std::string& source : files) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return fail(source + "을(를) 찾을 수 없어요.");
    std::string name = last_name(source);
    if (name.empty()) return fail("파일 이름을 읽을 수 없어요.");
    if (name.find('\\') != std::string::npos) return fail(std::string(kSlashInName));
    auto target = resolve_local_new_item(*server, child_path(base, name), kPlaceWords);
    if (!target) return fail(target.error());
    if (target->item.exists) return fail(file_in_the_way(name));
    planned.push_back({source, name, std::move(*target)});
  }
  uint32_t copied = 0;
  for (Planned& file : planned) {
    auto cannot = [&](int error) { return fail(file.name + "을(를) 추가할 수 없어요: ", msg::failure_reason(error)); };
    // a FIFO put in a picked file's place since the look is never waited on
    auto in = platform::open_file_at(AT_FDCWD, file.source.c_str(), true);
    if (!in) return cannot(in.error());
    UniqueFd source = std::move(*in);
    if (auto put = put_whole_file(file.target, source.get()); !put) {
      // never over an item that turned up since the look above
      if (put.error().code == EEXIST) return fail(file_in_the_way(file.name));
      if (left_the_folder(put.error().code)) return fail(std::string(kOutsideFile));
      return fail(file.name + "을(를) 추가할 수 없어요: ", put.error().reason);
    }
    ++copied;
  }
  audit_file_change(app, id, "파일 추가", Place::Local, std::to_string(copied) + "개");
  return put + copied;
}

Result<uint32_t> add_server_folders(App& app, std::string id, std::string path, std::vector<std::string> sources,
                                    bool merge) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  for (const std::string& source : sources)
    if (!is_folder(source)) return fail(source + "은(는) 폴더가 아니에요.");
  if (auto twice = picked_twice(sources)) return fail(named_twice(*twice));
  auto put = put_folders(app, *server, path, sources, merge);
  if (!put) return put;
  std::string detail = folders_audit_detail(sources.size(), *put);
  if (merge) detail += " · 있던 폴더에 합침";
  audit_folders_added(app, *server, detail);
  return put;
}

Result<std::vector<std::string>> folders_in_the_way(App&, std::string id, std::string path,
                                                    std::vector<std::string> sources) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  Place place = place_of(*server);
  std::optional<panel::PanelTarget> on_panel;
  if (place == Place::Panel) {
    auto target = panel::resolve_panel_target(*server);
    if (!target) return fail(target.error());
    on_panel = std::move(*target);
  }
  std::string base = target_folder_text(path);
  std::vector<std::string> names;
  for (const std::string& source : sources) {
    if (!is_folder(source)) continue;
    std::string name = last_name(source);
    if (name.empty()) continue;
    if (on_panel) {
      // a file of that name is no folder in the way
      auto kind = panel::list_panel_dir_if_present(on_panel->api, on_panel->ref, child_path(base, name));
      if (!kind) return fail(kind.error());
      if (*kind == panel::ItemKind::Folder) names.push_back(name);
      continue;
    }
    if (place == Place::Ssh) {
      // a file of that name is no folder in the way
      auto folder = ssh_stat(server->remoteHost, server->path, child_path(base, name));
      if (!folder) return fail(folder.error());
      if (*folder) names.push_back(name);
      continue;
    }
    auto target = resolve_local_new_item(*server, child_path(base, name), kPlaceWords);
    if (target && target->item.exists) names.push_back(name);
  }
  return names;
}

Result<uint32_t> add_server_uploads(App& app, const Caller& caller, std::string id, std::string path,
                                    std::vector<std::string> uploads) {
  std::vector<std::string> files;
  for (const std::string& reference : uploads) {
    // only a plain file that this caller stashed, never another's nor a link out
    auto file = app.uploads().find(caller, reference);
    if (!file) return fail(file.error());
    files.push_back(path_text(*file));
  }
  auto added = add_server_files(app, id, path, files, false);
  for (const std::string& file : files) app.uploads().remove(file);
  return added;
}

namespace {

// Fills a part file of our own beside `to` and renames it over `to`; the
// part file is removed on failure, and no other file is touched.
Result<> replace_through_part_file(const std::string& to, const std::function<Result<>(int)>& fill) {
  std::string part = to + ".XXXXXX.part";
  int out = ::mkostemps(part.data(), 5, O_CLOEXEC);
  if (out < 0) return fail("파일을 저장할 수 없어요: ", msg::failure_reason(errno));
  UniqueFd target(out);
  auto written = [&]() -> Result<> {
    if (auto filled = fill(target.get()); !filled) return filled;
    ::fchmod(target.get(), 0644);
    if (::fsync(target.get()) != 0 || ::close(target.release()) != 0) return fail("파일을 저장할 수 없어요: ", msg::failure_reason(errno));
    if (::rename(part.c_str(), to.c_str()) != 0) return fail("파일을 저장할 수 없어요: ", msg::failure_reason(errno));
    return {};
  }();
  if (!written) ::unlink(part.c_str());
  return written;
}

// The same for a download that writes its own new file: it lands in a
// private folder of ours beside `to` and is then renamed over `to`.
Result<> replace_through_part_folder(const std::string& to, const std::function<Result<>(const std::string&)>& fetch) {
  std::string part = to + ".part-XXXXXX";
  if (::mkdtemp(part.data()) == nullptr) return fail("받을 파일을 만들 수 없어요: ", msg::failure_reason(errno));
  std::string inside = part + "/file";
  auto fetched = fetch(inside);
  if (fetched && ::rename(inside.c_str(), to.c_str()) != 0) fetched = fail("받은 파일을 옮길 수 없어요: ", msg::failure_reason(errno));
  (void)platform::remove_tree(part);
  return fetched;
}

// A folder is packed on the host first and arrives as that archive.
Result<> copy_ssh_file_out(App& app, const ServerInstance& server, const std::string& path, const std::string& to) {
  std::string name(split_last_slash(path).second);
  auto folder = ssh_stat(server.remoteHost, server.path, path);
  if (!folder) return fail(folder.error());
  std::string fetched = path;
  bool packed = false;
  if (*folder) {
    emit_remote_upload(app, "download", name, "taring", 0, 0);
    auto archive = ssh_pack_folder(server.remoteHost, server.path, path);
    if (!archive) return fail(archive.error());
    fetched = *archive;
    packed = true;
  }
  std::atomic<uint64_t> last{UINT64_MAX};
  // the packed archive lies in the host's file trash, a folder of the app's own
  std::optional<OwnFolderPaths> own;
  if (packed) own.emplace(kRemoteTrashName);
  auto copied = replace_through_part_file(trim(to), [&](int fd) {
    return ssh_download_to(server.remoteHost, server.path, fetched, fd, [&](uint64_t sent, uint64_t total) {
      uint64_t now = total == 0 ? 0 : sent * 100 / total;
      if (last.exchange(now) != now) emit_remote_upload(app, "download", name, "downloading", sent, total);
    });
  });
  if (packed) ssh_remove_file(server.remoteHost, server.path, fetched);
  own.reset();
  emit_remote_upload(app, "download", name, "done", 0, 0);
  if (!copied) return copied;
  audit_file_change(app, server.id, "파일 내려받기", Place::Ssh, path);
  return {};
}

// A folder is packed by the panel beside itself and arrives as that archive.
Result<> copy_panel_file_out(App& app, const ServerInstance& server, const std::string& path, const std::string& to) {
  std::string name(split_last_slash(path).second);
  auto target = panel::resolve_panel_target(server);
  if (!target) return fail(target.error());
  auto kind = panel::list_panel_dir_if_present(target->api, target->ref, path);
  if (!kind) return fail(kind.error());
  std::string fetched = path;
  bool packed = false;
  if (*kind == panel::ItemKind::Folder) {
    emit_remote_upload(app, "download", name, "taring", 0, 0);
    auto item = panel::normalize_panel_item_path(path);
    if (!item) return fail(item.error());
    auto archive = target->api.compress_files(target->ref, item->first, {item->second});
    if (!archive) return fail(archive.error());
    std::string_view folder = item->first;
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    fetched = folder.empty() ? *archive : std::string(folder) + "/" + *archive;
    packed = true;
  }
  std::atomic<uint64_t> last{UINT64_MAX};
  auto copied = replace_through_part_folder(trim(to), [&](const std::string& part) {
    return target->api.download_to_path(target->ref, fetched, part, [&](uint64_t sent, uint64_t total) {
      uint64_t now = total == 0 ? 0 : sent * 100 / total;
      if (last.exchange(now) != now) emit_remote_upload(app, "download", name, "downloading", sent, total);
    });
  });
  if (packed) (void)target->api.delete_files(target->ref, {fetched});
  emit_remote_upload(app, "download", name, "done", 0, 0);
  if (!copied) return copied;
  audit_file_change(app, server.id, "파일 내려받기", Place::Panel, path);
  return {};
}

}  // namespace

Result<> copy_server_file_out(App& app, std::string id, std::string path, std::string to) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) == Place::Panel) return copy_panel_file_out(app, *server, path, to);
  if (place_of(*server) == Place::Ssh) return copy_ssh_file_out(app, *server, path, to);
  auto source = resolve_local_item(*server, path, kPlaceWords);
  if (!source) return fail(source.error());
  auto in = source->folder.open_file(source->item);
  if (!in) {
    if (left_the_folder(in.error())) return fail(std::string(kOutsideFile));
    if (platform::not_a_file(in.error())) return fail(std::string(kNotAFile));
    return fail("파일을 저장할 수 없어요: ", msg::failure_reason(in.error()));
  }
  return replace_through_part_file(trim(to), [&](int fd) -> Result<> {
    if (auto bytes = copy_file_bytes(in->get(), fd); !bytes) return fail("파일을 저장할 수 없어요: ", msg::failure_reason(bytes.error()));
    return {};
  });
}

}  // namespace ov::files

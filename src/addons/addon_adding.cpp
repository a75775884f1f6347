/*
 * Puts add-on files into a server's folder, given either as paths on this computer or as uploaded
 * bytes. Both commands end in add_files, which takes the local or the remote way by where the
 * server lives. Each way checks every file name before it copies the first file, then handles the
 * files one by one and stops at the first failure, so files placed earlier in the same call stay.
 * The audit entry comes after the loop and is written only when every file went through.
 */
#include "addons/addon_adding.hpp"

#include <fcntl.h>
#include <stdlib.h>

#include "addons/addon_files.hpp"
#include "addons/addon_hosts.hpp"
#include "addons/jar_metadata.hpp"
#include "addons/pending_queue.hpp"
#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "cores/pumpkin_plugins.hpp"
#include "files/local_paths.hpp"
#include "files/uploads.hpp"
#include "platform/local_tree.hpp"
#include "power/power_actions.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::addons {
namespace {

constexpr std::string_view kNothingToAdd = "추가할 .jar 파일이 없어요.";

// The match is exact and case-sensitive; any other core, Pumpkin included, gets "plugins".
std::string_view hand_addon_folder(std::string_view core) {
  return core == "Forge" || core == "NeoForge" || core == "Fabric" ? "mods" : "plugins";
}

// The name's refusal, or nothing when the server takes it.
std::optional<std::string> refused_addon_name(std::string_view core, const std::string& name) {
  if (core == "Pumpkin") {
    // Only a definite true passes; an empty answer and a false one are both refused.
    if (cores::pumpkin_plugin_file(name) == std::optional<bool>(true)) return std::nullopt;
    return name + "은(는) Pumpkin 플러그인(.wasm) 파일이 아니에요.";
  }
  // Lowered first, so "Foo.JAR" passes as well as "foo.jar".
  if (ascii_lower(name).ends_with(".jar")) return std::nullopt;
  return name + "은(는) .jar 파일이 아니에요.";
}

// Stages a copy of the picked file: the user's own file stays where it was.
Result<> stage_copy(const fs::path& pending, Waiting entry, const fs::path& source) {
  std::error_code ec;
  fs::create_directories(pending, ec);
  if (ec) return fail("대기 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string. It
  // makes a folder of its own for each call, so two copies that are both called "file" can't meet.
  std::string pattern = (pending / ".copy-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail("받은 파일을 대기시킬 수 없어요: ", msg::failure_reason(errno));
  fs::path temp_folder = pattern;
  fs::copy_file(source, temp_folder / "file", ec);
  // the data folder's files are the owner's alone
  if (!ec)
    fs::permissions(temp_folder / "file", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
  // ec still holds the outcome of the copy or of the permission change here, and the entry is
  // staged only when both worked. This has to be settled before the next line reuses ec.
  Result<> staged = ec ? fail("받은 파일을 대기시킬 수 없어요: ", msg::failure_reason(ec.value()))
                       : stage_pending_file(pending, std::move(entry), temp_folder / "file");
  // Runs after success and failure alike; the outcome of the removal doesn't change what is
  // returned.
  ec = platform::remove_tree(temp_folder);
  return staged;
}

// The path is kept as it was given, not resolved; the name is its last part and becomes the file's
// name on the server.
struct PickedAddon {
  fs::path path;
  std::string name;
};

// Every picked path with its file name, each name checked as the server
// takes it before any file is touched.
Result<std::vector<PickedAddon>> picked_addons(std::string_view core, const std::vector<std::string>& paths) {
  std::vector<PickedAddon> picked;
  for (const std::string& text : paths) {
    fs::path path(text);
    std::string name = path.filename().native();
    // A path ending in a slash has an empty last part, and "/a/.." has "..": neither names a file.
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return fail(std::string(msg::kNoFileName));
    if (auto refused = refused_addon_name(core, name)) return fail(*refused);
    // The name is a copy of its own, so moving the path away leaves it whole.
    picked.push_back({std::move(path), std::move(name)});
  }
  return picked;
}

// Joins both lists in order into one sentence: {"a.jar"} and {"b.jar"} give "a.jar, b.jar" before
// the ending. Either list may be empty.
std::string added_detail(const std::vector<std::string>& first, const std::vector<std::string>& then) {
  std::string names;
  for (const auto* list : {&first, &then})
    for (const std::string& name : *list) names += (names.empty() ? "" : ", ") + name;
  return names + "을(를) 넣었어요.";
}

Result<AddonAddResult> add_local_files(App& app, const ServerInstance& server, const std::vector<std::string>& paths) {
  // Asked once, so every file of the call is judged by the same answer.
  bool running = is_instance_running(app, server.id);
  std::string_view folder_name = hand_addon_folder(server.core);
  fs::path target = fs::path(server.path) / folder_name;
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fail("넣을 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  auto root = files::LocalFolder::open(server.path);
  if (!root) return fail("넣을 폴더를 생성할 수 없어요: ", root.error());
  // Taken before the first copy, so an older version means one that was there when the call began.
  // The loop keeps pointers into this list, so it must not change while the loop runs.
  std::vector<InstalledAddon> installed = scan_addon_jars(server.path);
  auto restore = addon_restore_dir(server.id);
  if (!restore) return fail(restore.error());
  auto pending = pending_dir(server.id);
  if (!pending) return fail(pending.error());

  auto picked = picked_addons(server.core, paths);
  if (!picked) return fail(picked.error());
  AddonAddResult result;
  for (const auto& [path, name] : *picked) {
    // Links are followed for the content but not for the name: a picked link a.jar that leads to
    // b.jar is added as a.jar.
    fs::path source = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(source, ec)) return fail(name + "을(를) 찾을 수 없어요.");
    JarIdentity identity = identify_addon_jar(source);
    const InstalledAddon* older = nullptr;
    // Without an id there is nothing to match on, and an empty id would equal that of any
    // installed file that has none. With foo-1.0.jar installed, picking foo-1.1.jar of the same id
    // finds the former as older; a file of the very same name is left to the check of taken names
    // below.
    if (!identity.id.empty())
      for (const InstalledAddon& addon : installed)
        if (addon.modId == identity.id && addon.fileName != name) {
          older = &addon;
          break;
        }
    // symlink_status doesn't follow links, so a link whose target is gone still counts as a taken
    // name.
    bool taken = fs::exists(fs::symlink_status(target / name, ec));
    // On a running server only a file that would displace another waits; one that is new to the
    // folder is copied at once below.
    if (running && (older || taken)) {
      Waiting entry;
      // a file of the same name is replaced too: the next start keeps it for a rollback
      entry.replaces = older ? older->fileName : name;
      entry.fileName = name;
      entry.displayName = identity.name.empty() ? name : identity.name;
      entry.fromVersion = older ? older->version : "";
      entry.toVersion = identity.version;
      entry.queuedAt = unix_time_secs();
      entry.source = std::string(kAddedByHand);
      {
        // Held until the entry is staged: the id is chosen as free in the queue just read, and
        // another call could take the same one if the lock ended in between.
        auto lock = lock_pending_queue(server.id);
        auto queue = load_pending_queue(*pending);
        if (!queue) return fail(queue.error());
        entry.id = free_entry_id(*queue, unix_time_secs(), result.queued.size());
        if (auto staged = stage_copy(*pending, std::move(entry), source); !staged) return fail(staged.error());
      }
      result.queued.push_back(name);
      continue;
    }
    // the older version stays until the new one has its name
    std::string replaces = older ? older->fileName : "";
    // Reached when the server is stopped or nothing would be displaced. An empty replaces means
    // that no file of another name gives way.
    if (auto copied = copy_into_addon_folder(*root, folder_name, source, name, replaces, *restore, unix_time_secs());
        !copied)
      return fail(copied.error());
    // Lists only older versions under another name; a file copied over its own name appears in
    // added alone.
    if (older) result.replaced.push_back(older->fileName);
    result.added.push_back(name);
  }
  // Every file that fails returns from the loop, so both lists are empty only when no path was
  // given.
  if (result.added.empty() && result.queued.empty()) return fail(std::string(kNothingToAdd));
  append_audit_entry(app, server.id, "모드·플러그인", result.queued.empty() ? "직접 추가" : "직접 추가 (재시작 대기)",
                     added_detail(result.added, result.queued));
  return result;
}

// A remote host takes each file whole, over what has its name: nothing is
// kept or queued there.
Result<AddonAddResult> add_remote_files(App& app, const ServerInstance& server, const std::vector<std::string>& paths) {
  auto host = remote_addon_folders(app, server);
  if (!host) return fail(host.error());
  // a panel takes files while its server runs
  if ((*host)->place() == files::Place::Ssh)
    if (auto stopped = (*host)->ensure_stopped(app, "켜져 있는 동안에는 SSH로 넣을 수 없어요. 먼저 정지해주세요.");
        !stopped)
      return fail(stopped.error());
  std::string_view folder_name = hand_addon_folder(server.core);
  auto picked = picked_addons(server.core, paths);
  if (!picked) return fail(picked.error());
  AddonAddResult result;
  for (const auto& [path, name] : *picked) {
    // Read when its turn comes, so the bytes of only one file are held at a time.
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(name + "을(를) 읽을 수 없어요: " + bytes.error());
    if (auto sent = (*host)->put(app, folder_name, name, *bytes, name); !sent) return fail(sent.error());
    result.added.push_back(name);
  }
  if (result.added.empty()) return fail(std::string(kNothingToAdd));
  append_audit_entry(app, server.id, "모드·플러그인", (*host)->audit_action("직접 추가 (SSH)", "직접 추가 (패널)"),
                     added_detail(result.added, {}));
  return result;
}

// Takes the paths as already permitted. add_addon_files asks may_use for each, and
// add_addon_upload passes only files stored or found for its caller; a new caller has to do the
// like.
Result<AddonAddResult> add_files(App& app, const std::string& id, const std::vector<std::string>& paths) {
  auto found = find_instance(id);
  if (!found) return fail(found.error());
  if (!is_local_server(*found)) return add_remote_files(app, *found, paths);
  return add_local_files(app, *found, paths);
}

}  // namespace

// Every path is checked before any is used, so one refused path refuses the whole call.
Result<AddonAddResult> add_addon_files(App& app, const Caller& caller, std::string id,
                                       std::vector<std::string> paths) {
  // a browser or an agent reaches this computer's files only through its own uploads
  for (const std::string& path : paths)
    if (!app.uploads().may_use(caller, path)) return fail(std::string(kWebRefusal));
  return add_files(app, id, paths);
}

// Turns each upload into a file on this computer, adds those like picked files, and removes them
// whatever came of it. The add-on gets its name from the last part of the stored path.
Result<AddonAddResult> add_addon_upload(App& app, const Caller& caller, std::string id,
                                        std::vector<UploadFile> files) {
  std::vector<fs::path> stored;
  auto clean_up = [&] {
    for (const fs::path& file : stored) app.uploads().remove(file);
  };
  for (const UploadFile& file : files) {
    // a file the upload route took first is already an upload of the caller's
    auto placed = file.upload.empty() ? files::store_upload(app.uploads(), caller, file.name, file.data)
                                      : app.uploads().find(caller, file.upload);
    if (!placed) {
      clean_up();
      return fail(placed.error());
    }
    // Recorded as soon as it is placed, so that a later failure in this loop removes it too.
    stored.push_back(std::move(*placed));
  }
  std::vector<std::string> paths;
  for (const fs::path& file : stored) paths.push_back(file.string());
  auto result = add_files(app, id, paths);
  // Must follow add_files, which reads the stored files.
  clean_up();
  return result;
}

}  // namespace ov::addons

/*
 * Creating a server means claiming a new folder, filling it, and adding a record to the server
 * list. One command fills the folder through a core install on a network worker, the other by
 * copying a jar the user picked and detecting what it holds. While the folder is being filled a
 * guard owns it, and only a successful save of the record releases that guard. Ids are kept apart
 * by a shared atomic, and folder names by the file system itself.
 */
#include "servers/create.hpp"
#include "core/result.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "cores/core_download.hpp"
#include "platform/local_tree.hpp"
#include "servers/core_detect.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "servers/launch_settings.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Folds ASCII letters by hand, so the locale plays no part: "Paper.JAR" passes, "server.jar.zip"
// does not. The four characters include the dot.
bool has_jar_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() != 4) return false;
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".jar";
}

// A fresh folder for a new server under the servers root, in its canonical form.
Result<fs::path> new_server_folder(std::string_view name) {
  auto root = servers_root();
  if (!root) return fail(root.error());
  auto claimed = claim_server_folder(*root, name);
  if (!claimed) return fail(claimed.error());
  // Resolved only after the claim, because a canonical path can be had only for a folder that
  // exists.
  return resolve_folder(*claimed, "서버 폴더를 확인할 수 없어요: ");
}

}  // namespace

Result<fs::path> claim_server_folder(const fs::path& parent, std::string_view name) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail("서버 폴더를 생성할 수 없어요: ", msg::failure_reason(ec.value()));
  std::string slug = folder_slug(name);
  // With "survival" and "survival_2" present, n reaches 3 and survival_3 is made. The mkdir is
  // test and claim in one; checking for existence first would leave a gap for another creation.
  for (unsigned n = 1;; ++n) {
    fs::path candidate = parent / (n == 1 ? slug : slug + "_" + std::to_string(n));
    if (::mkdir(candidate.c_str(), 0755) == 0) return candidate;
    // Only a taken name leads to the next number. Any other error, such as a read-only disk, would
    // come back for each candidate and the loop would never end.
    if (errno != EEXIST) return fail("서버 폴더를 생성할 수 없어요: ", msg::failure_reason(errno));
  }
}

Result<fs::path> resolve_folder(const fs::path& folder, std::string_view failure) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return fail(failure, msg::failure_reason(ec.value()));
  return strip_verbatim_prefix(canonical);
}

std::string new_instance_id() {
  static std::atomic<uint64_t> last{0};
  uint64_t now = unix_time_millis();
  // two servers made in the same millisecond still get their own ids
  uint64_t prev = last.load();
  uint64_t id;
  do {
    // If the last id was 1000, a clock reading of 1000 gives 1001, and so does one set back to
    // 990. When another thread gets in first, the failed exchange reloads prev and the id is
    // worked out again.
    id = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, id));
  return "instance-" + std::to_string(id);
}

std::string suggest_server_name() {
  std::vector<ServerInstance> list;
  // A list that cannot be read counts as empty, so the suggestion is then "서버 1". Gaps are filled:
  // with 1 and 3 in use the answer is 2.
  if (auto loaded = load_instances()) list = std::move(*loaded);
  for (unsigned n = 1;; ++n) {
    std::string name = "서버 " + std::to_string(n);
    bool taken = std::any_of(list.begin(), list.end(), [&](const ServerInstance& s) { return s.name == name; });
    if (!taken) return name;
  }
}

Result<std::string> suggest_server_name_command() { return suggest_server_name(); }

Result<> write_eula(const fs::path& folder) {
  std::ofstream out(folder / "eula.txt", std::ios::binary | std::ios::trunc);
  // The flush brings a write error, such as a full disk, out here where it can be returned; in the
  // stream's destructor it would be lost. A stream need not set errno, hence the EIO.
  if (!out || !(out << "eula=true\n") || !out.flush())
    return fail("EULA 파일을 생성할 수 없어요: ", msg::failure_reason(errno ? errno : EIO));
  return {};
}

namespace {

// The folder a create made, taken away again unless the create got as far
// as the server list: a failed create leaves nothing of its own behind.
class MadeFolder {
 public:
  explicit MadeFolder(fs::path path) : path_(std::move(path)) {}
  // Not copyable: a second guard on the same path would remove the folder when it went out of
  // scope, even after the first was told to keep it.
  MadeFolder(const MadeFolder&) = delete;
  MadeFolder& operator=(const MadeFolder&) = delete;
  ~MadeFolder() {
    if (!kept_) (void)platform::remove_tree(path_);
  }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

Result<InstanceView> create_instance(App& app, CreateInstanceInput input) {
  std::string name = trim(input.name);
  if (name.empty()) name = suggest_server_name();
  // Refused before a folder is claimed, so a missing consent leaves nothing on disk.
  if (!input.eulaAccepted) return fail("서버를 생성하려면 Minecraft EULA 동의가 필요해요.");
  auto folder = new_server_folder(name);
  if (!folder) return fail(folder.error());
  {
    auto list = load_instances();
    if (!list) return fail(list.error());
    // made just now: a folder the list names is someone's, never taken away
    if (registered_at(*list, *folder)) return fail("이 폴더는 이미 등록되어 있어요.");
  }
  MadeFolder made(*folder);
  if (auto eula = write_eula(*folder); !eula) return fail(eula.error());

  // a cancel left from an earlier run under this id must not stop this one
  if (!input.operationId.empty()) clear_download_cancel(input.operationId);
  std::string build = trim(input.coreBuild);
  std::optional<std::string> wanted_build;
  if (!build.empty()) wanted_build = build;
  auto installed = run_on_network_worker([&] {
    return cores::install_server_core(app.events(), input.core, input.version, wanted_build, *folder,
                                      input.operationId);
  });
  if (!installed) return fail(installed.error());
  // Written again because the install works in the same folder: whatever it left in eula.txt, the
  // accepted text is there at the end.
  if (auto eula = write_eula(*folder); !eula) return fail(eula.error());

  ServerInstance server;
  server.id = new_instance_id();
  server.name = name;
  server.path = path_text(*folder);
  server.core = input.core;
  server.version = input.version;
  // A successful install may still hold no jar path. The server is then started by script and
  // serverJar stays unset.
  server.launchMode = *installed ? "jar" : "script";
  if (*installed) server.serverJar = path_text(**installed);
  server.javaPath = "java";
  // 100 becomes 512 and 100000 becomes 65536. This has to come before the minimum, which is worked
  // out from the clamped maximum.
  server.maxMemoryMib = std::clamp<uint32_t>(input.maxMemoryMib, 512, 65536);
  server.minMemoryMib = effective_min_memory(input.minMemoryMib, server.maxMemoryMib);
  server.port = input.core == "Velocity" ? 25577 : 25565;
  server.coreBuild = build;
  server.createdAt = unix_time_secs();

  auto added = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    list.push_back(server);
    return {};
  });
  if (!added) return fail(added.error());
  // From here the list names the folder, so the guard must let go; otherwise returning would
  // delete a registered server's files.
  made.keep();
  return instance_view(app, std::move(server));
}

Result<InstanceView> create_instance_from_jar(App& app, std::string jar_path) {
  std::string source = trim(jar_path);
  fs::path jar = source;
  std::error_code ec;
  if (source.empty() || !fs::is_regular_file(jar, ec) || !has_jar_extension(jar))
    return fail("jar 파일을 선택해주세요.");
  // The jar is checked before a folder is claimed, so a refused file leaves no trace.
  if (auto checked = check_downloaded_jar(jar); !checked) return fail(checked.error());

  std::string name = suggest_server_name();
  auto folder = new_server_folder(name);
  if (!folder) return fail(folder.error());
  MadeFolder made(*folder);

  fs::path server_jar = *folder / "server.jar";
  // The server gets its own copy, so the user can later move or delete the picked file without
  // breaking it.
  fs::copy_file(jar, server_jar, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("코어 파일을 복사할 수 없어요: ", msg::failure_reason(ec.value()));
  if (auto eula = write_eula(*folder); !eula) return fail(eula.error());
  DetectedCore detected = detect_core(*folder, server_jar);

  ServerInstance server;
  server.id = new_instance_id();
  server.name = name;
  server.path = path_text(*folder);
  server.core = detected.core;
  server.version = detected.version.value_or(std::string(kUnknownVersion));
  server.launchMode = "jar";
  server.serverJar = path_text(server_jar);
  server.javaPath = "java";
  server.maxMemoryMib = 4096;
  server.minMemoryMib = 4096;
  server.port = detected.core == "Velocity" ? 25577 : 25565;
  server.createdAt = unix_time_secs();

  auto added = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    list.push_back(server);
    return {};
  });
  if (!added) return fail(added.error());
  made.keep();
  // Logged only once the server is registered. The entry keeps the path the user picked, which the
  // record itself does not hold.
  append_audit_entry(app, server.id, "서버", "코어 파일로 생성", source);
  return instance_view(app, std::move(server));
}

}  // namespace ov

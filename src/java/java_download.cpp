/*
 * Fetches JDK builds over the network, installs them under the app's runtimes folder and deletes
 * them again. A download runs on a network worker under a lock for its major: the archive is
 * checked against its digest, unpacked into a sibling ".partial" folder and then renamed into
 * place. The window follows along through one event name that carries both stage changes and byte
 * progress. Removal works from a path's text alone, so it proves that the path lies in a real
 * child of the runtimes folder before deleting, and then sets servers that used this path back to
 * automatic Java.
 */
#include "java/java_download.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/checksums.hpp"
#include "core/downloads.hpp"
#include "core/event_hub.hpp"
#include "core/guarded.hpp"
#include "core/http_client.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "cores/publishers.hpp"
#include "java/java_archive.hpp"
#include "json/json.hpp"
#include "platform/local_tree.hpp"
#include "records/download.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kJavaEvent = "java-download";
constexpr std::string_view kNotOurJava = "Drovank이 받아 둔 Java가 아니에요. 이건 지울 수 없어요.";
constexpr std::string_view kRuntimeFolderFailed = "Java 런타임 폴더를 생성할 수 없어요: ";

// A fresh install sends "downloading", then progress records, "extracting" and "complete". Reusing
// a runtime that is already there sends nothing.
void send_java_stage(EventHub& events, std::string_view stage, uint32_t major) {
  events.emit(kJavaEvent, json::to_compact(JavaDownloadStage{std::string(stage), major}));
}

JavaRuntime managed_runtime(const fs::path& program, uint32_t major) {
  return {path_text(program), major, std::string(kManagedJavaSource), true};
}

// Downloads of one major share one runtime folder and archive name.
KeyedLocks<uint32_t>& major_locks() {
  // One table for the whole process. Every download has to take its lock from here, or two of them
  // could write the same archive and ".partial" folder.
  static KeyedLocks<uint32_t> locks;
  return locks;
}

// The download itself, under the major's lock.
Result<JavaRuntime> fetch_java_runtime(EventHub& events, uint32_t major) {
  auto dir = runtime_dir_for_major(major);
  if (!dir) return fail(dir.error());
  std::lock_guard serial(major_locks().of(major));
  // The look must come after the lock is taken: a caller that waited finds what the previous
  // holder installed and returns without any network request.
  if (auto program = find_java_exe(*dir)) return managed_runtime(*program, major);

  send_java_stage(events, "downloading", major);
  auto client = http::http_client_with_timeout(180);
  if (!client) return fail(client.error());
  std::string url = std::string(cores::kAdoptiumApi) + "/v3/assets/latest/" + std::to_string(major) +
                    "/hotspot?architecture=" + cores::path_segment(adoptium_architecture()) +
                    "&image_type=jdk&os=linux&vendor=eclipse";
  auto reply = cores::get_json(*client, url, {"Java 다운로드 정보를 가져올 수 없어요: "});
  if (!reply) return fail(reply.error());
  // The reply should be a list of builds. An empty one means there is nothing to offer for this
  // major, and the check also has to precede the [0] below.
  if (!reply->is_array() || reply->empty())
    return fail("Java " + std::to_string(major) + " 런타임을 찾을 수 없어요.");
  const json::Value& first = (*reply)[0];
  auto link = cores::text_at(first, "/binary/package/link");
  if (!link) return fail("Java 다운로드 주소가 형식이 맞지 않아요.");
  auto checksum = cores::text_at(first, "/binary/package/checksum");
  if (!checksum) return fail("Java 다운로드 SHA-256 정보가 없어요.");

  // The archive lies inside the runtime folder, not the partial one, so it never mixes with the
  // unpacked files.
  fs::path archive = *dir / "runtime.tar.gz";
  std::optional<uint64_t> last_percent;
  JavaDownloadProgress progress{"downloading", major};
  // Called repeatedly during the transfer, but emits only when the whole percentage changes: 50 of
  // 200 bytes gives 25, and 51 of 200 gives 25 again and stays silent. The first call is always
  // reported because last_percent starts empty. Without a known total the percentage stays 0.
  auto report = [&](uint64_t received, std::optional<uint64_t> total) {
    uint64_t percent = total && *total > 0 ? received * 100 / *total : 0;
    if (last_percent == percent) return;
    last_percent = percent;
    progress.received = received;
    progress.total = total;
    events.emit(kJavaEvent, json::to_compact(progress));
  };
  if (auto got = download_file(*client, *link, archive, report); !got) return fail(got.error());
  std::error_code ignored;
  // The digest is compared before the unpacker reads a byte of the archive. A mismatch deletes the
  // file and ends the download.
  if (auto checked = verify_sha256(archive, *checksum); !checked) {
    fs::remove(archive, ignored);
    return fail(checked.error());
  }

  send_java_stage(events, "extracting", major);
  // Unpacked beside the runtime folder and moved in whole: a runtime folder
  // never holds half a runtime.
  fs::path partial = dir->parent_path() / (dir->filename().string() + ".partial");
  // An interrupted run can leave this folder behind. create_directory reports no error for a
  // folder that already exists, so without this removal old files could mix with the new ones.
  ignored = platform::remove_tree(partial);
  std::error_code ec;
  fs::create_directory(partial, ec);
  if (ec) return fail(kRuntimeFolderFailed, msg::failure_reason(ec.value()));
  auto discard = [&] { ignored = platform::remove_tree(partial); };
  if (auto unpacked = extract_java_archive(archive, partial); !unpacked) {
    discard();
    return fail(unpacked.error());
  }
  fs::remove(archive, ignored);
  // Looked for while still in the partial folder, so an archive without bin/java is dropped before
  // the runtime folder is touched.
  if (!find_java_exe(partial)) {
    discard();
    return fail("설치한 Java 런타임에서 java를 찾지 못했어요.");
  }
  // nothing usable is in the runtime folder (it was looked at under the lock)
  ignored = platform::remove_tree(*dir);
  // Both folders share a parent, so this is a plain rename and no copy. The target is cleared
  // first because a rename onto a folder that still has content fails.
  fs::rename(partial, *dir, ec);
  if (ec) {
    discard();
    return fail(kRuntimeFolderFailed, msg::failure_reason(ec.value()));
  }
  // Searched again because the path found in the partial folder is no longer valid after the move.
  auto program = find_java_exe(*dir);
  if (!program) return fail("설치한 Java 런타임에서 java를 찾지 못했어요.");
  send_java_stage(events, "complete", major);
  return managed_runtime(*program, major);
}

// Path parts as written; "." and ".." refused by the caller.
std::vector<std::string> runtime_path_parts(std::string_view text) {
  // Empty pieces are dropped, so "/data//app/" and "/data/app" both give "data", "app". This also
  // loses the leading slash, which is why the caller checks separately that the path is absolute.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    std::string_view part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

Result<fs::path> runtimes_dir() {
  auto data = make_app_data_dir();
  if (!data) return fail(data.error());
  fs::path dir = *data / "runtimes";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(kRuntimeFolderFailed, msg::failure_reason(ec.value()));
  return dir;
}

Result<fs::path> runtime_dir_for_major(uint32_t major) {
  auto root = runtimes_dir();
  if (!root) return fail(root.error());
  fs::path dir = *root / ("temurin-" + std::to_string(major));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(kRuntimeFolderFailed, msg::failure_reason(ec.value()));
  return dir;
}

std::optional<fs::path> find_java_exe(const fs::path& folder) {
  std::error_code ec;
  // A symbolic link to a regular file counts too, since is_regular_file follows links.
  auto program_in = [&](const fs::path& dir) -> std::optional<fs::path> {
    fs::path program = dir / "bin" / "java";
    if (fs::is_regular_file(program, ec)) return program;
    return std::nullopt;
  };
  // The folder itself goes first. The search of its children covers archives that wrap everything
  // in one top-level folder, and it goes no deeper than that one level.
  if (auto found = program_in(folder)) return found;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  std::vector<fs::path> children;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    children.push_back(it->path());
  }
  // listing order is the file system's; a fixed order keeps the choice stable
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children)
    if (auto found = program_in(child)) return found;
  return std::nullopt;
}

std::string adoptium_architecture() {
  utsname machine{};
  // Without an answer from the system, x64 is assumed.
  if (::uname(&machine) != 0) return "x64";
  std::string_view name = machine.machine;
  if (name == "x86_64" || name == "amd64") return "x64";
  if (name == "aarch64" || name == "arm64") return "aarch64";
  if (name.starts_with("armv7") || name.starts_with("armv6")) return "arm";
  if (name == "i686" || name == "i386") return "x86";
  // An unknown machine name is passed on as it is, for example "riscv64", and the service decides
  // whether it has a build for it.
  return std::string(name);
}

Result<JavaRuntime> download_java_runtime(EventHub& events, uint32_t major) {
  // The fetch has many early returns, so "failed" is sent in one place here and covers each of
  // them.
  auto runtime = run_on_network_worker([&] { return fetch_java_runtime(events, major); });
  if (!runtime) send_java_stage(events, "failed", major);
  return runtime;
}

Result<JavaRuntime> download_java(App& app, uint32_t major) { return download_java_runtime(app.events(), major); }

Result<uint32_t> remove_runtime(std::string_view path) {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  auto parts = runtime_path_parts(path);
  // no climbing and no relative paths: the text must name the place it is in
  for (const std::string& part : parts)
    if (part == "." || part == "..") return fail(std::string(kNotOurJava));
  // "data/app/runtimes/x" would split into the same parts as its absolute form, so only this test
  // tells them apart.
  if (path.empty() || path.front() != '/') return fail(std::string(kNotOurJava));

  auto runtimes = runtime_path_parts(path_text(*data / "runtimes"));
  // Compared part by part and not as a text prefix, so "/data/app/runtimes-old/x" does not match
  // "/data/app/runtimes". The runtimes folder itself is refused as well, because at least one part
  // must follow it.
  if (parts.size() <= runtimes.size() || !std::equal(runtimes.begin(), runtimes.end(), parts.begin()))
    return fail(std::string(kNotOurJava));
  fs::path folder = "/";
  // Takes exactly one part beyond the runtimes folder. With
  // "/data/app/runtimes/temurin-21/jdk/bin/java" the result is "/data/app/runtimes/temurin-21", so
  // the whole runtime goes and not just the program. The size check above keeps the last index in
  // range.
  for (size_t i = 0; i <= runtimes.size(); ++i) folder /= parts[i];

  // The folder itself, never a link planted in its place, and really a
  // child of the runtimes folder.
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder is not taken for a folder.
  auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(status)) return fail(std::string(kNotOurJava));
  fs::path real_parent = fs::canonical(folder.parent_path(), ec);
  if (ec) return fail(std::string(kNotOurJava));
  // Both sides are resolved before the comparison, so a link higher up in the app data path does
  // no harm as long as both lead to the same place.
  fs::path real_runtimes = fs::canonical(*data / "runtimes", ec);
  if (ec || real_parent != real_runtimes) return fail(std::string(kNotOurJava));

  ec = platform::remove_tree(folder);
  if (ec) return fail("Java를 제거할 수 없어요. 서버가 그 Java로 돌고 있지는 않나요? (" + msg::failure_reason(ec.value()) + ")");
  std::string name = path_text(folder.filename());
  size_t dash = name.rfind('-');
  if (dash == std::string::npos) return 0u;
  // "temurin-21" gives 21; text after the dash that is not a number gives 0.
  return parse_whole_number(std::string_view(name).substr(dash + 1)).value_or(0);
}

Result<std::string> remove_java_runtime(std::string path) {
  // Runs before the server list is touched, so a refused or failed removal leaves each server's
  // choice as it was.
  auto major = remove_runtime(path);
  if (!major) return fail(major.error());
  {
    // servers that ran on it go back to automatic Java
    auto held = lock_instances();
    // Loaded, changed and saved under one lock, so that no other holder's change to the list gets
    // lost in between. Only servers whose stored text equals `path` exactly are reset.
    auto list = load_instances();
    if (!list) return fail(list.error());
    bool changed = false;
    for (ServerInstance& server : *list)
      if (server.javaPath == path) {
        server.javaPath = "java";
        changed = true;
      }
    if (changed)
      if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  }
  if (*major == 0) return std::string("Java를 제거했어요.");
  return "Java " + std::to_string(*major) + "을(를) 제거했어요.";
}

}  // namespace ov

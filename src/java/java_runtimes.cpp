/*
 * Finds Java programs on this machine and decides which Java major a server version needs. A
 * search gathers candidates from the given places, drops those that lead to the same real file,
 * asks the remaining ones for their version and sorts the answers. The needed major comes from the
 * version text alone and does not depend on what is installed.
 */
#include "java/java_runtimes.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/text.hpp"
#include "core/java_probe.hpp"
#include "core/list_orders.hpp"
#include "core/paths.hpp"
#include "core/workers.hpp"
#include "json/types.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

OV_DEFINE_RECORD(ov::JavaRuntime, "컴퓨터에서 찾아낸 Java 하나입니다.",
  OV_FIELD(path, Required, ""),
  OV_FIELD(major, Required,
           "21, 17 같은 큰 번호입니다. SSH 서버의 Java 목록에서 0이면 그 Java가 버전을 읽을 수 있게 말하지 않았어요."),
  OV_FIELD(source, Required, "어디서 찾았는지 사람이 읽을 수 있게 적어 둡니다."),
  OV_FIELD(managed, Required,
           "**앱이 직접 받아 둔 것만 제거할 수 있습니다.** 남이 깐 Java를 우리가\n"
           "지우면 그 사람의 다른 프로그램까지 함께 망가집니다."))

namespace ov {
namespace {

struct Candidate {
  fs::path path;
  std::string source;
};

// Distros link one runtime under several names (default-java, java-1.17.0-…);
// a full path is known by where it really leads, so each runtime is listed once.
std::string dedup_key(const fs::path& program) {
  // The bare name is looked up through PATH when it is run, while canonical would resolve it
  // against the current folder. It therefore keeps a key of its own and can be listed beside the
  // same program's full path.
  if (program == "java") return "java";
  std::error_code ec;
  fs::path real = fs::canonical(program, ec);
  // A path that cannot be resolved is known by its own text.
  return path_text(ec ? program : real);
}

}  // namespace

JavaSearchPlaces default_java_search_places() {
  JavaSearchPlaces places;
  // An empty JAVA_HOME counts as unset. One that is not valid UTF-8 is skipped, as runtimes are
  // reported with their path as text.
  if (const char* home = std::getenv("JAVA_HOME"); home && *home && is_valid_utf8(home))
    places.java_home = fs::path(home);
  places.system_folders = {"/usr/lib/jvm"};
  if (auto dir = app_data_dir()) places.app_runtimes = *dir / "runtimes";
  return places;
}

// Errors only shorten the result: a folder that cannot be listed adds nothing beyond its own
// bin/java. Linked folders are entered too, and `depth` is what ends the recursion if links form a
// loop.
void collect_java_exes(const fs::path& folder, unsigned depth, std::vector<fs::path>& found) {
  std::error_code ec;
  fs::path program = folder / "bin" / "java";
  if (fs::is_regular_file(program, ec)) found.push_back(program);
  if (depth == 0) return;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  std::vector<fs::path> folders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // A separate error code, so that one unreadable entry does not end the loop over its siblings.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) folders.push_back(it->path());
  }
  // listing order is the file system's; a fixed order keeps results stable
  std::sort(folders.begin(), folders.end());
  for (const fs::path& sub : folders) collect_java_exes(sub, depth - 1, found);
}

std::vector<JavaRuntime> find_java_runtimes(const JavaSearchPlaces& places) {
  // The order of the blocks matters: the first candidate with a given key wins and its source is
  // the one shown. A runtime that JAVA_HOME points to keeps that label even if it also lies in a
  // system folder.
  std::vector<Candidate> candidates;
  std::error_code ec;
  if (places.java_home) {
    fs::path program = *places.java_home / "bin" / "java";
    if (fs::is_regular_file(program, ec)) candidates.push_back({program, "JAVA_HOME"});
  }
  for (const fs::path& folder : places.system_folders) {
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<fs::path> found;
    collect_java_exes(folder, 2, found);
    for (auto& program : found) candidates.push_back({program, path_text(folder)});
  }
  if (places.app_runtimes) {
    std::vector<fs::path> found;
    // Two levels reach runtimes/temurin-21/<top folder>/bin/java, the layout of an archive that
    // has a top-level folder of its own.
    collect_java_exes(*places.app_runtimes, 2, found);
    for (auto& program : found) candidates.push_back({program, std::string(kManagedJavaSource)});
  }
  // the loop's probe drops it when it does not answer
  if (places.path_java) candidates.push_back({"java", "PATH"});

  std::set<std::string> seen;
  std::vector<JavaRuntime> runtimes;
  for (const Candidate& candidate : candidates) {
    // recorded before probing: a failed probe still hides later aliases
    if (!seen.insert(dedup_key(candidate.path)).second) continue;
    auto major = probe_java_version(candidate.path);
    if (!major) continue;
    runtimes.push_back({path_text(candidate.path), *major, candidate.source,
                        candidate.source == kManagedJavaSource});
  }
  sort_java_runtimes_by_major(runtimes);
  return runtimes;
}

std::vector<JavaRuntime> find_java_runtimes() { return find_java_runtimes(default_java_search_places()); }

// Reads the version as numbers between dots and returns the major for its range. "1.20.4" gives
// 17, "1.20.5" gives 21 and "1.17.1" gives 16; text without any number gives 8.
uint32_t required_java_major(std::string_view core, std::string_view version) {
  if (core == "Velocity") return 25;
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  std::vector<uint32_t> numbers;
  size_t start = 0;
  while (start <= version.size()) {
    size_t dot = version.find('.', start);
    if (dot == std::string_view::npos) dot = version.size();
    // each piece's leading digits: "1.21-pre1" is a 1.21, "20.5-rc1" a 20.5
    std::string_view piece = version.substr(start, dot - start);
    size_t digits = piece.starts_with('+') ? 1 : 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    if (auto n = parse_whole_number(piece.substr(0, digits))) numbers.push_back(*n);
    start = dot + 1;
  }
  if (numbers.empty()) return 8;
  // Must come before the minor is picked, since a first number of 26 or more settles the answer by
  // itself.
  if (numbers[0] >= 26) return 25;
  // In "1.20.5" the minor is the second number, in "20.5" the first. Both end up as minor 20,
  // patch 5.
  size_t minor_at = numbers[0] == 1 ? 1 : 0;
  // A lone "1" has no minor to judge by.
  if (numbers.size() <= minor_at) return 8;
  uint32_t minor = numbers[minor_at];
  uint32_t patch = numbers.size() > minor_at + 1 ? numbers[minor_at + 1] : 0;
  if (minor > 20 || (minor == 20 && patch >= 5)) return 21;
  if (minor >= 18 && minor <= 20) return 17;
  if (minor == 17) return 16;
  return 8;
}

std::vector<JavaRuntime> list_java_runtimes() {
  // Probing runs a program for each candidate, so the search is handed to a worker.
  return run_on_network_worker([] { return find_java_runtimes(); });
}

Result<uint32_t> required_java(const std::string& id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  return required_java_major(server->core, server->version);
}

}  // namespace ov

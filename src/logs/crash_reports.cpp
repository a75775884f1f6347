/*
 * Reads crash reports and names the jars that probably caused them. Local reports are opened
 * relative to a folder descriptor, remote ones are fetched through the instance file functions,
 * and both end in analyze_crash_report, which works on text alone. That function takes package
 * names from the stack frames and scores each jar whose file name contains one. Both listings
 * choose the newest reports first and gather the jar names only when there is a report to analyze.
 */
#include "logs/crash_reports.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>

#include "base/text.hpp"
#include "core/line_cutter.hpp"
#include "core/list_orders.hpp"
#include "core/messages.hpp"
#include "files/instance_files.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::logs {
namespace {

constexpr std::string_view kReportUnreadable = "크래시 리포트를 읽을 수 없어요: ";
// Limits on the work and on the result: lines searched for stack frames, lines copied into the
// excerpt, suspects kept, and the shortest token worth matching, since one or two letters would
// occur in many unrelated jar names.
constexpr size_t kFrameLines = 400;
constexpr size_t kExcerptLines = 60;
constexpr size_t kSuspectsKept = 5;
constexpr size_t kShortestToken = 3;

// Three lists steer stack_frame_token: a frame starting with a platform root is dropped, a vendor
// root is skipped in favour of the part after it, and a game package says nothing about which mod
// is at fault.
constexpr std::array<std::string_view, 6> kPlatformRoots = {"jdk", "sun", "java", "javax", "scala", "kotlin"};
constexpr std::array<std::string_view, 7> kVendorRoots = {"net", "com", "org", "dev", "xyz", "io", "me"};
constexpr std::array<std::string_view, 7> kGamePackages = {"bukkit",    "papermc",  "fabricmc",      "spigotmc",
                                                           "minecraft", "neoforged", "minecraftforge"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_jar_name(std::string_view name) { return ascii_lower(name).ends_with(".jar"); }

// Names in one folder beneath the server folder; none when it cannot be read.
std::vector<std::string> names_in(int root, std::string_view folder) {
  std::vector<std::string> out;
  auto fd = platform::open_beneath(root, folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return out;
  DIR* stream = ::fdopendir(fd->get());
  if (!stream) return out;
  // After fdopendir succeeds the stream owns the descriptor and closedir closes it, so it is
  // released here; on the failure path above, the handle still closes it.
  fd->release();
  while (dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") out.push_back(to_utf8_lossy(name));
  }
  ::closedir(stream);
  return out;
}

// The last dot decides and case does not matter: "crash.TXT" counts, while a file named just
// ".txt" does not.
bool is_txt_report(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && ascii_lower(name.substr(dot + 1)) == "txt";
}

Result<CrashReport> read_report_beneath(int reports_dir, const std::string& name,
                                        const std::vector<std::string>& jars) {
  // a FIFO or device of a report's name is refused at once, never waited on
  struct stat st{};
  auto fd = platform::open_file_at(reports_dir, name.c_str(), false, &st);
  if (!fd) return fail(kReportUnreadable, platform::not_a_file(fd.error()) ? "not a file" : msg::failure_reason(fd.error()));
  // Refuses a large file before any of it is read. The check inside the loop is still needed, as
  // the file can grow after its size was taken.
  if (static_cast<uint64_t>(st.st_size) > kCrashReportMostBytes) return fail(kReportUnreadable, "file too large");
  std::string text;
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    // A read interrupted by a signal has not failed and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(kReportUnreadable, msg::failure_reason(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kCrashReportMostBytes) return fail(kReportUnreadable, "file too large");
  }
  if (!is_valid_utf8(text)) return fail(kReportUnreadable, "stream did not contain valid UTF-8");
  // A time before 1970 is negative and would become a huge number in the unsigned cast, sorting as
  // the newest.
  uint64_t created = st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec);
  return analyze_crash_report(text, name, created, jars);
}

}  // namespace

// Reduces a frame to one lowercase package part. "at com.example.mymod.Foo.run(Foo.java:12)" gives
// "example", "at mymod.core.Foo.run(Foo.java:12)" gives "mymod", and "at
// java.util.List.of(List.java:5)" gives none.
std::optional<std::string> stack_frame_token(std::string_view line) {
  std::string trimmed = trim(line);
  std::string_view t = trimmed;
  if (!t.starts_with("at ")) return std::nullopt;
  t.remove_prefix(3);
  // Cuts off the source position first, because the dot in "Foo.java" would otherwise count as a
  // separator. Without a parenthesis the whole text stays.
  t = t.substr(0, t.find('('));
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = t.find('.', start);
    parts.push_back(t.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Fewer than three parts cannot be package, class and method, so there is no package to name.
  // This also makes parts[1] below valid.
  if (parts.size() < 3 || one_of(kPlatformRoots, parts[0])) return std::nullopt;
  std::string_view candidate = one_of(kVendorRoots, parts[0]) ? parts[1] : parts[0];
  if (one_of(kGamePackages, candidate)) return std::nullopt;
  return ascii_lower(candidate);
}

// Needs no file access, so local and remote reports share it. jar_names are matched in lowercase
// but returned in their own spelling. A report without frames or matching jars still gets its
// other fields, with an empty suspect list.
CrashReport analyze_crash_report(std::string_view text, std::string file_name, uint64_t created_at,
                                 const std::vector<std::string>& jar_names) {
  std::vector<std::string> lines = cut_lines(text);
  CrashReport report;
  report.fileName = std::move(file_name);
  report.createdAt = created_at;
  report.description = std::string(kNoDescription);
  for (const std::string& line : lines) {
    std::string t = trim(line);
    if (t.starts_with("Description:")) {
      // 12 is the length of "Description:"; only the first such line is used, and without one the
      // default text set above stays.
      report.description = trim(std::string_view(t).substr(12));
      break;
    }
  }
  for (const std::string& line : lines) {
    std::string t = trim(line);
    if ((t.find("Exception") != std::string::npos || t.find("Error") != std::string::npos) &&
        t.find(':') != std::string::npos && !t.starts_with("at ") && !t.starts_with("--")) {
      report.exception = std::move(t);
      break;
    }
  }
  // A vector rather than a set, because the order of first appearance becomes the weight below.
  std::vector<std::string> tokens;
  for (size_t i = 0; i < lines.size() && i < kFrameLines; ++i)
    if (auto token = stack_frame_token(lines[i]))
      if (std::find(tokens.begin(), tokens.end(), *token) == tokens.end()) tokens.push_back(std::move(*token));
  std::map<std::string, uint64_t> scores;
  std::vector<std::string> lowered;
  for (const std::string& jar : jar_names) lowered.push_back(ascii_lower(jar));
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (utf8_length(tokens[i]) < kShortestToken) continue;
    // Frames nearer the top weigh more. With three tokens the weights are 3, 2 and 1, so a jar
    // whose name contains the first and the third scores 4. Tokens skipped as too short still hold
    // their place in this count.
    uint64_t weight = tokens.size() - i;
    for (size_t j = 0; j < jar_names.size(); ++j)
      if (lowered[j].find(tokens[i]) != std::string::npos) scores[jar_names[j]] += weight;
  }
  std::vector<std::pair<std::string, uint64_t>> ranked(scores.begin(), scores.end());
  sort_crash_suspects_by_score(ranked);
  for (size_t i = 0; i < ranked.size() && i < kSuspectsKept; ++i) report.suspects.push_back(ranked[i].first);
  for (size_t i = 0; i < lines.size() && i < kExcerptLines; ++i) {
    // Puts the line break between lines only, so the excerpt does not end in one.
    if (i) report.excerpt += '\n';
    report.excerpt += lines[i];
  }
  return report;
}

// A missing or unreadable folder just adds no names; a report can still be analyzed without them,
// only without suspects.
std::vector<std::string> local_jar_names(const fs::path& server_folder) {
  std::vector<std::string> out;
  platform::UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return out;
  for (std::string_view folder : {"mods", "plugins"})
    for (std::string& name : names_in(root.get(), folder))
      if (is_jar_name(name)) out.push_back(std::move(name));
  return out;
}

// Opens the parent folder and then the file by its name within it, so a single report passes the
// same checks as one from the listing.
Result<CrashReport> read_crash_report(const fs::path& report, const std::vector<std::string>& jars) {
  platform::UniqueFd dir(::open(report.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(kReportUnreadable, msg::failure_reason(errno));
  return read_report_beneath(dir.get(), report.filename().string(), jars);
}

// For callers that can do without a report: the reason for a failure is dropped.
std::optional<CrashReport> crash_report_from_file(const fs::path& report, const fs::path& server_folder) {
  auto read = read_crash_report(report, local_jar_names(server_folder));
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::vector<CrashReport> list_local_crash_reports(const fs::path& server_folder) {
  std::vector<CrashReport> out;
  platform::UniqueFd root(::open(server_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return out;
  auto reports = platform::open_beneath(root.get(), "crash-reports", O_RDONLY | O_DIRECTORY);
  if (!reports) return out;
  // newest first by the listing's own times, so only the reports shown are
  // read; FIFOs, sockets, devices and links are no reports
  std::vector<std::pair<std::string, uint64_t>> found;
  for (std::string& name : names_in(root.get(), "crash-reports")) {
    struct stat st{};
    if (!is_txt_report(name) || ::fstatat(reports->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    found.emplace_back(std::move(name), st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec));
  }
  // Returns before the mod and plugin folders are read, which would be wasted work with no report.
  if (found.empty()) return out;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> jars = local_jar_names(server_folder);
  for (const auto& [name, at] : found) {
    // The limit counts reports that were read, so one that fails makes room for the next older
    // one.
    if (out.size() == kLocalCrashReports) break;
    if (auto report = read_report_beneath(reports->get(), name, jars)) out.push_back(std::move(*report));
  }
  // Each report carries the time taken when it was opened, which can differ from the listing's if
  // the file changed in between, so the result is ordered once more.
  sort_crash_reports_newest_first(out);
  return out;
}

// Only an unknown server id is an error. A remote folder that cannot be listed gives an empty
// list, as a missing local one does.
Result<std::vector<CrashReport>> list_crash_reports(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_server(*server)) return list_local_crash_reports(server->path);
  std::vector<CrashReport> out;
  auto listed = files::list_remote_instance_dir(app, *server, "crash-reports");
  if (!listed) return out;
  std::vector<FileRow> rows = std::move(*listed);
  // Filtering has to come before the cut to kRemoteCrashReports, or folders and other files would
  // use up places.
  std::erase_if(rows, [](const FileRow& row) { return row.directory || !ascii_lower(row.name).ends_with(".txt"); });
  sort_files_newest_first(rows);
  // Cut before any download to bound the remote traffic; unlike in the local listing, a report
  // that then cannot be read is not replaced by an older one.
  if (rows.size() > kRemoteCrashReports) rows.resize(kRemoteCrashReports);
  if (rows.empty()) return out;
  std::vector<std::string> jars;
  for (std::string_view folder : {"mods", "plugins"})
    if (auto entries = files::list_remote_instance_dir(app, *server, folder))
      for (const FileRow& row : *entries)
        if (is_jar_name(row.name)) jars.push_back(row.name);
  for (const FileRow& row : rows) {
    auto bytes = files::read_remote_instance_bytes(app, *server, "crash-reports/" + row.name, kCrashReportMostBytes);
    if (!bytes) continue;
    // Bytes that are not UTF-8 are converted lossily here, whereas a local report containing them
    // is refused.
    out.push_back(analyze_crash_report(to_utf8_lossy(*bytes), row.name, row.modifiedAt, jars));
  }
  return out;
}

}  // namespace ov::logs

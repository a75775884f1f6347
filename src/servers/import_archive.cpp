/*
 * Turns a zip archive into a registered server by walking the same file three times: to list the
 * names, to plan which entries land, and to write them. The names decide whether a top folder is
 * stripped, and the plan yields the positions that unpacking leaves out. Planning and unpacking
 * put entries through the same path rule, so both see the same set. Listing and planning come
 * before the new folder is claimed, so an archive refused there leaves nothing on disk.
 * Registration comes last because it inspects the unpacked files.
 */
#include "servers/import_archive.hpp"
#include "core/messages.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <vector>

#include "base/text.hpp"
#include "core/paths.hpp"
#include "files/relative_path.hpp"
#include "platform/local_tree.hpp"
#include "servers/create.hpp"
#include "servers/import_folder.hpp"
#include "servers/zip_entries.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::array<std::string_view, 6> kServerMarkers = {"server.properties", "server.jar",  "eula.txt",
                                                            "run.bat",           "velocity.toml", "bungeecord.jar"};

bool is_marker(std::string_view name) {
  for (std::string_view marker : kServerMarkers)
    if (equal_ignoring_ascii_case(name, marker)) return true;
  return false;
}

// "MyServer/" when the server lies one level down in that folder.
std::optional<std::string> find_top_folder(const std::vector<std::string>& names) {
  // A marker at the root wins whatever the entry order, hence a loop of its own first: with
  // "old/server.jar" listed before "server.jar", nothing is stripped.
  for (const std::string& name : names)
    if (is_marker(name)) return std::nullopt;
  for (const std::string& name : names) {
    size_t slash = name.find('/');
    // All that follows the first slash must equal a marker: "MyServer/eula.txt" gives "MyServer/",
    // while "a/b/eula.txt" leaves "b/eula.txt" and does not match. If several folders qualify, the
    // first in archive order is taken.
    if (slash != std::string::npos && is_marker(std::string_view(name).substr(slash + 1)))
      return name.substr(0, slash + 1);
  }
  return std::nullopt;
}

// An archive of no entries is only its end record, which the reader refuses
// to open; it is told apart from a file that is no zip at all.
bool is_empty_zip(const fs::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  auto size = static_cast<size_t>(in.tellg());
  // A zip's end record is 22 bytes plus a comment of at most 65535, so the last 65557 bytes are
  // enough to hold it; a shorter file is read whole.
  size_t tail_size = std::min<size_t>(size, 22 + 0xFFFF);
  std::string tail(tail_size, '\0');
  in.seekg(static_cast<std::streamoff>(size - tail_size));
  if (!in.read(tail.data(), static_cast<std::streamsize>(tail_size))) return false;
  size_t at = tail.rfind(std::string_view("PK\x05\x06", 4));
  // The fixed 22 bytes must fit in the tail, which also keeps the reads at offsets 10 and 11 in
  // range. Those two bytes are the total entry count.
  if (at == std::string::npos || at + 22 > tail.size()) return false;
  return tail[at + 10] == 0 && tail[at + 11] == 0;
}

std::string folder_name_of(const fs::path& archive) {
  std::string file = archive.filename().native();
  size_t dot = file.rfind('.');
  // Just the last extension is cut, so "pack.1.zip" gives "pack.1". A name whose last dot is its
  // first character, such as ".zip", stays whole instead of becoming empty.
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  if (!is_valid_utf8(stem) || trim(stem).empty()) return "가져온 서버";
  return stem;
}

Result<> write_entry(const fs::path& target, unsigned permissions, const ZipDataReader& read) {
  // O_NOFOLLOW fails the open when the target itself is a link, and O_TRUNC empties a file already
  // there. The mode applies to a newly created file and is narrowed by the umask; 0 falls back to
  // 0644.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  permissions ? permissions : 0644);
  if (fd < 0) return fail(msg::failure_reason(errno));
  auto copied = read([&](std::string_view chunk) -> Result<> {
    // write may accept just part of a chunk, so the loop drops what was taken and goes on; a call
    // interrupted by a signal is repeated.
    while (!chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(msg::failure_reason(errno));
      chunk.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  });
  // The descriptor is closed on success and failure alike. A close error counts only when the copy
  // succeeded, so it does not hide the earlier cause.
  if (::close(fd) != 0 && copied) return fail(msg::failure_reason(errno));
  return copied;
}

// The entry's components below the new folder: none for an entry outside
// the top folder, the top folder itself, or a name that climbs out.
std::optional<std::vector<std::string>> import_parts(const ZipEntryInfo& entry,
                                                     const std::vector<std::string>& top_parts) {
  auto parts = entry_parts(entry.name, DotDot::Climb);
  if (!parts) return std::nullopt;
  if (!top_parts.empty()) {
    // With top parts {"MyServer"}, "MyServer/world/level.dat" becomes {"world", "level.dat"},
    // "notes.txt" is dropped, and "MyServer/" ends up empty and is dropped below. The size check
    // must come first, as std::equal reads as many parts as the top folder has.
    if (parts->size() < top_parts.size() || !std::equal(top_parts.begin(), top_parts.end(), parts->begin()))
      return std::nullopt;
    parts->erase(parts->begin(), parts->begin() + static_cast<long>(top_parts.size()));
  }
  if (parts->empty()) return std::nullopt;
  return parts;
}

// How the entries land, as a restore takes them: of a file named twice the
// last, no folder entry over a file, no name of the app's own work (an old
// server's in-folder backups stay out); a file with entries below it refuses
// the archive before any folder is made.
Result<std::set<uint64_t>> plan_import(const fs::path& archive, const std::vector<std::string>& top_parts) {
  std::vector<LandingEntry> entries;
  auto walked = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    // Links stay out of the plan because unpacking does not create them, so they cannot clash with
    // a file or replace one. The position goes along because a name may occur twice and could not
    // tell which entry to skip.
    if (auto parts = import_parts(entry, top_parts); parts && !entry.is_link)
      entries.push_back({files::join_parts(*parts), entry.is_dir, entry.position, entry.name});
    return {};
  });
  if (!walked) return fail(walked.error());
  LandingPlan plan = plan_landing(std::move(entries), true, true);
  if (plan.clash) return fail(landing_clash_text(*plan.clash));
  return std::move(plan.skipped);
}

Result<> unpack_import_archive(App& app, const fs::path& archive, const std::vector<std::string>& top_parts,
                               const std::set<uint64_t>& skipped, uint64_t total, const fs::path& destination) {
  return walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader& read) -> Result<> {
    auto parts = import_parts(entry, top_parts);
    if (!parts || skipped.contains(entry.position)) return {};
    // A link could point anywhere once unpacked; it is never created.
    if (entry.is_link) return {};
    fs::path target = destination;
    for (const std::string& part : *parts) target /= part;
    std::error_code ec;
    if (entry.is_dir) {
      fs::create_directories(target, ec);
      if (ec) return fail(msg::failure_reason(ec.value()));
      return {};
    }
    // A zip may list a file before its folder, or leave the folder out, so the parents are made
    // here too.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(msg::failure_reason(ec.value()));
    if (auto written = write_entry(target, entry.permissions, read); !written) return written;
    // The total counts all listed entries, while an event follows only a written file; folders,
    // links and skipped entries send none.
    emit_archive_import(app, "{\"stage\":\"extracting\",\"done\":" + std::to_string(entry.position) +
                                 ",\"total\":" + std::to_string(total) + "}");
    return {};
  });
}

}  // namespace

Result<InstanceView> import_instance_archive(App& app, std::string archive_path, std::optional<std::string> into) {
  fs::path archive = trim(archive_path);
  std::error_code ec;
  if (archive.empty() || !fs::is_regular_file(archive, ec)) return fail("선택한 압축 파일을 찾을 수 없어요.");
  // Opening the file once here gets the system's reason for an unreadable archive, since a listing
  // failure further down is reported as a wrong format.
  int probe = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return fail("압축 파일을 열 수 없어요: ", msg::failure_reason(errno));
  ::close(probe);

  std::vector<std::string> names;
  auto listed = walk_zip(archive, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    names.push_back(entry.name);
    return {};
  });
  if (!listed) {
    if (is_empty_zip(archive)) return fail("압축 파일이 비어 있어요.");
    return fail("zip 형식의 압축 파일만 가져올 수 있어요.");
  }
  if (names.empty()) return fail("압축 파일이 비어 있어요.");
  std::optional<std::string> top = find_top_folder(names);
  std::vector<std::string> top_parts;
  if (top) top_parts = *entry_parts(*top, DotDot::Climb);
  auto skipped = plan_import(archive, top_parts);
  if (!skipped) return fail(skipped.error());

  fs::path parent;
  // A blank choice counts as no choice and leads to the servers root.
  std::string chosen = into ? trim(*into) : std::string();
  if (!chosen.empty()) {
    if (!fs::is_directory(chosen, ec)) return fail("압축을 풀어 둘 폴더를 찾을 수 없어요.");
    auto resolved = resolve_folder(chosen, "압축을 풀어 둘 폴더를 확인할 수 없어요: ");
    if (!resolved) return fail(resolved.error());
    parent = *resolved;
  } else {
    auto root = servers_root();
    if (!root) return fail(root.error());
    parent = *root;
  }
  auto claimed = claim_server_folder(parent, folder_name_of(archive));
  if (!claimed) return fail(claimed.error());
  // Registration compares paths by their components without asking the file system, so it needs
  // the resolved form.
  auto folder = resolve_folder(*claimed, "서버 폴더를 확인할 수 없어요: ");
  if (!folder) return fail(folder.error());

  if (auto unpacked = unpack_import_archive(app, archive, top_parts, *skipped, names.size(), *folder); !unpacked) {
    (void)platform::remove_tree(*folder);
    return fail(unpacked.error());
  }
  emit_archive_import(app, "{\"stage\":\"complete\"}");
  return register_folder_in_place(app, *folder);
}

}  // namespace ov

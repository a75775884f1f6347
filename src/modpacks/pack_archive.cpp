/*
 * Walks zip archives with libarchive and turns entry names into paths below a chosen folder.
 * Unpacking takes two passes over the archive: the first plans and yields the positions of entries
 * to leave out, the second opens the archive again and writes the rest. Both send names through
 * pack_landing, so they agree on where an entry lands. Positions are the link between them, so
 * both passes must count entries in the same way. Reading the index and looking for overrides are
 * separate walks that stop at the first entry they need.
 */
#include "modpacks/pack_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "core/zip_reader.hpp"
#include "files/relative_path.hpp"
#include "files/unpack_folders.hpp"
#include "files/uploads.hpp"
#include "records/reply_fields.hpp"
#include "servers/instance_store.hpp"
#include "servers/zip_entries.hpp"
#include "state/app.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;
using platform::UniqueFd;

namespace {

// A pack's description is read whole; no real pack comes near this.
constexpr uint64_t kIndexLimit = 64ull << 20;

// A readable file, checked before the archive reader is given it.
Result<> open_check(const fs::path& pack, std::string_view failure) {
  // Opened and closed again just to get an errno for the message; the archive reader opens the
  // path anew.
  int fd = ::open(pack.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string(failure) + msg::failure_reason(errno));
  ::close(fd);
  return {};
}

// The 22 bytes of a zip without entries, which the reader does not take
// for a zip at all.
bool is_empty_zip(const fs::path& pack) {
  std::error_code ec;
  if (fs::file_size(pack, ec) != 22 || ec) return false;
  auto bytes = read_whole_file(pack);
  return bytes && bytes->starts_with(std::string_view("PK\x05\x06", 4));
}

bool is_folder_entry(archive_entry* entry, std::string_view name) {
  // Either sign is enough, so an entry whose type does not say folder but whose name ends in a
  // slash is not created as a file.
  return archive_entry_filetype(entry) == AE_IFDIR || name.ends_with('/');
}

}  // namespace

// ".." parts are kept, not resolved, because the prefix has to be matched first. Only the running
// depth is checked here: "a/../../b" goes 1, 0, -1 and is refused, while "overrides/../x" goes 1,
// 0, 1 and passes, to be caught by below_prefix.
std::optional<std::vector<std::string>> entry_components(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.starts_with('/')) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  std::vector<std::string> parts;
  long depth = 0;
  size_t at = 0;
  // The bound is inclusive so the last part is handled when `at` equals the size. For "mods/" that
  // part is empty and dropped; after it `at` is size + 1 and the loop ends.
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

std::optional<std::vector<std::string>> below_prefix(const std::vector<std::string>& parts,
                                                     const std::vector<std::string>& prefix, bool& climbs) {
  climbs = false;
  // The size test must stay in front: std::equal reads as many parts as the prefix has.
  if (parts.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), parts.begin())) return std::nullopt;
  std::vector<std::string> rest;
  for (size_t i = prefix.size(); i < parts.size(); ++i) {
    if (parts[i] != "..") {
      rest.push_back(parts[i]);
    } else if (rest.empty()) {
      // With the prefix "overrides", "overrides/a/../b" gives {"b"}, but "overrides/../x" meets
      // ".." with nothing left to take away. The flag tells this case apart from a prefix that
      // does not match, as both return nothing.
      climbs = true;
      return std::nullopt;
    } else {
      rest.pop_back();
    }
  }
  return rest;
}

RootEntry read_root_entry(const fs::path& pack, std::string_view name) {
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(pack);
  // An empty zip counts as Missing, so the user reads that the index is absent and not that the
  // format is wrong.
  if (!reader) return {is_empty_zip(pack) ? RootEntry::Missing : RootEntry::NotZip, reader.error()};
  archive_entry* entry = nullptr;
  for (;;) {
    int status = reader->next(&entry);
    // ARCHIVE_EOF is a positive code, so the comparison with ARCHIVE_WARN does not cover it. A
    // header that cannot be read also ends as Missing; warnings are tolerated.
    if (status < ARCHIVE_WARN || status == ARCHIVE_EOF) return {RootEntry::Missing, {}};
    if (zip_entry_name(entry) == name) break;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(reader->get(), buffer, sizeof buffer);
    if (n == 0) return {RootEntry::Read, std::move(text)};
    if (n < 0) return {RootEntry::Unreadable, zip_reader_error(reader->get())};
    text.append(buffer, static_cast<size_t>(n));
    // Counts the bytes actually unpacked, not a declared size. The test follows the append, so the
    // text can exceed the limit by at most one 64 KiB buffer.
    if (text.size() > kIndexLimit) return {RootEntry::TooLarge, {}};
  }
}

Result<json::Value> read_mrpack_index(const fs::path& pack) {
  if (auto opened = open_check(pack, "모드팩 파일을 열 수 없어요: "); !opened) return fail(opened.error());
  RootEntry entry = read_root_entry(pack, "modrinth.index.json");
  switch (entry.kind) {
    case RootEntry::NotZip: return fail(".mrpack 형식이 형식이 맞지 않아요: ", entry.text);
    case RootEntry::Missing: return fail("modrinth.index.json을 찾을 수 없어요.");
    case RootEntry::Unreadable: return fail(entry.text);
    case RootEntry::TooLarge: return fail("modrinth.index.json이 너무 커요.");
    case RootEntry::Read: break;
  }
  // Checked before parsing so that bad bytes get this message and not the parser's.
  if (!is_valid_utf8(entry.text)) return fail("stream did not contain valid UTF-8");
  try {
    // parse throws on malformed JSON; the catch turns that into a Result, so no exception leaves
    // this function for a broken index.
    return json::Value::parse(entry.text);
  } catch (const std::exception& e) {
    return fail("modrinth.index.json 형식이 형식이 맞지 않아요: ", e.what());
  }
}

Result<bool> mrpack_has_overrides(const fs::path& pack) {
  if (auto opened = open_check(pack, ""); !opened) return fail(opened.error());
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(pack);
  if (!reader) return fail(reader.error());
  archive_entry* entry = nullptr;
  for (;;) {
    int status = reader->next(&entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) return fail(zip_reader_error(reader->get()));
    std::string name = zip_entry_name(entry);
    // A bare "overrides/" folder entry is enough for true, so the answer does not promise that a
    // file will be written.
    if (name.starts_with("overrides/") || name.starts_with("server-overrides/")) return true;
  }
}

namespace {

// Where an entry lands: the rest of its name below the first prefix that
// leads it, and that prefix's index; none for an entry of no prefix.
struct PackLanding {
  std::vector<std::string> rest;
  size_t from = 0;
};
// Three outcomes: an error when the rest climbs out of its prefix, an empty optional for an entry
// to pass over, or the landing. Passed over are names entry_components rejects, names below no
// prefix, and the prefix folder itself, whose rest is empty.
Result<std::optional<PackLanding>> pack_landing(const std::string& name,
                                                const std::vector<std::vector<std::string>>& prefixes,
                                                std::string_view outside) {
  auto parts = entry_components(name);
  if (!parts) return std::optional<PackLanding>{};
  for (size_t from = 0; from < prefixes.size(); ++from) {
    bool climbs = false;
    auto rest = below_prefix(*parts, prefixes[from], climbs);
    if (climbs) return fail(std::string(outside));
    if (rest) {
      if (rest->empty()) return std::optional<PackLanding>{};
      return std::optional<PackLanding>(PackLanding{std::move(*rest), from});
    }
  }
  return std::optional<PackLanding>{};
}

// Every refusal before the first write: a name of the app's own work, one
// path named twice under one prefix, a file with entries below it (of the
// entries before one that climbs out, which stops the unpacking there). A later prefix (server-overrides) goes over an earlier
// one's file wherever it stands in the archive: the positions of the
// entries that do not land.
Result<std::set<uint64_t>> plan_pack_folder(const fs::path& pack, const std::vector<std::vector<std::string>>& prefixes,
                                            std::string_view outside) {
  std::vector<LandingEntry> entries;
  std::vector<size_t> from_of;
  bool climbed = false;
  auto walked = walk_zip(pack, [&](const ZipEntryInfo& entry, const ZipDataReader&) -> Result<> {
    auto landing = pack_landing(entry.name, prefixes, outside);
    // the unpacking stops there, the entries before it written
    if (!landing) {
      // The flag separates this deliberate stop from a broken archive. Planning goes on with the
      // entries collected so far, and the writing pass returns the refusal when it reaches the
      // same entry.
      climbed = true;
      return fail(landing.error());
    }
    // Links are left out of the plan because the writing pass refuses the archive when it meets
    // one.
    if (!*landing || entry.is_link) return {};
    entries.push_back({files::join_parts((*landing)->rest), entry.is_dir, entry.position, entry.name});
    // Filled in step with `entries`: from_of[i] is the prefix index of entries[i], so neither may
    // be added to or reordered alone.
    from_of.push_back((*landing)->from);
    return {};
  });
  if (!walked && !climbed) return fail(msg::kZipBroken, walked.error());
  // The files an entry of a later prefix replaces: written and then
  // replaced when they come first, left out when they come after it.
  struct Later {
    size_t from = 0;
    uint64_t first = 0;  // the first position of that prefix's entry
  };
  std::map<std::string, Later> last_prefix;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].folder) {
      auto [it, added] = last_prefix.try_emplace(entries[i].path, Later{from_of[i], entries[i].position});
      // The comparison is strict, so a second entry of the same prefix does not move `first`.
      if (!added && from_of[i] > it->second.from) it->second = {from_of[i], entries[i].position};
    }
  // one path twice under one prefix, whatever another prefix brings
  std::map<std::pair<std::string, size_t>, uint64_t> named;
  // The key is the path with its prefix index. "a.txt" below both overrides and server-overrides
  // is allowed, while "overrides/a.txt" and "overrides/x/../a.txt" both clean to "a.txt" under
  // index 0 and are refused.
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].folder && !named.try_emplace({entries[i].path, from_of[i]}, entries[i].position).second)
      return fail(landing_clash_text({LandingClash::FileTwice, to_utf8_lossy(entries[i].name)}));
  std::set<uint64_t> replaced_later;
  std::vector<LandingEntry> landing;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The lookup always finds a key, since the first loop added every file path. It has to happen
    // before the move below empties the entry.
    const Later* later = entries[i].folder ? nullptr : &last_prefix[entries[i].path];
    // Say server-overrides/a.txt is at position 3 and overrides/a.txt at 7. The later prefix holds
    // {1, 3}, so entry 7 is skipped and cannot undo entry 3. With the positions swapped, the
    // overrides file at 3 is not skipped: it is written, then replaced at 7.
    if (!later || from_of[i] == later->from) landing.push_back(std::move(entries[i]));
    else if (entries[i].position > later->first) replaced_later.insert(entries[i].position);
  }
  LandingPlan plan = plan_landing(std::move(landing), false, false);
  if (plan.clash) return fail(landing_clash_text(*plan.clash));
  plan.skipped.insert(replaced_later.begin(), replaced_later.end());
  // The move is explicit because a member of a local object is not moved implicitly on return.
  return std::move(plan.skipped);
}

}  // namespace

Result<size_t> extract_pack_folder(const fs::path& pack, const std::vector<std::vector<std::string>>& prefixes,
                                   const fs::path& folder, std::string_view outside) {
  if (auto opened = open_check(pack, ""); !opened) return fail(opened.error());
  auto zip = ZipArchive::open(pack);
  if (!zip) return fail(msg::kZipBroken, zip.error());
  // every limit and every refusal before the first write
  if (auto limits = check_zip_limits(*zip, kPackByteLimit, kPackEntryLimit); !limits) return fail(limits.error());
  auto skipped = plan_pack_folder(pack, prefixes, outside);
  if (!skipped) return fail(skipped.error());
  auto cannot = [](int code) { return fail(msg::kCannotUnpack, msg::failure_reason(code)); };
  int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return cannot(errno);
  // UnpackFolders is handed the descriptor here, so no return below closes `root` by hand.
  files::UnpackFolders folders{UniqueFd(root)};
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(pack);
  if (!reader) return fail(reader.error());
  size_t written = 0;
  uint64_t total = 0;
  uint64_t position = 0;
  archive_entry* entry = nullptr;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    int status = reader->next(&entry);
    if (status == ARCHIVE_EOF) return written;
    if (status < ARCHIVE_WARN) return fail(msg::kZipBroken, zip_reader_error(reader->get()));
    // Counted for each header before any skip, because the plan's set is keyed by position in the
    // whole archive. Moving this below a `continue` would leave out the wrong entries.
    ++position;
    // Applies to a link anywhere in the archive, below a prefix or not. Files written before it
    // stay in the folder, so a caller that needs all or nothing must unpack into a folder it can
    // throw away.
    if (archive_entry_filetype(entry) == AE_IFLNK)
      return fail("압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: " + zip_entry_name(entry));
    std::string name = zip_entry_name(entry);
    auto landing = pack_landing(name, prefixes, outside);
    if (!landing) return fail(landing.error());
    if (!*landing || skipped->contains(position)) continue;
    const std::vector<std::string>& rest = (*landing)->rest;
    if (is_folder_entry(entry, name)) {
      if (auto made = folders.folder(rest, rest.size()); !made) return cannot(made.error());
      continue;
    }
    auto out = folders.create_file(rest);
    if (!out) return cannot(out.error());
    for (;;) {
      la_ssize_t n = archive_read_data(reader->get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) return fail(msg::kZipBroken, zip_reader_error(reader->get()));
      // the declared sizes passed the check; the real bytes are held to it too
      total += static_cast<uint64_t>(n);
      if (total > kPackByteLimit) return fail(zip_budget_refusal(total, kPackByteLimit));
      if (!files::write_all(out->get(), buffer.data(), static_cast<size_t>(n))) return cannot(errno);
    }
    // close can report a write error that write did not. release gives up ownership first, so the
    // descriptor is not closed a second time by its owner.
    if (::close(out->release()) != 0) return cannot(errno);
    // Counts writes, not distinct files: an overrides file later replaced by its server-overrides
    // twin adds two.
    ++written;
  }
}

Result<size_t> extract_mrpack_overrides(const fs::path& pack, const fs::path& folder) {
  // The order sets the priority: server-overrides has the higher index and therefore wins over
  // overrides for the same path.
  return extract_pack_folder(pack, {{"overrides"}, {"server-overrides"}}, folder,
                             "모드팩 override 경로가 형식이 맞지 않아요.");
}

Result<std::string> pack_path_for(App& app, const Caller& caller, std::string_view path) {
  auto file = app.uploads().usable(caller, trim(path));
  if (!file) return fail(file.error());
  return file->string();
}

Result<> require_server_here(std::string_view id, std::string_view feature) {
  // An unknown id returns the lookup's error, so the refusal by place is reached only for a server
  // that was found.
  auto at = locate_instance(id);
  if (!at) return fail(at.error());
  return require_local(*at, feature);
}

Result<std::vector<MrpackFileEntry>> preview_mrpack(App& app, const Caller& caller, std::string path) {
  auto pack = pack_path_for(app, caller, path);
  if (!pack) return fail(pack.error());
  auto file = existing_file(fs::path(*pack));
  if (!file) return fail(".mrpack 파일을 찾을 수 없어요.");
  auto index = read_mrpack_index(*file);
  if (!index) return fail(index.error());
  std::vector<MrpackFileEntry> rows;
  const json::Value* files = index->is_object() ? reply::find(*index, "files") : nullptr;
  // An index without a file list previews as an empty table, whereas the import treats the same
  // pack as an error.
  if (!files || !files->is_array()) return rows;
  for (const json::Value& element : *files)
    if (auto row = mrpack_file_entry(element)) rows.push_back(std::move(*row));
  return rows;
}

}  // namespace ov::modpacks

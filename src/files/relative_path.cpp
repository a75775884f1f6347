/*
 * Turns path text from callers into a list of component names that are checked without touching
 * the disk, and turns names found on disk into a spelling that passes that check.
 * check_relative_path splits the text, tests each written component with component_ok and then has
 * uncarried restore carried bytes, so name_in_path and path_in_path are its inverse for names that
 * need carrying. The app's working names are known in two forms, the test and the shell patterns,
 * which have to change together. The one shared state is a per-thread exception that
 * OwnFolderPaths sets and restores.
 */
#include "files/relative_path.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.hpp"
#include "core/working_folders.hpp"
#include "servers/folder_copy.hpp"

namespace ov::files {
namespace {

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// The result is a view into `text`, so the string behind it has to outlive it.
std::string_view trim_separators(std::string_view text) {
  while (!text.empty() && is_path_separator(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_path_separator(text.back())) text.remove_suffix(1);
  return text;
}

// "C:" and "C:x" at the start of a path: a drive, never a name. A lower-case
// letter ("a:b") is a name with a colon, refused as such.
bool drive_prefixed(std::string_view part) { return part.size() >= 2 && part[1] == ':' && part[0] >= 'A' && part[0] <= 'Z'; }

// Walks whole characters, because a Unicode space can take several bytes; `end` stays just past
// the last character that is not a space. "nul  " gives "nul", and text of spaces alone gives "".
std::string trim_end_spaces(std::string_view text) {
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    bool space = is_unicode_space(utf8_decode(text, i, length));
    i += length;
    if (!space) end = i;
  }
  return std::string(text.substr(0, end));
}

// Windows reads a device name up to the first dot, so "CON.txt" and "nul .tar.gz" both count. The
// fourth character must be 1 to 9: "com1" is a device, while "com0" and the five-letter "com10"
// are not.
bool is_device_name(std::string_view part) {
  std::string stem = ascii_lower(trim_end_spaces(part.substr(0, part.find('.'))));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// The one working folder that the current thread may name as a first component; empty means no
// exception. It is a view, so the text given to OwnFolderPaths must live as long as that object.
thread_local std::string_view own_folder;

// `part` must not be empty, since back() is read without a test; check_relative_path skips empty
// parts before it calls this.
bool component_ok(std::string_view part, bool first) {
  if (!is_valid_utf8(part)) return false;
  if (part.back() == ' ' || part.back() == '.') return false;
  if (part.find('\0') != std::string_view::npos || part.find(':') != std::string_view::npos) return false;
  if (is_device_name(part)) return false;
  if (is_app_working_name(part) && !(first && !own_folder.empty() && part == own_folder)) return false;
  // Lower-cased first, so "%2E" is refused like "%2e".
  std::string lower = ascii_lower(part);
  for (std::string_view coded : {"%2e", "%2f", "%5c"})
    if (lower.find(coded) != std::string::npos) return false;
  return true;
}

// Bytes carried in a path as U+F700 plus the byte: a private-use block no
// real name needs, three bytes each in UTF-8 (EF 9C 80 to EF 9F BF).
constexpr char32_t kCarriedByte = 0xF700;

bool is_carried_byte(char32_t c) { return c >= kCarriedByte && c <= kCarriedByte + 0xFF; }

void append_carried(std::string& out, unsigned char byte) { utf8_append(out, kCarriedByte + byte); }

// The component with its carried bytes put back; nothing when they make a
// name no folder can hold.
std::optional<std::string> uncarried(std::string_view part) {
  // A carried byte starts with EF in UTF-8, so a part without that byte has nothing to put back.
  if (part.find('\xEF') == std::string_view::npos) return std::string(part);
  std::string out;
  for (size_t i = 0; i < part.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(part, i, length);
    // Subtracting the base gives the byte again: U+F73A becomes 0x3A, which is ":".
    if (is_carried_byte(c)) out += static_cast<char>(c - kCarriedByte);
    else out.append(part.substr(i, length));
    i += length;
  }
  // nor a way round the rules the written name had to pass
  if (out == "." || out == ".." || out.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      is_app_working_name(out))
    return std::nullopt;
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A backup being written: "." + "<secs>-<word>.zip" + ".making".
bool is_backup_making_name(std::string_view part) {
  constexpr std::string_view kSuffix = ".zip.making";
  if (!part.starts_with('.') || !part.ends_with(kSuffix)) return false;
  // ".1700000000-abc.zip.making" leaves "1700000000-abc", whose text before the first dash is all
  // digits. For ".zip.making" alone the length wraps to the largest size_t, substr takes
  // "zip.making", and the missing dash makes the answer false.
  std::string_view stem = part.substr(1, part.size() - 1 - kSuffix.size());
  size_t dash = stem.find('-');
  return dash != std::string_view::npos && all_digits(stem.substr(0, dash));
}

// Works by character, so a control such as U+0085, two bytes long in UTF-8, becomes a single "_".
std::string sanitize_with(std::string_view text, std::string_view replaced) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(text, i, length);
    bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    // The range test comes before the cast, because a larger code point cut down to a char could
    // match a listed one by chance.
    bool listed = c < 0x80 && replaced.find(static_cast<char>(c)) != std::string_view::npos;
    if (control || listed) out += '_';
    else out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::string>, PathError> check_relative_path(std::string_view text) {
  std::string trimmed = trim(text);
  // `rest` points into `trimmed`, which therefore has to stay alive through the loop; the returned
  // parts are strings of their own.
  std::string_view rest = trim_separators(trimmed);
  if (rest.empty()) return std::unexpected(PathError::BadForm);
  std::vector<std::string> parts;
  bool first = true;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && is_path_separator(rest.front())) rest.remove_prefix(1);
    // Tested on the first component alone, and before component_ok, which would call the colon
    // BadForm. "C:/x" is Outside, while "a/C:" is BadForm.
    if (first && drive_prefixed(part)) return std::unexpected(PathError::Outside);
    first = false;
    if (part == "..") return std::unexpected(PathError::Outside);
    if (part == "." || part.empty()) continue;
    // parts.empty() rather than `first`, because a skipped "." adds nothing: in "./x" the name "x"
    // is still the first component.
    if (!component_ok(part, parts.empty())) return std::unexpected(PathError::BadForm);
    // The rules look at the written form and the bytes come back afterwards. The other way round,
    // a carried ":" would be refused and such a file could not be reached.
    auto name = uncarried(part);
    if (!name) return std::unexpected(PathError::BadForm);
    parts.push_back(std::move(*name));
  }
  // Text such as "./." has components but no name among them.
  if (parts.empty()) return std::unexpected(PathError::BadForm);
  return parts;
}

// Marks bytes first and writes them in one pass at the end, so a byte that breaks two rules is
// still carried once. "a:b" becomes "a", U+F73A, "b".
std::string name_in_path(std::string_view name) {
  std::vector<bool> carried(name.size(), false);
  auto carry = [&](size_t from, size_t length) { std::fill_n(carried.begin() + from, length, true); };
  size_t last = 0, last_length = 0;
  for (size_t i = 0; i < name.size();) {
    size_t length = 1;
    char32_t c = utf8_decode(name, i, length);
    bool malformed = !is_valid_utf8(name.substr(i, length));
    bool leading_space = i == 0 && is_unicode_space(c);
    if (malformed || is_carried_byte(c) || c == '\\' || c == ':' || leading_space) carry(i, length);
    // "%2e", "%2f" and "%5c" read as coded separators
    if (c == '%' && i + 3 <= name.size()) {
      std::string code = ascii_lower(name.substr(i + 1, 2));
      if (code == "2e" || code == "2f" || code == "5c") carry(i, 1);
    }
    // Keeps the start of the last character for the trailing test below; stepping back one byte
    // could land inside a longer character.
    last = i;
    last_length = length;
    i += length;
  }
  if (!name.empty()) {
    size_t length = 1;
    char32_t c = utf8_decode(name, last, length);
    if (c == '.' || is_unicode_space(c)) carry(last, last_length);
    // Carrying one byte is enough: "con" becomes U+F763 and "on", whose stem is no device name any
    // more.
    if (is_device_name(name)) carry(0, 1);
  }
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // Goes by byte, not by character: a leading U+00A0 (C2 A0) is written as U+F7C2 and U+F7A0.
    if (carried[i]) append_carried(out, static_cast<unsigned char>(name[i]));
    else out += name[i];
  }
  return out;
}

// Splits at "/" alone, so a backslash inside a name reaches name_in_path and is carried. Empty
// components are kept: "a/" stays "a/", because the loop also runs with `start` at the end of the
// text.
std::string path_in_path(std::string_view inside) {
  std::string out;
  for (size_t start = 0; start <= inside.size();) {
    size_t end = inside.find('/', start);
    if (end == std::string_view::npos) end = inside.size();
    if (start) out += '/';
    out += name_in_path(inside.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string join_parts(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < parts.size() && i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

Result<std::string> check_entry_name(std::string_view text) {
  std::string name = trim(text);
  if (name.empty()) return fail("이름을 입력해주세요.");
  if (name.find_first_of("/\\") != std::string::npos) return fail(std::string(kSlashInName));
  if (is_app_working_name(name)) return fail(std::string(kAppWorkingName));
  return name;
}

bool is_app_working_name(std::string_view part) {
  if (part == kRestoringFolder || part.starts_with(kWorkingPrefix)) return true;
  for (std::string_view older : {kInFolderBackups, kInFolderRestore, kInFolderPending, kInFolderTrash})
    if (part == older) return true;
  return is_backup_making_name(part);
}

// Built once, on the first call, and shared from then on. A name added to is_app_working_name
// needs its pattern here too, or the two stop agreeing.
const std::vector<std::string>& app_working_name_patterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> out{std::string(kRestoringFolder), std::string(kWorkingPrefix) + "*"};
    for (std::string_view older : {kInFolderBackups, kInFolderRestore, kInFolderPending, kInFolderTrash})
      out.emplace_back(older);
    // a pattern cannot say "only digits up to the first -": one per count
    std::string digits;
    // The first round gives ".[0-9]-*.zip.making", the second ".[0-9][0-9]-*.zip.making", and so
    // on.
    for (int count = 1; count <= 20; ++count) {
      digits += "[0-9]";
      out.push_back("." + digits + "-*.zip.making");
    }
    return out;
  }();
  return patterns;
}

// The earlier value is saved so that these objects can nest; they have to go in reverse order, on
// the thread that made them.
OwnFolderPaths::OwnFolderPaths(std::string_view folder) : previous_(own_folder) { own_folder = folder; }
OwnFolderPaths::~OwnFolderPaths() { own_folder = previous_; }

std::string folder_argument(std::string_view path) {
  std::string text(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  std::string trimmed = trim(text);
  std::string_view rest = trimmed;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

std::string relative_parent(std::string_view text) {
  return std::string(split_last_slash(folder_argument(text)).first);
}

std::string child_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

bool is_text_by_extension(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  // A dot in front marks a hidden file, not an extension, so ".jar" counts as text, as does a name
  // with no dot.
  if (dot == std::string_view::npos || dot == 0) return true;
  std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return true;
  static constexpr std::array<std::string_view, 28> kBinaryKinds = {
      "gz",  "7z",  "db",  "mv",  "jar", "zip", "rar", "exe",  "dll",  "mca",  "dat",  "nbt",  "png",   "jpg",
      "gif", "ico", "mp3", "ogg", "wav", "ttf", "otf", "pdf", "jpeg", "webp", "woff", "lock", "woff2", "dat_old"};
  std::string lower = ascii_lower(extension);
  for (std::string_view kind : kBinaryKinds)
    if (lower == kind) return false;
  return true;
}

std::string sanitize_file_name(std::string_view text) { return sanitize_with(text, "<>:\"/\\|?*"); }
std::string sanitize_relative_path(std::string_view text) { return sanitize_with(text, "<>:\"|?*"); }

}  // namespace ov::files

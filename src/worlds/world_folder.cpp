#include "worlds/world_folder.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"
#include "cores/pumpkin_toml.hpp"
#include "files/instance_files.hpp"
#include "platform/open_beneath.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kDefaultLevel = "world";
// A larger server.properties is no settings file: it is not read.
constexpr uint64_t kMostProperties = 4 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool ends_line(char c) { return c == '\n' || c == '\r'; }

// The logical lines of a properties text, as Properties' line reader gives
// them: blank and comment lines skipped, leading blanks dropped, a line
// ending in an odd run of backslashes joined to the next (its backslash and
// the next line's leading blanks dropped).
class LogicalLines {
 public:
  explicit LogicalLines(std::string_view text) : text_(text) {}

  bool next(std::string& line) {
    line.clear();
    bool skip_blanks = true, joined = false, backslash = false;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (skip_lf_) {
        skip_lf_ = false;
        if (c == '\n') continue;
      }
      if (skip_blanks) {
        if (is_blank(c) || (!joined && ends_line(c))) continue;
        skip_blanks = joined = false;
      }
      if (line.empty() && (c == '#' || c == '!')) {
        while (at_ < text_.size() && !ends_line(text_[at_])) ++at_;
        skip_blanks = true;
        continue;
      }
      if (!ends_line(c)) {
        line += c;
        backslash = c == '\\' && !backslash;
        continue;
      }
      if (line.empty()) {
        skip_blanks = true;
        continue;
      }
      if (!backslash) return true;
      line.pop_back();
      skip_blanks = joined = true;
      backslash = false;
      skip_lf_ = c == '\r';
    }
    if (backslash) line.pop_back();
    return !line.empty();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  bool skip_lf_ = false;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escapes undone. \u escapes are UTF-16 units: a pair makes one
// character; a lone surrogate, which no file name can hold, is written as
// its own three bytes, which are no UTF-8. None for a malformed \u escape.
std::optional<std::string> unescaped(std::string_view raw) {
  std::string out;
  char32_t high = 0;
  auto put = [&](char32_t unit, bool from_escape) {
    if (high && !(from_escape && unit >= 0xDC00 && unit <= 0xDFFF)) {
      utf8_append(out, high);
      high = 0;
    }
    if (from_escape && unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
    } else if (high) {
      utf8_append(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else if (from_escape) {
      utf8_append(out, unit);
    } else {
      out += static_cast<char>(unit);
    }
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c != '\\' || i + 1 == raw.size()) {
      put(static_cast<unsigned char>(c), false);
      continue;
    }
    c = raw[++i];
    if (c == 'u') {
      if (raw.size() - i - 1 < 4) return std::nullopt;
      char32_t unit = 0;
      for (int k = 0; k < 4; ++k) {
        int digit = hex_digit(raw[++i]);
        if (digit < 0) return std::nullopt;
        unit = (unit << 4) | static_cast<char32_t>(digit);
      }
      put(unit, true);
      continue;
    }
    switch (c) {
      case 't': c = '\t'; break;
      case 'r': c = '\r'; break;
      case 'n': c = '\n'; break;
      case 'f': c = '\f'; break;
      default: break;
    }
    put(static_cast<unsigned char>(c), false);
  }
  if (high) utf8_append(out, high);
  return out;
}

// The text as the server decodes it: UTF-8 when it is, else ISO-8859-1.
std::string decoded(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) utf8_append(out, static_cast<unsigned char>(c));
  return out;
}

// Whether the name keeps within the folder by its text: relative, and no
// ".." climbing above where it starts.
bool keeps_within(std::string_view name) {
  if (name.starts_with('/')) return false;
  int depth = 0;
  for (size_t at = 0; at <= name.size();) {
    size_t slash = std::min(name.find('/', at), name.size());
    std::string_view part = name.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

bool is_folder_at(int root, const std::string& path) {
  struct stat st {};
  return ::fstatat(root, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> java_property(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  LogicalLines lines(text);
  for (std::string line; lines.next(line);) {
    size_t key_end = 0, value_at = line.size();
    bool separator = false, backslash = false;
    for (; key_end < line.size(); ++key_end) {
      char c = line[key_end];
      if (!backslash && (c == '=' || c == ':' || is_blank(c))) {
        separator = !is_blank(c);
        value_at = key_end + 1;
        break;
      }
      backslash = c == '\\' && !backslash;
    }
    for (; value_at < line.size(); ++value_at) {
      char c = line[value_at];
      if (is_blank(c)) continue;
      if (separator || (c != '=' && c != ':')) break;
      separator = true;
    }
    // a bad escape anywhere fails the whole load
    auto name = unescaped(std::string_view(line).substr(0, key_end));
    auto value = unescaped(std::string_view(line).substr(value_at));
    if (!name || !value) return std::nullopt;
    if (*name == key) found = std::move(*value);
  }
  return found;
}

std::string level_name_as_read(std::string_view properties) {
  auto level = java_property(decoded(properties), "level-name");
  if (!level || level->empty()) return std::string(kDefaultLevel);
  return std::move(*level);
}

Result<std::optional<std::string>> read_server_properties_file(const fs::path& server_folder) {
  platform::UniqueFd folder(::open(server_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(msg::failure_reason(errno));
  auto fd = platform::open_file_at(folder.get(), "server.properties", true);
  if (!fd) {
    if (fd.error() == ENOENT) return std::optional<std::string>();
    if (platform::not_a_file(fd.error())) return fail(std::string(files::kNotAFile));
    return fail(msg::failure_reason(fd.error()));
  }
  auto text = read_whole_fd(fd->get(), kMostProperties);
  if (!text && text.error() == kFileTooLarge)
    return fail("파일이 너무 커요(" + std::to_string(kMostProperties >> 20) + "MB 넘음).");
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

std::string folder_level_name(const fs::path& server_folder) {
  auto text = read_server_properties_file(server_folder);
  return text && *text ? level_name_as_read(**text) : std::string(kDefaultLevel);
}

std::string opened_level_name(const ServerInstance& server) {
  if (server.core == "Pumpkin") return cores::pumpkin_level_name(server.path);
  return folder_level_name(server.path);
}

bool openable_world_name(std::string_view name) {
  return !name.empty() && name.size() < PATH_MAX && name.find('\0') == std::string_view::npos &&
         is_valid_utf8(name);
}

std::array<std::string, 3> level_dimension_folders(std::string_view level) {
  std::string name(level);
  return {name, name + "_nether", name + "_the_end"};
}

WorldPlace where_world_lies(const fs::path& server_folder, std::string_view name) {
  if (!openable_world_name(name)) return {};
  platform::UniqueFd root(::open(server_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return {};
  std::string given(name);
  // where a link or the name leads, when that is in the folder after all
  // (its own world by an absolute name, a link to a world beside it): the
  // folder the walk takes there; the server folder itself is no world of its own
  auto within = [&]() -> std::optional<WorldPlace> {
    std::error_code ec;
    fs::path folder = fs::canonical(server_folder, ec);
    if (ec) return std::nullopt;
    fs::path target = fs::canonical(folder / given, ec);
    if (ec || !fs::is_directory(target, ec)) return std::nullopt;
    fs::path rel = target.lexically_relative(folder);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    if (rel == ".") return WorldPlace{};
    return WorldPlace{WorldLies::Beneath, rel.generic_string()};
  };
  if (!keeps_within(name)) {
    if (auto place = within()) return *place;
    return is_folder_at(root.get(), given) ? WorldPlace{WorldLies::Outside, given} : WorldPlace{};
  }
  std::string path;
  for (size_t at = 0; at <= name.size();) {
    size_t slash = std::min(name.find('/', at), name.size());
    std::string part(name.substr(at, slash - at));
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // every folder on the way is a folder, no link: its parent is the one before
      size_t cut = path.rfind('/');
      path.resize(cut == std::string::npos ? 0 : cut);
      continue;
    }
    std::string next = path.empty() ? part : path + "/" + part;
    struct stat st {};
    if (::fstatat(root.get(), next.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (S_ISLNK(st.st_mode)) return within().value_or(WorldPlace{WorldLies::BehindLink, next});
    if (!S_ISDIR(st.st_mode)) return {};
    path = std::move(next);
  }
  // the server folder itself is no world folder of its own
  if (path.empty()) return {};
  return {WorldLies::Beneath, path};
}

std::optional<fs::path> world_folder_in(const ServerInstance& server) {
  std::string level = opened_level_name(server);
  WorldPlace place = where_world_lies(server.path, level);
  if (place.lies == WorldLies::Beneath) return fs::path(server.path) / place.path;
  if (place.lies == WorldLies::Outside || !openable_world_name(level) || !keeps_within(level)) return std::nullopt;
  // no world yet, or one behind the user's own link: read as it stands
  return fs::path(server.path) / level;
}

}  // namespace ov

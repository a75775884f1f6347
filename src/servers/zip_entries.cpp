#include "servers/zip_entries.hpp"

#include "base/text.hpp"
#include "core/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ov {

std::optional<std::vector<std::string>> entry_parts(std::string name, DotDot dot_dot) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  if (name.starts_with("/")) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      if (dot_dot == DotDot::Refuse || parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

std::string second_entry_text(std::string_view name) {
  return to_utf8_lossy(name) + ": a second entry of this name";
}

Result<> walk_zip(const fs::path& file,
                  const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit) {
  Utf8LocaleScope utf8;
  auto reader = open_zip_reader(file);
  if (!reader) return fail(reader.error());
  archive* raw = reader->get();
  ZipDataReader read_data = [raw](const std::function<Result<>(std::string_view)>& sink) -> Result<> {
    char buffer[64 * 1024];
    for (;;) {
      la_ssize_t n = archive_read_data(raw, buffer, sizeof buffer);
      if (n == 0) return {};
      if (n < 0) return fail(zip_reader_error(raw));
      if (auto sent = sink(std::string_view(buffer, static_cast<size_t>(n))); !sent) return sent;
    }
  };
  archive_entry* entry = nullptr;
  uint64_t position = 0;
  for (;;) {
    int status = reader->next(&entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return fail(zip_reader_error(raw));
    ZipEntryInfo info;
    info.name = zip_entry_name(entry);
    info.position = ++position;
    mode_t type = archive_entry_filetype(entry);
    info.is_link = type == AE_IFLNK;
    info.permissions = static_cast<unsigned>(archive_entry_perm(entry)) & 0777;
    info.is_dir = type == AE_IFDIR || info.name.ends_with('/');
    info.is_other = type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
      info.size = static_cast<uint64_t>(archive_entry_size(entry));
    if (auto visited = visit(info, read_data); !visited) return visited;
  }
}

Result<std::map<std::string, std::string>> read_zip_entries(const fs::path& file,
                                                            const std::set<std::string>& names) {
  std::map<std::string, std::string> found;
  auto walked = walk_zip(file, [&](const ZipEntryInfo& info, const ZipDataReader& read) -> Result<> {
    if (info.is_dir || info.is_link || !names.contains(info.name) || found.contains(info.name)) return {};
    std::string bytes;
    // an entry that cannot be read counts as absent
    if (read([&](std::string_view chunk) -> Result<> {
          if (bytes.size() + chunk.size() > 16 * 1024 * 1024) return fail("entry too large");
          bytes.append(chunk);
          return {};
        }))
      found.emplace(info.name, std::move(bytes));
    return {};
  });
  if (!walked) return fail(walked.error());
  return found;
}

}  // namespace ov

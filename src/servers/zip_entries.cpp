#include "servers/zip_entries.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/zip_reader.hpp"
#include "files/relative_path.hpp"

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

bool path_before(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

bool holds_app_name(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (files::is_app_working_name(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

namespace {

bool entry_below(const std::string& inner, const std::string& outer) {
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}  // namespace

LandingPlan plan_landing(std::vector<LandingEntry> entries, bool later_wins, bool leave_out_app_names) {
  LandingPlan plan;
  std::vector<LandingClash> clashes;  // with their positions, the earliest told
  std::vector<uint64_t> at;
  auto clash = [&](LandingClash::Kind kind, const LandingEntry& entry) {
    clashes.push_back({kind, to_utf8_lossy(entry.name.empty() ? entry.path : entry.name)});
    at.push_back(entry.position);
  };
  std::vector<LandingEntry> landing;
  landing.reserve(entries.size());
  for (LandingEntry& entry : entries) {
    if (!holds_app_name(entry.path)) landing.push_back(std::move(entry));
    else if (leave_out_app_names) plan.skipped.insert(entry.position);
    else clash(LandingClash::AppName, entry);
  }
  std::stable_sort(landing.begin(), landing.end(), [](const LandingEntry& a, const LandingEntry& b) {
    if (a.path != b.path) return path_before(a.path, b.path);
    return a.position < b.position;
  });
  for (size_t i = 0; i < landing.size();) {
    // the entries of one path, in archive order
    size_t end = i;
    while (end < landing.size() && landing[end].path == landing[i].path) ++end;
    const LandingEntry* last_file = nullptr;
    for (size_t k = i; k < end; ++k)
      if (!landing[k].folder) {
        if (last_file && !later_wins) clash(LandingClash::FileTwice, landing[k]);
        last_file = &landing[k];
      }
    if (last_file) {
      for (size_t k = i; k < end; ++k)
        if (&landing[k] != last_file) plan.skipped.insert(landing[k].position);
      if (end < landing.size() && entry_below(landing[end].path, last_file->path))
        clash(LandingClash::FileAndFolder, landing[end]);
    }
    i = end;
  }
  if (!clashes.empty()) {
    size_t first = static_cast<size_t>(std::min_element(at.begin(), at.end()) - at.begin());
    plan.clash = clashes[first];
  }
  return plan;
}

std::string landing_clash_text(const LandingClash& clash) {
  switch (clash.kind) {
    case LandingClash::AppName: return "압축 파일 안의 " + clash.name + ": 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요.";
    case LandingClash::FileTwice: return "압축 파일 안에 같은 이름의 파일이 두 번 있어 풀지 않아요: " + clash.name;
    case LandingClash::FileAndFolder: return "압축 파일 안에 같은 이름이 파일로도 폴더로도 있어 풀지 않아요: " + clash.name;
  }
  return clash.name;
}

namespace {

Result<> walk_reader(Result<ZipReader> reader,
                     const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit) {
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

}  // namespace

Result<> walk_zip(const fs::path& file,
                  const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit) {
  Utf8LocaleScope utf8;
  return walk_reader(open_zip_reader(file), visit);
}

Result<> walk_zip_fd(int fd, const std::function<Result<>(const ZipEntryInfo&, const ZipDataReader&)>& visit) {
  Utf8LocaleScope utf8;
  return walk_reader(open_zip_reader_fd(fd, false), visit);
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

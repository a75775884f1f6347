#include "files/uploads.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string stamp() {
  return std::to_string(unix_time_millis()) + "-" + std::to_string(::getpid());
}

}  // namespace

Result<fs::path> uploads_path() {
  auto dir = app_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / "uploads";
}

Result<fs::path> uploads_folder() {
  // the data folder is made closed before anything goes in it
  if (auto dir = make_app_data_dir(); !dir) return fail(dir.error());
  auto folder = uploads_path();
  if (!folder) return folder;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail(ec.message());
  return folder;
}

std::string upload_file_name(std::string_view client_name) {
  std::string_view rest = client_name;
  while (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
  size_t cut = rest.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return "upload";
  std::string name;
  for (char c : last) {
    static constexpr std::string_view kRemoved{"*/:<>?\\|\"\0", 10};
    if (kRemoved.find(c) == std::string_view::npos) name += c;
  }
  // What is left must still name a file inside its stamp folder.
  if (name == "." || name == "..") return "upload";
  return name;
}

Result<fs::path> new_upload_path(std::string_view client_name) {
  auto folder = uploads_folder();
  if (!folder) return folder;
  std::string name = upload_file_name(client_name);
  // a folder of its own, made here, so two uploads of one name never share one
  std::string base = stamp();
  for (int n = 1;; ++n) {
    fs::path stamp_folder = *folder / (n == 1 ? base : base + "-" + std::to_string(n));
    if (::mkdir(stamp_folder.c_str(), 0700) == 0) return stamp_folder / name;
    if (errno != EEXIST || n == 1000) return fail(os_error(errno));
  }
}

Result<fs::path> store_upload(std::string_view client_name, std::string_view base64) {
  std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
  size_t size = 0;
  if (sodium_init() < 0 ||
      sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("올린 파일을 읽을 수 없어요.");
  auto path = new_upload_path(client_name);
  if (!path) return path;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (out) out.close();
  if (!out) {
    int code = errno ? errno : EIO;
    return fail("올린 파일을 둘 수 없어요: ", std::error_code(code, std::generic_category()).message());
  }
  return path;
}

std::string upload_reference(const fs::path& file) {
  // Only a lexical comparison: the folder need not be made here.
  auto folder = uploads_path();
  if (!folder) return "";
  fs::path relative = file.lexically_relative(*folder);
  if (relative.empty() || *relative.begin() == "..") return "";
  return path_text(relative.generic_string());
}

Result<fs::path> find_upload(std::string_view reference) {
  constexpr std::string_view kMalformed = "올린 파일 표가 형식이 맞지 않아요.";
  if (reference.empty() || is_separator(reference.front())) return fail(std::string(kMalformed));
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= reference.size(); ++i) {
    if (i < reference.size() && !is_separator(reference[i])) continue;
    std::string_view part = reference.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return fail(std::string(kMalformed));
    parts.push_back(part);
  }
  if (parts.size() != 2) return fail(std::string(kMalformed));
  auto folder = uploads_folder();
  if (!folder) return folder;
  fs::path file = *folder / fs::path(parts[0]) / fs::path(parts[1]);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return fail("올린 파일을 찾을 수 없어요. 다시 올려주세요.");
  return file;
}

bool is_inside_uploads(const fs::path& path) {
  auto folder = uploads_folder();
  if (!folder) return false;
  std::error_code ec;
  fs::path root = fs::canonical(*folder, ec);
  if (ec) return false;
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec || !path.is_absolute()) return false;
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return t != target.end();  // the folder itself is not a file inside it
}

void clear_uploads() {
  auto folder = uploads_path();
  if (!folder) return;
  std::error_code ec;
  for (auto it = fs::directory_iterator(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

void remove_file_and_parent(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (file.has_parent_path()) fs::remove(file.parent_path(), ec);  // only when empty
}

Result<std::string> stash_upload(std::string name, std::string data) {
  auto path = store_upload(name, data);
  if (!path) return fail(path.error());
  return path_text(*path);
}

}  // namespace ov::files

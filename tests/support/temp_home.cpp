#include "temp_home.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ov::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "ov-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind. Only a folder's own rights
  // matter for taking out what it holds: a file's are left as they are (a
  // test of tens of thousands of files would pay a write for each), and a
  // link is never followed to what it names outside.
  const auto owner_all = fs::perms::owner_all;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (!ec && status.type() == fs::file_type::directory && (status.permissions() & owner_all) != owner_all)
      fs::permissions(it->path(), owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    ec.clear();
  }
  fs::remove_all(path_, ec);
}

void TempHomeTest::SetUp() {
  if (const char* v = getenv("XDG_DATA_HOME")) had_data_ = true, saved_data_ = v;
  if (const char* v = getenv("HOME")) had_home_ = true, saved_home_ = v;
  fs::create_directories(data_home());
  fs::create_directories(home());
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  setenv("HOME", home().c_str(), 1);
}

void TempHomeTest::TearDown() {
  if (had_data_) setenv("XDG_DATA_HOME", saved_data_.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (had_home_) setenv("HOME", saved_home_.c_str(), 1); else unsetenv("HOME");
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ov::test

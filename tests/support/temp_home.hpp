#pragma once
// Each test gets its own data home, so stores never leak between tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ov::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points XDG_DATA_HOME (and HOME) at a temporary folder for one test.
class TempHomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path data_home() const { return dir_.path() / "data"; }
  std::filesystem::path app_dir() const { return data_home() / "com.ostrivelkane.desktop"; }
  std::filesystem::path home() const { return dir_.path() / "home"; }

 private:
  TempDir dir_;
  std::string saved_data_, saved_home_;
  bool had_data_ = false, had_home_ = false;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace ov::test

#pragma once
// A test's own working folder, and a look for entries a command should never
// have made: a panel server's "panel:<identifier>" path taken as a folder of
// this computer lands relative to the working folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

// Changes into `folder` (made if missing) and back again when it goes.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// Every entry under `root`, at any depth, whose own name starts with
// `prefix`; each as its path below `root`.
inline std::vector<std::string> entries_named(const std::filesystem::path& root, std::string_view prefix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().starts_with(prefix))
      found.push_back(it->path().lexically_relative(root).string());
  return found;
}

}  // namespace ov::test

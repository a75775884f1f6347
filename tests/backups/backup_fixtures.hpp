#pragma once
// What the backup tests check archives and folders with: the peer zip
// tools (unzip -t, Python's zipfile) and a folder's files as a map.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

namespace fs = std::filesystem;

// `unzip -t`: every entry inflated and its CRC checked.
inline bool unzip_tests_clean(const fs::path& archive, std::string* said = nullptr) {
  auto done = run_program({"unzip", "-t", "-q", archive.string()}, std::chrono::seconds(120));
  if (said) *said = done.out + done.err;
  return done.status.success();
}

struct PythonZipView {
  std::vector<std::string> names;  // in archive order
  std::vector<uint64_t> sizes;
  std::vector<uint32_t> modes;      // external attributes' Unix mode
  bool zip64 = false;               // a Zip64 end record is there
  std::string bad;                  // testzip's first bad entry, "" when all are good
  bool ok = false;
};

// Python's zipfile over the archive: its entries, and, with `verify`, every
// entry read back and checked against its CRC.
inline PythonZipView python_zip_view(const fs::path& archive, bool verify) {
  static const char* script = R"py(
import json, sys, zipfile
path, verify = sys.argv[1], sys.argv[2] == "1"
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
    bad = (z.testzip() or "") if verify else ""
    data = open(path, "rb").read()[-200:]
    print(json.dumps({"names": [i.filename for i in infos], "sizes": [i.file_size for i in infos],
                      "modes": [i.external_attr >> 16 for i in infos], "bad": bad,
                      "zip64": b"PK\x06\x06" in data}))
)py";
  PythonZipView view;
  auto done = run_program({"python3", "-c", script, archive.string(), verify ? "1" : "0"}, std::chrono::seconds(120));
  EXPECT_TRUE(done.status.success()) << done.err;
  if (!done.status.success()) return view;
  auto parsed = nlohmann::json::parse(done.out);
  view.names = parsed["names"].get<std::vector<std::string>>();
  view.sizes = parsed["sizes"].get<std::vector<uint64_t>>();
  view.modes = parsed["modes"].get<std::vector<uint32_t>>();
  view.bad = parsed["bad"];
  view.zip64 = parsed["zip64"];
  view.ok = true;
  return view;
}

// The first entry name that comes before its folder's own entry (or whose
// folder has none); "" when every folder comes before its contents.
inline std::string entry_before_its_folder(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    size_t slash = names[i].rfind('/', names[i].size() - 2);
    if (slash == std::string::npos) continue;
    auto folder = std::find(names.begin(), names.end(), names[i].substr(0, slash + 1));
    if (folder - names.begin() >= static_cast<long>(i)) return names[i];
  }
  return "";
}

// Every file under the folder by its relative path, with its bytes; folders
// as "<path>/" with no bytes. `.ostrivelkane-restoring` is not looked into.
inline std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), folder).string();
    if (it->path().filename() == ".ostrivelkane-restoring") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) files[relative + "/"] = "";
    else files[relative] = read_file(it->path());
  }
  return files;
}

}  // namespace ov::test

#include "panel/panel_working.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/whole_file.hpp"
#include "core/working_records.hpp"
#include "files/relative_path.hpp"

namespace fs = std::filesystem;

namespace ov::panel {
namespace {

constexpr std::string_view kRecordFolder = "panel-working";
constexpr uint64_t kRecordMost = 16ull << 20;

std::string record_key(const PanelTarget& target) {
  return working_record_key(target.api.base_url, target.ref.server);
}

// The records the jobs of this process hold; one app holds a data folder
// at a time, so any other record is a gone job's.
std::mutex held_lock;
std::set<std::string>& held_records() {
  static auto* held = new std::set<std::string>;
  return *held;
}
void hold(const fs::path& record, bool on) {
  std::lock_guard locked(held_lock);
  if (on) held_records().insert(record.native());
  else held_records().erase(record.native());
}
bool is_held(const fs::path& record) {
  std::lock_guard locked(held_lock);
  return held_records().contains(record.native());
}

// Only a path of ours: below the server folder, ending in a working name.
bool is_working_path(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (!files::check_relative_path(text)) return false;
  std::string_view name = split_last_slash(text).second;
  return (name.starts_with('.') && name.ends_with(".uploading")) ||
         (name.starts_with(kFolderArchivePrefix) && name.ends_with(".zip"));
}

}  // namespace

PanelWorkingNames::PanelWorkingNames(const PanelTarget& target, std::vector<std::string> paths)
    : target_(target), paths_(std::move(paths)) {
  if (paths_.empty()) return;
  auto made = new_working_record(kRecordFolder, record_key(target_));
  if (!made) return;
  fs::path record = std::move(*made);
  nlohmann::json body = {{"panel", target_.api.base_url}, {"server", target_.ref.server}, {"paths", paths_}};
  hold(record, true);
  if (!write_file_atomically(record, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    hold(record, false);
    return;
  }
  record_ = std::move(record);
}

PanelWorkingNames::~PanelWorkingNames() { let_go(false); }

void PanelWorkingNames::let_go(bool forget) {
  if (record_.empty()) return;
  if (forget) {
    std::error_code ignored;
    fs::remove(record_, ignored);
  }
  hold(record_, false);
  record_.clear();
}

void PanelWorkingNames::done() { let_go(true); }

void PanelWorkingNames::discard() {
  if (paths_.empty()) return let_go(true);
  let_go(static_cast<bool>(target_.api.delete_files(target_.ref, paths_)));
}

void sweep_panel_working_names(const PanelTarget& target) {
  auto [dir, dir_fd, names] = working_records_of(kRecordFolder, record_key(target));
  if (!dir_fd) return;
  for (const std::string& name : names) {
    fs::path record = dir / name;
    if (is_held(record)) continue;
    auto text = read_file_beneath(dir, name, kRecordMost);
    // one that cannot be read now is kept for a later sweep, never taken for a bad one
    if (!text && text.error() != kFileTooLarge) continue;
    nlohmann::json parsed = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!parsed.is_object() || !parsed.contains("paths") || !parsed["paths"].is_array()) {
      // a record of ours that says nothing usable is kept aside, never acted on
      if (keep_bad_copy(record)) ::unlinkat(dir_fd.get(), name.c_str(), 0);
      continue;
    }
    if (parsed.value("panel", "") != target.api.base_url || parsed.value("server", "") != target.ref.server) continue;
    std::vector<std::string> paths;
    for (const auto& path : parsed["paths"])
      if (is_working_path(path)) paths.push_back(path.get<std::string>());
    if (paths.empty() || target.api.delete_files(target.ref, paths)) ::unlinkat(dir_fd.get(), name.c_str(), 0);
  }
}

}  // namespace ov::panel

#include "ssh/upload_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "platform/local_tree.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {

void emit_remote_upload(App& app, std::string_view kind, std::string_view name, std::string_view stage,
                        uint64_t sent, uint64_t total) {
  // keys sorted, as the by-name roads write them
  nlohmann::json payload = {{"kind", kind}, {"name", name}, {"sent", sent}, {"stage", stage}, {"total", total}};
  app.events().emit(kEventRemoteUpload, payload.dump());
}

Result<> collect_local_files(const fs::path& folder, std::vector<UploadEntry>& list,
                             std::vector<std::string>* folders) {
  // the folder as its path leads, a link there followed; nothing below it is
  platform::UniqueFd top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return fail(msg::failure_reason(errno));
  auto walk = platform::DeepWalk::open(top.get(), ".");
  if (!walk) return fail(msg::failure_reason(walk.error()));
  // the path of the folder the walk is in, and the same parts as the host is
  // told them; the lengths each had one level up
  std::string at = folder.native(), relative;
  std::vector<std::pair<size_t, size_t>> above;
  for (;;) {
    auto name = walk->next();
    if (!name) {
      if (walk->depth() == 0) return {};
      if (auto left = walk->leave(); !left) return fail(msg::failure_reason(left.error()));
      at.resize(above.back().first);
      relative.resize(above.back().second);
      above.pop_back();
      continue;
    }
    struct stat st {};
    if (::fstatat(walk->folder(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(msg::failure_reason(errno));
    // the name as it is: a "\" in it is no separator on a host
    std::string shown = path_text(*name);
    std::string child_relative = relative.empty() ? shown : relative + "/" + shown;
    // links are not followed, and a pipe or a device is no file to send
    if (S_ISREG(st.st_mode)) list.push_back({std::move(child_relative), at + "/" + *name});
    if (!S_ISDIR(st.st_mode)) continue;
    if (auto entered = walk->enter(*name); !entered) return fail(msg::failure_reason(entered.error()));
    if (folders) folders->push_back(child_relative);
    above.emplace_back(at.size(), relative.size());
    at += "/" + *name;
    relative = std::move(child_relative);
  }
}

void UploadProgress::report_upload_files(uint64_t sent, uint64_t total) {
  emit_remote_upload(app_, "upload", name_, "files", sent, total);
}

void UploadProgress::count_uploaded_file() {
  uint64_t done = files_done_.fetch_add(1) + 1;
  emit_remote_upload(app_, "upload", name_, "files", done, files_total_);
}

void UploadProgress::report_upload_bytes(uint64_t sent, uint64_t total) {
  uint64_t percent = total == 0 ? 0 : sent * 100 / total;
  if (last_percent_.exchange(percent) == percent) return;
  emit_remote_upload(app_, "upload", name_, "uploading", sent, total);
}

}  // namespace ov

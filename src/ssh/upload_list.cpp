#include "ssh/upload_list.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov {

void emit_remote_upload(App& app, std::string_view kind, std::string_view name, std::string_view stage,
                        uint64_t sent, uint64_t total) {
  // keys sorted, as the by-name roads write them
  nlohmann::json payload = {{"kind", kind}, {"name", name}, {"sent", sent}, {"stage", stage}, {"total", total}};
  app.events().emit(kEventRemoteUpload, payload.dump());
}

Result<> collect_local_files(const fs::path& base, const fs::path& folder, std::vector<UploadEntry>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::directory_entry& entry = *it;
    fs::file_status status = entry.symlink_status(ec);
    if (ec) return fail(ec.message());
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      if (auto walked = collect_local_files(base, entry.path(), list); !walked) return walked;
      continue;
    }
    fs::path relative = entry.path().lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") return fail("the path is not below " + path_text(base));
    std::string text = path_text(relative);
    for (char& c : text)
      if (c == '\\') c = '/';
    list.push_back({std::move(text), entry.path()});
  }
  if (ec) return fail(ec.message());
  return {};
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

/*
 * Downloads add-on files into a temporary folder that lives exactly as long as its FetchedFiles
 * object, and reports progress on the way. A caller opens the object, fetches one or more files
 * into it, and must move or copy them out before it is destroyed. The progress callback feeds two
 * receivers at different rates: the window gets each report, the web panel a thinned-out copy.
 */
#include "addons/addon_fetch.hpp"

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "core/checksums.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/web_events.hpp"
#include "platform/local_tree.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::addons {

Result<FetchedFiles> FetchedFiles::open(std::string_view server_id) {
  auto base = instance_data_dir(server_id);
  if (!base) return fail(base.error());
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, mkdtemp below fails and
  // reports the reason.
  fs::create_directories(*base, ec);
  // A writable string is needed, because mkdtemp puts the chosen name over the six X's in place;
  // afterwards `pattern` is the real path.
  std::string pattern = (*base / "download-XXXXXX").string();
  // mkdtemp makes the folder 0700 under a name nobody could have planted.
  if (!::mkdtemp(pattern.data())) return fail("다운로드 폴더를 만들 수 없어요: ", msg::failure_reason(errno));
  return FetchedFiles(fs::path(pattern));
}

FetchedFiles::FetchedFiles(FetchedFiles&& other) noexcept : folder_(std::move(other.folder_)) {
  // A moved-from path may still hold its old text. Clearing it leaves one owner, so the source's
  // destructor does not delete the folder the new object uses.
  other.folder_.clear();
}

FetchedFiles::~FetchedFiles() {
  if (folder_.empty()) return;
  (void)platform::remove_tree(folder_);
}

Result<fs::path> FetchedFiles::fetch(const http::Client& client, std::string_view url, std::string_view sha512,
                                     std::string_view file_name, const DownloadProgress& progress) {
  // Only the last path component is kept, so "x/y/a.jar" is saved as "a.jar" directly in the
  // folder.
  fs::path file = folder_ / fs::path(std::string(file_name)).filename();
  if (auto done = download_file(client, url, file, progress); !done) return fail(done.error());
  if (auto checked = verify_sha512(file, sha512); !checked) {
    std::error_code ec;
    fs::remove(file, ec);
    return fail(checked.error());
  }
  return file;
}

void emit_addon_download(App& app, std::string_view server_id, std::string_view project_id, std::string_view file,
                         uint64_t received, std::optional<uint64_t> total) {
  nlohmann::ordered_json payload = {{"serverId", server_id}, {"projectId", project_id}, {"file", file},
                                    {"received", received}, {"total", nullptr}};
  if (total) payload["total"] = *total;
  app.events().emit(kEventAddonDownload, payload.dump());
}

DownloadProgress addon_download_progress(App& app, std::string server_id, std::string project_id,
                                         std::string file) {
  // The lambda is not mutable, so the last step sent sits behind a pointer, and copies of the
  // callback share it.
  auto last_percent = std::make_shared<std::optional<uint64_t>>();
  // The strings are owned by the callback but `app` is held by reference, so it must outlive the
  // download.
  return [&app, server_id = std::move(server_id), project_id = std::move(project_id), file = std::move(file),
          last_percent](uint64_t received, std::optional<uint64_t> total) {
    emit_addon_download(app, server_id, project_id, file, received, total);
    if (!app.web_panel_running()) return;
    // Without a known size every block would count as news: send the first
    // block of each MiB instead.
    uint64_t step = total && *total > 0 ? std::min<uint64_t>(received, *total) * 100 / *total : received >> 20;
    // With 200,000,000 bytes in total, 2,000,000 received gives step 1, and further blocks are
    // held back until 4,000,000 gives step 2. The first block passes because nothing is stored
    // yet.
    if (*last_percent && **last_percent == step) return;
    *last_percent = step;
    json::Value payload = {{"serverId", server_id}, {"projectId", project_id}, {"file", file},
                           {"received", received}, {"total", nullptr}};
    if (total) payload["total"] = *total;
    push_web_event(app, kEventAddonDownload, std::move(payload));
  };
}

}  // namespace ov::addons

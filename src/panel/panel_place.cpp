#include <nlohmann/json.hpp>

#include "panel/panel_place.hpp"
#include "panel/panel_rules.hpp"

#include "files/instance_files.hpp"
#include "files/relative_path.hpp"
#include "live/resource_snapshot.hpp"
#include "panel/panel_state.hpp"
#include "panel/panel_store.hpp"
#include "panel/panel_trash.hpp"

namespace ov::panel {
namespace {

using files::EntryKind;
using files::Place;

// Every path goes through the panel path check inside each Api call.
class PanelInstanceFiles final : public files::InstanceFiles {
 public:
  explicit PanelInstanceFiles(PanelTarget target) : api_(std::move(target.api)), ref_(std::move(target.ref)) {}

  Place place() const override { return Place::Panel; }

  Result<std::vector<FileRow>> list_dir(std::string_view folder) override { return pfs::list_dir(api_, ref_, folder); }

  Result<std::string> read_text(std::string_view file) override { return api_.read_file(ref_, file); }

  std::expected<std::string, files::ReadFailure> read_bytes(std::string_view file, uint64_t max_bytes) override {
    auto item = normalize_panel_item_path(file);
    if (!item) return std::unexpected(files::ReadFailure{item.error()});
    if (auto rows = api_.list_files(ref_, item->first))
      for (const FileRow& row : *rows)
        if (row.name == item->second && !row.directory && row.sizeBytes > max_bytes)
          return std::unexpected(files::ReadFailure{"파일이 너무 커요(" + std::to_string(max_bytes / 1048576) + "MB 넘음).", true});
    auto bytes = api_.download_file(ref_, file, max_bytes);
    if (!bytes) return std::unexpected(files::ReadFailure{bytes.error()});
    return std::move(*bytes);
  }

  Result<> write_file(std::string_view file, std::string_view content) override {
    return api_.write_file(ref_, file, std::string(content));
  }

  Result<EntryKind> stat(std::string_view path) override {
    if (files::folder_argument(path).empty()) return EntryKind::Folder;
    auto kind = list_panel_dir_if_present(api_, ref_, path);
    if (!kind) return fail(kind.error());
    switch (*kind) {
      case ItemKind::Absent: return EntryKind::Absent;
      case ItemKind::File: return EntryKind::File;
      case ItemKind::Folder: return EntryKind::Folder;
    }
    return EntryKind::Absent;
  }

  Result<> rename(std::string_view from, std::string_view to) override {
    return pfs::rename_checked(api_, ref_, from, to);
  }

  Result<> make_folder(std::string_view folder) override {
    auto item = normalize_panel_item_path(folder);
    if (!item) return fail(item.error());
    auto there = list_panel_dir_if_present(api_, ref_, folder);
    if (!there) return fail(there.error());
    if (*there != ItemKind::Absent) return fail(std::string(files::kNameTaken));
    return api_.create_folder(ref_, item->first, item->second);
  }

  Result<std::string> pack_folder(std::string_view folder) override {
    auto item = normalize_panel_item_path(folder);
    if (!item) return fail(item.error());
    auto archive = api_.compress_files(ref_, item->first, {item->second});
    if (!archive) return fail(archive.error());
    return files::child_path(files::folder_argument(item->first), *archive);
  }

  Result<> remove(std::string_view file) override { return api_.delete_files(ref_, {std::string(file)}); }

  // The panel's upload tells no progress: its start and its end only.
  Result<> upload(std::string_view file, std::string_view bytes, const files::ByteProgress& progress) override {
    auto item = normalize_panel_item_path(file);
    if (!item) return fail(item.error());
    if (progress) progress(0, bytes.size());
    return api_.upload_file(ref_, item->first, item->second, bytes);
  }

  Result<std::string> trash(std::string_view path) override { return pfs::move_to_trash(api_, ref_, path); }

 private:
  Api api_;
  ServerRef ref_;
};

}  // namespace

void provide_panel_place() {
  files::provide_instance_files(Place::Panel, [](App&, const ServerInstance& server) -> Result<std::unique_ptr<files::InstanceFiles>> {
    auto target = resolve_panel_target(server);
    if (!target) return fail(target.error());
    return std::unique_ptr<files::InstanceFiles>(std::make_unique<PanelInstanceFiles>(std::move(*target)));
  });
  live::provide_panel_stats([](App& app, std::string_view id) -> std::optional<live::PanelStats> {
    auto entry = panel_figures(app, id);
    if (!entry) return std::nullopt;
    const PanelResources& r = entry->figures;
    return live::PanelStats{r.state, r.cpu_absolute, r.memory_bytes, r.disk_bytes};
  });
}

}  // namespace ov::panel

/*
 * Makes a server from a Modrinth pack in three stages: get the pack file, create an instance with
 * the core and version its index names, then import the pack into it. The pack is read and its
 * core chosen before anything is created, so an unsuitable pack costs nothing to undo. Once the
 * instance exists, a failed import takes it out of the list and off the disk again.
 */
#include "modpacks/modpack_create.hpp"

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "json/json.hpp"
#include "modpacks/mrpack_import.hpp"
#include "modpacks/pack_archive.hpp"
#include "platform/local_tree.hpp"
#include "records/download.hpp"
#include "records/reply_fields.hpp"
#include "servers/create.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace ov::modpacks {

namespace fs = std::filesystem;

namespace {

// A value that counts: text that is not blank, trimmed.
std::optional<std::string> set_value(const json::Value& object, std::string_view key) {
  auto value = reply::text(object, key);
  if (!value) return std::nullopt;
  std::string trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Takes the half-made server out of the list and off the disk; what stays
// is said, after a space.
std::string undo_creation(const ServerInstance& made) {
  {
    // The lock spans load, change and save, so an entry written by another holder in between is
    // not lost. It is let go before the folder is removed. If the list cannot be saved, the folder
    // is kept, so the entry still listed does not point at nothing.
    auto held = lock_instances();
    auto list = load_instances();
    Result<> saved = list ? Result<>() : fail(list.error());
    if (list) {
      std::erase_if(*list, [&](const ServerInstance& s) { return s.id == made.id; });
      saved = save_instances(*list);
    }
    if (!saved) return " " + msg::made_server_stayed(made.name, saved.error());
  }
  if (std::error_code ec = platform::remove_tree(made.path))
    return " " + msg::made_folder_stayed(made.path, msg::failure_reason(ec.value()));
  return "";
}

}  // namespace

// {"minecraft": "1.20.1", "fabric-loader": "0.15.7"} gives core "Fabric", build "0.15.7", version
// "1.20.1". A blank value counts as not stated.
Result<PackCore> pack_core(const json::Value& index) {
  const json::Value* dependencies = index.is_object() ? reply::find(index, "dependencies") : nullptr;
  if (!dependencies || !dependencies->is_object())
    return fail("모드팩에 어떤 마인크래프트·로더가 필요한지 적혀 있지 않아요.");
  auto minecraft = set_value(*dependencies, "minecraft");
  if (!minecraft) return fail("모드팩에 마인크래프트 버전이 적혀 있지 않아요.");
  static constexpr std::pair<std::string_view, std::string_view> kLoaders[] = {
      {"fabric-loader", "Fabric"}, {"neoforge", "NeoForge"}, {"forge", "Forge"}};
  // The order of the table decides when a pack names several loaders: the first with a value wins.
  for (const auto& [key, core] : kLoaders)
    if (auto build = set_value(*dependencies, key)) return PackCore{std::string(core), *build, *minecraft};
  // Without this check a Quilt pack would fall through to Vanilla below and get a server that
  // cannot load its mods.
  if (set_value(*dependencies, "quilt-loader"))
    return fail("Quilt 모드팩은 아직 만들 수 없어요. Fabric·NeoForge·Forge 팩을 골라주세요.");
  return PackCore{"Vanilla", "", *minecraft};
}

Result<InstanceView> create_server_from_pack(App& app, const Caller& caller, const ModpackCreateInput& input,
                                             const PackDownload& download) {
  // A blank path counts as none, and the project is then downloaded.
  bool given = input.path && !trim(*input.path).empty();
  std::string pack;
  if (given) {
    auto file = pack_path_for(app, caller, *input.path);
    if (!file) return fail(file.error());
    pack = std::move(*file);
  }
  // Sent before the download, so a listener sees the stage while the pack is still being fetched.
  app.events().emit("server-download", json::to_compact(ServerDownloadStage{"pack", "", ""}));
  if (!given) {
    auto downloaded = download(input.projectId);
    if (!downloaded) return fail(downloaded.error());
    pack = std::move(*downloaded);
  }
  auto index = read_mrpack_index(fs::path(trim(pack)));
  if (!index) return fail(index.error());
  auto chosen = pack_core(*index);
  if (!chosen) return fail(chosen.error());
  std::string name = trim(reply::text(*index, "name").value_or(""));
  if (name.empty()) name = "모드팩 서버";

  // The fields are filled by position, and version comes before build here, the reverse of
  // PackCore.
  CreateInstanceInput create{name,   chosen->core,       chosen->version, chosen->build, input.maxMemoryMib,
                             input.maxMemoryMib, true, input.operationId};
  auto made = create_instance(app, create);
  // a pack may name a loader build the publisher no longer lists
  if (!made && !create.coreBuild.empty() && made.error().find("찾을 수 없어요") != std::string::npos) {
    // Tried once more without a build. The condition rests on the wording of create_instance's
    // error, so a change to that text would switch the retry off.
    create.coreBuild.clear();
    made = create_instance(app, create);
  }
  if (!made) return fail(made.error());

  auto imported = import_mrpack_local(app, MrpackImportInput{made->instance.id, pack, false});
  if (!imported) {
    // The message says that no server was made only when the undo left nothing behind; otherwise
    // it adds what stayed.
    std::string stayed = undo_creation(made->instance);
    if (!stayed.empty()) return fail("모드를 넣지 못했어요: ", imported.error() + stayed);
    return fail("모드를 넣지 못해 서버를 만들지 않았어요: ", imported.error());
  }
  return made;
}

}  // namespace ov::modpacks

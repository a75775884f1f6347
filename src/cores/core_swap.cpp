/*
 * Keeps the server list and the upgrade history in agreement with the core file when a swap is cut
 * short. A swap is written down as JSON beforehand; settle_core_swap then runs finish or undo, and
 * drops the journal only when that succeeds. recover_core_swaps takes the same path at start, with
 * swap_happened giving the answer. Since a stop can fall between any two steps, finish and undo
 * may meet a journal they have partly dealt with, so their steps have to bear being repeated.
 */
#include "cores/core_swap.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "cores/upgrade_history.hpp"
#include "json/json.hpp"
#include "platform/open_beneath.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov::cores {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kJournalName = "swap.json";
constexpr std::string_view kUpgradeKind = "upgrade";
constexpr std::string_view kRollbackKind = "rollback";

// Must name the same folder as upgrade_archive_dir, through which write_core_swap writes;
// otherwise a journal would be written but not found again.
Result<fs::path> journal_path(std::string_view id) {
  auto data = instance_data_path(id);
  if (!data) return fail(data.error());
  return *data / "upgrade" / kJournalName;
}

// Paths keep their bytes through the JSON text.
std::string path_field(const fs::path& path) { return hex_of(path.native()); }

// None means the field is missing, is not text or is not hex. parse_swap rejects the whole journal
// then, rather than act on half of the paths.
std::optional<fs::path> path_of(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  auto bytes = from_hex(it->get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  return fs::path(*bytes);
}

std::optional<CoreSwap> parse_swap(std::string_view text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  CoreSwap swap;
  std::string kind = doc.value("kind", "");
  if (kind == kUpgradeKind) swap.kind = CoreSwap::Kind::Upgrade;
  else if (kind == kRollbackKind) swap.kind = CoreSwap::Kind::Rollback;
  else return std::nullopt;
  auto target = path_of(doc, "target"), incoming = path_of(doc, "incoming");
  auto kept = path_of(doc, "kept"), replaced = path_of(doc, "replaced");
  // All four paths must be present, but only the target must be non-empty, because the others use
  // an empty path to say there is no such file.
  if (!target || !incoming || !kept || !replaced || target->empty()) return std::nullopt;
  swap.target = *target, swap.incoming = *incoming, swap.kept = *kept, swap.replaced = *replaced;
  // The types are checked first because the conversions to std::string below throw on anything but
  // text. A missing host is accepted and leaves the field empty, which means this computer.
  if (!doc.contains("serverId") || !doc["serverId"].is_string() || !doc.contains("version") ||
      !doc["version"].is_string() || !doc.contains("coreBuild") || !doc["coreBuild"].is_string())
    return std::nullopt;
  swap.serverId = doc["serverId"];
  if (doc.contains("host") && doc["host"].is_string()) swap.host = doc["host"];
  swap.version = doc["version"];
  swap.coreBuild = doc["coreBuild"];
  // write_core_swap stores an entry for a rollback too, but it is read back for an upgrade alone.
  if (swap.kind == CoreSwap::Kind::Upgrade) {
    auto entry = json::from_value<UpgradeHistoryEntry>(doc.value("entry", Json()));
    if (!entry) return std::nullopt;
    swap.entry = std::move(*entry);
  }
  return swap;
}

// A plain file, never through a link at its place.
std::optional<platform::UniqueFd> open_plain(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  auto fd = platform::open_file_at(AT_FDCWD, path.c_str(), false);
  if (!fd) return std::nullopt;
  return std::move(*fd);
}

// False also when either file cannot be opened, so callers that delete on equality keep the file
// when in doubt.
bool same_bytes(const fs::path& a, const fs::path& b) {
  auto fa = open_plain(a), fb = open_plain(b);
  return fa && fb && same_file_bytes(fa->get(), fb->get());
}

// A file the swap made or kept goes only while another holds its bytes.
void remove_if_same(const fs::path& file, const fs::path& other) {
  // The two paths must not name the same file: it would equal itself and be removed, leaving no
  // copy. A failed unlink is ignored and does not hold up the settling.
  if (same_bytes(file, other)) (void)::unlink(file.c_str());
}

bool listed(const UpgradeHistory& history, const UpgradeHistoryEntry& entry) {
  for (const StoredUpgrade& stored : history.entries)
    if (stored.entry.serverId == entry.serverId && stored.entry.createdAt == entry.createdAt &&
        stored.entry.previousJar == entry.previousJar)
      return true;
  return false;
}

// The swap happened: the list and the history say so.
Result<> finish(const CoreSwap& swap) {
  // A server no longer in the list is no error: nothing is changed for it and the journal can
  // still be settled.
  auto saved = change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    if (ServerInstance* record = find_in(list, swap.serverId)) {
      record->version = swap.version;
      // a host's rollback sets the build back too, as its own step does
      if (swap.kind == CoreSwap::Kind::Upgrade || !swap.host.empty()) record->coreBuild = swap.coreBuild;
      // on a host the new core keeps the old one's name
      if (swap.host.empty()) record->serverJar = path_text(swap.target);
    }
    return {};
  });
  if (!saved) return saved;
  if (swap.kind == CoreSwap::Kind::Rollback) {
    // the kept core put back has done its work (a host's files are the host's to take away)
    if (swap.host.empty()) remove_if_same(swap.incoming, swap.target);
    return {};
  }
  auto history = load_upgrade_history();
  if (!history) return fail(history.error());
  // The entry is normally listed before the swap, and finish may run again, so this adds it only
  // if it is absent and avoids a duplicate.
  if (!listed(*history, swap.entry))
    if (auto recorded = record_upgrade(swap.entry); !recorded) return recorded;
  // For example, with target server.jar and an old core named paper.jar, paper.jar goes once the
  // kept copy has its bytes. The inequality guards against removing the new core when both paths
  // are the same.
  if (!swap.replaced.empty() && swap.replaced != swap.target) remove_if_same(swap.replaced, swap.kept);
  return {};
}

// The swap did not happen: the list was never changed; an upgrade leaves
// the history, and the copy kept for the undo goes.
Result<> undo(const CoreSwap& swap) {
  if (swap.kind == CoreSwap::Kind::Rollback) {
    if (swap.host.empty() && !swap.kept.empty()) remove_if_same(swap.kept, swap.target);
    return {};
  }
  // The history goes first: if it cannot be changed, the kept copy is still there for the next
  // try.
  if (auto taken = unrecord_upgrade(swap.entry); !taken) return taken;
  // The copy is compared with wherever the old core still lies: under its own name if that differs
  // from the target's, otherwise at the target.
  if (swap.host.empty()) remove_if_same(swap.kept, swap.replaced.empty() ? swap.target : swap.replaced);
  return {};
}

}  // namespace

Result<> write_core_swap(const CoreSwap& swap) {
  auto archive = upgrade_archive_dir(swap.serverId);
  if (!archive) return fail(archive.error());
  // dump() throws on text that is not UTF-8, which a path on Linux may be, so paths go in as hex:
  // "srv" becomes "737276".
  Json doc = {{"kind", swap.kind == CoreSwap::Kind::Upgrade ? kUpgradeKind : kRollbackKind},
              {"serverId", swap.serverId},
              {"host", swap.host},
              {"target", path_field(swap.target)},
              {"incoming", path_field(swap.incoming)},
              {"kept", path_field(swap.kept)},
              {"replaced", path_field(swap.replaced)},
              {"version", swap.version},
              {"coreBuild", swap.coreBuild},
              {"entry", json::to_value(swap.entry)}};
  return write_file_atomically(*archive / kJournalName, doc.dump());
}

void drop_core_swap(std::string_view id) {
  auto path = journal_path(id);
  if (!path) return;
  // Syncing the folder makes the removal itself last through a power loss, so that a settled
  // journal does not come back.
  if (::unlink(path->c_str()) == 0) sync_folder(path->parent_path());
}

// With the incoming file still there, equal bytes mean yes. With it gone, the target is compared
// with the kept core: different bytes mean yes, equal bytes mean the old core is still in place,
// and no kept core means yes. No readable target means no.
bool swap_happened(const CoreSwap& swap) {
  auto target = open_plain(swap.target);
  if (!target) return false;
  if (auto incoming = open_plain(swap.incoming)) return same_file_bytes(target->get(), incoming->get());
  // a rollback's kept core leaves once the list names the swap
  auto kept = open_plain(swap.kept);
  return !kept || !same_file_bytes(target->get(), kept->get());
}

std::optional<CoreSwap> read_core_swap(std::string_view id) {
  auto path = journal_path(id);
  if (!path) return std::nullopt;
  auto text = read_store_file(*path);
  // Two cases share this branch: a failed read, which is reported, and a journal that does not
  // exist, which is the usual state and stays silent.
  if (!text || !*text) {
    if (!text) std::cerr << "[upgrade] " << text.error() << "\n";
    return std::nullopt;
  }
  auto swap = parse_swap(**text);
  if (!swap || swap->serverId != id) {
    std::cerr << "[upgrade] " << path_text(*path) << ": unreadable journal, kept\n";
    return std::nullopt;
  }
  return swap;
}

Result<> settle_core_swap(const CoreSwap& swap, bool happened) {
  auto done = happened ? finish(swap) : undo(swap);
  if (done) drop_core_swap(swap.serverId);
  return done;
}

void recover_core_swaps() {
  auto servers = load_instances();
  if (!servers) return;
  for (const ServerInstance& server : *servers) {
    if (!is_local_server(server)) continue;
    auto swap = read_core_swap(server.id);
    // A host's paths would be looked up on this computer and give a wrong answer, so its journal
    // is left alone here.
    if (!swap || !swap->host.empty()) continue;
    // A failure is reported and the loop goes on, so one server does not keep the others from
    // being settled.
    if (auto done = settle_core_swap(*swap, swap_happened(*swap)); !done)
      std::cerr << "[upgrade] " << done.error() << "\n";
  }
}

}  // namespace ov::cores

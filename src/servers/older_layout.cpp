#include "servers/older_layout.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"
#include "core/helpers.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "servers/instance_store.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

constexpr std::string_view kOlderLayoutStore = "older-layout.json";
constexpr std::string_view kLayoutMark = "layout.json";

// The first start's note while no disk took it.
std::mutex g_unwritten_lock;
std::optional<std::vector<OlderServer>> g_unwritten;

Result<fs::path> layout_mark_path() {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return *data / kLayoutMark;
}

// The mark that this layout has started here, with the second it first did.
Result<> mark_layout_started() {
  auto path = layout_mark_path();
  if (!path) return fail(path.error());
  return write_file_atomically(*path, nlohmann::json{{"since", unix_time_secs()}}.dump() + "\n");
}

}  // namespace

Result<fs::path> older_layout_path() {
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return *data / kOlderLayoutStore;
}

Result<std::optional<std::vector<OlderServer>>> read_older_layout(const fs::path& path) {
  auto text = read_store_file(path);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<std::vector<OlderServer>>{};
  auto value = nlohmann::json::parse(**text, nullptr, false);
  if (!value.is_array()) return fail("not a list");
  std::vector<OlderServer> list;
  for (const auto& item : value) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() || !item.contains("path") ||
        !item["path"].is_string())
      return fail("not a list");
    list.push_back({item["id"].get<std::string>(), item["path"].get<std::string>()});
  }
  return std::optional(std::move(list));
}

Result<> write_older_layout(const fs::path& path, const std::vector<OlderServer>& list) {
  nlohmann::json value = nlohmann::json::array();
  for (const OlderServer& server : list) value.push_back({{"id", server.id}, {"path", server.path}});
  return write_file_atomically(path, value.dump(2));
}

void note_older_layout_servers() {
  // whole, against a server list written meanwhile (the housekeeping looks
  // again while commands run): a note held unwritten is the first start's
  std::lock_guard held(g_unwritten_lock);
  if (g_unwritten) return;
  auto path = older_layout_path();
  auto mark = layout_mark_path();
  if (!path || !mark) return;
  auto list = read_older_layout(*path);
  auto marked = read_store_file(*mark);
  if (!list || !marked) return;  // unreadable: nothing is taken for older
  if (*list) {
    if (!*marked) (void)mark_layout_started();  // noted before the mark was kept
    return;
  }
  // started here before, and the note lost since: no server is older now
  if (*marked) return;
  auto servers = load_instances();
  if (!servers) return;
  std::vector<OlderServer> older;
  for (const ServerInstance& server : *servers)
    if (is_local_server(server)) older.push_back({server.id, server.path});
  if (!make_app_data_dir()) return;
  if (!write_older_layout(*path, older)) {
    g_unwritten = std::move(older);
    return;
  }
  (void)mark_layout_started();
}

Result<> write_unwritten_older_layout() {
  std::lock_guard held(g_unwritten_lock);
  if (!g_unwritten) return {};
  auto path = older_layout_path();
  if (!path) return fail(path.error());
  if (auto written = write_older_layout(*path, *g_unwritten); !written) return written;
  g_unwritten.reset();
  (void)mark_layout_started();
  return {};
}

}  // namespace ov

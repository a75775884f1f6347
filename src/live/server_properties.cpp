/*
 * Loads a server's settings into described rows and writes edited pairs back, wherever the
 * server's files are. A save looks up the server, checks the changed pairs against the current
 * file, renders and writes the text, and then record_save updates the stored port and the audit
 * log. Local Pumpkin servers branch off early to their own reader and writer but share
 * record_save. Nothing is written until the checks have passed.
 */
#include "live/server_properties.hpp"

#include <mutex>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "cores/pumpkin_toml.hpp"
#include "files/instance_files.hpp"
#include "files/local_files.hpp"
#include "live/properties.hpp"
#include "servers/instance_store.hpp"
#include "servers/port.hpp"
#include "worlds/world_folder.hpp"

namespace ov::live {
namespace {

constexpr std::string_view kPropertiesFile = "server.properties";
constexpr std::string_view kSettingsCategory = "설정";
constexpr std::string_view kSavedDetail = "설정을 저장했어요!";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

bool is_local_pumpkin(const ServerInstance& server) { return is_local_server(server) && server.core == "Pumpkin"; }

// The file's text; "" only when there is no file. A local one is read as
// the server reads it, through a link in its place.
Result<std::string> read_properties_text(App& app, const ServerInstance& server) {
  if (is_local_server(server)) {
    auto bytes = read_server_properties_file(server.path);
    if (!bytes) return fail(bytes.error());
    if (!*bytes) return std::string();
    if (!is_valid_utf8(**bytes)) return fail(std::string(kNotUtf8));
    return std::move(**bytes);
  }
  auto files = files::files_for(app, server, "서버 파일 읽기");
  if (!files) return fail(files.error());
  // Asks for the kind first so that an absent file can be told from a failed read: the first gives
  // empty text, the second an error.
  auto kind = (*files)->stat(kPropertiesFile);
  if (!kind) return fail(kind.error());
  if (*kind == files::EntryKind::Absent) return std::string();
  return (*files)->read_text(kPropertiesFile);
}

// The first refusal among the pairs that change the file.
std::optional<std::string> refusal(const std::vector<PropertyEntry>& current, const std::vector<PropertyEntry>& given) {
  for (const PropertyEntry& pair : given) {
    // Given keys and values are compared and checked trimmed, so added blanks alone do not make a
    // pair count as changed.
    std::string key = trim(pair.key), value = trim(pair.value);
    if (key.empty()) continue;
    // a pair already in the file always passes
    bool unchanged = std::any_of(current.begin(), current.end(),
                                 [&](const PropertyEntry& c) { return c.key == key && c.value == value; });
    // Lets a user edit one setting even if the file already holds another that the checks would
    // refuse; that other one is checked only once its value changes.
    if (unchanged) continue;
    if (auto bad = check_property_key(key)) return bad;
    if (auto bad = validate_property(key, value)) return bad;
  }
  return std::nullopt;
}

// The port named by the given pairs (remote saves), when one reads.
std::optional<uint16_t> given_port(const std::vector<PropertyEntry>& pairs) {
  // The first pair with this key decides: if its value is no port, the result is none and later
  // duplicates are not tried.
  for (const PropertyEntry& pair : pairs)
    if (pair.key == "server-port") return parse_port(trim(pair.value));
  return std::nullopt;
}

// Runs after the settings file has been written. The instance lock is held from load to save, so a
// change made by another holder of the lock cannot be overwritten with an older list. If the
// server is no longer in the list, no port is updated, but the audit entry is still added.
Result<> record_save(App& app, const ServerInstance& server, const std::vector<PropertyEntry>& pairs,
                     std::string_view action) {
  auto guard = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  if (ServerInstance* stored = find_in(*list, server.id)) {
    // A local port is read back from the server's folder, which also covers Pumpkin's different
    // file. For a remote server it comes from the saved pairs, sparing another remote read; with
    // no usable port there, the stored one stays.
    if (is_local_server(server)) stored->port = read_server_port(*stored);
    else if (auto port = given_port(pairs)) stored->port = *port;
  }
  // The audit entry follows only a successful save of the list.
  if (auto saved = save_instances(*list); !saved) return saved;
  append_audit_entry(app, server.id, kSettingsCategory, action, kSavedDetail);
  return {};
}

}  // namespace

Result<std::vector<PropertyInfo>> read_server_properties(App& app, std::string id) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (is_local_pumpkin(*server)) {
    return cores::read_pumpkin_properties(server->path);
  }
  auto text = read_properties_text(app, *server);
  if (!text) return fail(text.error());
  std::vector<PropertyInfo> rows;
  for (const PropertyEntry& pair : parse_properties(*text)) rows.push_back(describe_property(pair.key, pair.value));
  return rows;
}

Result<> save_server_properties(App& app, std::string id, std::vector<PropertyEntry> properties) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  // Pumpkin pairs skip refusal() and go straight to their own writer, whose error is returned
  // before anything is recorded.
  if (is_local_pumpkin(*server)) {
    if (auto written = cores::write_pumpkin_properties(server->path, properties); !written) return written;
    return record_save(app, *server, properties, "pumpkin.toml 저장");
  }
  // the current pairs only let their own values pass the checks: a file that
  // cannot be read (not UTF-8, say) is checked against none
  auto text = read_properties_text(app, *server);
  std::vector<PropertyEntry> current = text ? parse_properties(*text) : std::vector<PropertyEntry>{};
  // Stands before the file access for writing is requested, so one refused pair leaves the whole
  // file as it was.
  if (auto bad = refusal(current, properties)) return fail(std::move(*bad));
  bool local = is_local_server(*server);
  std::string rendered = render_properties(properties, !local);
  auto files = files::files_for(app, *server, "서버 파일 쓰기");
  if (!files) return fail(files.error());
  if (auto written = (*files)->write_file(kPropertiesFile, rendered); !written)
    return local ? fail("server.properties를 저장할 수 없어요: ", written.error()) : written;
  std::string_view action = local ? "server.properties 저장"
                             : is_panel_server(*server) ? "server.properties 저장 (패널)"
                                                        : "server.properties 저장 (SSH)";
  return record_save(app, *server, properties, action);
}

}  // namespace ov::live

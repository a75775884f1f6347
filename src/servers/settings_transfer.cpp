#include "servers/settings_transfer.hpp"
#include "core/messages.hpp"
#include "core/result.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <unordered_set>

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/bookmark_store.hpp"
#include "core/helpers.hpp"
#include "core/input_checks.hpp"
#include "json/json.hpp"
#include "json/source.hpp"
#include "records/bookmark.hpp"
#include "records/instance.hpp"
#include "servers/instance_store.hpp"
#include "servers/launch_settings.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Unlike the shared read_whole_file, every failure here (a folder's too) is
// the system's text, and text that is not UTF-8 is refused with its own.
Result<std::string> read_import_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(msg::failure_reason(errno));
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return fail(msg::failure_reason(code));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

// The document as a value, or the reader's description with its place.
Result<json::Value> parse_document(const std::string& text) {
  json::TextSource check(text);
  if (!check.skip_value() || !check.end()) return fail(check.error());
  try {
    return json::Value::parse(text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

bool is_export_document(const json::Value& doc) {
  if (!doc.is_object()) return false;
  auto kind = doc.find("kind");
  return kind != doc.end() && kind->is_string() && kind->get_ref<const std::string&>() == kSettingsExportKind;
}

const json::Value& member(const json::Value& doc, const char* key) {
  static const json::Value null_value;
  auto it = doc.find(key);
  return it == doc.end() ? null_value : *it;
}

bool lives_elsewhere(const ServerInstance& s) {
  return is_ssh_server(s) || is_panel_server(s) || s.path.starts_with("panel:");
}

bool is_local_folder(const std::string& path) {
  fs::path folder(path);
  std::error_code ec;
  return folder.is_absolute() && fs::is_directory(folder, ec);
}

bool already_registered(const std::vector<ServerInstance>& list, const ServerInstance& s) {
  for (const ServerInstance& known : list) {
    if (known.id == s.id || known.path == s.path) return true;
    // the same folder written another way ("/srv/a/" for "/srv/a") is the same server
    if (!lives_elsewhere(known) && same_folder(known.path, fs::path(s.path))) return true;
  }
  return false;
}

// java, javaw, or a path that ends in one of them
bool names_java(const std::string& program) {
  std::string name = ascii_lower(fs::path(program).filename().string());
  return name == "java" || name == "javaw" || name == "java.exe" || name == "javaw.exe";
}

// What another machine's file may not decide here: starting by itself, a
// start file trusted for browser starts, a Java this computer does not know,
// and command lines that fail the checks a user's own input must pass or
// that run something other than Java. `list` holds the server already.
void make_safe(ServerInstance& s, const std::vector<ServerInstance>& list) {
  s.startWithApp = false;
  s.startScriptHash.clear();
  if (!trim(s.customCommand).empty()) {
    auto command = check_start_command(s.customCommand);
    if (!command || !names_java(command->program)) s.customCommand.clear();
  }
  if (!check_jvm_args(s.jvmArgs)) s.jvmArgs.clear();
  if (trim(s.javaPath) != "java" && !java_offered_by_app(s.javaPath, list)) s.javaPath = "java";
}

}  // namespace

Result<usize> export_settings(std::string target) {
  fs::path file(trim(target));
  if (file.extension() != ".json") return fail("내보낼 파일 이름은 .json으로 끝나야 해요.");
  auto instances = load_instances();
  if (!instances) return fail(instances.error());

  json::Value doc = json::Value::object();
  doc["kind"] = kSettingsExportKind;
  doc["version"] = uint64_t{1};
  doc["exportedAt"] = unix_time_secs();
  doc["instances"] = json::to_value(*instances);
  auto bookmarks = load_bookmarks();
  if (!bookmarks) return fail(bookmarks.error());
  doc["bookmarks"] = json::to_value(*bookmarks);
  if (auto written = write_file_atomically(file, json::to_pretty(doc)); !written)
    return fail("설정을 내보낼 수 없어요: ", written.error());
  return instances->size();
}

Result<ImportSummary> import_settings(std::string source) {
  auto text = read_import_file(fs::path(trim(source)));
  if (!text) return fail("설정 파일을 읽을 수 없어요: ", text.error());
  auto doc = parse_document(*text);
  if (!doc) return fail("설정 파일 형식이 형식이 맞지 않아요: ", doc.error());
  if (!is_export_document(*doc)) return fail("Drovank에서 내보낸 설정 파일이 아니에요.");
  auto incoming = json::from_value<std::vector<ServerInstance>>(member(*doc, "instances"));
  if (!incoming) return fail("서버 목록을 읽을 수 없어요: ", incoming.error());

  // bookmarks that cannot be read could take no new ones: nothing is imported
  if (auto bookmarks = load_bookmarks(); !bookmarks) return fail(bookmarks.error());
  ImportSummary summary;
  {
    auto held = lock_instances();
    auto list = load_instances();
    if (!list) return fail(list.error());
    for (ServerInstance& server : *incoming) {
      if (lives_elsewhere(server) || !is_local_folder(server.path) || already_registered(*list, server)) {
        ++summary.skipped;
        continue;
      }
      list->push_back(std::move(server));
      make_safe(list->back(), *list);
      ++summary.instances;
    }
    if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  }

  auto given = json::from_value<std::vector<Bookmark>>(member(*doc, "bookmarks"));
  uint64_t added = 0;
  auto stored = change_bookmarks([&](std::vector<Bookmark>& bookmarks) -> Result<bool> {
    if (given) {
      std::unordered_set<std::string> ids;
      for (const Bookmark& b : bookmarks) ids.insert(b.id);
      for (Bookmark& b : *given)
        if (ids.insert(b.id).second) {
          bookmarks.push_back(std::move(b));
          ++added;
        }
    }
    return true;
  });
  // bookmarks count only once they are stored
  if (stored) summary.bookmarks = added;
  return summary;
}

}  // namespace ov

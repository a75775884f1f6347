/*
 * Changes single properties of stored servers and their display order. Names and start commands
 * are checked before the list is loaded; then the server is found by id, changed in place and the
 * list saved. The edits written out here hold the instances lock from load to save, while
 * reordering hands its change to change_instances. The switches and the start command also leave
 * an audit entry, after the save.
 */
#include "servers/list_edits.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "core/audit_log.hpp"
#include "core/input_checks.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"

namespace ov {
namespace {

// One shape for the two switches: saved, then recorded, under the lock.
Result<> set_switch(App& app, const std::string& id, bool on, bool ServerInstance::*field,
                    std::string_view action_on, std::string_view action_off, std::string_view detail) {
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  ServerInstance* server = find_in(*list, id);
  if (!server) return fail(std::string(kInstanceNotFound));
  // field selects which bool member is set, so both switches share this path. The list is saved
  // and an entry written even when the value was already the same.
  server->*field = on;
  if (auto saved = save_instances(*list); !saved) return saved;
  append_audit_entry(app, id, "서버", on ? action_on : action_off, detail);
  return {};
}

}  // namespace

Result<InstanceView> rename_instance(App& app, RenameInstanceInput input) {
  std::string name = trim(input.name);
  // Measured after trimming, so a name of blanks alone has length 0 and is refused.
  size_t length = utf8_length(name);
  if (length < 1 || length > 80 || name.find_first_of("\\/:") != std::string::npos)
    return fail("서버 이름은 1~80자이며 \\ / : 문자를 포함할 수 없어요.");
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  ServerInstance* server = find_in(*list, input.id);
  if (!server) return fail(std::string(kInstanceNotFound));
  server->name = name;
  if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  return instance_view(app, *server);
}

Result<> reorder_instances(std::vector<std::string> ids) {
  return change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    std::set<std::string> distinct(ids.begin(), ids.end());
    // Equal sizes, no repeats and, in the loop, only known ids together give each server exactly
    // one position. For servers a, b, c the ids c, a, b set c to 0, a to 1 and b to 2; the ids a,
    // a, b are refused here.
    if (ids.size() != list.size() || distinct.size() != ids.size())
      return fail("서버 순서 정보가 형식이 맞지 않아요.");
    for (size_t i = 0; i < ids.size(); ++i) {
      ServerInstance* server = find_in(list, ids[i]);
      if (!server) return fail("서버 순서에 알 수 없는 인스턴스가 있어요.");
      server->sortOrder = static_cast<uint32_t>(i);
    }
    return {};
  });
}

Result<> set_crash_restart(App& app, std::string id, bool on) {
  return set_switch(app, id, on, &ServerInstance::crashRestart, "크래시 시 자동 재시작 켬",
                    "크래시 시 자동 재시작 끔", "크래시로 꺼졌을 때 다시 켤지를 변경했어요.");
}

Result<> set_start_with_app(App& app, std::string id, bool on) {
  return set_switch(app, id, on, &ServerInstance::startWithApp, "앱과 함께 켜기 켬", "앱과 함께 켜기 끔",
                    "앱을 켤 때 이 서버를 같이 켤지를 변경했어요.");
}

Result<> set_custom_command(App& app, std::string id, std::string command_arg) {
  // Blank text is valid input: it skips the checks and removes the stored command.
  std::string command = trim(command_arg);
  if (!command.empty()) {
    auto parsed = check_start_command(command);
    if (!parsed) return fail(parsed.error());
    // The bare name java skips the path check; another program has to pass it.
    if (parsed->program != "java")
      if (auto java = check_java_path(parsed->program); !java) return fail(java.error());
  }
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  ServerInstance* server = find_in(*list, id);
  if (!server) return fail(std::string(kInstanceNotFound));
  server->customCommand = command;
  // A command replaces the start script, so the script and its hash are cleared together; removing
  // the command leaves both fields as they are.
  if (!command.empty()) {
    server->startScript.clear();
    server->startScriptHash.clear();
  }
  if (auto saved = save_instances(*list); !saved) return saved;
  append_audit_entry(app, id, "서버", command.empty() ? "시작 명령 자동으로" : "시작 명령 직접 쓰기", command);
  return {};
}

}  // namespace ov

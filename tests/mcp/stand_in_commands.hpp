/*
 * Lets a test run commands against a folder on disk and then check which were called and with
 * what. Each handler logs itself through note() before doing anything else, so refused calls are
 * logged too. Handlers that touch files resolve their path with inside(); the others only log and
 * give a fixed or empty answer. stand_in_table() binds the handlers to command names. The log and
 * the gate are shared by the whole test program, and nothing here empties the log, so entries from
 * earlier calls stay in it.
 */
#pragma once
// A command table whose file, property and add-on commands are stand-ins
// working on the server folder (the real ones come with their areas), with
// every other row the program's own. Each stand-in call is written down.
#include <condition_variable>
#include <mutex>

#include "agents/agent_testing.hpp"
#include "commands/define.hpp"
#include "records/files.hpp"
#include "records/inputs.hpp"

namespace ov {
void register_server_commands(Registry& r);
void register_console_commands(Registry& r);
void register_power_commands(Registry& r);
}  // namespace ov

namespace ov::test::stand_in {

// Every stand-in call: the command and its arguments.
inline std::vector<Json> g_calls;
// Calls may arrive on several threads. note() takes this lock to append, so a test that reads
// g_calls while calls may still be running has to take it as well.
inline std::mutex g_calls_lock;

// Expects args to be an object. The command name is added beside the arguments under "command".
inline void note(std::string_view command, Json args) {
  std::lock_guard lock(g_calls_lock);
  args["command"] = command;
  g_calls.push_back(std::move(args));
}

// Resolves a path given relative to the server folder. The path is normalised first so that only
// its start needs checking: "config/../a.txt" becomes "a.txt" and is accepted, while "a/../../x"
// becomes "../x" and is refused. An empty path means the server folder itself.
inline Result<fs::path> inside(const std::string& id, const std::string& path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  fs::path relative = fs::path(path).lexically_normal();
  // The empty check comes before begin() is read, since an empty path has no first component.
  if (relative.is_absolute() || (!relative.empty() && *relative.begin() == "..")) return fail("outside");
  return fs::path(server->path) / relative;
}

// Offset and limit are accepted but not used, so the page holds every entry and total equals their
// number.
inline Result<BrowsePage> browse(std::string id, std::string path, std::optional<uint32_t>, std::optional<uint32_t>) {
  note("browse_server_files", {{"id", id}, {"path", path}});
  auto dir = inside(id, path);
  if (!dir) return fail(dir.error());
  BrowsePage page;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(*dir, ec)) page.entries.push_back({e.path().filename(), "", e.is_directory()});
  // When the folder cannot be opened, the iterator starts at its end and the loop does not run, so
  // the failure only becomes visible here.
  if (ec) return fail(ec.message());
  page.total = page.entries.size();
  return page;
}

// A read of the path "held" waits while a test holds the gate: a call that
// stays at work for as long as the test wants.
class Gate {
 public:
  void hold() {
    std::lock_guard lock(lock_);
    held_ = true;
  }
  // Wakes every waiting read, since more than one may be held at a time.
  void open() {
    std::lock_guard lock(lock_);
    held_ = false;
    wake_.notify_all();
  }
  // Returns at once when the gate is open. Otherwise the wait gives up the lock while it sleeps,
  // which is what lets open() and waiting() run in the meantime.
  void pass() {
    std::unique_lock lock(lock_);
    ++waiting_;
    wake_.wait(lock, [&] { return !held_; });
    --waiting_;
  }
  // Tells a test that a call has really arrived at the gate: the count goes up before the wait and
  // down after it.
  int waiting() {
    std::lock_guard lock(lock_);
    return waiting_;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool held_ = false;
  int waiting_ = 0;
};
inline Gate g_gate;
// Holds the gate while it lives: a test that fails halfway leaves no call
// held for the endpoint's end to wait on.
struct Held {
  // The gate is a flag and not a count: with two of these alive, the first to go opens it for
  // both.
  Held() { g_gate.hold(); }
  ~Held() { g_gate.open(); }
  // The destructor of a copy would open the gate while the first holder still wants it shut.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

inline Result<std::string> read_text(std::string id, std::string path) {
  note("read_editable_file", {{"id", id}, {"path", path}});
  // Comes after note(), so a held call is already in the log while it waits. Once released, "held"
  // is looked up like any other file and must exist for the read to succeed.
  if (path == "held") g_gate.pass();
  auto file = inside(id, path);
  if (!file || !fs::is_regular_file(*file)) return fail("no such file");
  return read_file(*file);
}

// Overwrites existing files only; a new file has to go through make_file first.
inline Result<> save_text(std::string id, std::string path, std::string content) {
  note("save_editable_file", {{"id", id}, {"path", path}, {"content", content}});
  auto file = inside(id, path);
  if (!file || !fs::is_regular_file(*file)) return fail("저장할 파일이 없어요.");
  write_file(*file, content);
  return {};
}

// The result is relative to the server folder: "config" and "a.yml" give "config/a.yml". A bad
// path and a name already taken share one error.
inline Result<std::string> make_file(std::string id, std::string path, std::string name) {
  note("create_server_file", {{"id", id}, {"path", path}, {"name", name}});
  auto dir = inside(id, path);
  if (!dir || fs::exists(*dir / name)) return fail("exists");
  write_file(*dir / name, "");
  return path + "/" + name;
}

inline Result<std::string> make_folder(std::string id, std::string path, std::string name) {
  note("create_server_folder", {{"id", id}, {"path", path}, {"name", name}});
  auto dir = inside(id, path);
  if (!dir) return fail(dir.error());
  // Unlike make_file, a name already taken has its own message, which quotes the name.
  if (fs::exists(*dir / name)) return fail(name + "이(가) 이미 있어요.");
  fs::create_directory(*dir / name);
  return path + "/" + name;
}

// Nothing is moved or deleted on disk, so a test sees the effect only in g_calls.
inline Result<> trash(std::string id, std::string path) {
  note("trash_server_path", {{"id", id}, {"path", path}});
  return {};
}

// The values are fixed: a read after save_properties still gives these three.
inline Result<Json> read_properties(std::string id) {
  note("read_server_properties", {{"id", id}});
  return Json::parse(R"([{"key":"motd","value":"old"},{"key":"max-players","value":"10"},{"key":"pvp","value":"true"}])");
}

inline Result<> save_properties(std::string id, std::vector<PropertyEntry> properties) {
  Json list = Json::array();
  for (const auto& p : properties) list.push_back({{"key", p.key}, {"value", p.value}});
  note("save_server_properties", {{"id", id}, {"properties", list}});
  return {};
}

// The second row has neither kind nor name, so a caller that needs the kind for toggle_addon meets
// a row without one.
inline Result<Json> scan(std::string id) {
  note("scan_addons", {{"id", id}});
  return Json::parse(R"([{"fileName":"WorldEdit.jar","kind":"plugin","name":"WorldEdit"},{"fileName":"nokind.jar"}])");
}

inline Result<std::string> toggle(std::string id, std::string file_name, std::string kind) {
  note("toggle_addon", {{"id", id}, {"fileName", file_name}, {"kind", kind}});
  return std::string("ok");
}

inline Result<> install(std::string id, std::string project, std::string type, std::optional<std::string> version) {
  // A missing version is logged as null, so the versionId key is there in either case.
  note("install_modrinth", {{"id", id}, {"projectId", project}, {"projectType", type}, {"versionId", version ? Json(*version) : Json()}});
  return {};
}

// Logs only the first file; an empty list makes at() throw.
inline Result<Json> upload(std::string id, std::vector<UploadFile> files) {
  note("add_addon_upload", {{"id", id}, {"name", files.at(0).name}, {"data", files.at(0).data}});
  return Json{{"added", {files.at(0).name}}};
}

inline Result<Json> snapshot(std::string id) {
  note("read_live", {{"id", id}});
  return Json{{"online", 3}};
}

inline const Registry& stand_in_table() {
  // Built once, on first use, even when several threads ask together. The reference returned stays
  // valid until the program ends.
  static const Registry table = [] {
    Registry r;
    register_server_commands(r);
    register_console_commands(r);
    register_power_commands(r);
    using C = CommandKind;
    // The argument names follow the handler's parameters in order. In these rows, commands that
    // only look are marked WebList::Read, and those that change a server WebList::Server with the
    // argument that holds its id.
    define<&browse>(r, {77, "browse_server_files", C::Async, {"id", "path", "offset", "limit"}, "", true, WebList::Read});
    define<&trash>(r, {79, "trash_server_path", C::Async, {"id", "path"}, "", true, WebList::Server, "id"});
    define<&make_folder>(r, {84, "create_server_folder", C::Async, {"id", "path", "name"}, "", true, WebList::Server, "id"});
    define<&make_file>(r, {85, "create_server_file", C::Async, {"id", "path", "name"}, "", true, WebList::Server, "id"});
    define<&read_text>(r, {94, "read_editable_file", C::Async, {"id", "path"}, "", true, WebList::Read});
    define<&save_text>(r, {97, "save_editable_file", C::Async, {"id", "path", "content"}, "", true, WebList::Server, "id"});
    define<&read_properties>(r, {75, "read_server_properties", C::Async, {"id"}, "", true, WebList::Read});
    define<&save_properties>(r, {76, "save_server_properties", C::Async, {"id", "properties"}, "", true, WebList::Server, "id"});
    define<&scan>(r, {125, "scan_addons", C::Async, {"id"}, "", true, WebList::Read});
    // The row names the argument file_name, while the log entry calls it fileName.
    define<&toggle>(r, {126, "toggle_addon", C::Async, {"id", "file_name", "kind"}, "", true, WebList::Server, "id"});
    define<&install>(r, {116, "install_modrinth", C::Sync, {"id", "project_id", "project_type", "version_id"}, "", true, WebList::Server, "id"});
    define<&upload>(r, {29, "add_addon_upload", C::Async, {"id", "files"}, "", true, WebList::Server, "id"});
    define<&snapshot>(r, {110, "read_live", C::Async, {"id"}, "", true, WebList::Read});
    return r;
  }();
  return table;
}

}  // namespace ov::test::stand_in

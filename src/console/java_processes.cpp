/*
 * Lists the machine's Java and Pumpkin processes with a label for each, finds a process that
 * blocks a server's start, and ends a listed process with its tree. processes_now takes the
 * snapshot: it matches the system's listing against the app's process table and splits it into
 * processes held by the app's servers and strangers. The list and the start check then look for
 * processes that run a registered server, gather their facts and let java_process_rows label and
 * sort them. Ending a process first holds it by pid and start time and then requires a fresh
 * listing to contain that same pair.
 */
#include "console/java_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "console/running_in_folder.hpp"
#include "core/audit_log.hpp"
#include "core/list_orders.hpp"
#include "platform/process_handle.hpp"
#include "platform/process_list.hpp"
#include "power/process_table.hpp"
#include "servers/instance_store.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::console {
namespace {

// The keyword is compared with a lower-cased jar name, so it must be lower-case itself; shown goes
// into the label.
struct Kind {
  std::string_view keyword, shown;
};
// The first keyword found wins, so order matters: "neoforge" must stand before "forge", which it
// contains, or neoforge-21.1.jar would be labelled Forge.
constexpr std::array<Kind, 14> kKinds = {{{"folia", "Folia"},
                                          {"purpur", "Purpur"},
                                          {"pufferfish", "Pufferfish"},
                                          {"paper", "Paper"},
                                          {"spigot", "Spigot"},
                                          {"craftbukkit", "CraftBukkit"},
                                          {"neoforge", "NeoForge"},
                                          {"fabric", "Fabric"},
                                          {"quilt", "Quilt"},
                                          {"forge", "Forge"},
                                          {"velocity", "Velocity"},
                                          {"waterfall", "Waterfall"},
                                          {"bungeecord", "BungeeCord"},
                                          {"minecraft_server", "바닐라"}}};

std::string slashed(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The arguments as one line, those with blanks quoted, as the system's
// process list shows a command line.
std::string command_line_of(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    if (arg.find_first_of(" \t") != std::string::npos) line += '"' + arg + '"';
    else line += arg;
  }
  return line;
}

// Double quotes separate words just as blanks do and are dropped, and a run of separators yields
// no empty piece.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == '"' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!current.empty()) out.push_back(std::move(current));
      // After the move the string's content is unspecified, so it is cleared before the next word
      // is collected.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Expects text that is already lower-cased and uses forward slashes, as the callers prepare it.
bool names_pumpkin(std::string_view lower) {
  return lower.ends_with("pumpkin.exe") || lower == "pumpkin" || lower.ends_with("/pumpkin");
}

// The folder name of the Pumpkin executable: pieces between double quotes
// first (a path with blanks), else the words of the line.
std::optional<std::string> pumpkin_folder_name(std::string_view line) {
  std::string text = slashed(line);
  std::optional<std::string> exe;
  size_t start = 0;
  // Cutting at each quote tests the text outside quotes as well as inside. For "/srv/my
  // world/pumpkin" in quotes followed by --x, the first piece is empty, the second is the whole
  // path and matches, and the folder name becomes "my world". With no quotes, the whole line is
  // the one piece.
  while (!exe) {
    size_t end = text.find('"', start);
    std::string piece = trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (names_pumpkin(ascii_lower(piece))) exe = piece;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!exe)
    for (const std::string& word : pieces(text))
      if (names_pumpkin(ascii_lower(word))) {
        exe = word;
        break;
      }
  if (!exe) return std::nullopt;
  size_t slash = exe->rfind('/');
  // A bare program name carries no path, so there is no folder to show.
  if (slash == std::string::npos) return std::nullopt;
  std::string folder = exe->substr(0, slash);
  std::string last(split_last_slash(folder).second);
  if (last.empty()) return std::nullopt;
  return last;
}

// What a command line tells of a jar. The folder is the name of the directory directly above the
// file, not its path, and is unset when the line gives a bare file name.
struct JarFacts {
  std::string file;                 // its own letter case
  std::optional<std::string> folder;
};

// Searches from the end, so the last jar on the line is taken: "java -cp lib/a.jar -jar
// srv/paper.jar nogui" gives paper.jar in srv, not the library.
std::optional<JarFacts> jar_of(std::string_view line) {
  auto words = pieces(slashed(line));
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    if (!ascii_lower(*it).ends_with(".jar")) continue;
    JarFacts jar;
    size_t slash = it->rfind('/');
    jar.file = slash == std::string::npos ? *it : it->substr(slash + 1);
    if (slash != std::string::npos) {
      std::string before = it->substr(0, slash);
      size_t up = before.rfind('/');
      jar.folder = up == std::string::npos ? before : before.substr(up + 1);
    }
    return jar;
  }
  return std::nullopt;
}

// Takes the first run of digits and dots that still holds a dot once its outer dots are trimmed.
// "paper-1.21.4-232.jar" gives "1.21.4"; "server.jar" gives nothing, because its single dot is
// trimmed away.
std::optional<std::string> version_in(std::string_view lower_file) {
  std::string piece;
  auto try_piece = [&](std::string p) -> std::optional<std::string> {
    while (!p.empty() && p.front() == '.') p.erase(0, 1);
    while (!p.empty() && p.back() == '.') p.pop_back();
    // The search for a dot fails on an empty piece, so p[0] is read only when there is a
    // character.
    if (p.find('.') != std::string::npos && p[0] >= '0' && p[0] <= '9') return p;
    return std::nullopt;
  };
  for (char c : lower_file) {
    if ((c >= '0' && c <= '9') || c == '.') {
      piece += c;
      continue;
    }
    if (auto v = try_piece(piece)) return v;
    piece.clear();
  }
  // A run that reaches the end of the name has met no other character, so the loop has not tried
  // it yet.
  return try_piece(piece);
}

std::optional<std::string> jar_detail(const std::optional<JarFacts>& jar) {
  if (!jar) return std::nullopt;
  // A jar directly under the root, such as "/a.jar", has a folder that is set but empty, and then
  // the file name stands alone.
  if (jar->folder && !jar->folder->empty()) return *jar->folder + " · " + jar->file;
  return jar->file;
}

// What may stand directly before a folder on a command line: blanks and quotes, '=' as in
// -Dkey=/srv, '@' before an argument file, and the separators of path lists.
bool boundary_before(char c) { return std::string_view(" \t\"'=@:;,").find(c) != std::string_view::npos; }
bool boundary_after(char c) { return std::string_view("/ \t\"'").find(c) != std::string_view::npos; }

}  // namespace

std::map<uint32_t, std::string> servers_holding(const std::vector<platform::ProcessEntry>& processes,
                                                const std::map<uint32_t, std::string>& own) {
  // as deep as the start-script watchdog looks for a server's Java
  constexpr int kAncestorDepth = 16;
  // Entries without a positive pid and parent are left out, so an upward walk ends where no parent
  // is known.
  std::map<uint32_t, uint32_t> parent;
  for (const platform::ProcessEntry& p : processes)
    if (p.pid > 0 && p.parent > 0) parent[static_cast<uint32_t>(p.pid)] = static_cast<uint32_t>(p.parent);
  std::map<uint32_t, std::string> held;
  for (const platform::ProcessEntry& p : processes) {
    uint32_t at = static_cast<uint32_t>(p.pid);
    // Step 0 tests the process itself, so an owned process is held too. The nearest owned ancestor
    // wins: if pid 100 is a start script owned by a server and 120 is its Java, 120 is found at
    // step 1. The step limit also ends the walk should parent numbers form a circle.
    for (int step = 0; step <= kAncestorDepth && at > 1; ++step) {
      if (auto it = own.find(at); it != own.end()) {
        held[static_cast<uint32_t>(p.pid)] = it->second;
        break;
      }
      auto up = parent.find(at);
      if (up == parent.end()) break;
      at = up->second;
    }
  }
  return held;
}

// Compares bytes as they are, so the caller must bring line and folder into the same case and
// slash form.
bool command_line_names_folder(std::string_view line, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // An empty folder or the bare root would match almost any line with an absolute path, so neither
  // counts.
  if (folder.size() <= 1) return false;
  // An occurrence that fails the boundary test does not end the search. In "/srv2 /srv/a.jar" the
  // folder "/srv" is refused at 0 because '2' follows, then accepted at 6.
  for (size_t at = line.find(folder); at != std::string_view::npos; at = line.find(folder, at + 1)) {
    size_t end = at + folder.size();
    if ((at == 0 || boundary_before(line[at - 1])) && (end == line.size() || boundary_after(line[end]))) return true;
  }
  return false;
}

// Keeps two kinds of knowledge apart: own and facts.runs decide which server a row belongs to,
// while the command line and the working folder only help to choose its label and detail.
std::vector<JavaProcess> java_process_rows(const std::vector<ProcessFacts>& processes,
                                           const std::vector<ServerInstance>& servers,
                                           const std::map<uint32_t, std::string>& own) {
  // The pointer refers into the caller's server list, which must not change while rows are built.
  struct Candidate {
    const ServerInstance* server;
    std::string folder;  // lower-cased, slashed
    fs::path normal;
    fs::path real;  // with links resolved, as a process's folder reads; none when it cannot be
  };
  // once per server, not once per server and process
  std::vector<Candidate> candidates;
  for (const ServerInstance& s : servers) {
    if (!is_local_server(s)) continue;
    std::string folder = ascii_lower(slashed(s.path));
    // A server without a path has no folder that a process could be compared with.
    if (folder.empty()) continue;
    std::error_code ec;
    // A folder that cannot be resolved is reported through ec instead of an exception; real then
    // stays empty and the plain path is still compared.
    fs::path real = fs::canonical(s.path, ec);
    candidates.push_back({&s, std::move(folder), fs::path(s.path).lexically_normal(), ec ? fs::path() : real});
  }
  // the server whose folder the command line names or the process works
  // within; of servers in folders inside each other's, the innermost
  auto guess = [&](std::string_view compared, const std::optional<fs::path>& folder) {
    const ServerInstance* server = nullptr;
    size_t depth = 0;
    std::optional<fs::path> cwd;
    if (folder) cwd = folder->lexically_normal();
    for (const Candidate& c : candidates) {
      bool in_folder = cwd && !c.server->path.empty() &&
                       (is_within(*cwd, c.normal) || (!c.real.empty() && is_within(*cwd, c.real)));
      // The length of the folder text stands for its depth. A process working in /srv/lobby/world
      // lies within both /srv and /srv/lobby, and the 10 characters of the second beat the 4 of
      // the first. With equal lengths the earlier server stays.
      if ((in_folder || command_line_names_folder(compared, c.folder)) && (!server || c.folder.size() > depth)) {
        server = c.server;
        depth = c.folder.size();
      }
    }
    return server;
  };
  std::vector<JavaProcess> rows;
  for (const ProcessFacts& facts : processes) {
    JavaProcess row;
    row.pid = facts.pid;
    row.startTime = facts.start_time;
    row.memoryMib = facts.resident_bytes / (1024 * 1024);
    std::string line = command_line_of(facts.argv);
    std::string compared = ascii_lower(slashed(line));

    // Stays null when facts.runs names a server that is not among the candidates, such as one no
    // longer registered.
    const ServerInstance* runs = nullptr;
    for (const Candidate& c : candidates)
      if (facts.runs == c.server->id) runs = c.server;
    // What the process holds beats any guess. The guessed server never reaches serverId, belongsTo
    // or orphan, so a wrong guess cannot assign the process to a server.
    const ServerInstance* server = runs ? runs : guess(compared, facts.cwd);
    if (auto it = own.find(facts.pid); it != own.end()) row.serverId = it->second;
    // Left over means that it runs a registered server while own does not name its pid.
    row.orphan = runs && !row.serverId;
    if (row.serverId) row.belongsTo = row.serverId;
    else if (runs) row.belongsTo = runs->id;

    // Except for pumpkin.exe, only the program itself is tested, so "java -jar /pumpkin/paper.jar"
    // does not count as Pumpkin.
    bool pumpkin = compared.find("pumpkin.exe") != std::string::npos ||
                   (!facts.argv.empty() && names_pumpkin(ascii_lower(slashed(facts.argv.front()))));
    // The order of these branches decides the label. The game client is tested before the jar
    // names, or a client whose last jar carries a loader's name, such as fabric, would be shown as
    // a server.
    if (server) {
      row.label = server->name;
      row.detail = server->core + " " + server->version;
    } else if (compared.find("net.minecraft.client.main.main") != std::string::npos ||
               compared.find("--assetsdir") != std::string::npos || compared.find("--gamedir") != std::string::npos) {
      row.label = "마인크래프트 게임";
      row.detail = "서버가 아니에요";
    } else if (pumpkin) {
      row.label = "Pumpkin 서버";
      row.detail = pumpkin_folder_name(line);
    } else {
      auto jar = jar_of(line);
      std::string file = jar ? ascii_lower(jar->file) : "";
      const Kind* kind = nullptr;
      for (const Kind& k : kKinds)
        if (jar && file.find(k.keyword) != std::string::npos) {
          kind = &k;
          break;
        }
      row.detail = jar_detail(jar);
      // For paper-1.21.4-232.jar the keyword "paper" matches and the version is "1.21.4", so the
      // label starts with "Paper 1.21.4".
      if (kind) {
        auto version = version_in(file);
        row.label = std::string(kind->shown) + (version ? " " + *version : "") + " 서버";
      } else if (compared.find("nogui") != std::string::npos || file == "server.jar") {
        row.label = "마인크래프트 서버";
      } else {
        row.label = "다른 Java 프로그램";
      }
    }
    rows.push_back(std::move(row));
  }
  sort_java_processes(rows);
  return rows;
}

namespace {

// The processes now, which of them this application's servers hold, and
// the others, which may run a server outside it.
struct ProcessesNow {
  // The whole listing, entries already marked as ended included; strangers leaves those out.
  std::vector<platform::ProcessEntry> all;
  std::map<uint32_t, std::string> held;
  std::vector<pid_t> strangers;
};

ProcessesNow processes_now(App& app) {
  ProcessesNow now;
  now.all = platform::list_processes();
  // the table after the listing, and a listed process is a server's only
  // when its start is that server's too: an entry gone and its number taken
  // meanwhile names neither what took it nor anything else
  std::map<uint32_t, std::pair<std::string, uint64_t>> table_now = app.processes().with([](auto& table) {
    // Ids, pids and start times are copied out so that the table's lock is not held during the
    // matching that follows.
    std::map<uint32_t, std::pair<std::string, uint64_t>> pids;
    for (const auto& [id, process] : table) pids[process.pid] = {id, process.start_time};
    return pids;
  });
  std::map<uint32_t, std::string> own;
  for (const platform::ProcessEntry& entry : now.all)
    if (auto it = table_now.find(static_cast<uint32_t>(entry.pid));
        it != table_now.end() && it->second.second == entry.start_time)
      own.emplace(it->first, it->second.first);
  now.held = servers_holding(now.all, own);
  // This application is no stranger to itself, so it is never examined as a process that might run
  // a server.
  pid_t self = ::getpid();
  for (const platform::ProcessEntry& entry : now.all)
    if (!entry.ended && entry.pid != self && !now.held.contains(static_cast<uint32_t>(entry.pid)))
      now.strangers.push_back(entry.pid);
  return now;
}

// When the details cannot be read, for example because the process has just gone, the row is still
// made, with no arguments, no folder and zero memory.
ProcessFacts facts_of(pid_t pid, uint64_t start_time) {
  ProcessFacts f;
  f.pid = static_cast<uint32_t>(pid);
  f.start_time = start_time;
  if (auto details = platform::process_details(pid)) {
    f.argv = std::move(details->argv);
    f.cwd = std::move(details->cwd);
    f.resident_bytes = details->resident_bytes;
  }
  return f;
}

// Remote servers are left out, since no process on this computer can be working in their folders.
std::vector<ServerPlace> local_places(const std::vector<ServerInstance>& servers) {
  std::vector<ServerPlace> places;
  for (const ServerInstance& s : servers)
    if (is_local_server(s))
      if (auto place = place_of(s)) places.push_back(std::move(*place));
  return places;
}

std::string ended_since_listed(uint32_t pid) {
  return std::to_string(pid) + "번 프로세스는 목록에 나온 뒤 끝났어요. 그 번호는 이제 다른 프로그램의 것일 수 "
                               "있어서 아무것도 끝내지 않았어요. 목록을 새로 고쳐 주세요.";
}

std::string not_a_java(uint32_t pid) {
  return std::to_string(pid) + "번 프로세스는 Java가 아니라서 끝내지 않았어요. 서버를 돌리는 Java·Pumpkin 프로세스만 "
                               "끝낼 수 있어요.";
}

}  // namespace

Result<std::vector<JavaProcess>> list_java_processes(App& app) {
  auto servers = load_instances();
  // A failure to load the servers is not passed on: the processes are still listed, but no label
  // or detail can then come from a server.
  std::vector<ServerInstance> list = servers ? std::move(*servers) : std::vector<ServerInstance>{};
  ProcessesNow now = processes_now(app);
  // This application is itself a running process, so an empty listing means that the listing
  // failed, not that nothing runs.
  if (now.all.empty()) return fail("실행 중인 Java를 확인할 수 없어요.");
  std::vector<ServerPlace> places = local_places(list);
  // what runs a server is listed whatever its name, so that it can be ended here
  std::map<pid_t, std::string> running = processes_running(places, now.strangers, platform::file_locks(), false);
  std::vector<ProcessFacts> facts;
  for (const platform::ProcessEntry& entry : now.all) {
    std::string name = ascii_lower(entry.name);
    auto runs = running.find(entry.pid);
    // Processes held by the app were not among the strangers examined above, so they get in here
    // by their name alone.
    if (entry.ended || (name != "java" && name != "javaw" && name != "pumpkin" && runs == running.end())) continue;
    // a program that only took the name is no Java
    if (runs == running.end() && name != "pumpkin")
      if (auto process = platform::HeldProcess::open(entry.pid); !process || is_java(*process) == false) continue;
    facts.push_back(facts_of(entry.pid, entry.start_time));
    // For strangers this names the server; a process held by the app gets its server from now.held
    // in java_process_rows.
    if (runs != running.end()) facts.back().runs = runs->second;
  }
  return java_process_rows(facts, list, now.held);
}

std::optional<StartBlocker> start_blocker_of(App& app, const ServerInstance& server) {
  auto place = place_of(server);
  // Without a place there is nothing to compare the processes with, so no blocker is reported.
  if (!place) return std::nullopt;
  ProcessesNow now = processes_now(app);
  // the app's other servers too: one may hold this one's world through a link
  std::vector<pid_t> pids = now.strangers;
  // This server's own held processes are left out, so they are not reported as blocking it.
  for (const auto& [pid, id] : now.held)
    if (id != server.id) pids.push_back(static_cast<pid_t>(pid));
  auto running = processes_running({*place}, pids, platform::file_locks(), true);
  if (running.empty()) return std::nullopt;
  // The map is ordered by pid, so of several blockers the one with the lowest number is reported.
  pid_t pid = running.begin()->first;
  auto servers = load_instances();
  // If the servers cannot be loaded, the given one alone is enough to label the row.
  std::vector<ServerInstance> list = servers ? std::move(*servers) : std::vector<ServerInstance>{server};
  // whose it is: the server the app runs it for, else the folder it works in
  std::map<uint32_t, std::string> own;
  std::optional<std::string> owner;
  if (auto held = now.held.find(static_cast<uint32_t>(pid)); held != now.held.end()) {
    owner = held->second;
    own.emplace(held->first, held->second);
  } else {
    owner = place_worked_in(pid, local_places(list));
  }
  // An owner that is no longer registered does not count as another server; the blocker is then
  // shown under the server being started.
  bool other = owner && *owner != server.id &&
               std::any_of(list.begin(), list.end(), [&](const ServerInstance& s) { return s.id == *owner; });
  auto listed = std::find_if(now.all.begin(), now.all.end(), [&](const auto& entry) { return entry.pid == pid; });
  // The start time comes from the same listing that supplied the pid, so that the pair in the row
  // names one process.
  ProcessFacts facts = facts_of(pid, listed == now.all.end() ? 0 : listed->start_time);
  facts.runs = other ? *owner : server.id;
  // With the list narrowed to the given server, the row is labelled from this record even when the
  // loaded list lacks it or has a different copy.
  if (!other) list = {server};
  return StartBlocker{java_process_rows({facts}, list, own).front(), other};
}

Result<> kill_java_process(App& app, uint32_t pid, uint64_t startTime) {
  // held first: whatever is looked at from here on is that process, or it
  // has gone and nothing is done
  auto process = platform::ProcessHandle::open_started(static_cast<pid_t>(pid), startTime);
  if (!process) return fail(ended_since_listed(pid));
  // A fresh listing decides what may be ended, not the caller's word: a pid with a correct start
  // time that belongs to, say, a shell has no row and is refused below.
  auto rows = list_java_processes(app);
  if (!rows) return fail(rows.error());
  // every row is a Java or a Pumpkin server
  bool listed = std::any_of(rows->begin(), rows->end(),
                            [&](const JavaProcess& row) { return row.pid == pid && row.startTime == startTime; });
  if (!listed) {
    // The process may have ended while the listing ran, which would also explain the missing row,
    // so this is checked before the user is told that it is no Java.
    if (process->ended()) return fail(ended_since_listed(pid));
    // looked at by its number, which was still its own after the look
    auto held = platform::HeldProcess::open(static_cast<pid_t>(pid));
    if (held && is_java(*held) == false && process->holds_number()) return fail(not_a_java(pid));
    return fail("목록에 있는 Java·Pumpkin 프로세스만 끝낼 수 있어요.");
  }
  // Works from the handle opened at the start rather than the number, which could change owners
  // while the listing ran.
  platform::kill_process_tree(*process);
  append_audit_entry(app, "", "서버", "남은 프로세스 끝내기", "프로세스 " + std::to_string(pid) + "을(를) 끊었어요.");
  return {};
}

}  // namespace ov::console

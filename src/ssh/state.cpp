#include "ssh/state.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/text.hpp"
#include "core/fault.hpp"
#include "ssh/shell_text.hpp"

namespace ov {

void RemoteState::wake() {
  std::lock_guard held(lock_);
  woken_ = true;
  changed_.notify_all();
}

bool RemoteState::pause(std::chrono::milliseconds pause) {
  std::unique_lock held(lock_);
  changed_.wait_for(held, pause, [&] { return woken_ || stopping_; });
  woken_ = false;
  return !stopping_;
}

bool RemoteState::rest(std::chrono::milliseconds pause) {
  std::unique_lock held(lock_);
  changed_.wait_for(held, pause, [&] { return stopping_; });
  return !stopping_;
}

bool RemoteState::stopping() const {
  std::lock_guard held(lock_);
  return stopping_;
}

void RemoteState::spawn(std::function<void()> task) {
  std::lock_guard held(lock_);
  if (stopping_) return;
  std::erase_if(tasks_, [](std::jthread& t) { return !t.joinable(); });
  tasks_.push_back(start_thread([task = std::move(task)](std::stop_token) { task(); }));
}

void RemoteState::stop_and_join() {
  std::vector<std::jthread> tasks;
  {
    std::lock_guard held(lock_);
    stopping_ = true;
    changed_.notify_all();
    tasks.swap(tasks_);
  }
  for (std::jthread& t : tasks)
    if (t.joinable()) t.join();
}

std::string_view sessions_script() {
  // Java processes found by one `ls` (BusyBox's find has no -lname or
  // -printf), their folders read exactly by the shell (an `ls` shows a
  // name's other bytes as ? where the locale is C), and the parents of each
  // up its line read by the shell itself: a process per entry of /proc
  // takes many seconds on a busy host, and even one `ps` of every process
  // most of a listing's time. A server is a Java or a Pumpkin program, also
  // one whose file a package upgrade replaced while it runs (" (deleted)").
  static constexpr std::string_view kScript =
      "echo '@sessions'\n"
      "tmux list-panes -a -F '#{session_name} #{pane_pid}' 2>/dev/null\n"
      "screen -ls 2>/dev/null | sed -n 's/^[[:space:]]*\\([0-9]\\{1,\\}\\)\\.\\([^[:space:]]\\{1,\\}\\).*/\\2 \\1/p'\n"
      "echo '@procs'\n"
      // a line feed in a name would make a line of its own: GNU's ls shows it as ? when told (-q),
      // BusyBox's always does and knows no -q; a folder's name with one is no server's
      "q=-lq; ls -q / >/dev/null 2>&1 || q=-l\n"
      "j=$(ls $q /proc/[0-9]*/exe 2>/dev/null | sed -n "
      "-e 's#^[^/]* /proc/\\([0-9]\\{1,\\}\\)/exe -> .*/java\\( (deleted)\\)\\{0,1\\}$#\\1#p' "
      "-e 's#^[^/]* /proc/\\([0-9]\\{1,\\}\\)/exe -> .*/[Pp]umpkin[^/]*$#\\1#p')\n"
      // (each folder as the shell finds it there, with no process of its own; one removed has no name,
      // which the shell gives as none or as the link it went through)
      "for p in $j; do cd -P \"/proc/$p/cwd\" 2>/dev/null || continue\n"
      "case $PWD in *'\n'* | /proc/*) continue ;; /*) ;; *) continue ;; esac\n"
      "printf '%s %s\\n' \"$p\" \"$PWD\"; done\ncd /\n"
      "echo '@tree'\n"
      "for p in $j; do n=0\n"
      "while [ \"$n\" -lt 30 ] && [ \"$p\" -gt 1 ] && IFS= read -r l 2>/dev/null <\"/proc/$p/stat\"; do\n"
      "l=${l##*')'}; set -- $l; printf '%s %s\\n' \"$p\" \"$2\"; p=$2 n=$((n + 1)); done; done\n";
  return kScript;
}

namespace {

std::optional<uint32_t> listed_pid(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  return parse_whole_number<uint32_t>(word);
}

// The first word, and the rest after the white space that follows it.
std::pair<std::string_view, std::string_view> first_word(std::string_view line) {
  size_t end = line.find_first_of(" \t");
  if (end == std::string_view::npos) return {line, {}};
  size_t rest = line.find_first_not_of(" \t", end);
  return {line.substr(0, end), rest == std::string_view::npos ? std::string_view() : line.substr(rest)};
}

std::string_view without_trailing_slashes(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

}  // namespace

std::map<std::string, RemoteRun, std::less<>> parse_found_servers(
    std::string_view output, const std::vector<std::pair<std::string, std::string>>& servers) {
  std::unordered_map<uint32_t, std::string> sessions;
  std::vector<std::pair<uint32_t, std::string>> processes;
  std::unordered_map<uint32_t, uint32_t> parents;
  std::string section;
  for (const std::string& raw : split_lines(output)) {
    std::string line = trim(raw);
    if (line.empty()) continue;
    if (line.front() == '@') {
      section = line.substr(1);
      continue;
    }
    auto [head, rest] = first_word(line);
    if (section == "sessions") {
      if (auto session_pid = listed_pid(first_word(rest).first)) sessions[*session_pid] = std::string(head);
      continue;
    }
    auto pid = listed_pid(head);
    if (!pid) continue;
    if (section == "procs") {
      // the folder is the rest of the line: folder names may hold spaces
      if (!rest.empty()) processes.emplace_back(*pid, std::string(without_trailing_slashes(rest)));
    } else if (section == "tree") {
      if (auto parent = listed_pid(first_word(rest).first)) parents[*pid] = *parent;
    }
  }
  std::map<std::string, RemoteRun, std::less<>> found;
  for (const auto& [id, folder] : servers) {
    std::string_view wanted = without_trailing_slashes(folder);
    auto process = std::find_if(processes.begin(), processes.end(), [&](const auto& p) { return p.second == wanted; });
    if (process == processes.end()) continue;
    RemoteRun run;
    run.pid = process->first;
    uint32_t current = process->first;
    for (int moves = 0;;) {
      if (auto it = sessions.find(current); it != sessions.end()) {
        run.session = it->second;
        break;
      }
      auto up = parents.find(current);
      if (up == parents.end() || up->second <= 1 || ++moves >= 30) break;
      current = up->second;
    }
    run.own = run.session == session_name(id);
    found[id] = std::move(run);
  }
  return found;
}

std::vector<std::pair<std::string, std::string>> with_real_folders(
    RemoteState& state, const std::vector<std::pair<std::string, std::string>>& servers) {
  return state.real_folders.with([&](auto& real) {
    std::vector<std::pair<std::string, std::string>> both;
    for (const auto& pair : servers) {
      both.push_back(pair);
      if (auto it = real.find(pair.first); it != real.end()) both.emplace_back(pair.first, it->second);
    }
    return both;
  });
}

}  // namespace ov

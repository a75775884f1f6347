#pragma once
// Stand-ins for the helper programs: small shell scripts put where the
// application keeps the real ones, with their digest recorded as a fetched
// program's is. Each writes its arguments and its process id beside itself.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/checksums.hpp"
#include "platform/process.hpp"
#include "support/temp_home.hpp"
#include "tunnels/release_file.hpp"

namespace ov::test {

// Prints the address as cloudflared does, leaves a grandchild and serves.
inline constexpr std::string_view kServingCloudflared = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" > "$here/argv"
echo $$ > "$here/pid"
echo "2026-12-17T20:00:00Z INF +----------------------------+" >&2
echo "2026-12-17T20:00:00Z INF |  https://abc-def.trycloudflare.com  |" >&2
sleep 300 &
exec sleep 300
)";
inline constexpr std::string_view kExitingCloudflared = R"(#!/bin/sh
echo $$ > "$(dirname "$0")/pid"
echo "ERR failed to reach the edge" >&2
exit 1
)";

// The agent: `error` makes it print an error line as a refused key does.
inline std::string fake_playit_agent(bool error = false) {
  std::string script = "#!/bin/sh\nhere=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$here/argv\"\necho $$ > \"$here/pid\"\n";
  script += "echo 'playit agent starting'\n";
  if (error) script += "echo 'ERROR invalid secret' >&2\n";
  script += "sleep 300 &\nexec sleep 300\n";
  return script;
}

// Puts the program in place with its digest recorded beside it.
inline void place_program(const std::filesystem::path& path, std::string_view script) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, script);
  ::chmod(path.c_str(), 0755);
  write_file(tunnel::digest_record_path(path), *file_digest(path, DigestKind::Sha256) + "\n");
}

// The process id the fake wrote, once it has.
inline pid_t fake_pid(const std::filesystem::path& folder) {
  for (int i = 0; i < 200 && !(std::filesystem::exists(folder / "pid") && std::filesystem::file_size(folder / "pid") > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(folder / "pid");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

}  // namespace ov::test

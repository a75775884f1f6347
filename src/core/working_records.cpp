/*
 * Names and finds the record files of jobs in the app's data folder, tying both together through a
 * key that starts each file name.
 */
#include "core/working_records.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "core/checksums.hpp"
#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::atomic<uint64_t> records_made{0};

}  // namespace

std::string working_record_key(std::string_view place, std::string_view server) {
  // The newline keeps "ab" + "c" apart from "a" + "bc".
  return bytes_digest(std::string(place) + "\n" + std::string(server), DigestKind::Sha256).substr(0, 16);
}

std::optional<fs::path> new_working_record(std::string_view folder, std::string_view key) {
  auto data = make_app_data_dir();
  if (!data) return std::nullopt;
  fs::path dir = *data / folder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The process id separates runs alive together, the counter records within one: process 812 ends
  // its first two in "-812-0.json" and "-812-1.json".
  return dir / (std::string(key) + "-" + std::to_string(::getpid()) + "-" + std::to_string(records_made.fetch_add(1)) +
                ".json");
}

WorkingRecords working_records_of(std::string_view folder, std::string_view key) {
  WorkingRecords found;
  auto data = app_data_dir();
  if (!data) return found;
  found.path = *data / folder;
  // A link in the folder's place fails to open, giving no names.
  found.dir = platform::UniqueFd(::open(found.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!found.dir) return found;
  std::string prefix = std::string(key) + "-";
  // closedir closes the descriptor it was given, so a duplicate is listed and found.dir stays open
  // for the caller.
  if (DIR* listing = ::fdopendir(::dup(found.dir.get()))) {
    while (dirent* entry = ::readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name.starts_with(prefix) && name.ends_with(".json")) found.names.emplace_back(name);
    }
    ::closedir(listing);
  }
  return found;
}

}  // namespace ov

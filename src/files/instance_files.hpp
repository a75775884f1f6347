#pragma once
// One server's folder, wherever the server lives: on this computer, on an
// SSH host or on a Fenwarobisk panel. A command finds its server's place
// once, takes that place's InstanceFiles from files_for() and calls it; the
// SSH and panel areas provide theirs with provide_instance_files() when the
// application starts.
//
//   auto files = files_for(app, server, "파일 목록");
//   if (!files) return fail(files.error());
//   auto rows = (*files)->list_dir("plugins");
//
// Every path is relative to the server folder, "/" or "\" between its
// parts, white space and separators at both ends ignored; each
// implementation checks it with check_relative_path (files/relative_path.hpp)
// before it touches anything, and refuses with "서버 폴더 밖의 파일에는 접근할 수
// 없어요." (Outside) or "파일 경로가 형식이 맞지 않아요." (BadForm). Errors are
// complete sentences a command may hand to the user unchanged; each place
// words its own transport failures. Implementations are used by one call at
// a time but may be created on any thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/instance.hpp"
#include "records/transfer.hpp"

namespace ov {
class App;
}

namespace ov::files {

// Where a server lives: a panel first, then an SSH host, else here.
enum class Place { Local, Ssh, Panel };
Place place_of(const ServerInstance& server);

// The limit of read_text on every place.
inline constexpr uint64_t kTextReadLimit = 4 * 1024 * 1024;
inline constexpr std::string_view kTextTooBig = "이 파일은 너무 커서 앱에서 열 수 없어요(4MB 넘음).";
// Two items may not share a name (rename, make_folder).
inline constexpr std::string_view kNameTaken = "같은 이름이 이미 있어요.";
// The refusals of paths and files that every place words alike.
inline constexpr std::string_view kNoSuchFile = "파일을 찾을 수 없어요.";
inline constexpr std::string_view kNotAFile = "파일이 아니에요.";
inline constexpr std::string_view kOutsideFile = "서버 폴더 밖의 파일에는 접근할 수 없어요.";
inline constexpr std::string_view kOutsideTouch = "서버 폴더 밖은 만질 수 없어요.";
inline constexpr std::string_view kBadPath = "파일 경로가 형식이 맞지 않아요.";
// The same, naming the item: "<name>이(가) 이미 있어요.".
std::string name_taken_text(std::string_view name);

enum class EntryKind { Absent, File, Folder };

using ByteProgress = std::function<void(uint64_t sent, uint64_t total)>;

// A refused read_bytes; `too_large` when the file holds more than the cap,
// so that a command may word that case its own way.
struct ReadFailure {
  std::string text;
  bool too_large = false;
};

class InstanceFiles {
 public:
  virtual ~InstanceFiles() = default;
  virtual Place place() const = 0;

  // One folder's rows (not recursive), folders first, then by lower-cased
  // name (sort_file_rows). "" lists the server folder.
  virtual Result<std::vector<FileRow>> list_dir(std::string_view folder) = 0;

  // A whole file as text, refused above kTextReadLimit with kTextTooBig.
  // Remote places turn bytes that are not UTF-8 into U+FFFD.
  virtual Result<std::string> read_text(std::string_view file) = 0;

  // A whole file's bytes; a file of more than `max_bytes` is refused with
  // `too_large` set (before it is read where the place reports sizes).
  virtual std::expected<std::string, ReadFailure> read_bytes(std::string_view file, uint64_t max_bytes) = 0;

  // Creates the file or replaces it whole: a reader sees the old content or
  // the new, never a part. Its folder must exist.
  virtual Result<> write_file(std::string_view file, std::string_view content) = 0;

  // What is at a path; a missing item (or a missing folder on its way) is
  // Absent, not an error. "" is the server folder itself where a place can
  // name it.
  virtual Result<EntryKind> stat(std::string_view path) = 0;

  // A mark of the item's version, read without opening it (its kind, size
  // and times as the place tells them; "absent" where nothing is), for a
  // screen's change-check. "" where the place tells none (a panel).
  virtual Result<std::string> stamp(std::string_view) { return std::string(); }

  // Gives an item a new path; never replaces an item there (kNameTaken, or
  // name_taken_text of the new name where the place words it as the local
  // branch does).
  virtual Result<> rename(std::string_view from, std::string_view to) = 0;

  // Makes one folder; an item already there is refused with kNameTaken.
  // Whether missing parents are made is the place's own rule.
  virtual Result<> make_folder(std::string_view folder) = 0;

  // Packs one folder into a temporary archive on the place's own side and
  // gives the archive's path relative to the server folder; remove() it
  // when done. The local place packs nothing ("파일이 아니에요.").
  virtual Result<std::string> pack_folder(std::string_view folder) = 0;

  // Removes one file; a caller cleaning up a temporary archive may drop
  // the error.
  virtual Result<> remove(std::string_view file) = 0;

  // Writes the file whole as write_file does, making its missing folders
  // first; `progress` hears (bytes sent, bytes in all) as the place can
  // tell it, at least once.
  virtual Result<> upload(std::string_view file, std::string_view bytes, const ByteProgress& progress) = 0;

  // The last `count` lines of a file as one text, cut on the place's own
  // side so that only those lines travel (an SSH host runs `tail -n`, a
  // ".gz" unpacked with `zcat`); nothing where the place cannot cut a file
  // itself, and the caller reads it whole.
  virtual std::optional<Result<std::string>> tail_text(std::string_view, size_t) { return std::nullopt; }

  // Moves the item into the server's own file trash under a stored name
  // ("<secs>-<name>", never over an item there) and records where it came
  // from; gives the stored name.
  virtual Result<std::string> trash(std::string_view path) = 0;
};

// Makes the InstanceFiles of one server of a remote place. A panel provider
// finds the server's panel here and fails with its lookup's text; an SSH
// provider connects only when a call needs it, after the path check.
using FilesProvider =
    std::function<Result<std::unique_ptr<InstanceFiles>>(App& app, const ServerInstance& server)>;

// Installs the provider of a remote place (the SSH and panel areas at start,
// tests with fakes); an empty function takes it away. Gives the one before.
FilesProvider provide_instance_files(Place place, FilesProvider provider);

// The server's files on its place; a local folder that cannot be opened
// gives the system's text. A place without a provider (taken away by a
// test) is refused with "<feature>을(를) 할 수 없어요: ...".
Result<std::unique_ptr<InstanceFiles>> files_for(App& app, const ServerInstance& server,
                                                 std::string_view feature);

// The shared routines of other areas (settings, players, logs, add-on data,
// diagnostics), on any place. The text read holds at most 4 MiB.
Result<std::string> read_remote_instance_text(App& app, const ServerInstance& server, std::string_view file);
Result<std::string> read_remote_instance_bytes(App& app, const ServerInstance& server, std::string_view file,
                                               uint64_t max_bytes);
Result<> write_remote_instance_file(App& app, const ServerInstance& server, std::string_view file,
                                    std::string_view content);
Result<std::vector<FileRow>> list_remote_instance_dir(App& app, const ServerInstance& server,
                                                      std::string_view folder);

// The unsigned 32-bit value of `key` in a text of key=value lines (the
// first line whose value is such a number), as server.properties holds
// "view-distance".
std::optional<uint32_t> property_u32(std::string_view text, std::string_view key);

}  // namespace ov::files

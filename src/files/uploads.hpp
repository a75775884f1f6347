#pragma once
// The staging folder for files that browsers and agents send: "uploads" in
// the app data folder, one folder per upload named by 128 random bits. An
// upload belongs to the caller that stashed it: commands take it back by its
// reference "<folder>/<name>" (or by the full path that stash_upload gave)
// for that caller alone, never by a path of another's choosing.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "commands/caller.hpp"
#include "core/result.hpp"

namespace ov {
class App;
}

namespace ov::files {

// Where the folder is; nothing is created.
Result<std::filesystem::path> uploads_path();
// The same, created when missing.
Result<std::filesystem::path> uploads_folder();

// The stored name of a client's file name: its last component (after "/" or
// "\"), without * / : < > ? \ | " and NUL; "upload" when nothing is left to
// name a file: nothing at all, "." and ".." included.
std::string upload_file_name(std::string_view client_name);

// Empties the uploads folder. At start-up nothing can still be waiting for
// what an earlier run kept there (a previewed modpack that was never imported).
void clear_uploads();

// What one caller other than the window may hold in stashed uploads at once,
// and how long an upload stays that nobody uses.
struct UploadRules {
  uint64_t bytes_per_caller = 4ull * 1024 * 1024 * 1024;
  std::chrono::minutes unused_for{60};
};

// Why a new upload was refused; the web server answers each with a status
// of its own (400, 413, 500).
enum class UploadRefusal : uint8_t { NameTooLong, OverShare, Failed };
struct UploadRefused {
  UploadRefusal why;
  std::string text;
};

class UploadStore;

// An upload being written. Nobody may use it until it is kept; one let go
// unkept takes its file and folder with it.
class NewUpload {
 public:
  NewUpload(NewUpload&& other) noexcept;
  NewUpload& operator=(NewUpload&&) = delete;
  ~NewUpload();

  const std::filesystem::path& path() const { return path_; }
  // The file is whole at `bytes`: from now on its caller may use it. Gives
  // its reference; refused (and let go) when the bytes pass the caller's share.
  Result<std::string> keep(uint64_t bytes);

 private:
  friend class UploadStore;
  NewUpload(UploadStore& store, std::string folder, std::filesystem::path path)
      : store_(&store), folder_(std::move(folder)), path_(std::move(path)) {}
  UploadStore* store_;
  std::string folder_;
  std::filesystem::path path_;
};

// Who holds which upload, in memory only: start-up empties the folder, so
// nothing on disk outlives what this knows.
class UploadStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit UploadStore(UploadRules rules = {}, Clock clock = std::chrono::steady_clock::now);
  ~UploadStore();
  UploadStore(const UploadStore&) = delete;
  UploadStore& operator=(const UploadStore&) = delete;

  void set_rules(const UploadRules& rules);

  // A new upload of up to `bytes` for the caller, its folder made; refused
  // when the name is longer than the disk holds, or when the caller's
  // stashed bytes would pass its share.
  std::expected<NewUpload, UploadRefused> begin(const Caller& caller, std::string_view client_name,
                                                uint64_t bytes);

  // The stored file of a reference, when the caller stashed it; marks it
  // used. Another's upload is as unknown as one that never was.
  Result<std::filesystem::path> find(const Caller& caller, std::string_view reference);
  // Whether the caller may use the file at a path given from outside: the
  // window any, everyone else only an upload of its own (the full path that
  // stash_upload answered), which is then marked used.
  bool may_use(const Caller& caller, const std::filesystem::path& path);
  // The file a command is to open for a path given from outside: the
  // window's path as it stands; anyone else's own upload, named by its full
  // path (as stash_upload answered) or by its reference (as the upload route
  // answered), which is then marked used. Any other path is refused in the
  // web's words; the reference of an upload that is gone asks for it again.
  Result<std::filesystem::path> usable(const Caller& caller, std::string_view given);

  // Removes a used upload with its folder.
  void remove(const std::filesystem::path& file);

  // The bytes the caller's kept and unfinished uploads hold.
  uint64_t held_by(const Caller& caller);

  // Removes the kept uploads that nobody used for the rules' time; returns
  // how many went. Uploads being written are left alone.
  size_t sweep();
  // Sweeps now and then once a minute until the store goes.
  void start_sweeping();

 private:
  friend class NewUpload;
  struct Entry {
    std::string owner;
    std::string name;
    uint64_t bytes = 0;  // reserved while being written, then the real size
    bool shared = true;  // kept to the caller's share (all but the window's)
    bool kept = false;
    std::chrono::steady_clock::time_point used;
  };
  Result<std::string> keep(const std::string& folder, uint64_t bytes);
  // The caller's kept upload of a reference's folder and name; marks it used.
  Result<std::filesystem::path> found(const Caller& caller, std::pair<std::string_view, std::string_view> parts);
  // Whether `file` is the caller's kept upload in `folder`; marks it used.
  bool use(const Caller& caller, const std::string& folder, std::string_view name,
           const std::filesystem::path& file);
  void drop(const std::string& folder);
  uint64_t held_locked(const std::string& owner) const;
  // Whether `bytes` more fit beside `held` in one caller's share.
  bool fits_locked(uint64_t held, uint64_t bytes) const;

  std::mutex lock_;
  UploadRules rules_;
  Clock clock_;
  std::map<std::string, Entry> entries_;  // by folder name
  std::condition_variable_any wake_;
  std::jthread sweeper_;  // last: it ends before what it sweeps
};

// Decodes standard Base64 (padding required) into a kept upload of the
// caller's; its path.
Result<std::filesystem::path> store_upload(UploadStore& store, const Caller& caller, std::string_view client_name,
                                           std::string_view base64);

// Command: keeps a file sent inside the arguments and answers its full path.
Result<std::string> stash_upload(App& app, const Caller& caller, std::string name, std::string data);

}  // namespace ov::files

/*
 * Keeps files that callers upload until a command uses them, each in a randomly named folder of
 * its own under "uploads". UploadStore::begin reserves the bytes and makes the folder, the caller
 * writes the file at the NewUpload's path, and keep turns the reservation into a "<folder>/<name>"
 * reference; a NewUpload that goes without keep undoes it all. find, usable and may_use later
 * accept a kept file for its owner and renew its time of use, and sweep removes those left unused.
 * The table of entries is shared between threads under lock_.
 */
#include "files/uploads.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "core/paths.hpp"
#include "core/random_token.hpp"
#include "state/app.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

constexpr std::string_view kMalformed = "올린 파일 표가 형식이 맞지 않아요.";
constexpr std::string_view kMissing = "올린 파일을 찾을 수 없어요. 다시 올려주세요.";
constexpr std::string_view kNameTooLong = "파일 이름이 너무 길어요. 더 짧은 이름으로 올려주세요.";
constexpr std::string_view kOverShare =
    "이 계정이 올려 두고 아직 쓰지 않은 파일이 한도를 넘어요. 올려 둔 파일을 먼저 쓰거나, 쓰지 않은 파일이 "
    "한 시간 뒤 지워진 다음 다시 올려주세요.";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The longest name the uploads folder's file system holds.
size_t longest_name(const fs::path& folder) {
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and where there is no limit; the usual NAME_MAX serves for
  // both.
  return most > 0 ? static_cast<size_t>(most) : NAME_MAX;
}

// A plain file of our own, never a link or anything else put in its place.
bool is_stored_file(const fs::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, and a missing file has another type, so both give
  // false.
  return fs::symlink_status(file, ec).type() == fs::file_type::regular;
}

// The folder and the file name of a reference "<folder>/<name>": exactly
// two parts, neither climbing nor naming a drive.
std::optional<std::pair<std::string_view, std::string_view>> reference_parts(std::string_view reference) {
  // "ab12/world.zip" gives {"ab12", "world.zip"}; "ab12" and "ab12/x/world.zip" give nothing. The
  // views point into `reference`.
  if (reference.empty() || is_separator(reference.front())) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the last character, so the final part is closed like the others.
  for (size_t i = 0; i <= reference.size(); ++i) {
    if (i < reference.size() && !is_separator(reference[i])) continue;
    std::string_view part = reference.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return std::nullopt;
    parts.push_back(part);
  }
  if (parts.size() != 2) return std::nullopt;
  return std::pair{parts[0], parts[1]};
}

void remove_file_and_parent(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (file.has_parent_path()) fs::remove(file.parent_path(), ec);  // only when empty
}

}  // namespace

// Only names the folder; uploads_folder is the one that makes it. Lookups and clean-up use this,
// so they create nothing.
Result<fs::path> uploads_path() {
  auto dir = app_data_dir();
  if (!dir) return fail(dir.error());
  return *dir / "uploads";
}

Result<fs::path> uploads_folder() {
  // the data folder is made closed before anything goes in it
  if (auto dir = make_app_data_dir(); !dir) return fail(dir.error());
  auto folder = uploads_path();
  if (!folder) return folder;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  return folder;
}

// Keeps the last component and drops characters from it: "C:\mods\a?.jar" becomes "a.jar". Names
// that leave nothing usable become "upload", so the result is never empty.
std::string upload_file_name(std::string_view client_name) {
  std::string_view rest = client_name;
  while (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
  size_t cut = rest.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return "upload";
  std::string name;
  for (char c : last) {
    // The length is given because the set holds a NUL, where a plain literal would end.
    static constexpr std::string_view kRemoved{"*/:<>?\\|\"\0", 10};
    if (kRemoved.find(c) == std::string_view::npos) name += c;
  }
  // What is left must still name a file inside its folder.
  if (name.empty() || name == "." || name == "..") return "upload";
  return name;
}

void clear_uploads() {
  auto folder = uploads_path();
  if (!folder) return;
  std::error_code ec;
  // A missing folder sets `ec` at once and ends the loop. An entry that cannot be removed is
  // passed over, so the others still go.
  for (auto it = fs::directory_iterator(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// ---- a new upload ------------------------------------------------------------

NewUpload::NewUpload(NewUpload&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), folder_(std::move(other.folder_)), path_(std::move(other.path_)) {}

NewUpload::~NewUpload() {
  // Null after a move or after keep; the file then belongs to the other object or to the store.
  if (!store_) return;
  store_->drop(folder_);
  remove_file_and_parent(path_);
}

Result<std::string> NewUpload::keep(uint64_t bytes) {
  // Taken away before the store is asked, so the destructor does nothing afterwards, whatever the
  // answer. This also means keep can be called only once on an object.
  UploadStore* store = std::exchange(store_, nullptr);
  auto kept = store->keep(folder_, bytes);
  if (!kept) remove_file_and_parent(path_);
  return kept;
}

// ---- the store ---------------------------------------------------------------

UploadStore::UploadStore(UploadRules rules, Clock clock) : rules_(rules), clock_(std::move(clock)) {}

UploadStore::~UploadStore() = default;

void UploadStore::set_rules(const UploadRules& rules) {
  std::lock_guard hold(lock_);
  rules_ = rules;
}

// The caller must hold lock_. Uploads still being written count with their reserved size.
uint64_t UploadStore::held_locked(const std::string& owner) const {
  uint64_t held = 0;
  for (const auto& [folder, entry] : entries_)
    if (entry.owner == owner) held += entry.bytes;
  return held;
}

bool UploadStore::fits_locked(uint64_t held, uint64_t bytes) const {
  // Written without adding, which could overflow. With a limit of 100 and 70 held, 30 fits (70 <=
  // 70) and 31 does not (70 <= 69 fails). The first test keeps the subtraction from wrapping.
  return bytes <= rules_.bytes_per_caller && held <= rules_.bytes_per_caller - bytes;
}

uint64_t UploadStore::held_by(const Caller& caller) {
  std::lock_guard hold(lock_);
  return held_locked(caller.owner);
}

std::expected<NewUpload, UploadRefused> UploadStore::begin(const Caller& caller, std::string_view client_name,
                                                           uint64_t bytes) {
  auto refused = [](UploadRefusal why, std::string text) {
    return std::unexpected(UploadRefused{why, std::move(text)});
  };
  if (caller.owner.empty()) return refused(UploadRefusal::Failed, std::string(kWebRefusal));
  auto uploads = uploads_folder();
  if (!uploads) return refused(UploadRefusal::Failed, uploads.error());
  std::string name = upload_file_name(client_name);
  std::string folder = random_token(16);  // 128 bits: a folder name nobody can guess
  fs::path path = *uploads / folder / name;
  // the system's "File name too long" would say nothing of what to do
  if (name.size() > longest_name(*uploads) || path.native().size() >= PATH_MAX)
    return refused(UploadRefusal::NameTooLong, std::string(kNameTooLong));
  {
    // The share is tested and the entry added under one lock; otherwise two uploads at once could
    // both take the last free bytes.
    std::lock_guard hold(lock_);
    if (!caller.is_window() && !fits_locked(held_locked(caller.owner), bytes))
      return refused(UploadRefusal::OverShare, std::string(kOverShare));
    // mkdir fails when the name exists, so two uploads cannot end up in one folder.
    if (::mkdir(path.parent_path().c_str(), 0700) != 0) return refused(UploadRefusal::Failed, msg::failure_reason(errno));
    // Not yet kept, so use refuses it and sweep leaves it alone while the file is being written.
    entries_[folder] = Entry{caller.owner, name, bytes, !caller.is_window(), false, clock_()};
  }
  return NewUpload(*this, std::move(folder), std::move(path));
}

Result<std::string> UploadStore::keep(const std::string& folder, uint64_t bytes) {
  std::lock_guard hold(lock_);
  auto it = entries_.find(folder);
  if (it == entries_.end()) return fail(std::string(kMissing));
  Entry& entry = it->second;
  // Only growth is tested, with this entry's own reservation taken out first. With a limit of 100
  // and 80 held, 30 of it by this entry, a final size of 60 is refused, as 50 + 60 is over. The
  // entry goes here and NewUpload::keep removes the file.
  if (bytes > entry.bytes && entry.shared && !fits_locked(held_locked(entry.owner) - entry.bytes, bytes)) {
    entries_.erase(it);
    return fail(std::string(kOverShare));
  }
  entry.bytes = bytes;
  entry.kept = true;
  entry.used = clock_();
  return folder + "/" + entry.name;
}

void UploadStore::drop(const std::string& folder) {
  std::lock_guard hold(lock_);
  entries_.erase(folder);
}

// Asks for the owner's match even from a window caller, unlike usable, which takes a window's path
// as given.
Result<fs::path> UploadStore::find(const Caller& caller, std::string_view reference) {
  auto parts = reference_parts(reference);
  if (!parts) return fail(std::string(kMalformed));
  return found(caller, *parts);
}

Result<fs::path> UploadStore::found(const Caller& caller, std::pair<std::string_view, std::string_view> parts) {
  auto uploads = uploads_path();
  if (!uploads) return uploads;
  fs::path file = *uploads / fs::path(parts.first) / fs::path(parts.second);
  if (!use(caller, std::string(parts.first), parts.second, file)) return fail(std::string(kMissing));
  return file;
}

// Answers with a path a command may open. A caller that is not a window can give either the
// absolute path of its own upload or a reference to it; both end in the same test in use.
Result<fs::path> UploadStore::usable(const Caller& caller, std::string_view given) {
  fs::path path{std::string(given)};
  if (caller.is_window()) return path;
  if (path.is_absolute()) {
    if (!may_use(caller, path)) return fail(std::string(kWebRefusal));
    return path.lexically_normal();  // the file that was checked, however it was spelled
  }
  // anything but a reference would name a file beside the program's own
  auto parts = reference_parts(given);
  if (!parts) return fail(std::string(kWebRefusal));
  return found(caller, *parts);
}

bool UploadStore::use(const Caller& caller, const std::string& folder, std::string_view name, const fs::path& file) {
  std::lock_guard hold(lock_);
  // The folder, the name and the owner must all match the entry, and the file must still be there
  // as a plain one. A wrong owner gets the same answer as a missing file.
  auto it = entries_.find(folder);
  if (it == entries_.end() || !it->second.kept || it->second.owner != caller.owner || it->second.name != name ||
      !is_stored_file(file))
    return false;
  // Each accepted use starts the unused time again.
  it->second.used = clock_();
  return true;
}

bool UploadStore::may_use(const Caller& caller, const fs::path& path) {
  if (caller.is_window()) return true;
  auto uploads = uploads_path();
  if (!uploads || !path.is_absolute()) return false;
  // Both sides are normalized first, so "<uploads>/ab/x/../y.zip" is judged as "ab/y.zip". A path
  // beside the folder gives "../other", also two parts, but no entry has the folder "..", so use
  // refuses it.
  fs::path relative = path.lexically_normal().lexically_relative(uploads->lexically_normal());
  auto part = relative.begin();
  if (relative.empty() || std::distance(part, relative.end()) != 2) return false;
  std::string folder = part->string();
  std::string name = std::next(part)->string();
  return use(caller, folder, name, *uploads / folder / name);
}

void UploadStore::remove(const fs::path& file) {
  // The entry is found by the name of the folder that holds the file, so `file` has to be a path
  // this store gave out.
  drop(file.parent_path().filename().string());
  remove_file_and_parent(file);
}

// Entries leave the table under the lock and the files go after it is released, so slow deleting
// does not hold up other callers. From the first step on, use no longer accepts them.
size_t UploadStore::sweep() {
  std::vector<std::string> gone;
  {
    std::lock_guard hold(lock_);
    auto now = clock_();
    for (auto it = entries_.begin(); it != entries_.end();) {
      // With unused_for at one hour, a file last used at 12:00 goes in the first sweep from 13:00
      // on. Uploads not yet kept are left to their NewUpload.
      if (it->second.kept && now - it->second.used >= rules_.unused_for) {
        gone.push_back(it->first);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto uploads = uploads_path();
  if (!uploads) return gone.size();
  for (const std::string& folder : gone) {
    std::error_code ec;
    fs::remove_all(*uploads / folder, ec);
  }
  return gone.size();
}

void UploadStore::start_sweeping() {
  sweeper_ = std::jthread([this](std::stop_token stop) {
    // Guards no data; the condition variable just needs a lock to wait with.
    std::mutex idle;
    std::unique_lock wait(idle);
    // Sweeps once at the start, then after each minute. A stop request wakes the wait, so ending
    // the thread does not take up to a minute.
    do sweep();
    while (!wake_.wait_for(wait, stop, std::chrono::minutes(1), [&] { return stop.stop_requested(); }));
  });
}

// ---- uploads inside command arguments ----------------------------------------

Result<fs::path> store_upload(UploadStore& store, const Caller& caller, std::string_view client_name,
                              std::string_view base64) {
  // Four characters hold three bytes, and the extra 3 covers a remainder: 10 characters give 2 * 3
  // + 3 = 9.
  std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 3);
  size_t size = 0;
  // With no characters to ignore and no end pointer, the whole text must be valid base64; a line
  // break or missing padding makes it fail.
  if (sodium_init() < 0 ||
      sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("올린 파일을 읽을 수 없어요.");
  auto upload = store.begin(caller, client_name, size);
  if (!upload) return fail(upload.error().text);
  std::ofstream out(upload->path(), std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  // Closing writes out what is still buffered, so a full disk may show only here; the test has to
  // follow it.
  if (out) out.close();
  if (!out) {
    int code = errno ? errno : EIO;
    // Returning without keep lets `upload` remove the partial file and its entry.
    return fail("올린 파일을 둘 수 없어요: ", msg::failure_reason(code));
  }
  fs::path path = upload->path();
  if (auto kept = upload->keep(size); !kept) return fail(kept.error());
  return path;
}

Result<std::string> stash_upload(App& app, const Caller& caller, std::string name, std::string data) {
  auto path = store_upload(app.uploads(), caller, name, data);
  if (!path) return fail(path.error());
  return path_text(*path);
}

}  // namespace ov::files

/*
 * Turns a path given as text into an open server folder plus a checked item, or into a refusal
 * worded for the caller's screen. The three resolvers share resolve_with and differ in the
 * LocalFolder lookup they pass to it. Reading a whole file and checking one for the editor both
 * start from resolve_local_item, so links are followed and must end inside the folder.
 */
#include "files/local_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <system_error>

#include "core/messages.hpp"
#include "files/local_files.hpp"
#include "files/local_io.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

// The folder is returned along with the item, so the caller's later opens start from the same
// descriptor the item was checked against.
template <class Resolve>
Result<LocalTarget> resolve_with(const ServerInstance& server, PathWords words, Resolve resolve) {
  auto folder = LocalFolder::open(server.path);
  if (!folder) return fail(std::string(words.not_found));
  auto item = resolve(*folder);
  if (!item) return fail(word(item.error(), words));
  return LocalTarget{std::move(*folder), std::move(*item)};
}

}  // namespace

std::string word(PathError error, PathWords words) {
  // There is no default case, so a compiler can warn when a new PathError is not handled; NotFound
  // leaves the switch for the last return.
  switch (error) {
    case PathError::Outside: return std::string(words.outside);
    case PathError::BadForm: return std::string(kBadPath);
    case PathError::NotFound: break;
  }
  return std::string(words.not_found);
}

Result<LocalTarget> resolve_local_item(const ServerInstance& server, std::string_view text, PathWords words) {
  return resolve_with(server, words, [&](const LocalFolder& f) { return f.existing(text); });
}

Result<LocalTarget> resolve_local_entry(const ServerInstance& server, std::string_view text, PathWords words) {
  return resolve_with(server, words, [&](const LocalFolder& f) { return f.entry(text); });
}

Result<LocalTarget> resolve_local_new_item(const ServerInstance& server, std::string_view text, PathWords words) {
  return resolve_with(server, words, [&](const LocalFolder& f) { return f.fresh(text); });
}

Result<WholeFile> read_local_whole(const ServerInstance& server, std::string_view text, const WholeRead& how) {
  auto target = resolve_local_item(server, text, how.words);
  if (!target) return fail(target.error());
  struct stat st {};
  // The size comes from the file that was opened, not from another look at its path.
  auto fd = target->folder.open_file(target->item, &st);
  if (!fd) {
    int error = fd.error();
    if (left_the_folder(error)) return fail(std::string(how.words.outside));
    // a FIFO, socket or device is never read; a folder as the caller says
    if (error == ENXIO || (error == EISDIR && how.files_only)) return fail(std::string(kNotAFile));
    return fail(how.read_failed, msg::failure_reason(error));
  }
  // Refused by size before any byte is read, so a file known to be too large is not loaded.
  if (static_cast<uint64_t>(st.st_size) > how.cap) return fail(std::string(how.too_big));
  auto bytes = read_to_end(fd->get());
  if (!bytes) return fail(how.read_failed, bytes.error());
  // a file that grew since its size was read
  if (bytes->size() > how.cap) return fail(std::string(how.too_big));
  return WholeFile{target->item.name(), std::move(*bytes)};
}

Result<LocalTarget> check_editable_local_file(const ServerInstance& server, std::string_view text) {
  auto target = resolve_local_item(server, text, kFileWords);
  if (!target) return target;
  std::error_code ec;
  // The path is canonical, so a link "a.txt" leading to "b.dat" is judged as "b.dat", by kind and
  // by extension.
  auto status = fs::status(target->item.path, ec);
  if (ec || !fs::is_regular_file(status) || !is_text_by_extension(target->item.name()))
    return fail(std::string(kTextOnly));
  uint64_t size = fs::file_size(target->item.path, ec);
  if (ec) return fail(msg::failure_reason(ec.value()));
  // The limit itself is allowed: 1,000,000 bytes pass, 1,000,001 are refused.
  if (size > kEditLimit) return fail(std::string(kEditorTooBig));
  return target;
}

}  // namespace ov::files

/*
 * Reads and saves one file for the editor, choosing the way by where the server lives. Both
 * functions look up the server first; one that is not local is handed to the object from
 * files_for, while a local path is checked and then worked on through the folder that check
 * returned. Failures come back as messages for the user, and a save is put in the audit once the
 * write has succeeded.
 */
#include "files/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "backups/saved_copy.hpp"
#include "base/text.hpp"
#include "core/messages.hpp"
#include "files/file_audit.hpp"
#include "files/instance_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

constexpr std::string_view kEditFeature = "파일 편집";

}  // namespace

Result<std::string> read_editable_file(App& app, std::string id, std::string path) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  if (place_of(*server) != Place::Local) {
    auto files = files_for(app, *server, kEditFeature);
    if (!files) return fail(files.error());
    return (*files)->read_text(path);
  }
  auto target = check_editable_local_file(*server, path);
  if (!target) return fail(target.error());
  // what is opened, not what was checked by name a moment before
  struct stat st {};
  auto fd = target->folder.open_file(target->item, &st);
  if (!fd) {
    if (left_the_folder(fd.error())) return fail(std::string(kOutsideFile));
    if (platform::not_a_file(fd.error())) return fail(std::string(kTextOnly));
    return fail("텍스트 파일을 읽을 수 없어요: ", msg::failure_reason(fd.error()));
  }
  // The size comes from the opened file itself and is tested before reading, so an oversized file
  // is not loaded first.
  if (static_cast<uint64_t>(st.st_size) > kEditLimit) return fail(std::string(kEditorTooBig));
  auto text = read_to_end(fd->get());
  if (!text) return fail("텍스트 파일을 읽을 수 없어요: ", text.error());
  // The editor works on text, so bytes that are not UTF-8 are an error here rather than something
  // passed on.
  if (!is_valid_utf8(*text)) return fail("텍스트 파일을 읽을 수 없어요: ", "stream did not contain valid UTF-8");
  return std::move(*text);
}

Result<> save_editable_file(App& app, std::string id, std::string path, std::string content) {
  // Counts bytes, not characters, and comes before any lookup, so the limit holds for each kind of
  // server.
  if (content.size() > kEditLimit) return fail("1MB보다 큰 내용은 저장할 수 없어요.");
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  Place place = place_of(*server);
  if (place != Place::Local) {
    auto files = files_for(app, *server, kEditFeature);
    if (!files) return fail(files.error());
    if (auto written = (*files)->write_file(path, content); !written) return written;
    audit_file_change(app, id, "파일 저장", place, path);
    return {};
  }
  auto target = check_editable_local_file(*server, path);
  if (!target) return fail(target.error());
  // Has to run before replace_file, while the old content is still there to copy. When the copy
  // fails the save stops and the file stays as it was.
  if (auto kept = keep_copy_if_asked(id, server->path, target->item.inside); !kept) return kept;
  if (auto written = replace_file(target->folder, target->item, content); !written) {
    if (left_the_folder(written.error())) return fail(std::string(kOutsideFile));
    return fail(msg::kCannotSaveTextFile, msg::failure_reason(written.error()));
  }
  audit_file_change(app, id, "텍스트 파일 저장", place, "파일을 저장했어요!");
  return {};
}

}  // namespace ov::files

/*
 * Renames items and creates empty text files and folders in a server folder, either on this
 * computer or through the remote file interface from files_for. Each operation finds the server,
 * checks the new name, builds the target path and branches on place_of. The local branch resolves
 * paths through LocalFolder and acts beneath its descriptor, while the other hands path text to
 * the remote side. A change is recorded with audit_file_change after it has succeeded, and the new
 * path is returned.
 */
#include "files/names.hpp"

#include <fcntl.h>

#include <cerrno>

#include "core/messages.hpp"
#include "files/file_audit.hpp"
#include "files/instance_files.hpp"
#include "files/local_io.hpp"
#include "files/local_paths.hpp"
#include "servers/instance_store.hpp"

namespace ov::files {
namespace {

// The failure of a local step on an item already checked: a link swapped in
// since the check reads as outside; an item another program made in between
// is the system's "File exists".
std::string local_step_failed(int error, std::string_view sentence) {
  // Takes the errno of a step made after the path check. ELOOP and EXDEV drop the caller's
  // sentence, since the item is then reported as outside rather than as a system failure.
  if (left_the_folder(error)) return std::string(kOutsideFile);
  return std::string(sentence) + msg::failure_reason(error);
}

}  // namespace

Result<std::string> rename_server_path(App& app, std::string id, std::string path, std::string new_name) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  Place place = place_of(*server);
  if (place != Place::Local) {
    // The name is checked before it is joined to the parent path, so the target stays in the
    // item's own folder.
    auto name = check_entry_name(new_name);
    if (!name) return fail(name.error());
    std::string target = child_path(relative_parent(path), *name);
    auto files = files_for(app, *server, "이름 바꾸기");
    if (!files) return fail(files.error());
    if (auto moved = (*files)->rename(path, target); !moved) return fail(moved.error());
    audit_file_change(app, id, "이름 변경", place, target);
    return target;
  }

  // the entry the path names moves, a link as the link wherever it points,
  // never the file it leads to
  auto source = resolve_local_entry(*server, path, kTouchWords);
  // The source is resolved before the new name is checked, so when both are bad the user hears
  // about the path.
  if (!source) return fail(source.error());
  auto name = check_entry_name(new_name);
  if (!name) return fail(name.error());
  // Built from the path as the caller wrote it, not from the resolved item, so the returned path
  // keeps the caller's form.
  std::string target_path = child_path(relative_parent(path), *name);
  const LocalFolder& folder = source->folder;
  // The target need not exist but its parent must, which fresh() checks; existing() would refuse
  // each unused name.
  auto target = folder.fresh(target_path);
  if (!target) return fail(word(target.error(), kPlaceWords));
  // Gives the clear wording for a taken name, which includes renaming an item to the name it
  // already has. The guarantee against replacing lies in rename_beneath, which still refuses an
  // item that appears after this look.
  if (target->exists) return fail(name_taken_text(*name));
  if (auto moved = rename_beneath(folder, source->item, *target); !moved) {
    // rename_beneath returns EBUSY when either side is the server folder itself.
    if (moved.error() == EBUSY) return fail(std::string(kBadPath));
    return fail(local_step_failed(moved.error(), "이름을 변경할 수 없어요: "));
  }
  // The local record holds the old path and the new name, such as "plugins/a.yml → b.yml"; the
  // remote one holds the new path.
  audit_file_change(app, id, "이름 변경", place, path + " → " + *name);
  return target_path;
}

Result<std::string> create_server_file(App& app, std::string id, std::string path, std::string name_text) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto name = check_entry_name(name_text);
  if (!name) return fail(name.error());
  Place place = place_of(*server);
  // Checked before the server is contacted or the folder opened, so a refused kind touches
  // nothing.
  if (!is_text_by_extension(*name)) {
    if (place != Place::Local) return fail("이 종류는 앱에서 만들 수 없어요. 글 파일만 만들 수 있어요.");
    return fail(*name + "은(는) 글자로 된 파일이 아니라 여기서 만들 수 없어요. .yml·.json·.txt·.properties 같은 이름으로 해주세요.");
  }
  std::string new_path = child_path(folder_argument(path), *name);

  if (place != Place::Local) {
    auto files = files_for(app, *server, "새 파일 만들기");
    if (!files) return fail(files.error());
    auto there = (*files)->stat(new_path);
    if (!there) return fail(there.error());
    // A folder or any other entry under the name also counts as taken. This must come before the
    // write, which is given empty contents.
    if (*there != EntryKind::Absent) return fail(name_taken_text(*name));
    if (auto written = (*files)->write_file(new_path, ""); !written) return fail(written.error());
    audit_file_change(app, id, "파일 생성", place, new_path);
    return new_path;
  }

  auto target = resolve_local_new_item(*server, new_path, kPlaceWords);
  if (!target) return fail(target.error());
  if (target->item.exists) return fail(name_taken_text(*name));
  // O_EXCL makes the open fail with "File exists" when another program created the file since the
  // check, instead of opening that file. Nothing is written: the descriptor closes on return and
  // leaves an empty file.
  auto made = target->folder.open_item(target->item, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!made) return fail(local_step_failed(made.error(), "파일을 생성할 수 없어요: "));
  audit_file_change(app, id, "파일 생성", place, new_path);
  return new_path;
}

Result<std::string> create_server_folder(App& app, std::string id, std::string path, std::string name_text) {
  auto server = find_instance(id);
  if (!server) return fail(server.error());
  auto name = check_entry_name(name_text);
  if (!name) return fail(name.error());
  std::string new_path = child_path(folder_argument(path), *name);
  Place place = place_of(*server);

  if (place != Place::Local) {
    auto files = files_for(app, *server, "새 폴더 만들기");
    if (!files) return fail(files.error());
    // There is no look at the name beforehand here; a refusal comes from make_folder in its own
    // words.
    if (auto made = (*files)->make_folder(new_path); !made) return fail(made.error());
    audit_file_change(app, id, "폴더 생성", place, new_path);
    return new_path;
  }

  auto target = resolve_local_new_item(*server, new_path, kPlaceWords);
  if (!target) return fail(target.error());
  // As with files, this look is for the wording; mkdirat itself refuses a name taken in the
  // meantime.
  if (target->item.exists) return fail(name_taken_text(*name));
  if (auto made = make_folder_beneath(target->folder, target->item); !made)
    return fail(local_step_failed(made.error(), "폴더를 생성할 수 없어요: "));
  audit_file_change(app, id, "폴더 생성", place, new_path);
  return new_path;
}

}  // namespace ov::files

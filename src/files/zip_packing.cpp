#include "files/zip_packing.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "core/messages.hpp"
#include "files/local_files.hpp"
#include "files/relative_path.hpp"

namespace ov::files {

Result<> add_picked(ZipTree& tree, const LocalFolder& folder, const LocalItem& item, const std::string& name) {
  // what no file command reaches goes into no zip either, as backups leave it out
  static const ZipTreeOptions picked{.leave_out = [](std::string_view part) { return is_app_working_name(part); },
                                     .keep_modes = false,
                                     .unreadable_entries_fail = false};
  size_t left_before = tree.left_out.size();
  if (auto added = zip_add_path(tree, folder.fd(), item.inside, name, picked); !added)
    return fail(msg::kCannotMakeZip, msg::failure_reason(added.error().code));
  // the pick itself left out: a pipe, socket or device, or gone meanwhile
  if (std::find(tree.left_out.begin() + static_cast<std::ptrdiff_t>(left_before), tree.left_out.end(), item.inside) !=
      tree.left_out.end())
    return fail(std::string(kNotAFile));
  return {};
}

std::string named_twice(std::string_view name) {
  return to_utf8_lossy(name) + "이(가) 고른 것 가운데 두 번 있어요. 이름이 겹치지 않게 골라주세요.";
}

Result<ZipWritten> write_picked_zip(int out_fd, const LocalFolder& folder, const std::vector<ZipSource>& sources) {
  // a folder picked with a file inside it would name that file twice
  std::unordered_set<std::string_view> names;
  for (const ZipSource& source : sources)
    if (!names.insert(source.name).second) return fail(named_twice(source.name));
  ZipWriteOptions options;
  options.entry_time = static_cast<time_t>(unix_time_secs());
  options.zip64 = false;
  options.skip_unopenable = true;
  options.cannot_read = [&](const std::string& relative, int code) {
    return path_text(folder.path() / relative) + "을(를) 담을 수 없어요: " + msg::failure_reason(code);
  };
  options.cannot_write = msg::kCannotMakeZip;
  options.cannot_finish = msg::kCannotMakeZip;
  return write_zip(out_fd, folder.fd(), folder.path(), sources, options);
}

}  // namespace ov::files

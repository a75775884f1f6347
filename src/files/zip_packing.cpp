#include "files/zip_packing.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/helpers.hpp"
#include "files/local_files.hpp"

namespace ov::files {

Result<> add_picked(ZipTree& tree, const LocalFolder& folder, const LocalItem& item, const std::string& name) {
  static const ZipTreeOptions picked{.keep_modes = false, .unreadable_entries_fail = false};
  size_t left_before = tree.left_out.size();
  if (auto added = zip_add_path(tree, folder.fd(), item.inside, name, picked); !added)
    return fail(os_error(added.error().code));
  // the pick itself left out: a pipe, socket or device, or gone meanwhile
  if (std::find(tree.left_out.begin() + static_cast<std::ptrdiff_t>(left_before), tree.left_out.end(), item.inside) !=
      tree.left_out.end())
    return fail(std::string(kNotAFile));
  return {};
}

Result<ZipWritten> write_picked_zip(int out_fd, const LocalFolder& folder, const std::vector<ZipSource>& sources) {
  ZipWriteOptions options;
  options.entry_time = static_cast<time_t>(unix_time_secs());
  options.zip64 = false;
  options.skip_unopenable = true;
  options.cannot_read = [&](const std::string& relative, int code) {
    return path_text(folder.path() / relative) + "을(를) 담을 수 없어요: " + os_error(code);
  };
  return write_zip(out_fd, folder.fd(), folder.path(), sources, options);
}

}  // namespace ov::files

#pragma once
// Writing zip archives of local server files: Deflate at level 6, UTF-8
// names, one time for every entry (when the archive was begun), no ZIP64.
// Folders are walked beneath the server folder's descriptor; a link is
// followed only when it stays inside the server folder and does not lead
// back onto the walk's own way, so the walk always ends.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "files/local_folder.hpp"

struct archive;

namespace ov::files {

class ZipWriter {
 public:
  // Takes over `fd`, an archive file just made.
  static Result<ZipWriter> open(platform::UniqueFd fd);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  Result<> add_folder(const std::string& name);  // `name` ends in "/"
  // Streams the open file in; `shown` names it in errors.
  Result<> add_file(const std::string& name, int fd, uint64_t size, const std::string& shown);
  // Writes the central directory and closes the file.
  Result<> finish();

 private:
  ZipWriter(archive* writer, platform::UniqueFd fd);
  std::string error() const;
  // A name written twice would make an archive unzip tools disagree on.
  Result<> claim(const std::string& name);

  archive* writer_ = nullptr;
  std::unordered_set<std::string> names_;
  platform::UniqueFd fd_;
  int64_t time_ = 0;
};

// The largest file a zip without ZIP64 holds.
inline constexpr uint64_t kPlainZipLimit = 0xFFFFFFFFull;

// Adds the checked item (a file or a whole folder) under `entry_name`; the
// archive's own file (`skip_dev`, `skip_ino`) is never added. Files that
// cannot be opened for reading are left out.
struct ZipSkip {
  dev_t dev = 0;
  ino_t ino = 0;
};
Result<> zip_add_item(ZipWriter& writer, const LocalFolder& folder, const LocalItem& item,
                      const std::string& entry_name, ZipSkip skip);

}  // namespace ov::files

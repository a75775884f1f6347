#pragma once
// The file a download is received into: a hidden ".name.<random>.part"
// created exclusively beside its target, so an existing file of any name is
// never touched, and renamed over the target only when complete.
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ov {

// The working name of an upload to a remote place beside its target, one
// of its own each time: "." + name + "." + a random token + ".uploading".
std::string working_upload_name(std::string_view name);

// A working file of its own beside `target`, for what is received whole
// before it takes that name: "." + name + "." + a random token + ".part",
// made exclusively and through no link, so nothing already there is touched.
// Its descriptor, with its path in `path`; -1 with errno set on failure.
int create_working_part(const std::filesystem::path& target, std::filesystem::path& path);

class PartFile {
 public:
  // Fails with the operating system's text.
  static Result<PartFile> create_beside(const std::filesystem::path& target);
  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&&) = delete;
  ~PartFile();  // removes the file unless it was kept

  Result<> write(std::string_view bytes);
  // Closes and renames onto the target, never over an item that appeared
  // meanwhile; the error is the system's text.
  Result<> keep(const std::filesystem::path& target);
  const std::filesystem::path& path() const { return path_; }

 private:
  PartFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace ov

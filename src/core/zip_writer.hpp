#pragma once
// Writing a zip archive file entry by entry: files and whole folders below a
// base folder, with names relative to it and "/" between parts. The writer
// library stays in the .cpp.
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ov {

struct ZipEntryOptions {
  bool store = false;  // no compression (files that are compressed already)
  // The entry's modification time (seconds, UTC); none: the file's own.
  std::optional<int64_t> time;
};

class ZipWriter {
 public:
  // Creates (or replaces) the archive file. Fails with the library's text.
  static Result<ZipWriter> create(const std::filesystem::path& file);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // One folder entry ("name/") or one file's bytes, streamed from disk.
  Result<> add_folder(std::string_view name);
  Result<> add_file(std::string_view name, const std::filesystem::path& file, const ZipEntryOptions& options);
  // One file entry holding `bytes`.
  Result<> add_bytes(std::string_view name, std::string_view bytes, const ZipEntryOptions& options);
  // Writes the central directory and closes the file.
  Result<> finish();

 private:
  struct Impl;
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Adds the file at `path`, or the folder with everything below it, named
// relative to `base`. Links are neither added nor followed, and the archive's
// own file is never added.
Result<> zip_add_path(ZipWriter& writer, const std::filesystem::path& base, const std::filesystem::path& path,
                      const std::filesystem::path& archive, const ZipEntryOptions& options);

// Every chosen path in order, then the central directory. The first error
// stops it; what was written stays in the file for the caller to remove.
Result<> write_zip_entries(ZipWriter& writer, const std::filesystem::path& base,
                           const std::vector<std::filesystem::path>& paths, const std::filesystem::path& archive,
                           const ZipEntryOptions& options);

}  // namespace ov

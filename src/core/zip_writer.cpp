#include "core/zip_writer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/text.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

std::string zip_writer_error(archive* writer) {
  const char* text = archive_error_string(writer);
  return text && *text ? text : "cannot write the zip archive";
}

// The entry name of `path` below `base`: "/" between parts.
Result<std::string> zip_name_below(const fs::path& base, const fs::path& path) {
  fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..")
    return fail(path_text(path) + " is not inside " + path_text(base));
  std::string name = path_text(relative);
  return name;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

struct ZipWriter::Impl {
  archive* writer = nullptr;
  bool finished = false;
  ~Impl() {
    if (writer) archive_write_free(writer);  // closes an unfinished archive too
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(const fs::path& file) {
  auto impl = std::make_unique<Impl>();
  impl->writer = archive_write_new();
  if (!impl->writer) return fail("cannot write the zip archive");
  if (archive_write_set_format_zip(impl->writer) != ARCHIVE_OK ||
      archive_write_set_options(impl->writer, "zip:hdrcharset=UTF-8") < ARCHIVE_WARN ||
      archive_write_open_filename(impl->writer, file.c_str()) != ARCHIVE_OK)
    return fail(zip_writer_error(impl->writer));
  return ZipWriter(std::move(impl));
}

Result<> ZipWriter::add_folder(std::string_view name) {
  archive_entry* entry = archive_entry_new();
  std::string folder(name);
  if (!folder.ends_with("/")) folder += "/";
  archive_entry_set_pathname_utf8(entry, folder.c_str());
  archive_entry_set_filetype(entry, AE_IFDIR);
  archive_entry_set_perm(entry, 0755);
  int rc = archive_write_header(impl_->writer, entry);
  archive_entry_free(entry);
  if (rc < ARCHIVE_WARN) return fail(zip_writer_error(impl_->writer));
  return {};
}

Result<> ZipWriter::add_file(std::string_view name, const fs::path& file, const ZipEntryOptions& options) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(os_error(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = errno ? errno : EINVAL;
    ::close(fd);
    return fail(os_error(code));
  }
  if (options.store) archive_write_zip_set_compression_store(impl_->writer);
  else archive_write_zip_set_compression_deflate(impl_->writer);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname_utf8(entry, std::string(name).c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, st.st_mode & 0777);
  archive_entry_set_size(entry, st.st_size);
  archive_entry_set_mtime(entry, options.time.value_or(st.st_mtim.tv_sec), 0);
  int rc = archive_write_header(impl_->writer, entry);
  archive_entry_free(entry);
  if (rc < ARCHIVE_WARN) {
    ::close(fd);
    return fail(zip_writer_error(impl_->writer));
  }
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return fail(os_error(code));
    }
    if (n == 0) break;
    if (archive_write_data(impl_->writer, buffer.data(), static_cast<size_t>(n)) < 0) {
      ::close(fd);
      return fail(zip_writer_error(impl_->writer));
    }
  }
  ::close(fd);
  return {};
}

Result<> ZipWriter::add_bytes(std::string_view name, std::string_view bytes, const ZipEntryOptions& options) {
  if (options.store) archive_write_zip_set_compression_store(impl_->writer);
  else archive_write_zip_set_compression_deflate(impl_->writer);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname_utf8(entry, std::string(name).c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_mtime(entry, options.time.value_or(0), 0);
  int rc = archive_write_header(impl_->writer, entry);
  archive_entry_free(entry);
  if (rc < ARCHIVE_WARN) return fail(zip_writer_error(impl_->writer));
  if (!bytes.empty() && archive_write_data(impl_->writer, bytes.data(), bytes.size()) < 0)
    return fail(zip_writer_error(impl_->writer));
  return {};
}

Result<> ZipWriter::finish() {
  if (archive_write_close(impl_->writer) != ARCHIVE_OK) return fail(zip_writer_error(impl_->writer));
  impl_->finished = true;
  return {};
}

Result<> zip_add_path(ZipWriter& writer, const fs::path& base, const fs::path& path, const fs::path& archive,
                      const ZipEntryOptions& options) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return fail(ec.message());
  if (fs::is_symlink(status) || same_file(path, archive)) return {};
  auto name = zip_name_below(base, path);
  if (!name) return fail(name.error());
  if (!fs::is_directory(status)) return writer.add_file(*name, path, options);
  if (auto added = writer.add_folder(*name); !added) return added;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  if (ec) return fail(ec.message());
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children)
    if (auto added = zip_add_path(writer, base, child, archive, options); !added) return added;
  return {};
}

Result<> write_zip_entries(ZipWriter& writer, const fs::path& base, const std::vector<fs::path>& paths,
                           const fs::path& archive, const ZipEntryOptions& options) {
  for (const fs::path& path : paths)
    if (auto added = zip_add_path(writer, base, path, archive, options); !added) return added;
  return writer.finish();
}

}  // namespace ov

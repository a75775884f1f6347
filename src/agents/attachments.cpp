/*
 * Copies files into a server's agent folder, either from paths on disk or from base64 text, and
 * returns the relative path each copy got. Both commands end in save_attachments, which checks the
 * size, cleans the name, finds the agent folder and tries numbered names until one can be created.
 * The final word on whether a name is free lies with the exclusive create in write_new, so two
 * calls at once cannot land on one file.
 */
#include "agents/attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "agents/agent_folders.hpp"
#include "base/text.hpp"
#include "core/base64.hpp"
#include "core/messages.hpp"
#include "core/whole_file.hpp"

namespace fs = std::filesystem;

namespace ov::claude_term {
namespace {

std::string too_big(std::string_view name) { return std::string(name) + "은(는) 너무 커요(64MB까지)."; }

// Writes a new file only: a name taken meanwhile is not replaced.
Result<bool> write_new(const fs::path& path, std::string_view bytes) {
  // O_EXCL makes the check and the creation one step, and a symbolic link at the name counts as
  // taken instead of being followed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    // Not an error: false tells save_attachments to try the next number.
    if (errno == EEXIST) return false;
    return fail(msg::failure_reason(errno));
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept first, because close and unlink may overwrite errno. The half-written file is then
      // removed.
      int code = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return fail(msg::failure_reason(code));
    }
    // write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return fail(msg::failure_reason(errno));
  return true;
}

}  // namespace

std::string attachment_file_name(std::string_view name) {
  // Both separators count, so "C:\pics\map.png" is stored as "map.png".
  size_t cut = name.find_last_of("/\\");
  std::string cleaned = trim(replace_unsafe_chars(cut == std::string_view::npos ? name : name.substr(cut + 1), true));
  // Dots go from both ends: "..env." becomes "env", and "..." becomes "file".
  size_t first = cleaned.find_first_not_of('.');
  if (first == std::string::npos) return "file";
  cleaned = cleaned.substr(first, cleaned.find_last_not_of('.') - first + 1);
  return cleaned;
}

Result<std::string> save_attachments(std::string_view server, std::string_view name, std::string_view bytes) {
  if (bytes.size() > kAttachmentLimit) return fail(too_big(name));
  std::string file_name = attachment_file_name(name);
  auto folder = agent_folder(server);
  if (!folder) return fail(folder.error());
  fs::path attachments = *folder / "attachments";
  std::error_code ec;
  fs::create_directories(attachments, ec);
  if (ec) return fail("첨부 폴더를 만들 수 없어요: ", msg::failure_reason(ec.value()));
  // The number goes before the last extension: a second "a.tar.gz" becomes "a.tar (2).gz".
  size_t dot = file_name.rfind('.');
  bool has_extension = dot != std::string::npos && dot > 0;
  std::string stem = has_extension ? file_name.substr(0, dot) : file_name;
  std::string extension = has_extension ? file_name.substr(dot) : "";
  std::string candidate = file_name;
  for (unsigned counter = 2;; ++counter) {
    // symlink_status looks at the link itself, so a dangling link also counts as taken.
    bool taken = fs::exists(fs::symlink_status(attachments / candidate, ec));
    if (!taken) {
      auto written = write_new(attachments / candidate, bytes);
      if (!written) return fail(std::string(name) + "을(를) 붙일 수 없어요: " + written.error());
      if (*written) return "attachments/" + candidate;
    }
    candidate = stem + " (" + std::to_string(counter) + ")" + extension;
  }
}

Result<std::vector<std::string>> claude_attach_paths(std::string server, std::vector<std::string> paths) {
  std::vector<std::string> stored;
  for (const std::string& path : paths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail("폴더는 붙일 수 없어요: " + path);
    fs::path given(path);
    std::string name = given.has_filename() ? path_text(given.filename()) : "file";
    // A file past the limit is refused before it is read into memory.
    if (auto size = fs::file_size(path, ec); !ec && size > kAttachmentLimit) return fail(too_big(name));
    // The file may have grown since its size was asked; save_attachments checks the bytes really
    // read.
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(path + "을(를) 읽을 수 없어요: " + bytes.error());
    auto saved = save_attachments(server, name, *bytes);
    if (!saved) return fail(saved.error());
    stored.push_back(std::move(*saved));
  }
  return stored;
}

Result<std::string> claude_attach_bytes(std::string server, std::string name, std::string data) {
  auto bytes = base64_decode(data);
  if (!bytes) return fail("붙인 파일을 읽을 수 없어요.");
  return save_attachments(server, name, *bytes);
}

}  // namespace ov::claude_term

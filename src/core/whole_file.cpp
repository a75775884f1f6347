#include "core/whole_file.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/text.hpp"

namespace fs = std::filesystem;

namespace ov {

Result<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::error_code(errno ? errno : EACCES, std::generic_category()).message());
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("read failed");
  return text.str();
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace ov

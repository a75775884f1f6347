/*
 * Reads and replaces the port inside the quoted address of pumpkin.toml without a TOML parser.
 * find_address splits the text into lines and records where the value sits; both public functions
 * work from that position. The writer swaps only the characters between the quotes and then writes
 * all lines back.
 */
#include "servers/pumpkin_address.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/whole_file.hpp"
#include "servers/port.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Offsets count within the untrimmed line, so they can be used directly to cut out or replace the
// value. They hold only until that line is changed.
struct AddressLine {
  std::vector<std::string> lines;
  size_t index = 0;       // the line holding `address = "..."`
  size_t value_from = 0;  // the quoted value, quotes excluded
  size_t value_to = 0;
};

// The `address` key of the [networking.java] table, with a quoted value.
std::optional<AddressLine> find_address(const std::string& text) {
  AddressLine found;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) found.lines.push_back(line);
  std::string table;
  for (size_t i = 0; i < found.lines.size(); ++i) {
    std::string line = trim(found.lines[i]);
    if (line.starts_with("[")) {
      // For "[networking.java]" the closing bracket is at 16, so 15 characters are taken from
      // position 1: "networking.java".
      table = trim(line.substr(1, line.find(']') == std::string::npos ? 0 : line.find(']') - 1));
      continue;
    }
    std::string key;
    // The address can be spelled two ways: as `address` under its table, or as the dotted key
    // before the first table header. Lines of other tables are skipped, so an `address` key there
    // is not mistaken for it.
    if (table == "networking.java") key = "address";
    else if (table.empty()) key = "networking.java.address";
    else continue;
    if (!line.starts_with(key)) continue;
    std::string rest = trim(line.substr(key.size()));
    // Requiring "=" right after the key keeps out longer keys that merely begin with it.
    if (!rest.starts_with("=")) continue;
    const std::string& raw = found.lines[i];
    // The search for quotes starts at the "=" of the raw line, as the trimmed copy would give
    // shifted offsets for an indented line.
    size_t open = raw.find('"', raw.find('='));
    if (open == std::string::npos) return std::nullopt;
    size_t close = raw.find('"', open + 1);
    if (close == std::string::npos) return std::nullopt;
    found.index = i;
    found.value_from = open + 1;
    found.value_to = close;
    return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> pumpkin_port(const fs::path& folder) {
  auto text = read_utf8_file(folder / "pumpkin.toml");
  if (!text) return std::nullopt;
  auto address = find_address(*text);
  if (!address) return std::nullopt;
  std::string value = trim(address->lines[address->index].substr(
      address->value_from, address->value_to - address->value_from));
  // The last colon is the one before the port, also for an IPv6 host: "[::]:25565" gives 25565.
  size_t colon = value.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  return parse_port(value.substr(colon + 1));
}

Result<> set_pumpkin_port(const fs::path& folder, uint16_t port) {
  fs::path file = folder / "pumpkin.toml";
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  auto text = read_utf8_file(file);
  if (!text) return fail("pumpkin.toml을(를) 읽을 수 없어요: ", "UTF-8 텍스트가 아니에요");
  auto address = find_address(*text);
  if (!address) return fail("pumpkin.toml에 networking.java.address 항목이 없어요.");
  std::string& line = address->lines[address->index];
  std::string value = line.substr(address->value_from, address->value_to - address->value_from);
  size_t colon = value.rfind(':');
  std::string host = colon == std::string::npos ? "0.0.0.0" : value.substr(0, colon);
  // Indentation, the key and a comment after the closing quote stay, since only the span between
  // the quotes is replaced.
  line.replace(address->value_from, address->value_to - address->value_from,
               host + ":" + std::to_string(port));
  std::string out;
  for (const std::string& l : address->lines) out += l + "\n";
  std::ofstream write(file, std::ios::binary | std::ios::trunc);
  if (!write || !(write << out) || !write.flush())
    return fail("pumpkin.toml을(를) 저장할 수 없어요: ", std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace ov

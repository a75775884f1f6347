#pragma once
// Builds small zip archives (stored entries) in memory for jar fixtures.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

inline uint32_t crc32_of(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Entries are (name, content); no entries gives the 22-byte empty archive.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto put16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  std::string body, directory;
  for (const auto& [name, content] : entries) {
    uint32_t offset = static_cast<uint32_t>(body.size());
    uint32_t crc = crc32_of(content);
    auto size = static_cast<uint32_t>(content.size());
    auto common = [&](std::string& out) {
      put16(out, 20);        // version needed
      put16(out, 0);         // flags
      put16(out, 0);         // stored
      put16(out, 0);         // time
      put16(out, 0x21);      // date: 1980-01-01
      put32(out, crc);
      put32(out, size);
      put32(out, size);
      put16(out, static_cast<uint32_t>(name.size()));
      put16(out, 0);         // extra length
    };
    put32(body, 0x04034b50);
    common(body);
    body += name;
    body += content;
    put32(directory, 0x02014b50);
    put16(directory, 20);    // made by
    common(directory);
    put16(directory, 0);     // comment length
    put16(directory, 0);     // disk
    put16(directory, 0);     // internal attributes
    put32(directory, 0);     // external attributes
    put32(directory, offset);
    directory += name;
  }
  std::string out = body + directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, static_cast<uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

}  // namespace ov::test

#pragma once
// A file of this computer read front to back in pieces through one buffer,
// so that sending a file of any size costs the same memory. Only a regular
// file is opened: a FIFO or a device in its place is refused at once, never
// waited on. Errors are the system's text.
//
//   auto file = FilePieces::open(path);
//   while (auto piece = file->next(); piece && !piece->empty()) send(*piece);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/open_beneath.hpp"

namespace ov {

inline constexpr size_t kFilePiece = 256 * 1024;

// The next piece of something being sent, empty at the end.
using PieceSource = std::function<Result<std::string_view>()>;

class FilePieces {
 public:
  static Result<FilePieces> open(const std::filesystem::path& path);
  // The size when it was opened; what is read is what the file holds then.
  uint64_t size() const { return size_; }
  // The next piece, at most kFilePiece bytes, valid until the next call.
  Result<std::string_view> next();
  // Up to `capacity` bytes into the caller's buffer; 0 at the end.
  Result<size_t> read_into(char* into, size_t capacity);

 private:
  FilePieces(platform::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  platform::UniqueFd fd_;
  uint64_t size_;
  std::string buffer_;
};

// The bytes in pieces of kFilePiece, without a copy.
PieceSource pieces_of(std::string_view bytes);

}  // namespace ov

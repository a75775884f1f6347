/*
 * Hands out a file or a byte string piece by piece, an empty piece marking the end; next refills
 * one buffer through read_into.
 */
#include "core/file_pieces.hpp"
#include "core/messages.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ov {

Result<FilePieces> FilePieces::open(const std::filesystem::path& path) {
  struct stat st {};
  auto fd = platform::open_file_at(AT_FDCWD, path.c_str(), true, &st);
  if (!fd) return fail(msg::failure_reason(fd.error()));
  return FilePieces(std::move(*fd), static_cast<uint64_t>(st.st_size));
}

Result<size_t> FilePieces::read_into(char* into, size_t capacity) {
  // Retries a read that a signal cut off. A short read is not the end; only 0 is.
  for (;;) {
    ssize_t n = ::read(fd_.get(), into, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(msg::failure_reason(errno));
    return static_cast<size_t>(n);
  }
}

Result<std::string_view> FilePieces::next() {
  buffer_.resize(kFilePiece);
  auto n = read_into(buffer_.data(), buffer_.size());
  if (!n) return fail(n.error());
  return std::string_view(buffer_.data(), *n);
}

PieceSource pieces_of(std::string_view bytes) {
  // Holds only a view, so the bytes must outlive the source. Once at reaches the size, each call
  // gives an empty piece.
  return [bytes, at = size_t{0}]() mutable -> Result<std::string_view> {
    std::string_view piece = bytes.substr(at, kFilePiece);
    at += piece.size();
    return piece;
  };
}

}  // namespace ov

// A build step: the gzip and brotli forms of one front-end file, made once
// here so that the web server never compresses a reply.
//
//   ov-precompress <file> <out.gz> <out.br>
//
// Both outputs are the same bytes for the same input (no time or name in
// the gzip header), so a rebuild of unchanged files changes nothing.
#include <brotli/encode.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace {

std::optional<std::string> read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> gzipped(const std::string& input) {
  z_stream z{};
  // 15 window bits plus 16: a gzip wrapper
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, input.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (done != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> brotli(const std::string& input) {
  size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) return std::nullopt;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

// Written under a working name and named once whole: a build stopped
// half-way leaves no cut file that looks done.
bool write_whole(const char* path, const std::string& bytes) {
  const std::string working = std::string(path) + ".part";
  {
    std::ofstream out(working, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(working, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <file> <out.gz> <out.br>\n", argv[0]);
    return 2;
  }
  auto input = read_whole(argv[1]);
  if (!input) {
    std::fprintf(stderr, "ov-precompress: cannot read %s\n", argv[1]);
    return 1;
  }
  auto gz = gzipped(*input);
  auto br = brotli(*input);
  if (!gz || !br) {
    std::fprintf(stderr, "ov-precompress: cannot compress %s\n", argv[1]);
    return 1;
  }
  if (!write_whole(argv[2], *gz) || !write_whole(argv[3], *br)) {
    std::fprintf(stderr, "ov-precompress: cannot write the forms of %s\n", argv[1]);
    return 1;
  }
  return 0;
}

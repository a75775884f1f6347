#pragma once
// Judges a downloaded file on disk and reports; never moves or deletes it.
// Digests are computed while streaming, through one 64 KiB buffer.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ov {

enum class DigestKind { Md5, Sha1, Sha256, Sha512 };

// The file's digest as lower-case hexadecimal text; the error is the
// system's text.
Result<std::string> file_digest(const std::filesystem::path& file, DigestKind kind);
// The same for bytes in memory.
std::string bytes_digest(std::string_view bytes, DigestKind kind);

// The expected text is compared whole, without trimming, letter case aside.
Result<> verify_md5(const std::filesystem::path& file, std::string_view expected);
Result<> verify_sha1(const std::filesystem::path& file, std::string_view expected);
Result<> verify_sha256(const std::filesystem::path& file, std::string_view expected);
Result<> verify_sha512(const std::filesystem::path& file, std::string_view expected);

// A zip archive with an entry named exactly "META-INF/MANIFEST.MF".
Result<> check_downloaded_jar(const std::filesystem::path& file);
// A native executable larger than 1 MiB. On Linux that is an ELF file, the
// counterpart of a Windows "MZ" executable.
Result<> check_downloaded_exe(const std::filesystem::path& file);

}  // namespace ov

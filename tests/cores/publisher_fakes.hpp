#pragma once
// The publishers of server software and Java as a loopback HTTPS fake, fed
// with answers written from their documented forms, and the files they
// serve: test-built jars, Pumpkin executables and JDK archives.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "servers/start_scripts.hpp"
#include "support/https_fake.hpp"
#include "support/temp_home.hpp"
#include "support/tiny_zip.hpp"

namespace ov::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

inline std::string sha256_of(std::string_view bytes) { return sha256_hex(bytes); }

// A Mojang server jar: the bundler with its version.json.
inline std::string bundler_jar(const std::string& version) {
  return zip_of({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: net.minecraft.bundler.Main\r\n"},
                 {"version.json", "{\"id\": \"" + version + "\"}"}});
}

// A Paper server jar: paperclip with its versions.list.
inline std::string paperclip_jar(const std::string& version, const std::string& build = "100") {
  return zip_of({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: io.papermc.paperclip.Main\r\n"},
                 {"META-INF/versions.list", "0000\tpaper-" + version + "\tversions/" + version + "/paper-" +
                                                version + "-" + build + ".jar\n"},
                 {"version.json", "{\"id\": \"" + version + "\"}"}});
}

// An ELF file of more than 1 MiB, as the Pumpkin check wants.
inline std::string elf_program() {
  std::string bytes = "\x7f" "ELF";
  bytes.resize(1024 * 1024 + 100, 'p');
  return bytes;
}

struct TarItem {
  enum Kind { File, Folder, Link } kind = File;
  std::string name;
  std::string content;  // a file's bytes, a link's target
  unsigned mode = 0644;
};

// A gzip-compressed tar archive (a JDK as Adoptium ships it).
inline std::string tar_gz(const std::vector<TarItem>& items) {
  archive* out = archive_write_new();
  archive_write_set_format_pax_restricted(out);
  archive_write_add_filter_gzip(out);
  // no time in the gzip header: one list of items always gives the same bytes
  archive_write_set_options(out, "gzip:!timestamp");
  std::vector<char> buffer(4 << 20);
  size_t used = 0;
  archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
  for (const TarItem& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    if (item.kind == TarItem::Folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (item.kind == TarItem::Link) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, item.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    EXPECT_EQ(archive_write_header(out, entry), ARCHIVE_OK) << archive_error_string(out);
    if (item.kind == TarItem::File && !item.content.empty())
      archive_write_data(out, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
  return std::string(buffer.data(), used);
}

// A stand-in java: answers -version with `version`; as an installer it
// runs `installer` (shell lines; $PWD is the server folder).
inline std::string fake_java_script(const std::string& version, const std::string& installer = "exit 0") {
  return "#!/bin/sh\n"
         "if [ \"$1\" = \"-version\" ]; then echo 'openjdk version \"" + version + "\" 2024-10-15' >&2; exit 0; fi\n" +
         installer + "\n";
}

// A JDK archive of one major whose bin/java is a stand-in.
inline std::string fake_jdk(const std::string& version) {
  return tar_gz({{TarItem::Folder, "jdk-" + version + "/", "", 0755},
                 {TarItem::Folder, "jdk-" + version + "/bin/", "", 0755},
                 {TarItem::File, "jdk-" + version + "/bin/java", fake_java_script(version), 0755},
                 {TarItem::File, "jdk-" + version + "/release", "JAVA_VERSION=\"" + version + "\"\n", 0644}});
}

// Adoptium's answer for one archive.
inline std::string adoptium_answer(const std::string& link, const std::string& checksum) {
  return Json::array({{{"binary", {{"package", {{"link", link}, {"checksum", checksum}, {"name", "jdk.tar.gz"}}}}},
                       {"release_name", "jdk-21.0.5+11"}}})
      .dump();
}

// One Paper build as the fill API v3 lists it.
inline Json paper_build(int id, const std::string& channel, const std::string& url, const std::string& sha256) {
  return {{"id", id},
          {"channel", channel},
          {"time", "2025-01-10T12:00:00Z"},
          {"downloads", {{"server:default", {{"name", "paper.jar"}, {"url", url}, {"checksums", {{"sha256", sha256}}}}}}}};
}

// Sets an environment variable for one test; the old value comes back after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A folder holding a stand-in `java`, put first on PATH for this test.
class JavaOnPath {
 public:
  JavaOnPath(const std::filesystem::path& dir, const std::string& script)
      : path_("PATH", dir.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")) {
    std::filesystem::create_directories(dir);
    write_file(dir / "java", script);
    std::filesystem::permissions(dir / "java", std::filesystem::perms::owner_all);
  }

 private:
  ScopedEnv path_;
};

// The "stage" of each event of that name, a repeated stage once.
template <class Log>
std::vector<std::string> stages_of(Log& events, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : events.all(name)) {
    std::string stage = Json::parse(e.payload)["stage"];
    if (out.empty() || out.back() != stage) out.push_back(stage);
  }
  return out;
}

// The loopback fake with the routing switched on for this process.
class Publishers {
 public:
  Publishers() { fake.route_client(); }

  void json(const std::string& path, const std::string& body, int status = 200) {
    fake.route(path, [body, status](Exchange& ex) { ex.respond(status, body, {{"Content-Type", "application/json"}}); });
  }
  void file(const std::string& path, const std::string& bytes) {
    fake.route(path, [bytes](Exchange& ex) { ex.respond(200, bytes); });
  }
  // Without a length: the body runs until the connection ends.
  void file_without_length(const std::string& path, const std::string& bytes) {
    fake.route(path, [bytes](Exchange& ex) {
      ex.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes);
      ex.close_after();
    });
  }
  // A few bytes at a time, slowly.
  void slow_file(const std::string& path, const std::string& bytes, std::chrono::milliseconds pause = 20ms) {
    fake.route(path, [bytes, pause](Exchange& ex) {
      if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n")) return;
      for (size_t at = 0; at < bytes.size(); at += 2048)
        if (!ex.send(std::string_view(bytes).substr(at, 2048)) || !ex.sleep(pause)) return;
    });
  }
  void redirect_to_plain(const std::string& path) {
    fake.route(path, [path](Exchange& ex) { ex.redirect(302, "http://fill.papermc.io" + path); });
  }

  // Paper's builds of one version, each served at its own address.
  void paper(const std::string& version, const std::string& jar, const std::string& sha256 = "") {
    std::string url = "https://fill-data.papermc.io/v1/objects/paper-" + version + ".jar";
    json("/v3/projects/paper/versions/" + version + "/builds",
         Json::array({paper_build(101, "ALPHA", url, sha256_of("other")),
                      paper_build(100, "STABLE", url, sha256.empty() ? sha256_of(jar) : sha256)})
             .dump());
    file("/v1/objects/paper-" + version + ".jar", jar);
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : fake.requests()) out.push_back(r.target);
    return out;
  }

  HttpsFake fake;
};

}  // namespace ov::test

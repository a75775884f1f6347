#pragma once
// Small fixtures the server tests build on the spot: zip archives (server
// jars among them), a stand-in java, the stored server list and a server
// folder.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/audit_log.hpp"
#include "core/paths.hpp"
#include "json/json.hpp"
#include "records/instance.hpp"
#include "servers/instance_store.hpp"
#include "servers/instance_view.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace ov::test {

struct ZipItem {
  enum Kind { File, Folder, Link } kind = File;
  std::string name;
  std::string content;  // a file's bytes, a link's target
};

namespace fs = std::filesystem;


inline void write_zip(const fs::path& file, const std::vector<ZipItem>& items) {
  archive* out = archive_write_new();
  archive_write_set_format_zip(out);
  ASSERT_EQ(archive_write_open_filename(out, file.c_str()), ARCHIVE_OK);
  for (const ZipItem& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    if (item.kind == ZipItem::Folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (item.kind == ZipItem::Link) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, item.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    ASSERT_EQ(archive_write_header(out, entry), ARCHIVE_OK) << archive_error_string(out);
    if (item.kind == ZipItem::File && !item.content.empty())
      archive_write_data(out, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

inline void write_server_jar(const fs::path& file, const std::string& main_class = "net.minecraft.bundler.Main",
                             const std::string& version = "1.21.4") {
  std::vector<ZipItem> items = {
      {ZipItem::Folder, "META-INF/", ""},
      {ZipItem::File, "META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: " + main_class + "\r\n"},
  };
  if (!version.empty()) items.push_back({ZipItem::File, "version.json", "{\"id\": \"" + version + "\"}"});
  write_zip(file, items);
}

inline fs::path write_fake_java(const fs::path& folder, const std::string& version_text) {
  fs::create_directories(folder / "bin");
  fs::path program = folder / "bin" / "java";
  write_file(program, "#!/bin/sh\necho 'openjdk version \"" + version_text + "\" 2024-01-16' >&2\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return program;
}

// Appends the servers to the stored list.
inline Result<> add_instances(const std::vector<ServerInstance>& servers) {
  return change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    list.insert(list.end(), servers.begin(), servers.end());
    return {};
  });
}

// Registers a local server of that id (its name "one") in `folder`.
inline Result<> add_local_server(const std::string& id, const fs::path& folder) {
  ServerInstance server;
  server.id = id;
  server.name = "one";
  server.path = folder.string();
  return add_instances({server});
}

// Registers a local server whose core file `jar_name` in `folder` holds `jar`.
inline void add_server_with_jar(const std::string& id, const fs::path& folder, const std::string& core,
                                const std::string& version, const std::string& jar_name, const std::string& jar) {
  fs::create_directories(folder);
  write_file(folder / jar_name, jar);
  ServerInstance s;
  s.id = id;
  s.name = id;
  s.path = folder.string();
  s.core = core;
  s.version = version;
  s.serverJar = (folder / jar_name).string();
  ASSERT_TRUE(add_instances({s}));
}

// A test with its own data home, an App and an empty server folder "srv".
class ServerFolderTest : public TempHomeTest {
 protected:
  App app;
  fs::path folder;
  void SetUp() override {
    TempHomeTest::SetUp();
    folder = home() / "srv";
    fs::create_directories(folder);
  }
};

inline std::vector<ServerInstance> stored_instances() {
  auto list = load_instances();
  EXPECT_TRUE(list) << list.error();
  return list ? *list : std::vector<ServerInstance>{};
}

// The status the server list shows for the server, "missing" when it is not
// listed, or the list's error.
inline std::string listed_status(App& app, const std::string& id) {
  auto views = list_instances(app);
  if (!views) return views.error();
  for (const InstanceView& v : *views)
    if (v.instance.id == id) return v.status;
  return "missing";
}

// The audit entry appended last for a server ("" for entries without one),
// read from the log itself: removed servers are not listed any more.
inline std::optional<AuditEntry> last_audit(App&, const std::string& server_id) {
  auto path = audit_log_path();
  if (!path || !fs::exists(*path)) return std::nullopt;
  auto entries = json::parse_json<std::vector<AuditEntry>>(read_file(*path));
  if (!entries) return std::nullopt;
  for (auto it = entries->rbegin(); it != entries->rend(); ++it)
    if (it->serverId == server_id) return *it;
  return std::nullopt;
}

}  // namespace ov::test

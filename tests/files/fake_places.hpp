/*
 * Keeps a server folder as a map from path to item and answers the file operations of
 * InstanceFiles from it. A test fills a FakeFolder, gives it to a FakePlace, runs a command, and
 * then looks at the items and the log. Each file operation writes its log entry before anything
 * else, so refused requests show up too. Except in remove, paths are then brought to one form by
 * checked() before the map is read or changed. FakePlace holds only a reference, so the folder
 * must outlive it, and several places can share one folder.
 */
#pragma once
// Stand-ins for the SSH and panel forms of InstanceFiles: an in-memory
// server folder that answers and refuses as those places do, and a log of
// what each command asked of it.
#include <map>
#include <string>
#include <vector>

#include "core/list_orders.hpp"
#include "files/instance_files.hpp"
#include "files/relative_path.hpp"

namespace ov::test {

using files::EntryKind;
using files::Place;
using files::ReadFailure;

class FakeFolder {
 public:
  struct Item {
    bool folder = false;
    std::string bytes;
  };
  // Parents are not added on their own: after file("a/b", ...) there is no item "a", and listing
  // "a" is refused until folder("a") is called.
  std::map<std::string, Item> items;  // "/"-joined paths
  // Holds the verb and the path text just as the command passed it, before it is checked or
  // normalized.
  std::vector<std::string> calls;
  std::string packed_bytes = "packed";  // what pack_folder's archive holds

  void file(const std::string& path, std::string bytes) { items[path] = {false, std::move(bytes)}; }
  void folder(const std::string& path) { items[path] = {true, ""}; }
};

class FakePlace final : public files::InstanceFiles {
 public:
  FakePlace(Place place, FakeFolder& folder) : place_(place), folder_(folder) {}
  Place place() const override { return place_; }

  Result<std::vector<FileRow>> list_dir(std::string_view text) override {
    folder_.calls.push_back("list " + std::string(text));
    std::string dir;
    if (!files::folder_argument(text).empty()) {
      auto path = checked(text);
      if (!path) return fail(path.error());
      if (!folder_.items.contains(*path)) return fail(full(*path) + "을(를) 열 수 없어요: No such file");
      // The slash keeps siblings with a common beginning apart: "plugins/" matches "plugins/a.jar"
      // but not "plugins-old/a.jar". For the server folder itself the prefix stays empty and
      // matches every path.
      dir = *path + "/";
    }
    std::vector<FileRow> rows;
    // Only direct children become rows. Under "world/", "world/level.dat" has no further slash and
    // is listed as "level.dat", while "world/region/r.mca" has one and is passed over.
    for (const auto& [path, item] : folder_.items)
      if (path.starts_with(dir) && path.find('/', dir.size()) == std::string::npos)
        rows.push_back({path.substr(dir.size()), item.folder, item.bytes.size(), 1700000000});
    sort_file_rows(rows);
    return rows;
  }
  Result<std::string> read_text(std::string_view file) override {
    folder_.calls.push_back("read text " + std::string(file));
    // Goes through read_bytes, so one text read leaves two log entries, "read text x" and then
    // "read x". Only the too-large failure gets a text of its own; others pass through.
    auto bytes = read_bytes(file, files::kTextReadLimit);
    if (!bytes) return fail(bytes.error().too_large ? std::string(files::kTextTooBig) : bytes.error().text);
    return *bytes;
  }
  std::expected<std::string, ReadFailure> read_bytes(std::string_view file, uint64_t max) override {
    folder_.calls.push_back("read " + std::string(file));
    auto path = checked(file);
    if (!path) return std::unexpected(ReadFailure{path.error()});
    auto it = folder_.items.find(*path);
    if (it == folder_.items.end() || it->second.folder)
      return std::unexpected(ReadFailure{full(*path) + "을(를) 열 수 없어요: No such file"});
    // A file of exactly max bytes is still read. The limit in the message is in whole MiB, so
    // 2,097,152 gives "2".
    if (it->second.bytes.size() > max) {
      std::string mib = std::to_string(max / (1024 * 1024));
      return std::unexpected(ReadFailure{place_ == Place::Ssh ? "이 그림은 너무 커서 앱에서 열 수 없어요(" + mib + "MB 넘음)."
                                                              : "파일이 너무 커요(" + mib + "MB 넘음).",
                                         true});
    }
    return it->second.bytes;
  }
  Result<> write_file(std::string_view file, std::string_view content) override {
    folder_.calls.push_back("write " + std::string(file));
    auto path = checked(file);
    if (!path) return fail(path.error());
    folder_.file(*path, std::string(content));
    return {};
  }
  Result<EntryKind> stat(std::string_view text) override {
    folder_.calls.push_back("stat " + std::string(text));
    // The two places differ here: a panel refuses to speak of the server folder itself, while SSH
    // reports it as a folder.
    if (files::folder_argument(text).empty())
      return place_ == Place::Panel ? Result<EntryKind>(fail("서버 폴더 자체는 다룰 수 없어요.")) : EntryKind::Folder;
    auto path = checked(text);
    if (!path) return fail(path.error());
    auto it = folder_.items.find(*path);
    if (it == folder_.items.end()) return EntryKind::Absent;
    return it->second.folder ? EntryKind::Folder : EntryKind::File;
  }
  Result<> rename(std::string_view from, std::string_view to) override {
    folder_.calls.push_back("rename " + std::string(from) + " " + std::string(to));
    auto a = checked(from), b = checked(to);
    if (!a) return fail(a.error());
    if (!b) return fail(b.error());
    // Checked before the source is taken out of the map; refusing afterwards would lose the item.
    if (folder_.items.contains(*b)) return fail(std::string(files::kNameTaken));
    // Taking the node out lets its key be changed without copying the bytes. An empty node means
    // the source was not there.
    auto node = folder_.items.extract(*a);
    if (node.empty()) return fail("SSH 서버에서 명령이 실패했어요(1): mv: cannot stat");
    node.key() = *b;
    folder_.items.insert(std::move(node));
    return {};
  }
  Result<> make_folder(std::string_view text) override {
    folder_.calls.push_back("mkdir " + std::string(text));
    auto path = checked(text);
    if (!path) return fail(path.error());
    if (folder_.items.contains(*path)) return fail(std::string(files::kNameTaken));
    folder_.folder(*path);
    return {};
  }
  Result<std::string> pack_folder(std::string_view text) override {
    folder_.calls.push_back("pack " + std::string(text));
    auto path = checked(text);
    if (!path) return fail(path.error());
    // For a top-level path rfind finds nothing, and npos + 1 wraps to 0, so "world" stays "world";
    // "a/world" gives "world" as well.
    std::string name = path->substr(path->rfind('/') + 1);
    std::string parent = path->find('/') == std::string::npos ? "" : path->substr(0, path->rfind('/'));
    // SSH puts "world" into ".ostrivelkane-trash/1700000000-world.tar.gz", while a panel puts its
    // archive beside the folder. The returned path is the key to read it by.
    std::string archive = place_ == Place::Ssh ? ".ostrivelkane-trash/1700000000-" + name + ".tar.gz"
                                               : files::child_path(parent, "archive-2024.tar.gz");
    folder_.file(archive, folder_.packed_bytes);
    return archive;
  }
  Result<> remove(std::string_view file) override {
    folder_.calls.push_back("remove " + std::string(file));
    // Uses the text as the exact key, and succeeds when there is no such item.
    folder_.items.erase(std::string(file));
    return {};
  }
  Result<> upload(std::string_view file, std::string_view bytes, const files::ByteProgress& progress) override {
    folder_.calls.push_back("upload " + std::string(file));
    auto path = checked(file);
    if (!path) return fail(path.error());
    // Reports once, with the whole size as both done and total, and only after the path was
    // accepted; an empty callback is skipped.
    if (progress) progress(bytes.size(), bytes.size());
    folder_.file(*path, std::string(bytes));
    return {};
  }
  Result<std::string> trash(std::string_view text) override {
    folder_.calls.push_back("trash " + std::string(text));
    auto path = checked(text);
    if (!path) return fail(path.error());
    auto node = folder_.items.extract(*path);
    if (node.empty()) return fail(full(*path) + "을(를) 찾을 수 없어요.");
    std::string stored = "1700000000-" + path->substr(path->rfind('/') + 1);
    node.key() = ".ostrivelkane-trash/" + stored;
    folder_.items.insert(std::move(node));
    // Returns the name without the trash folder, though the item's key in the map includes it.
    return stored;
  }

 private:
  Result<std::string> checked(std::string_view text) {
    auto parts = files::check_relative_path(text);
    if (parts) return files::join_parts(*parts);
    return fail(parts.error() == files::PathError::Outside ? "서버 폴더 밖의 파일에는 접근할 수 없어요."
                                                            : "파일 경로가 형식이 맞지 않아요.");
  }
  std::string full(const std::string& path) { return place_ == Place::Ssh ? "/srv/mc/" + path : "/" + path; }

  Place place_;
  FakeFolder& folder_;
};

}  // namespace ov::test

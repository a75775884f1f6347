// A name keeps its bytes through every archive and every screen: two names
// that differ only in Unicode form, names that are not UTF-8 and a name
// holding a backslash come back from a zip, a backup, a restore, an unzip
// and a modpack each as they went in, each with its own bytes; the files tab
// shows them and reaches them to rename and trash them.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "backups/backup_store.hpp"
#include "backups/restore.hpp"
#include "base/text.hpp"
#include "core/zip_tree.hpp"
#include "files/archives.hpp"
#include "files/browse.hpp"
#include "files/file_trash.hpp"
#include "files/names.hpp"
#include "files/outcome.hpp"
#include "files/relative_path.hpp"
#include "files/text_files.hpp"
#include "modpacks/modpack_fixtures.hpp"
#include "modpacks/mrpack_import.hpp"

namespace ov {
namespace {

using namespace test;

// NFC and NFD twins, two names that are not UTF-8, and a backslash.
const std::vector<std::string> kOddNames = {"caf\xc3\xa9.txt", "cafe\xcc\x81.txt", "bad\xff.txt", "bad\xfe.txt",
                                            "back\\slash.txt"};

// Each name in `folder`, holding bytes of its own.
void write_odd_names(const fs::path& folder) {
  fs::create_directories(folder);
  for (size_t i = 0; i < kOddNames.size(); ++i) write_file(folder / kOddNames[i], "bytes of " + std::to_string(i));
}

std::map<std::string, std::string> odd_tree() {
  std::map<std::string, std::string> want;
  for (size_t i = 0; i < kOddNames.size(); ++i) want[kOddNames[i]] = "bytes of " + std::to_string(i);
  return want;
}

// The folder zipped by the app's own writer, its contents at the top.
void zip_folder(const fs::path& folder, const fs::path& zip) {
  platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ZipTree tree;
  ASSERT_TRUE(zip_add_contents(tree, root.get(), "", "", {}));
  platform::UniqueFd out(::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  auto written = write_zip(out.get(), root.get(), folder, tree.sources, {});
  ASSERT_TRUE(written) << written.error();
}

class NameBytes : public ModpackTest {};

TEST_F(NameBytes, EveryRoundTripGivesBackEachNameWithItsOwnBytes) {
  fs::path odd = folder() / "odd";
  struct Trip {
    std::string name;
    std::function<fs::path()> run;  // the folder the names came back in
  };
  std::vector<Trip> trips = {
      {"zip then unzip",
       [&] {
         EXPECT_EQ(outcome(files::zip_server_paths(app, server.id, {"odd"}, "odd.zip")), "ok odd.zip");
         EXPECT_EQ(outcome(files::unzip_server_path(app, server.id, "odd.zip")), "ok odd-2");
         return folder() / "odd-2" / "odd";
       }},
      {"backup then restore",
       [&] {
         fs::path backups = home() / "backups";
         auto made = create_backup_zip(folder(), "names", backups, false);
         EXPECT_TRUE(made) << made.error();
         fs::remove_all(odd);
         // the safety backup of the restore holds the same names
         auto restored = restore_backup_file(folder(), backups, home() / "journal", made ? made->fileName : "");
         EXPECT_TRUE(restored) << restored.error();
         return odd;
       }},
      {"modpack overrides",
       [&] {
         fs::path built = home() / "built";
         write_odd_names(built / "overrides" / "pack-odd");
         write_file(built / "modrinth.index.json", index_of(Json::array()).dump());
         zip_folder(built, home() / "odd.mrpack");
         auto imported = modpacks::import_mrpack(app, Caller::window(), {server.id, (home() / "odd.mrpack").string(), false});
         EXPECT_TRUE(imported) << imported.error();
         return folder() / "pack-odd";
       }},
  };
  for (const Trip& trip : trips) {
    fs::remove_all(folder());
    write_odd_names(odd);
    fs::path back = trip.run();
    EXPECT_EQ(tree_of(back), odd_tree()) << trip.name;
  }
}

TEST_F(NameBytes, ArchivesOfOtherToolsKeepTheirNames) {
  // Python's zipfile marks every name UTF-8 and keeps the NFD twin as it is;
  // an entry made on Windows separates with a backslash
  fs::path script = home() / "twins.py";
  write_file(script,
             "import sys, zipfile\n"
             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
             "  z.writestr('caf\\u00e9.txt', 'nfc')\n"
             "  z.writestr('cafe\\u0301.txt', 'nfd')\n"
             "  z.writestr('unix\\\\name.txt', 'unix')\n"
             "  info = zipfile.ZipInfo('dos\\\\sub.txt'); info.create_system = 0\n"
             "  z.writestr(info, 'dos')\n");
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script.string() + "' '" + (folder() / "tools.zip").string() + "'").c_str()), 0);
  ASSERT_EQ(outcome(files::unzip_server_path(app, server.id, "tools.zip")), "ok tools");
  std::map<std::string, std::string> want = {{"caf\xc3\xa9.txt", "nfc"},
                                             {"cafe\xcc\x81.txt", "nfd"},
                                             {"unix\\name.txt", "unix"},
                                             {"dos/sub.txt", "dos"}};
  EXPECT_EQ(tree_of(folder() / "tools"), want);
}

TEST_F(NameBytes, WhatAnUnzipOrAZipNamesComesBackAsAPathTheOtherCommandsTake) {
  fs::path odd = folder() / "bad\xff";
  write_file(odd / "inner.txt", "inner");
  zip_folder(odd, odd / "pack\xfe.zip");
  std::string folder_path = files::name_in_path("bad\xff");
  auto unzipped = files::unzip_server_path(app, server.id, folder_path + "/" + files::name_in_path("pack\xfe.zip"));
  ASSERT_TRUE(unzipped) << unzipped.error();
  EXPECT_EQ(*unzipped, folder_path + "/" + files::name_in_path("pack\xfe"));
  EXPECT_EQ(outcome(files::read_editable_file(app, server.id, *unzipped + "/inner.txt")), "ok inner");
  auto zipped = files::zip_server_paths(app, server.id, {*unzipped + "/inner.txt"}, "again");
  ASSERT_TRUE(zipped) << zipped.error();
  EXPECT_TRUE(is_valid_utf8(*zipped));
  EXPECT_TRUE(fs::exists(odd / "pack\xfe" / "again.zip"));
}

// A name typed with an escaped byte (U+F7FF for 0xFF) is that byte to a zip's
// name as it is to a new folder's and to a rename.
TEST_F(NameBytes, AZipsNameFollowsTheSameEscapesAsEveryOtherName) {
  write_file(folder() / "a.txt", "a");
  const std::string typed = "z\xef\x9f\xbf";  // "z\uf7ff"
  ASSERT_EQ(files::name_in_path("z\xff"), typed);
  EXPECT_EQ(outcome(files::create_server_folder(app, server.id, "", typed)), "ok " + typed);
  EXPECT_TRUE(fs::is_directory(folder() / "z\xff"));
  EXPECT_EQ(outcome(files::zip_server_paths(app, server.id, {"a.txt"}, typed)), "ok " + typed + ".zip");
  EXPECT_TRUE(fs::is_regular_file(folder() / "z\xff.zip"));
  EXPECT_EQ(outcome(files::zip_server_paths(app, server.id, {"a.txt"}, typed)), "ok " + typed + "-2.zip");
  EXPECT_EQ(outcome(files::rename_server_path(app, server.id, "a.txt", typed + "y")), "ok " + typed + "y");
  EXPECT_TRUE(fs::is_regular_file(folder() / "z\xffy"));
}

TEST_F(NameBytes, ASecondEntryOfOneNameIsNeverWrittenOverTheFirst) {
  // the same name twice, and a file then a folder of its name
  write_file(folder() / "twice.zip", zip_of({{"a.txt", "first"}, {"a.txt", "second"}}));
  EXPECT_EQ(outcome(files::unzip_server_path(app, server.id, "twice.zip")),
            "압축 파일 안에 같은 이름의 파일이 두 번 있어 풀지 않아요: a.txt");
  write_file(folder() / "clash.zip", zip_of({{"x", "file"}, {"x/y", "below"}}));
  EXPECT_EQ(outcome(files::unzip_server_path(app, server.id, "clash.zip")),
            "압축 파일 안에 같은 이름이 파일로도 폴더로도 있어 풀지 않아요: x/y");
  // refused before anything is made
  EXPECT_FALSE(fs::exists(folder() / "twice"));
  EXPECT_FALSE(fs::exists(folder() / "clash"));
}

TEST_F(NameBytes, TheFilesTabShowsOddNamesAndRenamesAndTrashesThem) {
  write_odd_names(folder() / "odd");
  auto page = files::browse_server_files(app, server.id, "odd", std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->entries.size(), kOddNames.size());
  std::map<std::string, std::string> shown;  // name → path
  for (const BrowseEntry& entry : page->entries) {
    EXPECT_TRUE(is_valid_utf8(entry.name) && is_valid_utf8(entry.path)) << entry.path;
    shown[entry.name] = entry.path;
  }
  EXPECT_TRUE(shown.contains("bad\xef\xbf\xbd.txt"));  // shown lossy
  EXPECT_TRUE(shown.contains("back\\slash.txt"));
  EXPECT_TRUE(shown.contains("cafe\xcc\x81.txt"));

  // every listed path reaches its own file
  for (const BrowseEntry& entry : page->entries) {
    auto read = files::read_editable_file(app, server.id, entry.path);
    ASSERT_TRUE(read) << entry.path << ": " << read.error();
    EXPECT_TRUE(read->starts_with("bytes of ")) << entry.path;
  }
  EXPECT_EQ(outcome(files::rename_server_path(app, server.id, shown["back\\slash.txt"], "front.txt")), "ok odd/front.txt");
  EXPECT_EQ(read_file(folder() / "odd" / "front.txt"), "bytes of 4");

  // both names that are not UTF-8 go to the trash and come back byte for byte
  page = files::browse_server_files(app, server.id, "odd", std::nullopt, std::nullopt);
  ASSERT_TRUE(page);
  for (const BrowseEntry& entry : page->entries)
    if (entry.name == "bad\xef\xbf\xbd.txt") {
      auto trashed = files::trash_server_path(app, server.id, entry.path);
      ASSERT_TRUE(trashed) << trashed.error();
    }
  EXPECT_FALSE(fs::exists(folder() / "odd" / "bad\xff.txt"));
  EXPECT_FALSE(fs::exists(folder() / "odd" / "bad\xfe.txt"));
  auto listed = files::list_server_trash(app, server.id);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  for (const TrashFile& item : *listed) {
    EXPECT_EQ(item.name, "bad\xef\xbf\xbd.txt");
    EXPECT_TRUE(files::restore_server_trash(app, server.id, item.stored)) << item.stored;
  }
  EXPECT_EQ(read_file(folder() / "odd" / "bad\xff.txt"), "bytes of 2");
  EXPECT_EQ(read_file(folder() / "odd" / "bad\xfe.txt"), "bytes of 3");
}

}  // namespace
}  // namespace ov

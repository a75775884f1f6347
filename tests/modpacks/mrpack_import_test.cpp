// Previewing and importing a Modrinth modpack into a local server: the index
// checked whole before any download, digests, client-only files, overrides
// and the limits of the archive.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include "backups/local_backup.hpp"
#include "commands/registry.hpp"
#include "core/atomic_file.hpp"
#include "core/base64.hpp"
#include "files/uploads.hpp"
#include "modpacks/cfpack.hpp"
#include "modpacks/modpack_fixtures.hpp"
#include "modpacks/mrpack_import.hpp"
#include "modpacks/pack_archive.hpp"
#include "servers/operation_lock.hpp"
#include "support/small_disk.hpp"

namespace ov {
namespace {

using namespace test;
using modpacks::import_mrpack;
using modpacks::preview_mrpack;

// Fixture for previews and imports into the local Fabric server that the base class sets up.
class Mrpack : public ModpackTest {
 protected:
  // The path is padded with blanks, so each import made through here also relies on the trimming.
  // It always targets the fixture's server; tests of other servers call import_mrpack themselves.
  Result<size_t> import(const fs::path& file, bool client_only = false, const Caller& caller = Caller::window()) {
    return import_mrpack(app, caller, MrpackImportInput{server.id, "  " + file.string() + " ", client_only});
  }
};

TEST_F(Mrpack, PreviewLabelsEveryFileByItsSides) {
  // Five entries go in and four rows come out, because the one whose path is a number is skipped
  // without an error. The others cover no stated sides, client only, server only and both.
  Json files = Json::array({
      Json{{"path", "mods/a.jar"}, {"downloads", Json::array({"https://cdn.modrinth.com/a"})}},
      Json{{"path", "mods/b.jar"}, {"env", {{"server", "unsupported"}, {"client", "required"}}}},
      Json{{"path", 7}},
      Json{{"path", "mods/c.jar"}, {"env", {{"server", "optional"}, {"client", "unsupported"}}}, {"downloads", Json::array({"x", "y"})}},
      Json{{"path", "mods/d.jar"}, {"env", {{"server", "required"}, {"client", "required"}}}},
  });
  auto rows = preview_mrpack(app, Caller::window(), " " + pack(index_of(files)).string() + " ");
  ASSERT_TRUE(rows) << rows.error();
  // The last value of a row is its number of download addresses. A file without one is still
  // listed with 0 here, whereas an import refuses it.
  std::vector<MrpackFileEntry> want = {{"mods/a.jar", "확인 필요", 1},
                                       {"mods/b.jar", "클라이언트 전용", 0},
                                       {"mods/c.jar", "서버 전용", 2},
                                       {"mods/d.jar", "서버용", 0}};
  EXPECT_EQ(*rows, want);
}

TEST_F(Mrpack, PreviewFindsTheIndexOnlyAtTheRoot) {
  fs::path nested = home() / "nested.mrpack";
  write_zip(nested, {{ZipItem::File, "pack/modrinth.index.json", "{}"}});
  EXPECT_EQ(preview_mrpack(app, Caller::window(), nested.string()).error(), "modrinth.index.json을 찾을 수 없어요.");
  fs::path empty = home() / "empty.mrpack";
  // A valid archive with no entries, which is answered as lacking the index and not as a broken
  // format.
  write_file(empty, zip_of({}));
  EXPECT_EQ(preview_mrpack(app, Caller::window(), empty.string()).error(), "modrinth.index.json을 찾을 수 없어요.");
  fs::path array = home() / "array.mrpack";
  write_zip(array, {{ZipItem::File, "modrinth.index.json", "[]"}});
  // An index that is valid JSON but no object previews as an empty list, not as an error.
  EXPECT_EQ(preview_mrpack(app, Caller::window(), array.string()), std::vector<MrpackFileEntry>{});
  fs::path broken = home() / "broken.mrpack";
  write_zip(broken, {{ZipItem::File, "modrinth.index.json", "{"}});
  // Only the beginning is compared, since the JSON parser's own text follows it.
  EXPECT_TRUE(preview_mrpack(app, Caller::window(), broken.string()).error().starts_with("modrinth.index.json 형식이 형식이 맞지 않아요: "));
  // A folder is answered like a file that does not exist.
  EXPECT_EQ(preview_mrpack(app, Caller::window(), home().string()).error(), ".mrpack 파일을 찾을 수 없어요.");
  write_file(home() / "not.mrpack", "plain text");
  EXPECT_TRUE(preview_mrpack(app, Caller::window(), (home() / "not.mrpack").string()).error().starts_with(".mrpack 형식이 형식이 맞지 않아요: "));
}

TEST_F(Mrpack, BrowsersAndAgentsNameOnlyPacksTheyUploaded) {
  const Caller mia = Caller::account("mia");
  // The pack itself is valid; what gets it refused for this caller is where it lies.
  fs::path outside = pack(index_of(Json::array()), {{ZipItem::File, "overrides/a.txt", "a"}});
  EXPECT_EQ(preview_mrpack(app, mia, outside.string()).error(), std::string(kWebRefusal));
  EXPECT_EQ(import(outside, false, mia).error(), std::string(kWebRefusal));
  EXPECT_FALSE(fs::exists(folder() / "a.txt"));
  // This copy does lie among the uploads, but under another account, so the folder alone does not
  // open it to mia.
  auto stashed = files::stash_upload(app, Caller::account("root"), "pack.mrpack", base64_encode(read_file(outside)));
  ASSERT_TRUE(stashed) << stashed.error();
  EXPECT_EQ(preview_mrpack(app, mia, *stashed).error(), std::string(kWebRefusal)) << "another account's upload";
  EXPECT_EQ(import(*stashed, false, mia).error(), std::string(kWebRefusal));
  EXPECT_FALSE(fs::exists(folder() / "a.txt"));
  auto uploaded = files::stash_upload(app, mia, "pack.mrpack", base64_encode(read_file(outside)));
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_TRUE(preview_mrpack(app, mia, *uploaded));
  // The result counts mods, not overrides, so 0 is a success here; the override's content below
  // shows that the import ran.
  EXPECT_EQ(import(*uploaded, false, mia), 0u);
  EXPECT_EQ(read_file(folder() / "a.txt"), "a");
}

// Overrides named as the app names its own work, or naming one file twice
// under one prefix, refuse the pack in the app's words before anything is
// written: from a browser's upload as from a path of this computer.
TEST_F(Mrpack, OverridesOfTheAppsNamesOrNamedTwiceAreRefused) {
  const Caller mia = Caller::account("mia");
  struct Case {
    std::vector<ZipItem> items;
    std::string error;
  } cases[] = {
      {{{ZipItem::File, "overrides/.ostrivelkane-pending/queue.json", "[]"}},
       "압축 파일 안의 overrides/.ostrivelkane-pending/queue.json: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요."},
      {{{ZipItem::File, "server-overrides/world/.ostrivelkane-part-x/a", "a"}},
       "압축 파일 안의 server-overrides/world/.ostrivelkane-part-x/a: 이 이름은 앱이 작업하며 쓰는 이름이라 쓸 수 없어요."},
      {{{ZipItem::File, "overrides/a.txt", "one"}, {ZipItem::File, "overrides/a.txt", "two"}},
       "압축 파일 안에 같은 이름의 파일이 두 번 있어 풀지 않아요: overrides/a.txt"},
      {{{ZipItem::File, "overrides/a.txt", "one"}, {ZipItem::File, "overrides/a.txt/b", "two"}},
       "압축 파일 안에 같은 이름이 파일로도 폴더로도 있어 풀지 않아요: overrides/a.txt/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A harmless override comes first in the archive. If entries were written as they are read, it
    // would be on the disk by the time the bad one is met.
    std::vector<ZipItem> items = {{ZipItem::File, "overrides/first.txt", "first"}};
    items.insert(items.end(), c.items.begin(), c.items.end());
    // The pack keeps the same name for each case, so this replaces the file of the case before.
    fs::path file = pack(index_of(Json::array()), items);
    EXPECT_EQ(import(file).error(), c.error);
    auto uploaded = files::stash_upload(app, mia, "pack.mrpack", base64_encode(read_file(file)));
    ASSERT_TRUE(uploaded) << uploaded.error();
    EXPECT_EQ(import(*uploaded, false, mia).error(), c.error);
    // Checked after both imports, so neither way in may leave a part of the pack behind.
    EXPECT_FALSE(fs::exists(folder() / "first.txt"));
  }
  // a client's override of a file the server's overrides replace is no second entry
  fs::path both = pack(index_of(Json::array()), {{ZipItem::File, "server-overrides/a.txt", "server"},
                                                 {ZipItem::File, "overrides/a.txt", "client"}});
  // The server's override wins although it comes first in the archive, so the prefix decides and
  // not the order of the entries.
  ASSERT_TRUE(import(both));
  EXPECT_EQ(read_file(folder() / "a.txt"), "server");
}

TEST_F(Mrpack, TwoModsAndThreeOverridesAreInstalled) {
  // An older jar of the same name must be replaced, not kept or taken for a conflict.
  write_file(folder() / "mods" / "a.jar", "older a");
  // client.jar has neither an address nor a digest. That passes because a client-only file is left
  // out before those are required.
  Json files = Json::array({mod("mods/a.jar", "jar a"), mod("mods/b.jar", "jar b", {{"server", "required"}, {"client", "unsupported"}}),
                            Json{{"path", "mods/client.jar"}, {"env", {{"server", "unsupported"}}}}});
  // Three entries count as overrides: config/a.toml under both prefixes and server.properties.
  // "overridesX" only starts like the prefix, and client-overrides are not for a server.
  fs::path file = pack(index_of(files), {{ZipItem::Folder, "overrides/", ""},
                                         {ZipItem::File, "overrides/config/a.toml", "first"},
                                         {ZipItem::File, "server-overrides/config/a.toml", "second"},
                                         {ZipItem::File, "server-overrides/server.properties", "motd=x"},
                                         {ZipItem::File, "overridesX/a.txt", "not an override"},
                                         {ZipItem::File, "client-overrides/options.txt", "client"}});
  auto got = import(file);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, 2u);
  std::map<std::string, std::string> want = {{"mods/a.jar", "jar a"},
                                             {"mods/b.jar", "jar b"},
                                             {"config/a.toml", "second"},
                                             {"server.properties", "motd=x"}};
  // The whole tree is compared, so options.txt, a.txt or a leftover working file would fail here.
  EXPECT_EQ(tree_of(folder()), want);
  // The log counts override entries, not resulting files: three entries end up as two files,
  // because one a.toml replaces the other.
  EXPECT_EQ(audit_of(server.id), std::vector<std::string>{"모드팩 가져오기|모드 2개, 설정 파일 3개를 설치했어요."});
  std::vector<std::string> progress;
  for (const auto& e : events.all("server-download")) progress.push_back(e.payload);
  // An event is sent as each mod begins, with the number already received. Two mods therefore give
  // 0 and 1, and no event says 2 of 2.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          R"({"stage":"mods","core":"Fabric","version":"1.21.1","received":0,"total":2})",
                          R"({"stage":"mods","core":"Fabric","version":"1.21.1","received":1,"total":2})"}));
  EXPECT_TRUE(staging_empty());
}

TEST_F(Mrpack, ABadDigestOnTheSecondFileChangesNothing) {
  write_file(folder() / "keep.txt", "kept");
  Json second = mod("mods/b.jar", "jar b");
  // Changed after mod() has registered the real bytes, so the download itself succeeds and only
  // the check of its digest fails.
  second["hashes"]["sha512"] = sha512_hex("something else");
  fs::path file = pack(index_of(Json::array({mod("mods/a.jar", "jar a"), second, mod("mods/c.jar", "jar c")})),
                       {{ZipItem::File, "overrides/config/x.toml", "x"}});
  EXPECT_EQ(import(file).error(), "모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요.");
  // The first mod passed its check, yet it must not show up either: mods reach the server folder
  // only once all of them are verified.
  EXPECT_EQ(tree_of(folder()), (std::map<std::string, std::string>{{"keep.txt", "kept"}}));
  EXPECT_TRUE(staging_empty());
  // One event for a.jar and one for b.jar, where the import stops.
  EXPECT_EQ(events.count("server-download"), 2u);  // the third file is not fetched
  // A failed import writes no line to the log.
  EXPECT_TRUE(audit_of(server.id).empty());
}

// A mod that fills the server's disk while it downloads: the import says so
// in the app's words, and the server folder holds nothing of the pack.
TEST_F(Mrpack, AModThatFillsTheDiskAnswersInKorean) {
  SmallDisk disk;
  // Mounting a file system needs rights the test run may lack, so a failure skips the test and
  // does not fail it.
  if (!disk.mount(home() / "small", "2m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  // This server lies on the small disk, while the pack file is written to the home folder outside
  // it.
  ServerInstance small = addon_server(home() / "small", "s2", "Fabric", "1.21.1");
  write_file(fs::path(small.path) / "keep.txt", "kept");
  // 3 << 20 is 3145728 bytes, more than the whole 2 MiB disk can hold, whatever else lies on it.
  fs::path file = pack(index_of(Json::array({mod("mods/big.jar", std::string(3 << 20, 'j'))})),
                       {{ZipItem::File, "overrides/config/x.toml", "x"}});
  // Called directly, because import() would use the fixture's server and not the one on the small
  // disk.
  auto got = import_mrpack(app, Caller::window(), MrpackImportInput{small.id, file.string(), false});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "파일을 저장할 수 없어요: 디스크 공간이 부족해요.");
  EXPECT_EQ(tree_of(small.path), (std::map<std::string, std::string>{{"keep.txt", "kept"}}));
}

TEST_F(Mrpack, TheIndexIsCheckedWholeBeforeAnyDownload) {
  // A valid entry that is really served. Placed ahead of a bad one, it would be downloaded and
  // staged if entries were handled one at a time.
  Json good = mod("mods/ok.jar", "ok");
  Json bad_host = mod("mods/x.jar", "x");
  // mod() filled in a valid entry and only the address is replaced, so the host is the sole reason
  // for the refusal. The next two entries likewise break one rule each.
  bad_host["downloads"] = Json::array({"https://elsewhere.example/x.jar"});
  Json plain = mod("mods/x.jar", "x");
  plain["downloads"] = Json::array({"http://cdn.modrinth.com/x.jar"});
  Json no_hash = mod("mods/x.jar", "x");
  no_hash.erase("hashes");
  // This file would be left out as client-only, but its path is judged all the same.
  Json client_outside = Json{{"path", "../x.jar"}, {"env", {{"server", "unsupported"}}}};
  // an absolute path is a place outside, not the server folder's top
  std::string absolute = (home() / "outside" / "x.jar").string();
  // Each case pairs an index's files with the exact answer. Paths are quoted as the pack wrote
  // them, down to a leading blank. Backslashes count as separators, which makes "mods\ok.jar" a
  // duplicate of "mods/ok.jar".
  struct Case {
    Json files;
    std::string error;
  } cases[] = {
      {Json::array({good, Json{{"path", "../mods/x.jar"}}}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: ../mods/x.jar"},
      {Json::array({good, client_outside}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: ../x.jar"},
      {Json::array({good, mod(absolute, "a")}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: " + absolute},
      {Json::array({good, mod(" /tmp/x.jar", "a")}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요:  /tmp/x.jar"},
      {Json::array({good, mod("C:/x.jar", "a")}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: C:/x.jar"},
      {Json::array({good, mod("\\\\host\\share\\x.jar", "a")}),
       "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: \\\\host\\share\\x.jar"},
      {Json::array({good, mod("\\mods\\x.jar", "a")}), "모드팩에 서버 폴더 밖을 가리키는 경로가 있어요: \\mods\\x.jar"},
      {Json::array({Json{{"path", "mods/CON.jar"}}}), "모드팩 파일 경로가 형식이 맞지 않아요: mods/CON.jar"},
      {Json::array({Json{{"path", 3}}}), "모드팩 파일 경로가 형식이 맞지 않아요."},
      {Json::array({good, mod("mods\\ok.jar", "ok")}), "모드팩에 같은 파일 경로가 중복되어 있어요."},
      {Json::array({Json{{"path", "mods/x.jar"}, {"downloads", Json::array()}}}), "모드팩 파일 다운로드 주소가 없어요."},
      {Json::array({no_hash}), "모드팩 파일 SHA-512 정보가 없어요."},
      {Json::array({good, bad_host}), "아는 배포처가 아니라 파일을 받지 않아요: elsewhere.example"},
      {Json::array({plain}), "HTTPS가 아닌 곳에서는 파일을 받지 않아요: http://cdn.modrinth.com/x.jar"},
      {Json::array(), "설치할 서버용 모드가 없어요. 클라이언트 전용 모드 포함 여부를 확인해주세요."},
      {Json::array({Json{{"path", "mods/c.jar"}, {"env", {{"server", "unsupported"}}}}}),
       "설치할 서버용 모드가 없어요. 클라이언트 전용 모드 포함 여부를 확인해주세요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(import(pack(index_of(c.files))).error(), c.error);
    EXPECT_TRUE(tree_of(folder()).empty());
    // The staging folder has to be empty or absent after each refusal, so that nothing carries
    // over into the next import.
    EXPECT_TRUE(staging_empty());
  }
  // The absolute path among the cases points into this folder, which must not even have been
  // created.
  EXPECT_FALSE(fs::exists(home() / "outside"));
  // An index without a "files" key gets its own answer, different from the one for an empty list
  // above.
  EXPECT_EQ(import(pack({{"name", "no files"}})).error(), "모드팩 파일 목록이 없어요.");
  EXPECT_EQ(import(home() / "missing.mrpack").error(), ".mrpack 파일을 찾을 수 없어요.");
}

TEST_F(Mrpack, ClientOnlyFilesComeOnlyWhenAskedFor) {
  Json files = Json::array({mod("mods/a.jar", "a"), mod("mods/c.jar", "c", {{"server", "unsupported"}})});
  fs::path file = pack(index_of(files));
  EXPECT_EQ(import(file), 1u);
  EXPECT_FALSE(fs::exists(folder() / "mods/c.jar"));
  // The same pack goes in a second time. a.jar is already there and is counted again, so the
  // result is 2 and not 1.
  EXPECT_EQ(import(file, true), 2u);
  EXPECT_EQ(read_file(folder() / "mods/c.jar"), "c");
  // Once client-only files are asked for, they are held to the same rules as the rest, so a
  // missing address now stops the import.
  Json no_address = Json::array({Json{{"path", "mods/d.jar"}, {"env", {{"server", "unsupported"}}}}});
  EXPECT_EQ(import(pack(index_of(no_address)), true).error(), "모드팩 파일 다운로드 주소가 없어요.");
}

TEST_F(Mrpack, OverridesNeverWriteOutsideTheServerFolder) {
  Json none = Json::array();
  // a name that climbs above the archive is no override at all
  EXPECT_EQ(import(pack(index_of(none), {{ZipItem::File, "overrides/../../x.txt", "x"},
                                         {ZipItem::File, "overrides/ok.txt", "ok"}})),
            0u);
  // Two steps up from the server's folder is the home folder and one step is the servers folder,
  // so both are looked at.
  EXPECT_FALSE(fs::exists(home() / "x.txt"));
  EXPECT_FALSE(fs::exists(home() / "servers" / "x.txt"));
  // The entry that climbs out is passed over without stopping the import, so the good one beside
  // it still arrives.
  EXPECT_EQ(read_file(folder() / "ok.txt"), "ok");
  // one that climbs above the server folder stops the import
  EXPECT_EQ(import(pack(index_of(none), {{ZipItem::File, "overrides/../x.txt", "x"}})).error(),
            "모드팩 override 경로가 형식이 맞지 않아요.");
  EXPECT_FALSE(fs::exists(home() / "servers" / "x.txt"));
  // a link entry is refused before anything is written
  EXPECT_EQ(import(pack(index_of(none), {{ZipItem::File, "overrides/first.txt", "1"},
                                         {ZipItem::Link, "overrides/link", "/etc/passwd"}}))
                .error(),
            "압축 파일 안에 심볼릭 링크가 있어 풀지 않아요: overrides/link");
  // first.txt stands before the link in the archive, so its absence shows that the entries are
  // examined before the first write.
  EXPECT_FALSE(fs::exists(folder() / "first.txt"));
  // a `config` folder that is a link leads nowhere
  fs::create_directories(home() / "elsewhere");
  // The link sits in the server folder, not in the pack: the override's own path is harmless and
  // would lead outside only when written.
  fs::create_directory_symlink(home() / "elsewhere", folder() / "config");
  auto linked = import(pack(index_of(none), {{ZipItem::File, "overrides/config/a.toml", "a"}}));
  // Only the refusal is checked, not its wording. What matters is the next line: nothing arrived
  // behind the link.
  EXPECT_FALSE(linked);
  EXPECT_TRUE(fs::is_empty(home() / "elsewhere"));
}

TEST_F(Mrpack, TooManyEntriesAreRefusedBeforeAnyWrite) {
  std::vector<ZipItem> items;
  // pack() adds the index, so 50000 overrides make 50001 entries, one past the limit and the
  // number named in the message.
  for (int i = 0; i < 50'000; ++i) items.push_back({ZipItem::File, "overrides/f" + std::to_string(i), ""});
  EXPECT_EQ(import(pack(index_of(Json::array()), items)).error(),
            "압축 파일 안에 항목이 너무 많아요(50001개). 50000개까지만 풀어요.");
  EXPECT_TRUE(tree_of(folder()).empty());
}

// The hook is a plain function that captures nothing, so its state lives out here. It is atomic
// because the backup's thread and the test's thread both use it.
std::atomic<bool> archive_begun{false}, archive_may_go{false};

// Holds a backup at its archive's first moment, as a long backup would be.
void hold_the_archive(const fs::path& path) {
  // Other files pass through the hook at once; only the archive in the making is held.
  if (!path.native().ends_with(".making")) return;
  archive_begun = true;
  // The wait is bounded, so a test that never lets go delays the backup by 15 seconds and does not
  // hang.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!archive_may_go && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(Mrpack, ARunningBackupHoldsTheServerAndNoPackGoesIn) {
  write_file(folder() / "keep.txt", "kept");
  fs::path file = pack(index_of(Json::array({mod("mods/a.jar", "jar a")})), {{ZipItem::File, "overrides/a.txt", "a"}});
  auto before = tree_of(folder());
  // These outlive a single run of the test, so values left from an earlier run in the same process
  // have to be cleared.
  archive_begun = false, archive_may_go = false;
  // Set before the backup starts, or its archive could be begun before there is anything to hold
  // it.
  set_held_file_hook(hold_the_archive);
  // The backup needs a thread of its own, since the hook blocks the thread it runs on while this
  // one tries the imports.
  auto backup = std::async(std::launch::async, [&] { return back_up_local_server(app, server, "손으로", false, "백업"); });
  // whatever fails below, the backup is let go before its end is awaited
  struct Unhook {
    // Locals are destroyed in reverse order, so this runs before the destructor of `backup`, which
    // blocks until the task ends. Declared the other way round, a failed assertion would sit out
    // the hook's whole wait.
    ~Unhook() {
      archive_may_go = true;
      set_held_file_hook(nullptr);
    }
  } unhook;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!archive_begun && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Before this moment the server might not be held yet, and the imports below could go through.
  ASSERT_TRUE(archive_begun);

  EXPECT_EQ(import(file).error(), std::string(kServerBusy));
  // The file is no CurseForge pack, yet the answer is that the server is busy, so the hold is
  // checked before the content matters.
  EXPECT_EQ(modpacks::import_cfpack(app, Caller::window(), server.id, file.string()).error(), std::string(kServerBusy));
  EXPECT_EQ(tree_of(folder()), before) << "nothing was written into the folder being archived";
  archive_may_go = true;
  // Waits for the backup to end and give the server back; the import that follows depends on it.
  auto made = backup.get();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(import(file), 1u) << "once the backup is done";
  EXPECT_EQ(read_file(folder() / "a.txt"), "a");
}

TEST_F(Mrpack, ServersOnOtherPlacesAreNotImportedIntoAFolderHere) {
  // Both servers are copies of the local one and differ in id, host and path, so the place alone
  // decides how they are treated.
  ServerInstance ssh = server;
  ssh.id = "ssh1";
  ssh.remoteHost = "host-1";
  ssh.path = "/srv/mc";
  ServerInstance panel = server;
  panel.id = "panel1";
  panel.panelHost = "panel-1";
  panel.path = "panel:abc";
  ASSERT_TRUE(add_instances({ssh, panel}));
  fs::path file = pack(index_of(Json::array()), {{ZipItem::File, "overrides/a.txt", "a"}});
  // a host that is not registered: the pack is put together here, then the
  // upload fails with the SSH core's text and nothing is left behind
  auto ssh_import = import_mrpack(app, Caller::window(), {"ssh1", file.string(), false});
  ASSERT_FALSE(ssh_import);
  // The path belongs to the remote host. A file found there on this computer would mean that it
  // had been taken for a local folder.
  EXPECT_FALSE(fs::exists("/srv/mc/a.txt"));
  // is_empty throws for a folder that does not exist, so this also needs the assembly folder
  // itself to be there, with nothing left inside.
  EXPECT_TRUE(fs::is_empty(app_dir() / "mrpack-remote"));
  EXPECT_EQ(import_mrpack(app, Caller::window(), {"panel1", file.string(), false}).error(),
            "모드팩 가져오기는 패널 서버에서 할 수 없어요. 패널에서 모드팩을 설치해주세요.");
  EXPECT_EQ(import_mrpack(app, Caller::window(), {"nobody", file.string(), false}).error(), "서버를 찾을 수 없어요.");
}

}  // namespace
}  // namespace ov

// The staging folder of browser uploads, its references, and who may use
// what: each upload is its own caller's, within that caller's share, and
// goes once nobody has used it for an hour.
#include "files/uploads.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "app/setup.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov::files {
namespace {

// Exercises the store that holds browser uploads in the app's uploads folder, one randomly named
// folder per upload. An upload starts with begin, which reserves its declared size and gives a
// path to write to, and becomes usable through keep, which answers a "folder/file" reference.
// Later commands reach it by that reference or by its full path, and the store checks the caller
// each time. It ends by remove or by a sweep after an hour without use. The fixture's store reads
// its time from a variable, so tests move the clock by hand.
const Caller kMia = Caller::account("mia");
const Caller kKim = Caller::account("kim");

class UploadsTest : public test::TempHomeTest {
 protected:
  fs::path uploads() const { return app_dir() / "uploads"; }
  // Counts the entries directly under the uploads folder. If the folder cannot be opened, for
  // instance because nothing was stored yet, the error code ends the loop and the answer is 0.
  size_t stamp_folders() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(uploads(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  // Builds the reference from the last two parts of the path: uploads/<stamp>/a.txt gives
  // "<stamp>/a.txt".
  static std::string reference_of(const fs::path& file) {
    return file.parent_path().filename().string() + "/" + file.filename().string();
  }
  // A kept upload of `bytes` bytes for the caller.
  fs::path kept(const Caller& caller, std::string_view name, size_t bytes = 1) {
    // Goes through the store's steps in order: reserve the size, write the file at the given path,
    // then keep it with the real size.
    auto upload = store.begin(caller, name, bytes);
    EXPECT_TRUE(upload) << upload.error().text;
    // EXPECT does not leave the function, so this return keeps a refused upload from being
    // dereferenced. Callers notice the empty path by has_filename().
    if (!upload) return {};
    test::write_file(upload->path(), std::string(bytes, 'x'));
    fs::path path = upload->path();
    auto reference = upload->keep(bytes);
    EXPECT_TRUE(reference) << reference.error();
    return path;
  }

  // Declared before the store, whose clock reads it: members are destroyed in reverse order, so
  // the store and its sweeping thread are gone before this value is.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  UploadStore store{UploadRules{}, [this] { return now; }};
};

TEST(UploadFileName, KeepsTheLastComponentWithoutReservedCharacters) {
  struct Case {
    // Views and not C strings, because two of the names contain a zero byte and need their length
    // given.
    std::string_view given, stored;
  } cases[] = {
      {"C:\\Users\\me\\pack.mrpack", "pack.mrpack"},
      {"../../evil.jar", "evil.jar"},
      {"report?<1>.txt", "report1.txt"},
      {"a|b\"c*d:e.txt", "abcde.txt"},
      {"folder/", "folder"},
      {"", "upload"},
      {"..", "upload"},
      {"a/.", "upload"},
      {"///", "upload"},
      {"..*", "upload"},
      {std::string_view("x\0y.txt", 7), "xy.txt"},
      {" spaced .txt", " spaced .txt"},
      {"***", "upload"},
      {std::string_view("\0", 1), "upload"},
      {"dir/<>", "upload"},
  };
  // The order of the steps shows in the results: "..*" first loses its star, and the ".." that
  // remains is then replaced by "upload". "folder/" keeps its last non-empty part, while "a/."
  // does not fall back to "a".
  for (const auto& c : cases) EXPECT_EQ(upload_file_name(c.given), c.stored) << c.given;
}

TEST_F(UploadsTest, StashKeepsTheDecodedFileInAFolderNobodyCanGuess) {
  App app;
  auto path = stash_upload(app, kMia, "dir/pack.mrpack", "aGVsbG8gd29ybGQ=");
  ASSERT_TRUE(path) << path.error();
  fs::path file(*path);
  EXPECT_EQ(test::read_file(file), "hello world");
  EXPECT_EQ(file.filename(), "pack.mrpack");
  // The file lies exactly two levels down, uploads/<stamp>/<name>; the "dir" in the given name
  // does not become a folder.
  EXPECT_EQ(file.parent_path().parent_path(), uploads());
  // 128 random bits, not a time and a process id
  EXPECT_TRUE(std::regex_match(file.parent_path().filename().string(), std::regex("[0-9a-f]{32}")));
  // Asks the app's own store, which stash_upload filled; the fixture's store has no record of this
  // upload.
  EXPECT_EQ(*app.uploads().find(kMia, reference_of(file)), file);
  EXPECT_TRUE(app.uploads().may_use(kMia, file));
  auto again = stash_upload(app, kMia, "dir/pack.mrpack", "aGVsbG8gd29ybGQ=");
  ASSERT_TRUE(again);
  EXPECT_NE(fs::path(*again).parent_path(), file.parent_path()) << "each upload has a folder of its own";
}

TEST_F(UploadsTest, TextThatIsNotBase64LeavesNothingBehind) {
  // One string lacks its closing "=", two hold characters outside the alphabet, and one goes on
  // after the padding. None is decoded in part.
  for (std::string_view data : {"aGVsbG8gd29ybGQ", "not base64!", "aGVs bG8=", "aGVsbG8gd29ybGQ=x"}) {
    auto path = store_upload(store, kMia, "x.bin", data);
    ASSERT_FALSE(path) << data;
    EXPECT_EQ(path.error(), "올린 파일을 읽을 수 없어요.");
  }
  // A refused text must leave neither a folder on disk nor bytes counted against the caller.
  EXPECT_EQ(stamp_folders(), 0u);
  EXPECT_EQ(store.held_by(kMia), 0u);
}

TEST_F(UploadsTest, ReferencesNameExactlyAStampAndAFile) {
  // Empty data is a valid upload: it is stored as an empty file and can be found below.
  auto stored = store_upload(store, kMia, "pack.zip", "");
  ASSERT_TRUE(stored);
  std::string stamp = stored->parent_path().filename().string();
  // A folder next to the stored file lets a well-formed reference point at something that is not a
  // file; that counts as missing, not as malformed.
  fs::create_directories(stored->parent_path() / "folder");
  constexpr std::string_view kMalformed = "올린 파일 표가 형식이 맞지 않아요.";
  constexpr std::string_view kMissing = "올린 파일을 찾을 수 없어요. 다시 올려주세요.";
  struct Case {
    std::string reference;
    std::string_view error;  // empty: found
  } cases[] = {
      {stamp + "/pack.zip", ""},
      {stamp + "\\pack.zip", ""},
      {"pack.zip", kMalformed},
      {"a/b/c", kMalformed},
      {"../x/y", kMalformed},
      {stamp + "/../pack.zip", kMalformed},
      {"C:/x", kMalformed},
      {"/" + stamp + "/pack.zip", kMalformed},
      {"", kMalformed},
      {stamp + "/gone.zip", kMissing},
      {stamp + "/folder", kMissing},
  };
  // Two errors are kept apart: a text that is not exactly a stamp and a name is malformed, while a
  // proper one with no stored file behind it asks for a new upload. A backslash serves as
  // separator too.
  for (const auto& c : cases) {
    auto found = store.find(kMia, c.reference);
    if (c.error.empty()) EXPECT_TRUE(found) << c.reference;
    else EXPECT_EQ(found ? "found" : found.error(), c.error) << c.reference;
  }
}

// An administrator's upload is no manager's to use: not by its reference,
// not by its full path, not by a guess, and not through a folder forged in
// the uploads folder's own form.
TEST_F(UploadsTest, AnUploadIsOnlyItsOwnCallersToUse) {
  const Caller admin = Caller::account("root");
  fs::path secret = kept(admin, "secret-world.zip");
  // Thirty-two times "a" fits the pattern of a real stamp, but the store never handed it out.
  // Ownership therefore has to come from the store's records and not from how the folder is named.
  fs::path forged = uploads() / std::string(32, 'a') / "forged.zip";
  test::write_file(forged, "x");
  struct Case {
    const char* who;
    Caller caller;
    bool by_reference, by_path;
  } cases[] = {
      {"the one that stashed it", admin, true, true},
      {"another account", kMia, false, false},
      {"an agent", Caller::agent("A"), false, false},
      {"nobody", Caller{}, false, false},
      {"an account of the agents' name", Caller::account("agent:A"), false, false},
      // the window names any file of this computer, but holds no reference of another's
      {"the window", Caller::window(), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    EXPECT_EQ(store.find(c.caller, reference_of(secret)).has_value(), c.by_reference);
    EXPECT_EQ(store.may_use(c.caller, secret), c.by_path);
    EXPECT_FALSE(store.find(c.caller, reference_of(forged)).has_value());
    // The window is left out because it may name any file of this computer, a forged one included.
    if (!c.caller.is_window()) { EXPECT_FALSE(store.may_use(c.caller, forged)); }
  }
  // guesses in the old form and in the new one
  for (const std::string& guess : {std::to_string(1700000000000) + "-" + std::to_string(::getpid()) + "/secret-world.zip",
                                   std::string(32, '0') + "/secret-world.zip"})
    EXPECT_FALSE(store.find(kMia, guess).has_value()) << guess;
  EXPECT_TRUE(fs::exists(secret)) << "refusals leave the upload in place";
}

TEST_F(UploadsTest, PathsFromOutsideNameOnlyFilesStoredInTheUploadsFolder) {
  fs::path stored = kept(kMia, "a.txt");
  // The name begins with "uploads", so comparing paths as plain text would take this folder for
  // the real one.
  fs::create_directories(app_dir() / "uploads_x");
  test::write_file(app_dir() / "uploads_x" / "a.txt", "x");
  test::write_file(app_dir() / "secret.txt", "x");
  fs::create_symlink(app_dir() / "secret.txt", stored.parent_path() / "link.txt");
  EXPECT_TRUE(store.may_use(kMia, stored));
  // The folder x does not exist; the path is still recognised once "x/.." is folded away.
  EXPECT_TRUE(store.may_use(kMia, uploads() / "x" / ".." / reference_of(stored))) << "the same file, spelled longer";
  EXPECT_FALSE(store.may_use(kMia, app_dir() / "uploads_x" / "a.txt"));
  EXPECT_FALSE(store.may_use(kMia, stored.parent_path() / "link.txt")) << "a link out of the folder";
  EXPECT_FALSE(store.may_use(kMia, uploads() / ".." / "secret.txt"));
  EXPECT_FALSE(store.may_use(kMia, uploads()));
  EXPECT_FALSE(store.may_use(kMia, stored.parent_path()));
  EXPECT_FALSE(store.may_use(kMia, "relative/a.txt"));
  // the stored file swapped for a link after it was kept
  fs::remove(stored);
  // The path is still the one the store recorded, yet both checks refuse it: what lies there is
  // looked at again on use, not just when it was kept.
  fs::create_symlink(app_dir() / "secret.txt", stored);
  EXPECT_FALSE(store.may_use(kMia, stored));
  EXPECT_FALSE(store.find(kMia, reference_of(stored)).has_value());
}

// What a command that takes a path opens: the window's path as given; for
// anyone else only an upload of its own, by its full path or by the
// reference the upload route answered.
TEST_F(UploadsTest, ACommandsPathIsTheWindowsOwnOrAnUploadOfTheCallers) {
  fs::path stored = kept(kMia, "pack.mrpack");
  // Two refusals are told apart by the form of what was given: anything shaped like a reference is
  // reported as gone, and other paths as not allowed. The reply to another caller's reference is
  // thus the same as to one that never existed.
  const std::string refused = "웹에서는 할 수 없는 일이에요.";
  const std::string gone = "올린 파일을 찾을 수 없어요. 다시 올려주세요.";
  struct Case {
    const char* what;
    Caller caller;
    std::string given, opened, error;
  } cases[] = {
      {"the window's own file", Caller::window(), "/home/me/pack.mrpack", "/home/me/pack.mrpack", ""},
      {"the window's relative path", Caller::window(), "packs/pack.mrpack", "packs/pack.mrpack", ""},
      {"its full path", kMia, stored.string(), stored.string(), ""},
      {"spelled longer", kMia, (uploads() / "x" / ".." / reference_of(stored)).string(), stored.string(), ""},
      {"its reference", kMia, reference_of(stored), stored.string(), ""},
      {"another's reference", kKim, reference_of(stored), "", gone},
      {"another's full path", kKim, stored.string(), "", refused},
      {"a reference never given", kMia, std::string(32, '0') + "/pack.mrpack", "", gone},
      {"a file of this computer", kMia, "/etc/passwd", "", refused},
      {"a name beside the program", kMia, "pack.mrpack", "", refused},
      {"a climb", kMia, "../../" + reference_of(stored), "", refused},
      {"three parts", kMia, "a/" + reference_of(stored), "", refused},
      {"nothing", kMia, "", "", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For the window the path comes back unchanged, even a relative one or one with no file behind
    // it. For an account the answer is the stored file's full path, whichever spelling was used.
    auto opened = store.usable(c.caller, c.given);
    EXPECT_EQ(opened ? opened->string() : "", c.opened);
    EXPECT_EQ(opened ? "" : opened.error(), c.error);
  }
  EXPECT_TRUE(fs::exists(stored)) << "using it leaves it for the next command";
}

TEST_F(UploadsTest, ACallersStashedBytesStopAtItsShare) {
  store.set_rules({.bytes_per_caller = 100});
  constexpr std::string_view kOver =
      "이 계정이 올려 두고 아직 쓰지 않은 파일이 한도를 넘어요. 올려 둔 파일을 먼저 쓰거나, 쓰지 않은 파일이 "
      "한 시간 뒤 지워진 다음 다시 올려주세요.";
  fs::path first = kept(kMia, "a.bin", 60);
  // 60 bytes are held, and 41 more would make 101 against a share of 100.
  auto refused = store.begin(kMia, "b.bin", 41);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, UploadRefusal::OverShare);
  EXPECT_EQ(refused.error().text, kOver);
  // Added to the 60 held bytes this size would wrap round to 59 and look small enough, so the
  // check must not rely on the plain sum.
  EXPECT_FALSE(store.begin(kMia, "huge.bin", UINT64_MAX)) << "no overflow lets a huge one through";
  {
    // an upload still being written holds its declared bytes
    auto writing = store.begin(kMia, "b.bin", 40);
    // 60 and 40 fill the share exactly, which is allowed; one further byte is then refused
    // although nothing has been written yet. The reservation ends when the upload goes out of
    // scope at the closing brace.
    ASSERT_TRUE(writing);
    EXPECT_FALSE(store.begin(kMia, "c.bin", 1));
  }
  EXPECT_EQ(store.held_by(kMia), 60u) << "one let go unkept gives its bytes back";
  EXPECT_TRUE(kept(kKim, "k.bin", 100).has_filename()) << "each account has a share of its own";
  EXPECT_TRUE(store.begin(Caller::window(), "w.bin", 1ull << 40)) << "the window keeps to no share";

  // a download learns its size only once it is here
  auto download = store.begin(kMia, "pack.mrpack", 0);
  ASSERT_TRUE(download);
  fs::path downloaded = download->path();
  test::write_file(downloaded, std::string(41, 'x'));
  auto reference = download->keep(41);
  ASSERT_FALSE(reference);
  EXPECT_EQ(reference.error(), kOver);
  EXPECT_FALSE(fs::exists(downloaded.parent_path()));

  store.remove(first);
  EXPECT_EQ(store.held_by(kMia), 0u);
  // The whole share fits again in one upload, so nothing of the removed file is still counted.
  EXPECT_TRUE(store.begin(kMia, "b.bin", 100)) << "a used upload frees its bytes";
}

TEST_F(UploadsTest, AnUploadNobodyUsedForAnHourIsGone) {
  fs::path used = kept(kMia, "used.zip", 10);
  fs::path idle = kept(kMia, "idle.zip", 10);
  auto writing = store.begin(kKim, "slow.zip", 10);
  ASSERT_TRUE(writing);
  now += 30min;
  // Finding an upload counts as using it, so at minute 30 its hour starts again while the idle
  // one's runs on.
  ASSERT_TRUE(store.find(kMia, reference_of(used)));
  now += 29min;
  // Minute 59: neither upload has been unused for a full hour.
  EXPECT_EQ(store.sweep(), 0u);
  now += 1min;
  // Minute 60: exactly one hour is enough for the idle upload to go, while the other was used 30
  // minutes ago.
  EXPECT_EQ(store.sweep(), 1u);
  EXPECT_FALSE(fs::exists(idle.parent_path()));
  EXPECT_EQ(store.find(kMia, reference_of(idle)).error(), "올린 파일을 찾을 수 없어요. 다시 올려주세요.");
  EXPECT_TRUE(fs::exists(used)) << "a use starts its hour anew";
  EXPECT_TRUE(store.may_use(kMia, used));
  now += 60min;
  // Minute 120: the used upload has now been left alone for at least an hour and goes as well. The
  // one by kKim is just as old but was never kept, so the sweep passes over it.
  EXPECT_EQ(store.sweep(), 1u);
  EXPECT_FALSE(fs::exists(used.parent_path()));
  EXPECT_EQ(store.held_by(kMia), 0u);
  EXPECT_TRUE(fs::exists(writing->path().parent_path())) << "an upload still being written stays";
}

TEST_F(UploadsTest, TheSweepingThreadTakesWhatIsOldAndStopsWithTheStore) {
  fs::path idle = kept(kMia, "idle.zip");
  now += 61min;
  // The clock is moved before the thread starts, because both would otherwise touch the variable
  // at once without a lock.
  store.start_sweeping();
  // Waits in real time, at most 500 times 10 ms or about five seconds, and stops as soon as the
  // file is gone.
  for (int i = 0; i < 500 && fs::exists(idle); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(idle));
}

TEST_F(UploadsTest, ANameTheDiskCannotHoldIsRefusedWithItsReason) {
  auto refused = store.begin(kMia, std::string(300, 'n') + ".zip", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, UploadRefusal::NameTooLong);
  EXPECT_EQ(refused.error().text, "파일 이름이 너무 길어요. 더 짧은 이름으로 올려주세요.");
  // 256 bytes are refused here and 255 are accepted below, so the limit sits exactly between them
  // and applies to the file name alone, not the whole path.
  EXPECT_FALSE(store_upload(store, kMia, std::string(256, 'n'), "YQ==")) << "one byte past what the file system holds";
  EXPECT_EQ(stamp_folders(), 0u);
  EXPECT_TRUE(kept(kMia, std::string(255, 'n'), 1).has_filename()) << "what the disk holds goes in";
}

TEST_F(UploadsTest, StartingTheAppClearsWhatAnEarlierRunKept) {
  ASSERT_TRUE(store_upload(store, kMia, "a.txt", "YQ=="));
  ASSERT_TRUE(store_upload(store, kMia, "b.txt", "Yg=="));
  test::write_file(app_dir() / "settings.json", "{}");
  // A new app has a store without records of these two files. Set-up therefore has to clear them
  // from the disk itself, leaving the uploads folder and the settings beside it.
  App app;
  setup_app(app);
  EXPECT_EQ(stamp_folders(), 0u);
  EXPECT_TRUE(fs::exists(uploads()));
  EXPECT_TRUE(fs::exists(app_dir() / "settings.json"));
}

TEST_F(UploadsTest, RemovingAnUploadTakesItsFolderOnlyWhenEmpty) {
  auto first = store_upload(store, kMia, "a.txt", "YQ==");
  ASSERT_TRUE(first);
  fs::path second = first->parent_path() / "b.txt";
  // Written straight to disk without the store, so the folder is not empty when the upload in it
  // is removed, and the foreign file must survive.
  test::write_file(second, "b");
  store.remove(*first);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_FALSE(store.find(kMia, reference_of(*first))) << "a removed upload is forgotten";
  EXPECT_TRUE(fs::exists(second));
  fs::path third = kept(kMia, "c.txt");
  store.remove(third);
  EXPECT_FALSE(fs::exists(third.parent_path()));
  store.remove(third);  // gone already: nothing happens
}

}  // namespace
}  // namespace ov::files

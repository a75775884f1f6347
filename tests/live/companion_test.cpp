// The companion add-on's folder and files inside a server folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "live/companion_data.hpp"
#include "live/companion_files.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::live {
namespace {

using test::read_file;
using test::write_file;

// Gives the tests below a server folder on disk as `folder`. Tests that only parse text or names
// use plain TEST instead.
class CompanionFolder : public test::ServerFolderTest {};

TEST_F(CompanionFolder, DataFolderByWhatTheServerFolderHolds) {
  // The cases fix an order of precedence: a pumpkin.toml file wins over a plugins folder, plugins
  // wins over mods, and with none of them the data lies directly in the server folder.
  struct Case {
    std::vector<std::string> files, folders;
    const char* data;
  } cases[] = {
      {{"pumpkin.toml"}, {"plugins", "mods"}, "plugins/data/ostrivelkane"},
      {{}, {"plugins", "mods"}, "plugins/Ostrivelkane"},
      {{}, {"mods"}, "config/ostrivelkane"},
      {{}, {"pumpkin.toml", "mods"}, "config/ostrivelkane"},  // a folder named pumpkin.toml is no Pumpkin server
      {{"plugins"}, {}, "ostrivelkane"},                     // nor is a file named plugins a plugin folder
      {{}, {}, "ostrivelkane"},
  };
  // Each case gets its own numbered subfolder, so what one case creates cannot decide the next.
  int n = 0;
  for (const Case& c : cases) {
    fs::path server = folder / std::to_string(n++);
    fs::create_directories(server);
    for (const auto& f : c.files) write_file(server / f, "");
    for (const auto& d : c.folders) fs::create_directories(server / d);
    EXPECT_EQ(companion_data_dir(server), server / c.data) << c.data;
  }
  // Here the core's name decides, without a look at the disk. Names are matched with their case,
  // so `pumpkin` is not Pumpkin, and a name without a rule of its own, such as Forge, falls back
  // to the plugin folder.
  struct Remote {
    const char* core;
    const char* data;
  } remote[] = {{"Pumpkin", "plugins/data/ostrivelkane"}, {"pumpkin", "plugins/Ostrivelkane"},
                {"NeoForge", "config/ostrivelkane"},      {"Fabric", "config/ostrivelkane"},
                {"Forge", "plugins/Ostrivelkane"},        {"Paper", "plugins/Ostrivelkane"}};
  for (const Remote& r : remote) EXPECT_EQ(companion_data_rel_dir(r.core), r.data) << r.core;
}

TEST_F(CompanionFolder, EventDaysAndOneDaysEvents) {
  // The plugins folder has to exist first, because it is what makes plugins/Ostrivelkane the data
  // folder that gets read.
  fs::create_directories(folder / "plugins");
  fs::path data = folder / "plugins" / "Ostrivelkane";
  write_file(data / "events-2025-01-02.jsonl", R"({"at":1,"kind":"perf","tps":20})" "\n");
  write_file(data / "events-2025-01-10.jsonl",
             R"({"at":10,"kind":"perf","tps":19})" "\n"
             R"({"at":11,"kind":"join","player":"SteveX"})" "\n"
             "  {\"at\":12,\"kind\":\"perf\",\"tps\":18}  \r\n"
             R"({"at":13,"kind":"","player":"steve"})" "\n"
             R"({"kind":"join","player":"steve"})" "\n"
             R"({"at":14,"kind":"chat","player":"alex"})" "\n"
             R"({"at":15,"kind":"perf","tps":17,"placed":{"STONE":-1,"DIRT":2.5}})");
  write_file(data / "events-.jsonl", "");
  write_file(data / "notes.txt", "");
  fs::create_directories(data / "events-2024-12-31.jsonl");  // a folder still names a day
  // Days come newest first, whatever order the directory lists them in.
  EXPECT_EQ(event_days_in(folder), (std::vector<std::string>{"2025-01-10", "2025-01-02", "2024-12-31"}))
      << "only dates name days";

  // Reduces events to their times, so one comparison checks both which lines were kept and their
  // order.
  auto at = [](const std::vector<GameEvent>& events) {
    std::vector<uint64_t> out;
    for (const auto& e : events) out.push_back(e.at);
    return out;
  };
  // The filter holds kinds, player and limit; no kinds, an empty player and 0 each mean no
  // restriction. `STEVE` finds SteveX, so part of a name is enough and case is ignored. The limit
  // 2 keeps the first two events of the file, not the last two.
  EXPECT_EQ(at(read_addon_events(folder, "2025-01-10", {{"perf"}, "", 0})), (std::vector<uint64_t>{10, 12, 15}));
  EXPECT_EQ(at(read_addon_events(folder, "2025-01-10", {{}, "STEVE", 0})), (std::vector<uint64_t>{11}));
  EXPECT_EQ(at(read_addon_events(folder, "2025-01-10", {{}, "", 2})), (std::vector<uint64_t>{10, 11}));
  // Neither -1 nor 2.5 is a valid count, so no block is left and placed stays unset, while the
  // event itself is kept.
  EXPECT_FALSE(read_addon_events(folder, "2025-01-10", {{"perf"}, "", 0}).back().placed);
  // The day becomes part of a file name, so anything but a plain date gives an empty list, even
  // when it contains the date of an existing log.
  for (const char* day : {"2025/01/02", "2025.01.02", "..\\2025-01-02", "../Ostrivelkane/events-2025-01-02"})
    EXPECT_TRUE(read_addon_events(folder, day, {}).empty()) << day;
}

TEST(CompanionEvents, EventLines) {
  // Blanks around the object and the unknown key `extra` do no harm.
  auto perf = parse_event_line(R"(  {"at":5,"kind":"perf","tps":20,"mspt":49.5,"memoryMib":512,"players":2,"extra":1} )");
  ASSERT_TRUE(perf);
  EXPECT_EQ(perf->tps, 20.0);
  EXPECT_EQ(perf->memoryMib, 512u);
  // A line needs an unsigned integer time and a kind that is not empty. 5.0 is refused although it
  // is whole, because it is written as a floating point number.
  for (const char* line : {R"({"at":5,"kind":""})", R"({"kind":"perf"})", R"({"at":-5,"kind":"perf"})",
                           R"({"at":5.0,"kind":"perf"})", "", "not json", R"({"at":5,"kind":"perf")"})
    EXPECT_FALSE(parse_event_line(line)) << line;
  // Unusable optional parts are dropped one by one and do not reject the line: player, memoryMib
  // and players stay unset, and broken loses B but keeps A.
  auto odd = parse_event_line(R"({"at":5,"kind":"x","player":"","memoryMib":1.5,"players":-1,"broken":{"A":1,"B":-2}})");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->player || odd->memoryMib || odd->players);
  EXPECT_EQ(odd->broken, (std::map<std::string, uint64_t>{{"A", 1}}));
}

TEST(CompanionCommandBook, ChildrenAreDigitStringsOnly) {
  // Child numbers are taken from strings: "1" and "+2" give 1 and 2, while "x", "-1" and the bare
  // number 3 are left out. In the same way run must be a real boolean, so 1 leaves it false, and
  // the argument 2 is dropped because it is not a string.
  CommandBook book = parse_command_book(
      R"({"nodes":[{"kind":"root","children":["1","+2","x",3,"-1"]},{"kind":"literal","name":"a","run":1}],)"
      R"("commands":[{"name":"say","args":["hi",2]}]})");
  ASSERT_EQ(book.nodes.size(), 2u);
  EXPECT_EQ(book.nodes[0].children, (std::vector<uint64_t>{1, 2}));
  EXPECT_FALSE(book.nodes[1].run);
  EXPECT_EQ(book.flat.at(0).args, (std::vector<std::string>{"hi"}));
  // Text without the known keys and text that does not parse both give an empty book, so a caller
  // sees no error in either case.
  EXPECT_EQ(parse_command_book(R"({"other":1})"), CommandBook{});
  EXPECT_EQ(parse_command_book("{nope"), CommandBook{});
}

TEST(CompanionAddonFiles, FileNamesAndStatusFromTheTargetTables) {
  // A NeoForge file can serve several versions: 1.21 takes the mc1_21_1 file and 1.21.7 the
  // mc1_21_8 one. Fabric needs its own exact version, Pumpkin uses the part after the last dash,
  // and plugins take any version, even an empty one. Each name spells out build 22, so raising
  // kCompanionBuild means changing this table.
  struct Case {
    const char* core;
    const char* version;
    const char* file;  // "" = none
  } cases[] = {
      {"Paper", "1.8.8", "Ostrivelkane-22.jar"},
      {"Purpur", "", "Ostrivelkane-22.jar"},
      {"NeoForge", "1.21", "Ostrivelkane-mod-mc1_21_1-22.jar"},
      {"NeoForge", "1.21.7", "Ostrivelkane-mod-mc1_21_8-22.jar"},
      {"NeoForge", "26.1.2", "Ostrivelkane-mod-mc26_1-22.jar"},
      {"NeoForge", "1.20.1", ""},
      {"Fabric", "1.21.4", "Ostrivelkane-fabric-1.21.4-22.jar"},
      {"Fabric", "26.2", "Ostrivelkane-fabric-26.2-22.jar"},
      {"Fabric", "1.20.4", ""},
      {"Pumpkin", "0.1.0-dev+26.2-26.45", "Ostrivelkane-pumpkin-26.45-22.wasm"},
      {"Pumpkin", "nightly", ""},
      {"Vanilla", "1.21.4", ""},
      {"paper", "1.21.4", ""},
      {"Forge", "1.21.4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.core) + " " + c.version);
    auto kind = companion_kind_for_core(c.core);
    // Either step may come back empty, no kind for the core or no file for the version, and both
    // count as unsupported.
    auto file = kind ? companion_addon_file_name(*kind, c.version, kCompanionBuild) : std::nullopt;
    EXPECT_EQ(file.value_or(""), c.file);
    ServerInstance server;
    server.core = c.core;
    server.version = c.version;
    AddonStatus status = companion_addon_for_instance(server, std::nullopt, false);
    // Looks at the first character of the expected name, which is the terminator when no file is
    // expected.
    EXPECT_EQ(status.supported, *c.file != 0);
    EXPECT_EQ(status.reason, *c.file ? "" : std::string(c.core) + " " + c.version + "용은 아직 제공하지 않아요.");
    // An empty optional equals neither kind, so a core without any kind is described with the
    // plugin wording and folder.
    bool mod = kind == CompanionKind::Mod || kind == CompanionKind::Fabric;
    EXPECT_EQ(status.kind, mod ? "모드" : "플러그인");
    EXPECT_EQ(status.folder, mod ? "mods" : "plugins");
    EXPECT_EQ(status.latestVersion, 22u);
  }
  // The plugin list is empty because a plugin file is not tied to a version, not because there is
  // no support. The sizes are pinned, so a version added to a table must be counted here.
  EXPECT_EQ(companion_addon_versions(CompanionKind::Fabric).size(), 16u);
  EXPECT_EQ(companion_addon_versions(CompanionKind::Mod).front(), "1.21");
  EXPECT_EQ(companion_addon_versions(CompanionKind::Mod).size(), 16u);
  EXPECT_TRUE(companion_addon_versions(CompanionKind::Plugin).empty());
}

TEST(CompanionAddonFiles, RecognisingInstalledFiles) {
  // The build is the number right before the extension and must fit 32 bits, so 4294967296 is
  // refused while `+7` reads as 7. Prefix, case and extension must suit the kind: a mod file is no
  // plugin, a mod name without its version part is no mod file, and a Pumpkin file must end in
  // .wasm.
  struct Case {
    CompanionKind kind;
    const char* name;
    std::optional<uint32_t> build;
  } cases[] = {
      {CompanionKind::Plugin, "Ostrivelkane-22.jar", 22},
      {CompanionKind::Plugin, "Ostrivelkane-+7.jar", 7},
      {CompanionKind::Plugin, "Ostrivelkane-mod-mc1_21_8-22.jar", std::nullopt},
      {CompanionKind::Plugin, "Ostrivelkane-22.jar.disabled", std::nullopt},
      {CompanionKind::Plugin, "Ostrivelkane-4294967296.jar", std::nullopt},
      {CompanionKind::Plugin, "ostrivelkane-22.jar", std::nullopt},
      {CompanionKind::Mod, "Ostrivelkane-mod-mc1_21_8-22.jar", 22},
      {CompanionKind::Mod, "Ostrivelkane-mod-22.jar", std::nullopt},
      {CompanionKind::Fabric, "Ostrivelkane-fabric-1.21.4-7.jar", 7},
      {CompanionKind::Pumpkin, "Ostrivelkane-pumpkin-26.45-22.wasm", 22},
      {CompanionKind::Pumpkin, "Ostrivelkane-pumpkin-26.45-22.jar", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(is_companion_addon_file(c.kind, c.name), c.build) << c.name;
}

TEST_F(CompanionFolder, InstalledFileStatusAndCleanUp) {
  // Two builds lie side by side, and the search has to report the higher one.
  write_file(folder / "plugins" / "Ostrivelkane-21.jar", "");
  write_file(folder / "plugins" / "Ostrivelkane-22.jar", "");
  auto found = find_companion_addon_file(folder, CompanionKind::Plugin);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (InstalledCompanion{"Ostrivelkane-22.jar", 22}));
  ServerInstance paper;
  paper.core = "Paper", paper.version = "1.21.4";
  AddonStatus status = companion_addon_for_instance(paper, found, true);
  EXPECT_TRUE(status.installed && status.running);
  EXPECT_EQ(status.installedVersion, 22u);
  EXPECT_FALSE(status.needsUpdate);

  ServerInstance fabric;
  fabric.core = "Fabric", fabric.version = "1.21.4";
  // The build is already the latest, yet the file is made for 1.21.3 and the server runs 1.21.4.
  // Comparing builds alone would miss that.
  EXPECT_TRUE(companion_addon_for_instance(fabric, InstalledCompanion{"Ostrivelkane-fabric-1.21.3-22.jar", 22}, false)
                  .needsUpdate)
      << "the expected name differs";

  fs::path mods = folder / "mods";
  // The first two are to be removed: an old file goes whatever its kind, even a Pumpkin one in the
  // mods folder, and even with the .deactivated ending. The other three must stay, including the
  // one ending in .disabled.
  for (const char* name : {"Ostrivelkane-pumpkin-26.45-21.wasm.deactivated", "Ostrivelkane-7.jar",
                           "Ostrivelkane-notes.txt", "ostrivelkane-22.jar", "Ostrivelkane-22.jar.disabled"})
    write_file(mods / name, "");
  remove_old_companion_addons(mods);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(mods)) left.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Ostrivelkane-22.jar.disabled", "Ostrivelkane-notes.txt",
                                            "ostrivelkane-22.jar"}));
}

TEST_F(CompanionFolder, OlderDataFolderMovesIntoPlace) {
  write_file(folder / "ostrivelkane" / "live.json", "old");
  relocate_companion_data(folder);  // no plugins, mods or pumpkin.toml: already in place
  EXPECT_EQ(read_file(folder / "ostrivelkane" / "live.json"), "old");

  // Writing below plugins makes that folder exist, so the same call now has a different target and
  // the old folder is out of place. The two folders share commands.json, which makes the move a
  // merge.
  write_file(folder / "ostrivelkane" / "commands.json", "old book");
  write_file(folder / "ostrivelkane" / "day" / "a.txt", "a");
  write_file(folder / "plugins" / "Ostrivelkane" / "commands.json", "new book");
  relocate_companion_data(folder);
  fs::path data = folder / "plugins" / "Ostrivelkane";
  EXPECT_EQ(read_file(data / "live.json"), "old");
  EXPECT_EQ(read_file(data / "day" / "a.txt"), "a");
  EXPECT_EQ(read_file(data / "commands.json"), "new book");
  EXPECT_EQ(read_file(folder / "ostrivelkane" / "commands.json"), "old book") << "kept where a name was taken";
  // With the clashing file gone nothing is left to keep, and the next run can take the old folder
  // away.
  fs::remove(folder / "ostrivelkane" / "commands.json");
  relocate_companion_data(folder);
  EXPECT_FALSE(fs::exists(folder / "ostrivelkane")) << "removed once empty";
}

// A link at either end of the move (the old folder, the plugins folder or
// the data folder in it) leads outside the server folder: nothing moves in
// or out.
TEST_F(CompanionFolder, ALinkAtEitherEndMovesNothing) {
  // Lies outside the server folder and holds one known file, so anything carried through a link
  // shows up in its content or its count.
  fs::path decoy = home() / "decoy";
  struct Case {
    const char* what;
    const char* linked;  // relative to the server folder, made a link to the decoy
  } cases[] = {{"the old folder", "ostrivelkane"}, {"the plugins folder", "plugins"},
               {"the data folder", "plugins/Ostrivelkane"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link itself and does not follow it, so the decoy has to be cleared
    // separately before it is filled anew.
    fs::remove_all(folder);
    fs::remove_all(decoy);
    write_file(decoy / "secret.txt", "outside");
    fs::create_directories(folder / "plugins");
    fs::path link = folder / c.linked;
    // For the plugins case this removes the empty folder made just above, since a link cannot be
    // created over an existing name. In the other cases there is nothing to remove, which is no
    // error.
    fs::remove(link);
    fs::create_directories(link.parent_path());
    fs::create_symlink(decoy, link);
    // When the old folder is itself the link, this write would land in the decoy and spoil the
    // count below.
    if (std::string_view(c.linked) != "ostrivelkane") write_file(folder / "ostrivelkane" / "live.json", "old");

    relocate_companion_data(folder);
    EXPECT_EQ(read_file(decoy / "secret.txt"), "outside");
    // One entry means that live.json was not carried through the linked folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(decoy), fs::directory_iterator()), 1) << "nothing moved out";
    EXPECT_TRUE(fs::is_symlink(link));
    if (std::string_view(c.linked) != "ostrivelkane") EXPECT_EQ(read_file(folder / "ostrivelkane" / "live.json"), "old");
    else EXPECT_FALSE(fs::exists(folder / "plugins" / "Ostrivelkane" / "secret.txt")) << "nothing moved in";
  }
}

// Sets the zone for one scope and puts the old one back at its end. tzset is called after each
// change so that the C library picks it up. The setting belongs to the whole process, so scopes
// must not overlap across threads.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The value is copied into a string at once, because the pointer from getenv may no longer
    // hold after setenv.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all. That differs from an empty TZ, so the destructor unsets the
  // variable instead of writing an empty one.
  std::optional<std::string> saved_;
};

TEST_F(CompanionFolder, TimezoneFileHoldsTheLocalOffset) {
  fs::create_directories(folder / "plugins");
  fs::path file = folder / "plugins" / "Ostrivelkane" / "timezone.json";
  {
    // Nine hours ahead gives 9 × 60 = 540. The inner block ends the zone before the next one is
    // set.
    TimeZone seoul("Asia/Seoul");
    ASSERT_TRUE(write_timezone_file(folder));
    EXPECT_EQ(read_file(file), "{\"utcOffsetMinutes\":540}\n");
  }
  ::chmod(file.c_str(), 0640);
  {
    // The sign in such a zone string is the reverse of the usual one: +3:30 gives -(3 × 60 + 30) =
    // -210.
    TimeZone behind("UTC+3:30");  // POSIX: 3 h 30 min behind UTC
    ASSERT_TRUE(write_timezone_file(folder));
    EXPECT_EQ(read_file(file), "{\"utcOffsetMinutes\":-210}\n");
  }
  struct stat st {};
  // The mode was changed between the two saves, so this shows that the second one did not reset
  // it. The mask leaves the file type bits out of the comparison.
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mode is kept";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"timezone.json"})) << "no temporary file left";

  // A plain file stands where the server folder should be, so no data folder can be made below it.
  // The save must return an error, of which only the beginning is compared.
  write_file(folder / "blocked", "");
  auto refused = write_timezone_file(folder / "blocked");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("기록 폴더를 생성할 수 없어요: ")) << refused.error();
}

}  // namespace
}  // namespace ov::live

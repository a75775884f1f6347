// The list orders, filters and conversions, with the examples their rules
// were written from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/list_orders.hpp"
#include "records/text_case.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Takes a pointer to a string member, so one helper can show the order of many row types. Tests
// compare the resulting names instead of whole rows.
template <class Row, class Field>
std::vector<std::string> names_of(const std::vector<Row>& rows, Field field) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.*field);
  return out;
}

using Names = std::vector<std::string>;

// Pins the two comparisons that the list sorts can build on. Each pair is checked one way only, a
// before b, so false may also mean that the two are equal, as with Steve and steve once lowered.
TEST(ListOrders, TextKeysBytewiseAndLowerCased) {
  struct Case {
    std::string a, b;
    bool bytes, lowered;  // a before b
  } cases[] = {
      {"beta", "Gamma", false, true},      // bytewise alone puts Gamma first
      {"Zeta", "alpha", true, false},      // capitals before small letters
      {"Server10", "Server9", true, true}, // no numeric runs
      {"world", "world_nether", true, true},
      {" x", "0", true, true},             // a space before digits
      {"zzz", "가", true, true},           // every ASCII text before Hangul
      {"zebra", "Éclair", true, true},     // é lies above z
      {"log", "Log.txt", false, true},     // a prefix first, case aside
      {"Steve", "steve", true, false},     // equal once lowered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(bytes_less(c.a, c.b), c.bytes);
    EXPECT_EQ(lower_less(c.a, c.b), c.lowered);
  }
  // Lowering works on Unicode text, not only on ASCII, and the result may be longer than one
  // letter: İ becomes i followed by the combining dot U+0307, whose UTF-8 bytes are CC 87.
  EXPECT_EQ(lowercase("ÄRGER"), "ärger");
  EXPECT_EQ(lowercase("ΟΔΥΣΣΕΥΣ"), "οδυσσευς");  // final sigma at the word's end
  EXPECT_EQ(lowercase("İ"), "i\xCC\x87");
}

TEST(ListOrders, NameOrdersOfPersonFacingLists) {
  // Players sort with case set aside, and equal names keep their given order: steve was given
  // before Steve and stays there, although bytewise order would swap them.
  std::vector<PlayerEntry> players(4);
  players[0].name = "Gamma";
  players[1].name = "steve";
  players[2].name = "beta";
  players[3].name = "Steve";
  sort_players_by_name(players);
  EXPECT_EQ(names_of(players, &PlayerEntry::name), (Names{"beta", "Gamma", "steve", "Steve"}));

  // Worlds sort bytewise, so the capital in Zeta puts it before alpha. This differs from the
  // player and script lists, which ignore case.
  std::vector<WorldEntry> worlds(3);
  worlds[0].name = "world_nether";
  worlds[1].name = "alpha";
  worlds[2].name = "Zeta";
  sort_worlds_by_name(worlds);
  EXPECT_EQ(names_of(worlds, &WorldEntry::name), (Names{"Zeta", "alpha", "world_nether"}));

  Names scripts{"start.sh", "Boot.sh", "alpha.sh"};
  sort_start_scripts_by_name(scripts);
  EXPECT_EQ(scripts, (Names{"alpha.sh", "Boot.sh", "start.sh"}));

  // More sessions come first, and the name breaks a tie: a and b both have 3, and a moves ahead
  // although b was given first.
  std::vector<PlayerActivityEntry> activity{{"b", 3, 0}, {"a", 3, 0}, {"c", 5, 0}};
  sort_player_activity_by_sessions(activity);
  EXPECT_EQ(names_of(activity, &PlayerActivityEntry::name), (Names{"c", "a", "b"}));
}

TEST(ListOrders, NewestFirstKeepsSameSecondInWrittenOrderAndPutsZeroLast) {
  std::vector<AuditEntry> audit;
  auto entry = [](std::string id, std::string server, uint64_t at) {
    AuditEntry e;
    e.id = std::move(id);
    e.serverId = std::move(server);
    e.createdAt = at;
    return e;
  };
  // Three entries share the time 9, and "other" belongs to another server, so the filter drops it.
  // Of the rest, first and second must keep the order they were written in, which needs a stable
  // sort, and the entry with time 0 ends up last.
  audit = {entry("old", "s", 5), entry("first", "s", 9), entry("other", "t", 9), entry("second", "s", 9),
           entry("never", "s", 0)};
  audit = filter_audit_by_server(std::move(audit), "s");
  sort_audit_entries_newest_first(audit);
  EXPECT_EQ(names_of(audit, &AuditEntry::id), (Names{"first", "second", "old", "never"}));
  // Server ids match by exact case, so "S" is not "s".
  EXPECT_TRUE(filter_audit_by_server({entry("x", "S", 1)}, "s").empty());

  // sortOrder decides before createdAt. The two servers left at the default order come before the
  // one with 1, and between them the earlier createdAt wins, 10 before 20.
  std::vector<ServerInstance> servers(3);
  servers[0].id = "late";
  servers[0].sortOrder = 1;
  servers[1].id = "b";
  servers[1].createdAt = 20;
  servers[2].id = "a";
  servers[2].createdAt = 10;
  sort_instances_by_order(servers);
  EXPECT_EQ(names_of(servers, &ServerInstance::id), (Names{"a", "b", "late"}));
}

TEST(ListOrders, FolderListingsPutFoldersFirst) {
  // The folder Mods comes first whatever its name; the files after it sort with case aside, so
  // Alpha.txt precedes mods.txt.
  std::vector<BrowseEntry> rows(3);
  rows[0] = {"mods.txt", "mods.txt", false};
  rows[1] = {"Alpha.txt", "Alpha.txt", false};
  rows[2] = {"Mods", "Mods", true};
  sort_browse_entries(rows);
  EXPECT_EQ(names_of(rows, &BrowseEntry::name), (Names{"Mods", "Alpha.txt", "mods.txt"}));

  // The folder zeta leads although its name would sort last, and two names that differ only in
  // case still come out in a fixed order.
  std::vector<FileRow> files{{"README.md", false, 0, 7}, {"readme.md", false, 0, 7}, {"zeta", true, 0, 0}};
  sort_file_rows(files);
  EXPECT_EQ(names_of(files, &FileRow::name), (Names{"zeta", "README.md", "readme.md"}));
  // Sorted by the last field, highest first: the two rows with 9 come out as b, c, and the row
  // with 0 goes last.
  std::vector<FileRow> remote{{"a.log", false, 0, 0}, {"b.log", false, 0, 9}, {"c.log", false, 0, 9}};
  sort_files_newest_first(remote);
  EXPECT_EQ(names_of(remote, &FileRow::name), (Names{"b.log", "c.log", "a.log"}));

  // A type local to the test is enough for the sort, which needs only the members fileName and
  // modifiedAt from its rows.
  struct LogFile {
    std::string fileName;
    uint64_t modifiedAt;
  };
  // The exact name latest.log goes first even though it is the oldest here, at 10. Latest.log with
  // a capital gets no such place and is ordered by its time, 30 before 20.
  std::vector<LogFile> logs{{"2024-05-01-1.log.gz", 20}, {"Latest.log", 30}, {"latest.log", 10}};
  sort_log_files_latest_first(logs);
  EXPECT_EQ(names_of(logs, &LogFile::fileName), (Names{"latest.log", "Latest.log", "2024-05-01-1.log.gz"}));

  // The names run from f1000 to f1699, all of one width, so text order equals number order and the
  // row at offset 500 must be f1500.
  std::vector<BrowseEntry> many(700);
  for (size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(1000 + i);
  sort_browse_entries(many);
  EXPECT_EQ(browse_page_slice(many, 500, 500).front().name, "f1500");
  EXPECT_EQ(browse_page_slice(many, 0, 500).size(), 500u);
  // An offset past the end gives an empty page instead of reading beyond the 700 rows.
  EXPECT_TRUE(browse_page_slice(many, 5000, 500).empty());
}

TEST(ListOrders, LagFindingsSuspectsAndDimensions) {
  // Each kind holds the row's original index, so the expected names show where every row went. The
  // two high rows keep their order, 1 before 3, and "High" is not a known level, so it falls
  // behind even low.
  std::vector<LagFinding> findings(5);
  const char* levels[] = {"low", "high", "medium", "high", "High"};
  for (size_t i = 0; i < 5; ++i) {
    findings[i].level = levels[i];
    findings[i].kind = std::to_string(i);
  }
  sort_lag_findings_by_level(findings);
  EXPECT_EQ(names_of(findings, &LagFinding::kind), (Names{"1", "3", "2", "0", "4"}));
  // Three of the five pass as alerts; only the count is checked, not which ones.
  EXPECT_EQ(lag_alert_findings(findings).size(), 3u);

  // Higher scores come first and ties go bytewise, so Create precedes apple at 3. Six suspects go
  // in and five names come out: zinc, last among those with score 1, is cut off.
  std::vector<std::pair<std::string, uint64_t>> suspects{{"apple", 3}, {"Create", 3}, {"create-addon", 5},
                                                         {"zinc", 1},  {"mod-a", 1},  {"mod-b", 1}};
  sort_crash_suspects_by_score(suspects);
  EXPECT_EQ(crash_suspect_names(suspects), (Names{"create-addon", "Create", "apple", "mod-a", "mod-b"}));

  // The names differ only in one mark, and bytewise order puts the hyphen (2D) before the dot (2E)
  // before the underscore (5F).
  std::vector<std::pair<std::string, fs::path>> dims{{"alpha_zone", "c"}, {"alpha.zone", "b"}, {"alpha-zone", "a"}};
  sort_custom_dimensions(dims);
  EXPECT_EQ(dims[0].first, "alpha-zone");
  EXPECT_EQ(dims[2].first, "alpha_zone");
}

TEST(ListOrders, AddOnNamesSortByTheirFullLowerCase) {
  // İ lowers in full to "i" and a combining dot, so it follows "iz"; Ä and ä
  // compare as one letter, so the second letter decides
  const Names given{"Äb", "İ", "äa", "iz"}, sorted{"iz", "İ", "äa", "Äb"};
  // Both row types get the same four names and must end in the same order, so a change to one sort
  // that is not made to the other fails here.
  std::vector<AddonEntry> rows;
  std::vector<InstalledAddon> installed;
  for (const std::string& name : given) {
    rows.push_back({name + ".jar", name, "mod"});
    installed.emplace_back().displayName = name;
  }
  sort_addons_by_name(rows);
  sort_installed_addons_by_name(installed);
  EXPECT_EQ(names_of(rows, &AddonEntry::name), sorted);
  EXPECT_EQ(names_of(installed, &InstalledAddon::displayName), sorted);
}

TEST(ListOrders, AddonJavaAndVersionOrders) {
  // The first and third rows have the same name once lowered. The plugin still comes before the
  // mod, so the kind does not decide, and Zeta follows both.
  std::vector<AddonEntry> addons(3);
  addons[0] = {"WorldEdit.jar", "WorldEdit", "plugin"};
  addons[1] = {"Zeta.jar", "Zeta", "mod"};
  addons[2] = {"worldedit.jar", "worldedit", "mod"};
  sort_addons_by_name(addons);
  EXPECT_EQ(names_of(addons, &AddonEntry::fileName), (Names{"WorldEdit.jar", "worldedit.jar", "Zeta.jar"}));

  // Orphans come first and, among them, the larger memory. The third process uses the most, 8192,
  // but is not an orphan and so stays last.
  std::vector<JavaProcess> java(3);
  java[0].orphan = true;
  java[0].memoryMib = 512;
  java[1].orphan = true;
  java[1].memoryMib = 2048;
  java[2].memoryMib = 8192;  // held by the application
  sort_java_processes(java);
  EXPECT_EQ(java[0].memoryMib, 2048u);
  EXPECT_EQ(java[1].memoryMib, 512u);
  EXPECT_EQ(java[2].memoryMib, 8192u);

  struct Runtime {
    std::string path;
    uint32_t major;
  };
  // Higher majors come first, and the path breaks a tie: both 21 runtimes lead, with /a moved
  // ahead of /z.
  std::vector<Runtime> runtimes{{"/b", 8}, {"/z", 21}, {"/c", 17}, {"/a", 21}};
  sort_java_runtimes_by_major(runtimes);
  EXPECT_EQ(names_of(runtimes, &Runtime::path), (Names{"/a", "/z", "/c", "/b"}));

  // Parts compare as numbers, highest first, so 1.21.10 precedes 1.21.9. A version with more parts
  // ranks above its own prefix, even when the extra part is 0: 1.20.0 comes before 1.20.
  Names versions{"1.21.9", "1.21", "1.21.10", "1.20", "1.20.0"};
  sort_versions(versions);
  EXPECT_EQ(versions, (Names{"1.21.10", "1.21.9", "1.21", "1.20.0", "1.20"}));

  // Every non-digit ends a run, so the dash separates numbers just as a dot does.
  EXPECT_EQ(digit_runs("1.20.1-47.2.0"), (std::vector<uint64_t>{1, 20, 1, 47, 2, 0}));
  // This order ascends, unlike the version list above. "latest" has no digits and sorts lowest,
  // and 47.2.0 lies below 47.10.1 because 2 is less than 10, so the newest numbered folder is at
  // the back.
  std::vector<std::pair<std::string, std::string>> forge{
      {"47.10.1", "libraries/net/minecraftforge/forge/47.10.1/win_args.txt"},
      {"latest", "libraries/net/neoforged/neoforge/latest/win_args.txt"},
      {"47.2.0", "libraries/net/neoforged/neoforge/47.2.0/win_args.txt"}};
  sort_loader_version_dirs(forge);
  EXPECT_EQ(forge.front().first, "latest");
  EXPECT_EQ(forge.back().first, "47.10.1");

  // Fewer slashes come first, so a parent always precedes what lies inside it, while a and x at
  // the same depth stay in order.
  Names folders{"a", "a/b/c", "x", "a/b"};
  sort_transfer_folders_by_depth(folders);
  EXPECT_EQ(folders, (Names{"a", "x", "a/b", "a/b/c"}));
}

// Guards against code that reads a first or last element without checking that there is one.
TEST(ListOrders, EveryPassGivesNothingForNothing) {
  EXPECT_TRUE(instances_to_start_with_app({}).empty());
  EXPECT_TRUE(keep_txt_reports({}).empty());
  EXPECT_TRUE(property_entries_to_lines({}).empty());
  EXPECT_TRUE(to_panel_nodes(nlohmann::json::array()).empty());
  EXPECT_TRUE(crash_suspect_names({}).empty());
  std::vector<BrowseEntry> none;
  sort_browse_entries(none);
  EXPECT_TRUE(none.empty());
}

TEST(ListOrders, FiltersAndConversions) {
  // All three ask to start with the app, so only the host fields tell them apart: a server with a
  // remoteHost or a panelHost is left out of the start list.
  std::vector<ServerInstance> servers(3);
  servers[0].id = "local";
  servers[0].startWithApp = true;
  servers[1].id = "ssh";
  servers[1].startWithApp = true;
  servers[1].remoteHost = "h";
  servers[2].id = "panel";
  servers[2].startWithApp = true;
  servers[2].panelHost = "p";
  EXPECT_EQ(names_of(instances_to_start_with_app(servers), &ServerInstance::id), (Names{"local"}));
  EXPECT_EQ(names_of(panel_instances(servers), &ServerInstance::id), (Names{"panel"}));

  // Keys and values are trimmed, and an entry whose key is blank is dropped. In the values, = and
  // : get a backslash and a line feed becomes the two characters \n, so each entry stays on one
  // line.
  EXPECT_EQ(property_entries_to_lines({{" motd ", " a=b:c "}, {"  ", "dropped"}, {"x", "1\n2"}}),
            (Names{"motd=a\\=b\\:c", "x=1\\n2"}));

  // The extension matches in any case, so a.TXT stays, while b.txt goes because it is a folder.
  std::vector<FileRow> listing{{"a.TXT", false}, {"b.txt", true}, {"c.log", false}};
  EXPECT_EQ(names_of(keep_txt_reports(listing), &FileRow::name), (Names{"a.TXT"}));
  // The match needs the exact capital and the hyphen after the name, so only the first file
  // passes; the given folder is put in front of it.
  std::vector<FileRow> addons{{"Ostrivelkane-1.jar", false}, {"ostrivelkane-2.jar", false}, {"Ostrivelkane.jar", false}};
  EXPECT_EQ(keep_companion_addon_files(addons, "plugins"), (Names{"plugins/Ostrivelkane-1.jar"}));

  // 4294967297 is 2^32 + 1 and comes out as 1, the low 32 bits. A negative id becomes 0 and a name
  // that is not text becomes empty, yet the row itself is kept.
  auto nodes = to_panel_nodes(nlohmann::json::parse(R"([{"id":4294967297,"name":"n"},{"id":-1,"name":2}])"));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].id, 1u);
  EXPECT_EQ(nodes[0].name, "n");
  EXPECT_EQ(nodes[1].id, 0u);
  EXPECT_EQ(nodes[1].name, "");

  auto views = to_web_account_views({{"a", "hash", "매니저", {"s"}}});
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].servers, (Names{"s"}));

  // Only one of the two trash paths exists on the disk, so the filter has to look there and not
  // just at the records.
  test::TempDir dir;
  fs::create_directories(dir.path() / "kept");
  std::vector<TrashEntry> trash(2);
  trash[0].trashPath = (dir.path() / "kept").string();
  trash[1].trashPath = (dir.path() / "gone").string();
  EXPECT_EQ(keep_trash_entries_with_folder(trash).size(), 1u);
}

}  // namespace
}  // namespace ov

// The per-element tests and builders of command bodies.
#include "records/steps.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace ov {
namespace {

// Feeds hand-built records to the small predicates and builders that decide one list element at a
// time, and compares the answers with literals. Several tests keep their inputs in a local case
// table and stream the case text, so a failure names its row. Instances come from one builder that
// fills only the id, the path and the two link fields. Only the folder test touches the disk,
// through a temporary directory, and the tests share no state.
ServerInstance server(std::string path, std::string remote = "", std::string panel = "") {
  ServerInstance s;
  s.id = "srv";
  s.path = std::move(path);
  s.remoteHost = std::move(remote);
  s.panelHost = std::move(panel);
  return s;
}

TEST(Steps, UnlinkedInstances) {
  // The single space in ssh is a real entry: the row with remote host " " counts as linked only
  // because ids are compared as they stand, untrimmed.
  std::vector<std::string> ssh{"ssh-1", " "}, panels{"panel-1"}, none;
  struct Case {
    ServerInstance server;
    // Refers to ssh or none above, so a row picks its host list without copying it; panels is the
    // same for all rows.
    const std::vector<std::string>& ssh_ids;
    bool unlinked;
    const char* what;
  } cases[] = {
      {server("/srv/a"), ssh, false, "local"},
      {server("/srv/a", "ssh-1"), ssh, false, "registered ssh host"},
      {server("/srv/a", "ssh-2"), ssh, true, "unknown ssh host"},
      {server("/srv/a", "ssh-1", "panel-1"), none, true, "no ssh hosts at all"},
      {server("/srv/a", " "), ssh, false, "a blank id is an id"},
      {server("panel:abc", "", "panel-1"), ssh, false, "registered panel"},
      {server("panel:abc", "ssh-1", "panel-2"), ssh, true, "ssh known, panel not"},
      {server("panel:abc"), ssh, true, "panel path without a panel"},
      {server("Panel:abc"), ssh, false, "capital P"},
      {server("panel"), ssh, false, "no colon"},
  };
  // The two links are judged separately: ssh-1 is known, yet the instance is unlinked because
  // panel-2 is not. An empty id is fine for a plain path, but a path starting with lower-case
  // "panel:" needs a registered panel id.
  for (const auto& c : cases) EXPECT_EQ(is_unlinked_instance(c.server, c.ssh_ids, panels), c.unlinked) << c.what;
}

TEST(Steps, AddonCards) {
  ProjectTable projects{{"AANobbMI", {"Sodium", "unsupported", std::nullopt}},
                        {"gvQqBUqZ", {"Lithium", "required", "https://cdn/lithium.png"}}};
  // The rule is passed in as a callback giving a text and a flag, so the builder itself holds no
  // opinion on what "unsupported" means.
  auto verdict = [](const InstalledAddon&, const ProjectRow& row) {
    return row.serverSide == "unsupported" ? std::pair<std::string, bool>{"클라이언트 전용", true}
                                           : std::pair<std::string, bool>{"", false};
  };
  auto addon = [](std::string file, std::optional<std::string> project) {
    InstalledAddon a;
    a.fileName = std::move(file);
    a.projectId = std::move(project);
    return a;
  };
  std::vector<InstalledAddon> scanned{addon("sodium-a.jar", "AANobbMI"), addon("sodium-b.jar", "AANobbMI"),
                                      addon("lithium.jar", "gvQqBUqZ"), addon("gone.jar", "zzzz"),
                                      addon("local.jar", std::nullopt)};
  std::vector<AddonCard> cards;
  // Five entries give three cards: "zzzz" is not in the table and local.jar has no project, so
  // both yield nothing. Two jars of the same project keep a card each, in scan order.
  for (const auto& a : scanned)
    if (auto card = addon_card_for_entry(a, projects, verdict)) cards.push_back(*card);
  EXPECT_EQ(cards, (std::vector<AddonCard>{
                       {"sodium-a.jar", "AANobbMI", "Sodium", std::nullopt, "클라이언트 전용", true},
                       {"sodium-b.jar", "AANobbMI", "Sodium", std::nullopt, "클라이언트 전용", true},
                       {"lithium.jar", "gvQqBUqZ", "Lithium", "https://cdn/lithium.png", "", false}}));
}

TEST(Steps, FolderSources) {
  test::TempDir dir;
  test::write_file(dir.path() / "plugin.jar", "x");
  std::filesystem::create_directory(dir.path() / "mods");
  // A link to a directory has to count as a folder, so the check must follow links.
  std::filesystem::create_directory_symlink(dir.path() / "mods", dir.path() / "link");
  std::string folder = (dir.path() / "mods").string();
  EXPECT_TRUE(is_folder_source(folder));
  // Outer blanks are trimmed before the disk is asked; untrimmed, this path would not exist.
  EXPECT_TRUE(is_folder_source("  " + folder + "\t"));
  EXPECT_TRUE(is_folder_source((dir.path() / "link").string()));
  EXPECT_FALSE(is_folder_source((dir.path() / "plugin.jar").string()));
  EXPECT_FALSE(is_folder_source((dir.path() / "missing").string()));
  // Blanks trim down to the empty path, which is no folder either.
  EXPECT_FALSE(is_folder_source("   "));
  EXPECT_FALSE(is_folder_source(""));
}

TEST(Steps, LogEntryFilter) {
  ParsedLogEntry error_line{"[ERROR] Something broke", "오류", "오류", "파일"};
  // The word "접속" stands only in a label, not in the line, so the query for it shows that the
  // search covers more than the line text.
  ParsedLogEntry join{"Steve joined the game", "정보", "접속", "파일"};
  ParsedLogEntry greek{"ΣΟΦΙΑ joined", "정보", "접속", "실시간"};
  struct Case {
    const ParsedLogEntry& entry;
    std::string level, query;
    bool kept;
  } cases[] = {
      {error_line, "전체", "", true},   {join, "전체", "", true},       {join, "", "", true},
      {error_line, "오류", "", true},   {join, "오류", "", false},      {error_line, "오류 ", "", false},
      {error_line, "", "error", true},  {join, "", "error", false},     {join, "", "접속", true},
      {join, "", "steve", true},        {greek, "", "σοφια", true},      {error_line, "", "ERROR", false},
  };
  // An empty level and "전체" both let everything through; other levels must match exactly, so "오류 "
  // with its trailing space keeps nothing. Only the entry is lowercased, not the query: "error"
  // finds "[ERROR]" but "ERROR" does not, so callers must pass a lowercase query. The Greek row
  // needs more than ASCII folding.
  for (const auto& c : cases)
    EXPECT_EQ(log_entry_matches(c.entry, c.level, c.query), c.kept) << c.entry.line << " / " << c.level << " / " << c.query;
}

TEST(Steps, JvmArgsLines) {
  // Runs of blanks separate words, and the trailing tab adds no empty word to the set.
  auto previous = jvm_arg_words("-XX:+UseG1GC   -Dlog=1\t");
  EXPECT_EQ(previous, (std::unordered_set<std::string>{"-XX:+UseG1GC", "-Dlog=1"}));
  struct Case {
    std::string line;
    bool kept;
  } cases[] = {
      {"  -Xmx4G", false},      {"-Xms1G", false},
      {"-xmx4G", true},         {"-Xm", true},
      {"", true},               {"  -XX:+UseG1GC  ", false},
      {"-XX:+UseG1GC -Dlog=1", true}, {"-Dother=2", true},
  };
  // A trimmed line is dropped if it starts with -Xmx or -Xms, case-sensitively, or if the whole of
  // it is one of the previous words. "-XX:+UseG1GC -Dlog=1" therefore stays, although each of its
  // two words is in the set.
  for (const auto& c : cases) EXPECT_EQ(keep_jvm_args_line(c.line, previous), c.kept) << c.line;
  EXPECT_TRUE(keep_jvm_args_line("-XX:+UseG1GC", {}));
  // Memory flags go even when there are no previous words.
  EXPECT_FALSE(keep_jvm_args_line("-Xmx2G", {}));
}

TEST(Steps, AddonEntriesFromJars) {
  JarMetadata meta{"lithium-0.12", "0.12.1", "fabric.mod.json", "Lithium", "data:image/png;base64,AA", false};
  JarItem jar{"/srv/mods/lithium-0.12.jar", "lithium-0.12.jar", true};
  EXPECT_EQ(addon_entry_from_jar(jar, "mod", meta),
            (AddonEntry{"lithium-0.12.jar", "Lithium", "mod", true, "fabric.mod.json", "", "0.12.1",
                        "data:image/png;base64,AA"}));

  JarItem off{"/srv/mods/lithium-0.12.jar.disabled", "lithium-0.12.jar.disabled", false};
  AddonEntry switched_off = addon_entry_from_jar(off, "mod", meta);
  EXPECT_FALSE(switched_off.enabled);
  // Once the flag and the file name are levelled, the entries must be equal, so switching a jar
  // off may change nothing else in its entry.
  switched_off.enabled = true;
  switched_off.fileName = jar.fileName;
  EXPECT_EQ(switched_off, addon_entry_from_jar(jar, "mod", meta));

  // A blank name falls back to the first metadata field, but a name with any visible text is kept
  // as it is, outer spaces included.
  meta.name = "  \t";
  EXPECT_EQ(addon_entry_from_jar(jar, "mod", meta).name, "lithium-0.12");
  meta.name = " Lithium ";
  EXPECT_EQ(addon_entry_from_jar(jar, "mod", meta).name, " Lithium ");

  // A file that could not be read as a jar still gets an entry, with the reason in the field that
  // otherwise names the metadata file.
  JarMetadata not_a_jar{"broken", "", "jar 형식이 아님", "", std::nullopt, false};
  EXPECT_EQ(addon_entry_from_jar({"/srv/mods/broken.jar", "broken.jar", true}, "mod", not_a_jar),
            (AddonEntry{"broken.jar", "broken", "mod", true, "jar 형식이 아님", "", "", std::nullopt}));
  JarMetadata client{"sodium", "0.5", "fabric.mod.json", "Sodium", std::nullopt, true};
  EXPECT_EQ(addon_entry_from_jar({"/p", "sodium.jar", true}, "mod", client).compatibility, "클라이언트 전용일 수 있어요");
}

TEST(Steps, UnicodeLowerCase) {
  struct Case {
    std::string text, lower;
  } cases[] = {
      {"ERROR Steve", "error steve"}, {"ÉCOLE", "école"}, {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"}, {"Σ", "σ"},
      {"ПРИВЕТ", "привет"},           {"İstanbul", "i\xCC\x87stanbul"}, {"한글 ABC", "한글 abc"},
      {"ＡＢＣ", "ａｂｃ"},
  };
  // Lowercasing depends on context and can change the length: Σ at the end of a word becomes ς but
  // a lone Σ becomes σ, and İ (two bytes) becomes i plus a combining dot (three bytes).
  for (const auto& c : cases) EXPECT_EQ(lowercase(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace ov

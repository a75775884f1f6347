// The name and path rules every file command shares, and the small readers
// beside them, as tables.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "files/instance_files.hpp"
#include "files/pictures.hpp"
#include "files/relative_path.hpp"
#include "json/json.hpp"

namespace ov::files {
namespace {

// Runs tables of names, paths and small file texts through the shared rules and readers and
// compares each result as plain text or a number. Path cases go through this helper, which gives
// either the accepted parts joined again with "/", so the cleaned form is visible, or the name of
// the error. The tests need no server folder on disk. The one piece of state they touch is the
// leave an OwnFolderPaths object gives its own thread, which ends with its block.
std::string checked(std::string_view text) {
  auto parts = check_relative_path(text);
  if (parts) return join_parts(*parts);
  switch (parts.error()) {
    case PathError::Outside: return "Outside";
    case PathError::BadForm: return "BadForm";
    case PathError::NotFound: return "NotFound";
  }
  return "?";
}

TEST(PathRules, CheckRelativePath) {
  // Parts are judged from left to right and the first bad one decides: "../con" is Outside,
  // "con/.." is BadForm. A drive counts only as a capital letter at the very start, so "C:x" is
  // Outside while "c:/x" and "dir/C:x" are BadForm for their colon. Device names are matched in
  // any case and up to the first dot, so "Com1.log" is refused, but "COM0", "LPT10" and "console"
  // pass. The row with a NUL needs its explicit length, or the string would end at "a" and be
  // accepted.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"world/./region//r.0.0.mca", "world/region/r.0.0.mca"},
      {"\\logs\\", "logs"},
      {" plugins/ ", "plugins"},
      {"world\\region/r.0.0.mca", "world/region/r.0.0.mca"},
      {"/etc/hosts", "etc/hosts"},
      {"//world", "world"},
      {"", "BadForm"},
      {"   ", "BadForm"},
      {"/", "BadForm"},
      {".", "BadForm"},
      {"./.", "BadForm"},
      {"..", "Outside"},
      {"a/../b", "Outside"},
      {"C:\\Windows", "Outside"},
      {"C:x", "Outside"},
      {"D:/x", "Outside"},
      {"c:/x", "BadForm"},
      {"../con", "Outside"},
      {"con/..", "BadForm"},
      {"file.", "BadForm"},
      {"dir /file", "BadForm"},
      {"file ", "file"},
      {"a:b", "BadForm"},
      {"x/a:b", "BadForm"},
      {"dir/C:x", "BadForm"},
      {"aux.tar.gz", "BadForm"},
      {"Com1.log", "BadForm"},
      {"nul .x", "BadForm"},
      {"LPT9", "BadForm"},
      {"COM0", "COM0"},
      {"LPT10", "LPT10"},
      {"console", "console"},
      {"my%2Ffile", "BadForm"},
      {"%2E%2E", "BadForm"},
      {"a%5cb", "BadForm"},
      {std::string("a\0b", 3), "BadForm"},
      {"a<b>|?*", "a<b>|?*"},
      {".bashrc", ".bashrc"},
  };
  for (const Case& c : cases) EXPECT_EQ(checked(c.text), c.want) << "[" << c.text << "]";
}

TEST(PathRules, ANameTheRulesRefuseTravelsInAPathAndComesBackWhole) {
  // each stays itself when the rules take it as it is
  for (std::string name : {"plain.txt", "한글 이름.yml", "100%.txt", ".env"}) EXPECT_EQ(name_in_path(name), name);
  // These would be refused, trimmed or changed if written into a path as they are. "\xef\x9f\xbf"
  // is the character U+F7FF, which also stands for the byte 0xFF in a carried name, so a real one
  // has to be carried in a way that does not come back as that byte.
  for (std::string name : {"bad\xff.txt", "bad\xfe\xc3", "back\\slash.txt", "a:b", "trail.", "trail ", " lead",
                           "CON", "aux.txt", "x%2e", "x%5C", "\xef\x9f\xbf", "cafe\xcc\x81.txt"}) {
    std::string carried = name_in_path(name);
    EXPECT_TRUE(is_valid_utf8(carried)) << name;
    auto parts = check_relative_path("world/" + carried);
    ASSERT_TRUE(parts) << name;
    // Exactly two parts must come back: a carried backslash stays inside its name and does not
    // split it, and the blank ending "trail " is not trimmed away.
    EXPECT_EQ(*parts, (std::vector<std::string>{"world", name}));
  }
  // The slash still separates here; the name on each side is carried by itself.
  EXPECT_EQ(path_in_path("odd/back\\slash"), "odd/" + name_in_path("back\\slash"));
  // carried bytes never make a separator, a NUL or a climb
  for (char32_t c : {U'/', U'\0'}) {
    std::string text = "a";
    // A byte is carried as the character 0xF700 plus its value, so "/" (0x2F) becomes U+F72F and
    // NUL becomes U+F700.
    utf8_append(text, 0xF700 + c);
    EXPECT_EQ(checked(text), "BadForm");
  }
  std::string dots;
  utf8_append(dots, 0xF72E);
  utf8_append(dots, 0xF72E);
  // Two carried dots (0x2E each) stand for "..", and are refused as BadForm, not as the Outside
  // that a plain ".." gets.
  EXPECT_EQ(checked("world/" + dots), "BadForm");
}

// Exactly the names the app makes for its own work are refused, at any depth
// and however a path carries them; a hidden name that only looks alike is
// anybody's.
TEST(PathRules, OnlyTheNamesTheAppMakesAreItsOwn) {
  // A backup being made is a dot, digits, a dash, a name and ".zip.making": ".5-x.zip.making" is
  // the app's, ".1a-x.zip.making" and ".a-b.zip.making" are not, and the digits may run past a
  // signed 64-bit number. The part prefix matches with anything or nothing after it, while names
  // such as the trash folder's must match whole and in the same case.
  struct Case {
    std::string name;
    bool own;
  } cases[] = {
      {".ostrivelkane-restoring", true},     {".ostrivelkane-part-ab12-7-1", true},
      {".ostrivelkane-backups", true},       {".ostrivelkane-restore", true},
      {".ostrivelkane-pending", true},       {".ostrivelkane-trash", true},
      {".1700000000-손으로.zip.making", true}, {".5-x.zip.making", true},
      {".pack.zip.making-4242-0", false},    {".Pack.ZIP.making-1-12", false},
      {"..zip.making-1-0", false},           {".notes.making-of.txt", false},
      {".x.making", false},                  {".making", false},
      {".x.zip.making", false},              {".a-b.zip.making", false},
      {".pack.zip.making-a-0", false},       {".pack.txt.making-1-0", false},
      {".pack.zip.making-1", false},         {".ostrivelkane-backups-old", false},
      {".ostrivelkane-trashcan", false},     {"ostrivelkane-pending", false},
      {".Ostrivelkane-Pending", false},      {".ostrivelkane", false},
      {".1a-x.zip.making", false},           {".12-a-b.zip.making", true},
      {".12345678901234567890-x.zip.making", true}, {".ostrivelkane-part-", true},
  };
  // the patterns an SSH host packs by say the same of one name
  auto by_patterns = [](const std::string& name) {
    // fnmatch returns 0 for a match. Both this list and is_app_working_name are held to the same
    // column, so a change to one without the other fails here.
    for (const std::string& pattern : app_working_name_patterns())
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0) return true;
    return false;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_working_name(c.name), c.own) << c.name;
    EXPECT_EQ(by_patterns(c.name), c.own) << c.name;
    EXPECT_EQ(checked("world/" + c.name + "/x"), c.own ? "BadForm" : "world/" + c.name + "/x") << c.name;
    // Carrying the name gives no way round the rule, since it is judged after its characters are
    // turned back into bytes.
    EXPECT_EQ(checked(name_in_path(c.name)), c.own ? "BadForm" : c.name) << c.name;
    auto entry = check_entry_name(c.name);
    EXPECT_EQ(entry ? *entry : entry.error(), c.own ? std::string(kAppWorkingName) : c.name) << c.name;
  }
  // a place's own trash is the app's first component while its code says so, never deeper
  {
    // The leave lasts as long as this object, so the braces matter: the same path is accepted
    // inside them and refused again after them.
    OwnFolderPaths own(kRemoteTrashName);
    EXPECT_EQ(checked(".ostrivelkane-trash/목록.json"), ".ostrivelkane-trash/목록.json");
    EXPECT_EQ(checked("a/.ostrivelkane-trash/x"), "BadForm");
    EXPECT_EQ(checked(".ostrivelkane-trash/.ostrivelkane-pending"), "BadForm");
    EXPECT_EQ(checked(".ostrivelkane-pending/x"), "BadForm");
    std::string elsewhere;
    // The join comes before elsewhere is read, so the other thread has finished writing it.
    std::thread([&] { elsewhere = checked(".ostrivelkane-trash/x"); }).join();
    EXPECT_EQ(elsewhere, "BadForm") << "on this thread alone";
  }
  EXPECT_EQ(checked(".ostrivelkane-trash/목록.json"), "BadForm");
}

TEST(PathRules, EntryNamesParentsAndFolders) {
  EXPECT_EQ(check_entry_name("  a b  ").value(), "a b");
  // A name check alone does not stop a climb: ".." passes here, and it is check_relative_path that
  // answers Outside.
  EXPECT_EQ(check_entry_name("..").value(), "..");
  EXPECT_EQ(check_entry_name(" \t ").error(), "이름을 입력해주세요.");
  EXPECT_EQ(check_entry_name("a\\b").error(), "이름에는 빗금을 넣을 수 없어요.");
  EXPECT_EQ(check_entry_name("a/b").error(), "이름에는 빗금을 넣을 수 없어요.");

  struct Case {
    std::string text, parent;
  } parents[] = {{"world\\region\\r.0.0.mca", "world/region"}, {"server.properties", ""}, {"/logs/", ""},
                 {"a", ""},   {"a/b/", "a"}};
  for (const Case& c : parents) EXPECT_EQ(relative_parent(c.text), c.parent) << c.text;
  EXPECT_EQ(folder_argument(" \\world\\datapacks\\ "), "world/datapacks");
  // The top folder must add no slash of its own, or the child would come out as "/a.json".
  EXPECT_EQ(child_path(folder_argument("/"), "a.json"), "a.json");
  EXPECT_EQ(child_path("world/datapacks", "a.json"), "world/datapacks/a.json");
}

TEST(PathRules, TextByExtension) {
  struct Case {
    std::string name;
    bool text;
  } cases[] = {
      {"server.properties", true}, {"ops.json", true},       {"README", true},      {".bashrc", true},
      {"eula", true},              {"file.", true},          {"Makefile", true},    {"NOTES.TXT", true},
      {"paper.jar", false},        {"level.dat", false},     {"Icon.PNG", false},   {"r.0.0.mca", false},
      {"a.dat_old", false},        {"pack.WOFF2", false},    {"x.tar.gz", false},   {"lock", true},
      {"yarn.lock", false},        {"plugins.d/config", true}, {"world\\level.dat", false},
  };
  // Only what follows the last dot of the last part counts, in any case: "x.tar.gz" is judged by
  // "gz", and the dot in "plugins.d/config" is ignored. A name with no extension or an empty one
  // is text, so "lock" is text while "yarn.lock" is not.
  for (const Case& c : cases) EXPECT_EQ(is_text_by_extension(c.name), c.text) << c.name;
}

TEST(PathRules, SanitizersKeepEveryCharacterCount) {
  EXPECT_EQ(sanitize_file_name("a<b>:c\"d/e\\f|g?h*i\x01j\x7f"), "a_b__c_d_e_f_g_h_i_j_");
  // Both kinds of slash survive here as separators, while sanitize_file_name replaces them.
  EXPECT_EQ(sanitize_relative_path("dir/sub\\a:b"), "dir/sub\\a_b");
  // U+0085 is a control character of two bytes in UTF-8, yet gives one underscore: the replacement
  // goes by character, not by byte.
  EXPECT_EQ(sanitize_file_name("한글\u0085이름"), "한글_이름");
}

TEST(PathRules, PictureTypesByName) {
  struct Case {
    std::string name, type;
  } cases[] = {{"icon.PNG", "image/png"},  {"a.Jpeg", "image/jpeg"}, {"b.jpg", "image/jpeg"}, {"logo.svg", "image/svg+xml"},
               {"x.gif", "image/gif"},     {"x.webp", "image/webp"}, {"x.bmp", "image/bmp"},   {"x.ico", "image/x-icon"},
               {"png", "image/png"},       {".png", "image/png"},    {"notes.txt", ""},        {"archive.tar.gz", ""},
               {"README", ""},             {"", ""}};
  // A name without a dot is looked up whole, so "png" is a picture and "README" is not.
  for (const Case& c : cases) EXPECT_EQ(std::string(image_mime_for_name(c.name).value_or("")), c.type) << c.name;
}

std::string animation(std::string_view text) {
  auto parsed = parse_mcmeta_animation(text);
  return parsed ? json::to_compact(*parsed) : "none";
}

TEST(PathRules, McmetaReader) {
  // A frametime that is zero, negative or fractional falls back to 1, and one too large stops at
  // 4294967295. A frame index wraps instead: 4294967297 is 2^32 + 1 and comes out as 1. Frames
  // with no usable index are dropped, but a bad time only becomes 0, and 1e1 counts as bad because
  // it is not written as an integer. Only a literal true turns interpolate on.
  struct Case {
    std::string text, want;
  } cases[] = {
      {R"({"animation": {}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": null})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"pack": {}})", "none"},
      {"[1,2]", "none"},
      {"not json", "none"},
      {R"({"animation": {"frametime": 0}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frametime": -3}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frametime": 2.5}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frametime": 2}})", R"({"frametime":2,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frametime": 8}})", R"({"frametime":8,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frametime": 10000000000}})",
       R"({"frametime":4294967295,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"frames": [0, {"index": 2, "time": 10}, {"index": 1}, -1, 1.5, {"time": 4}, {"index": 3, "time": 1e1}]}})",
       R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[{"index":0,"time":0},{"index":2,"time":10},{"index":1,"time":0},{"index":3,"time":0}]})"},
      {R"({"animation": {"frames": [{"index": 4, "time": -1}, {"index": 4, "time": 2.5}, {"index": 4294967297}, "x"]}})",
       R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[{"index":4,"time":0},{"index":4,"time":0},{"index":1,"time":0}]})"},
      {R"({"animation": {"interpolate": "true"}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"interpolate": 1}})", R"({"frametime":1,"interpolate":false,"width":0,"height":0,"frames":[]})"},
      {R"({"animation": {"interpolate": true, "width": 16, "height": -1}})",
       R"({"frametime":1,"interpolate":true,"width":16,"height":0,"frames":[]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(animation(c.text), c.want) << c.text;
}

TEST(PathRules, PropertyNumbers) {
  std::string text = "#x\r\nview-distance = \r\nview-distance=far\r\n  view-distance =  12 \r\nView-distance=3\nsimulation-distance=+7\nmax=4294967296\n";
  // The empty value and "far" are passed over until a line holds a number. Keys are matched in
  // their exact case, so the 3 under "View-distance" is not picked up here.
  EXPECT_EQ(property_u32(text, "view-distance"), 12u);
  EXPECT_EQ(property_u32(text, "simulation-distance"), 7u);
  // 4294967296 is one more than 32 bits hold, and gives no value instead of wrapping to 0.
  EXPECT_EQ(property_u32(text, "max"), std::nullopt);
  EXPECT_EQ(property_u32(text, "View-distance"), 3u);
  EXPECT_EQ(property_u32(text, "gone"), std::nullopt);
}

TEST(PathRules, ListingOrderIsFoldersFirstThenLowerCaseBytes) {
  std::vector<FileRow> rows = {{"c", false}, {"B.txt", false}, {"b", true}, {"A", true}, {"Éa", false}, {"éb", false},
                               {"ab", false}, {"a", false}};
  // Comparing in lower case puts "ab" before "B.txt", where raw bytes would put the capital first.
  // Names starting with É or é come last, as their first UTF-8 byte, 0xC3, is above every ASCII
  // letter.
  sort_file_rows(rows);
  std::vector<std::string> names;
  for (const FileRow& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "a", "ab", "B.txt", "c", "Éa", "éb"}));
  // All three names are "readme" in lower case, so the paths 1, 2 and 3 record the order they came
  // in.
  std::vector<BrowseEntry> equal = {{"README", "1"}, {"readme", "2"}, {"Readme", "3"}};
  sort_browse_entries(equal);
  EXPECT_EQ(equal[0].path + equal[1].path + equal[2].path, "123") << "stable for names equal in lower case";
}

}  // namespace
}  // namespace ov::files

// The pending queue on its own: staging supersedes, cancelling, an
// unreadable queue file kept aside, and applying with a failing entry.
#include <gtest/gtest.h>

#include "addon_fixtures.hpp"
#include "addons/pending_queue.hpp"
#include "json/json.hpp"

namespace ov::addons {
namespace {

namespace fs = std::filesystem;

// Tests the pending queue through its functions for staging, loading, cancelling and applying. The
// state lives on disk: queue.json and the staged files share one folder under the temporary home.
// A test stages a few entries, then cancels or applies, and reads the folders back. An entry's id
// doubles as the content of its file, which shows whose file ended up where.
class PendingQueue : public test::TempHomeTest {
 protected:
  fs::path folder, source;
  void SetUp() override {
    test::TempHomeTest::SetUp();
    folder = home() / "pending";
    source = home() / "in";
    fs::create_directories(source);
  }
  // `replaces` names the installed file that the new one takes over from; left empty, the entry
  // simply adds a file.
  Result<> stage(const std::string& id, const std::string& file, const std::string& replaces = "") {
    fs::path given = source / (id + ".bin");
    test::write_file(given, id);
    Waiting w{id, replaces, file, file, "", "", "", 1, std::string(kAddedByHand)};
    return stage_pending_file(folder, w, given);
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    // Held in a variable so that the list outlives the loop walking it.
    auto queue = load_pending_queue(folder);
    for (const Waiting& w : queue.value()) out.push_back(w.id);
    return out;
  }
};

TEST_F(PendingQueue, ANewerFileForTheSamePlaceSupersedesTheWaitingOne) {
  ASSERT_TRUE(stage("1-0", "a-2.jar", "a-1.jar"));
  ASSERT_TRUE(stage("1-1", "b.jar"));
  // Replaces a-1.jar just as 1-0 did, so it supersedes 1-0 although the new file names differ.
  // Entry 2-1 supersedes 1-1 because both put b.jar in place.
  ASSERT_TRUE(stage("2-0", "a-3.jar", "a-1.jar"));
  ASSERT_TRUE(stage("2-1", "b.jar"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"2-0", "2-1"}));
  EXPECT_FALSE(fs::exists(folder / "1-0-a-2.jar"));
  EXPECT_EQ(test::read_file(folder / "2-0-a-3.jar"), "2-0");
  ASSERT_TRUE(stage("3-0", "../../x?<y>.jar"));
  // A staged name is the id, a dash and the cleaned file name: "../../x?<y>.jar" becomes "xy.jar",
  // hence "3-0-xy.jar".
  EXPECT_EQ(load_pending_queue(folder).value().back().staged, "3-0-xy.jar");
  EXPECT_TRUE(cancel_pending(folder, "2-1"));
  EXPECT_EQ(cancel_pending(folder, "2-1").error(), "이미 처리된 항목이에요.");
  EXPECT_FALSE(fs::exists(folder / "2-1-b.jar"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"2-0", "3-0"}));
}

TEST_F(PendingQueue, AFileNameIsItsLastComponentWithoutForbiddenCharacters) {
  // Both kinds of slash separate components. When nothing usable is left, as with "x/..", "" or
  // "D:", the name falls back to "addon.jar".
  for (auto [given, want] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\mods\\a.jar", "a.jar"}, {"../../b.jar", "b.jar"}, {"x/..", "addon.jar"},
           {"", "addon.jar"}, {"D:", "addon.jar"}, {"a\"*:|.jar", "a.jar"}})
    EXPECT_EQ(sanitize_addon_file_name(given), want) << given;
}

TEST_F(PendingQueue, AQueueFileThatCannotBeReadIsKeptAsideBeforeItIsWrittenOver) {
  fs::create_directories(folder);
  test::write_file(folder / "queue.json", R"([{"id":"1-0","fileName":"a.jar"}])");  // no "source": unreadable
  // Reading reports an empty queue, not an error, and leaves the file untouched; it is moved aside
  // at the first write.
  EXPECT_TRUE(load_pending_queue(folder).value().empty());
  EXPECT_EQ(cancel_pending(folder, "1-0").error(), "이미 처리된 항목이에요.");
  EXPECT_EQ(test::read_file(folder / "queue.json"), R"([{"id":"1-0","fileName":"a.jar"}])") << "cancelling wrote nothing";
  ASSERT_TRUE(stage("5-0", "c.jar"));
  EXPECT_EQ(ids(), std::vector<std::string>{"5-0"});
  // The end of the kept file's name is not fixed, so it is searched for by prefix and recognised
  // by its content.
  bool kept = false;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("queue.json.bad-"))
      kept = test::read_file(e.path()) == R"([{"id":"1-0","fileName":"a.jar"}])";
  EXPECT_TRUE(kept);
}

TEST_F(PendingQueue, ApplyingKeepsAnEntryThatCannotBePutInPlaceAndGoesOn) {
  fs::path addons = home() / "srv" / "mods", restore = home() / "restore";
  // With no queue yet, applying succeeds with nothing done and does not create the queue file.
  EXPECT_TRUE(apply_pending_queue(folder, addons, restore, 100).value().empty());
  EXPECT_FALSE(fs::exists(folder / "queue.json"));
  test::write_file(addons / "one-1.jar", "old");
  test::write_file(addons / "two.jar" / "in-the-way", "");  // a folder where the file should go
  ASSERT_TRUE(stage("1-0", "one-2.jar", "one-1.jar"));
  ASSERT_TRUE(stage("1-1", "two.jar"));
  // gone.jar does not exist, which must not stop three.jar from being put in place.
  ASSERT_TRUE(stage("1-2", "three.jar", "gone.jar"));
  std::vector<AppliedAddon> applied = apply_pending_queue(folder, addons, restore, 100).value();
  EXPECT_EQ(applied, (std::vector<AppliedAddon>{{"one-2.jar", "", ""}, {"three.jar", "", ""}}));
  EXPECT_EQ(test::read_file(addons / "one-2.jar"), "1-0");
  // The replaced file moves to the restore folder, prefixed with the number passed to apply: 100
  // gives "100-one-1.jar".
  EXPECT_EQ(test::read_file(restore / "100-one-1.jar"), "old");
  EXPECT_FALSE(fs::exists(addons / "one-1.jar"));
  // The blocked entry stays queued, so a later run can try it again.
  EXPECT_EQ(ids(), std::vector<std::string>{"1-1"});
}

TEST_F(PendingQueue, TwoFilesReplacedUnderOneNameInOneSecondAreBothKept) {
  fs::path addons = home() / "srv" / "mods", restore = home() / "restore";
  for (const char* round : {"1", "2"}) {
    test::write_file(addons / "one-1.jar", std::string("old ") + round);
    ASSERT_TRUE(stage(std::string(round) + "-0", std::string("one-") + round + "0.jar", "one-1.jar"));
    // Both rounds pass 100. The second finds "100-one-1.jar" taken and counts up to 101 instead of
    // overwriting the first copy.
    EXPECT_EQ(apply_pending_queue(folder, addons, restore, 100).value().size(), 1u);
  }
  EXPECT_EQ(test::names_in(restore), (std::vector<std::string>{"100-one-1.jar", "101-one-1.jar"}));
  EXPECT_EQ(test::read_file(restore / "100-one-1.jar"), "old 1");
  EXPECT_EQ(test::read_file(restore / "101-one-1.jar"), "old 2");
}

}  // namespace
}  // namespace ov::addons

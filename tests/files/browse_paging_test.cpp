// Paging through a large local folder: the order read for the first page
// serves the later ones while the folder stands still, and every page is
// what a whole listing of the folder at that moment gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/text.hpp"
#include "core/list_orders.hpp"
#include "files/browse.hpp"
#include "files/local_io.hpp"
#include "files/relative_path.hpp"
#include "servers/server_fixtures.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

// Compares the pages of browse_server_files with a listing the tests build from the same folder. A
// first page stores the sorted names under the folder's canonical path and a stamp of its state;
// later pages may reuse them only while the stamp matches. Tests that count on a kept order
// therefore wait for the folder to settle before asking for a page. A file's size can change
// without touching the folder's times, so a stored order never stands in for the entries' details.
// The last test drives the store directly, with a clock of its own.
platform::UniqueFd open_folder(const fs::path& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Until the file system's clock has moved past the folder's last change, a
// change could leave its times as they are, so its order is not kept.
void wait_until_settled(const fs::path& path) {
  auto fd = open_folder(path);
  // Gives up after 200 looks 5 ms apart, about one second. FAIL returns from this helper only, so
  // the calling test records the failure and still goes on.
  for (int i = 0; i < 200; ++i) {
    auto look = look_at_folder(fd.get());
    if (look && look->settled) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FAIL() << "the clock never passed the folder's last change";
}

FolderStamp stamp_of(const fs::path& path) { return look_at_folder(open_folder(path).get())->stamp; }

// The whole folder as one listing that looks at every entry gives it, in the
// browser's order, with the folders counted.
std::vector<BrowseEntry> whole_listing(const fs::path& path, const std::string& inside) {
  auto listed = list_folder(open_folder(path), kHiddenPrefix, true);
  EXPECT_TRUE(listed) << listed.error();
  std::vector<BrowseEntry> rows;
  // The descriptor handed to list_folder was a temporary and is gone by now, so counting opens the
  // folder a second time.
  auto counting = open_folder(path);
  for (ListedEntry& e : *listed) {
    // The shown name is a lossy UTF-8 form, while the path, the text check and the count start
    // from the raw name, since a lossy one might not lead back to the entry on disk. Folders are
    // never marked as text, and files count 0.
    BrowseEntry row{to_utf8_lossy(e.name), path_in_path(child_path(inside, e.name)), e.directory, e.size, !e.directory && is_text_by_extension(e.name),
                    e.modified_at, e.directory ? count_entries(counting.get(), e.name) : 0};
    rows.push_back(std::move(row));
  }
  sort_browse_entries(rows);
  return rows;
}

std::vector<BrowseEntry> slice(const std::vector<BrowseEntry>& rows, size_t offset, size_t limit) {
  return browse_page_slice(rows, offset, limit);
}

class BrowsePaging : public test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    // With a second server, one relative path such as "big" can stand for two folders on disk.
    second = home() / "srv2";
    fs::create_directories(second);
    ServerInstance one, two;
    one.id = "s1";
    one.name = "one";
    one.path = folder.string();
    two.id = "s2";
    two.name = "two";
    two.path = second.string();
    ASSERT_TRUE(test::add_instances({one, two}));
  }
  // `count` entries in `path`: files in mixed case, names equal but for
  // case, folders holding something, a link, a name that is not UTF-8 and
  // the app's own hidden folders.
  void fill(const fs::path& path, int count, const std::string& stem) {
    fs::create_directories(path / ".ostrivelkane-trash");
    for (int i = 0; i < count; ++i) {
      // Numbers repeat from 500 on. With stem "x", rounds 1 and 501 give ab-x-1.txt and
      // Ab-x-1.txt, equal but for case; rounds 2 and 502 give the very same ab-x-2.txt, so 502
      // becomes z-502.txt. Each round thus adds exactly one entry, and a listing shows `count`
      // plus two: the link and the name that is not UTF-8.
      std::string name = (i % 3 == 0 ? "Ab-" : "ab-") + stem + "-" + std::to_string(i % 500) + (i % 7 == 0 ? ".jar" : ".txt");
      if (i % 50 == 0) {
        fs::create_directories(path / ("dir-" + std::to_string(i)) / "inside");
      } else if (!fs::exists(path / name)) {
        test::write_file(path / name, std::string(static_cast<size_t>(i % 13), 'x'));
      } else {
        test::write_file(path / ("z-" + std::to_string(i) + ".txt"), "");
      }
    }
    // dir-0 comes from the first round, so `count` has to be at least 1 for this link to lead
    // anywhere.
    fs::create_directory_symlink(path / "dir-0", path / "Dir-link");
    test::write_file(path / std::string("bad-\xff.txt"), "");
  }
  Result<BrowsePage> page(const std::string& id, const std::string& path, uint32_t offset,
                          std::optional<uint32_t> limit = std::nullopt) {
    // Offset 0 is passed on as no offset at all, so the first page is tested the way a caller
    // without one asks for it.
    return browse_server_files(app, id, path, offset ? std::optional<uint32_t>(offset) : std::nullopt, limit);
  }
  fs::path second;
};

TEST_F(BrowsePaging, PagesOfAnUnchangedFolderAgreeWithOneWholeListing) {
  fs::path big = folder / "big";
  fill(big, 1200, "x");
  wait_until_settled(big);
  auto whole = whole_listing(big, "big");
  ASSERT_EQ(whole.size(), 1202u) << "the hidden folder is left out, the name that is not UTF-8 is shown";

  struct Case {
    uint32_t offset;
    std::optional<uint32_t> limit;
  } cases[] = {{0, std::nullopt}, {500, std::nullopt}, {1000, std::nullopt}, {1199, 7},
               {5000, std::nullopt}, {3, 0}, {700, 10000}};
  ASSERT_TRUE(page("s1", "big", 0));
  std::string canonical = fs::canonical(big).string();
  // The lookup needs the same canonical path and an equal stamp, so nothing may change in the
  // folder between the page and this line.
  EXPECT_TRUE(browse_folder_orders().find(canonical, stamp_of(big))) << "the first page keeps the folder's order";
  for (const Case& c : cases) {
    auto got = page("s1", "big", c.offset, c.limit);
    ASSERT_TRUE(got) << got.error();
    // Page lengths are held between 1 and 500: no limit gives 500, 0 gives 1 and 10000 gives 500.
    // Offset 1199 with limit 7 reaches only the last three of 1202 entries, and offset 5000 is
    // reported as 1202 with no entries.
    size_t length = std::clamp<uint32_t>(c.limit.value_or(500), 1, 500);
    EXPECT_EQ(got->total, 1202u);
    EXPECT_EQ(got->offset, std::min<uint64_t>(c.offset, 1202));
    EXPECT_EQ(got->entries, slice(whole, c.offset, length)) << "offset " << c.offset;
  }
}

TEST_F(BrowsePaging, AChangeBetweenPagesShowsOnTheNextPage) {
  struct Case {
    std::string what;
    // Adding, removing or renaming an entry changes the folder's own times. Growing f-12.txt in
    // place does not, so there a kept order may still serve while the size has to be read afresh.
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"a file added", [](const fs::path& p) { test::write_file(p / "f-new.txt", "new"); }},
      {"a file removed", [](const fs::path& p) { fs::remove(p / "f-09.txt"); }},
      {"a file renamed", [](const fs::path& p) { fs::rename(p / "f-11.txt", p / "A-first.txt"); }},
      {"a file made a folder", [](const fs::path& p) {
         fs::remove(p / "f-10.txt");
         fs::create_directories(p / "f-10.txt" / "inside");
       }},
      {"a file grown in place", [](const fs::path& p) {
         std::ofstream(p / "f-12.txt", std::ios::app) << "grown";
       }},
      {"a folder filled", [](const fs::path& p) { test::write_file(p / "d-1" / "more", ""); }},
  };
  for (const Case& c : cases) {
    fs::path place = folder / "change";
    // Each case rebuilds the folder under the same path, so an order kept in the case before must
    // be told apart by its stamp.
    fs::remove_all(place);
    fs::create_directories(place / "d-1");
    for (int i = 0; i < 20; ++i) test::write_file(place / ("f-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"), "");
    wait_until_settled(place);
    auto first = page("s1", "change", 0, 10);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->entries, slice(whole_listing(place, "change"), 0, 10)) << c.what;
    // The change comes after the first page on purpose: by now an order may be kept that no longer
    // fits the folder.
    c.change(place);
    auto next = page("s1", "change", 10, 10);
    ASSERT_TRUE(next) << next.error();
    auto now = whole_listing(place, "change");
    EXPECT_EQ(next->total, now.size()) << c.what;
    EXPECT_EQ(next->entries, slice(now, 10, 10)) << c.what;
  }
}

TEST_F(BrowsePaging, ServersAndFoldersKeepTheirOwnOrders) {
  fill(folder / "big", 60, "one");
  fill(second / "big", 80, "two");
  fill(folder / "other", 40, "three");
  for (const fs::path& p : {folder / "big", second / "big", folder / "other"}) wait_until_settled(p);
  struct Place {
    std::string id, path;
    fs::path disk;
  } places[] = {{"s1", "big", folder / "big"}, {"s2", "big", second / "big"}, {"s1", "other", folder / "other"}};
  // With the offsets in the outer loop the three folders take turns, so each later page is asked
  // for after the other folders were read. An order mixed up between servers or paths would show.
  // "other" has 42 entries, so its last page holds two.
  for (uint32_t offset : {0u, 20u, 40u})
    for (const Place& p : places) {
      auto got = page(p.id, p.path, offset, 20);
      ASSERT_TRUE(got) << got.error();
      auto whole = whole_listing(p.disk, p.path);
      EXPECT_EQ(got->total, whole.size()) << p.id << " " << p.path;
      EXPECT_EQ(got->entries, slice(whole, offset, 20)) << p.id << " " << p.path << " from " << offset;
    }
}

TEST_F(BrowsePaging, AKeptOrderNamingWhatIsGoneGivesWayToAFreshListing) {
  // As if an entry went between the reading and the page, the folder's
  // times unchanged: the page is served from a listing that looks at every
  // entry instead.
  fs::path place = folder / "gone";
  for (const char* name : {"a", "b", "c", "d"}) test::write_file(place / name, name);
  FolderOrder stale;
  for (std::string name : {"a", "b", "vanished", "c", "d"}) {
    // A row holds where its name starts in the joined string and its length, so it is pushed
    // before the name is appended: "vanished" starts at 2 with length 8, and "c" follows at 10.
    stale.rows.push_back({stale.names.size(), static_cast<uint32_t>(name.size()), false});
    stale.names += name;
  }
  // Kept under the folder's present stamp, so a lookup accepts it as current although one name in
  // it does not exist.
  browse_folder_orders().keep(fs::canonical(place).string(), stamp_of(place),
                              std::make_shared<const FolderOrder>(std::move(stale)));
  // Both pages would meet the missing name in the planted order: offset 1 covers b and vanished,
  // offset 2 covers vanished and c. The right answers are b, c and then c, d.
  for (uint32_t offset : {1u, 2u}) {
    auto got = page("s1", "gone", offset, 2);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->total, 4u);
    EXPECT_EQ(got->entries, slice(whole_listing(place, "gone"), offset, 2)) << offset;
  }
}

TEST(BrowseFolderOrders, FewFoldersFewNamesAndOnlyForAShortWhile) {
  auto now = std::chrono::steady_clock::time_point{};
  // The limits are 2 folders, 10 names in all and 1000 ms. The clock reads `now` by reference, so
  // the test moves time by changing that variable instead of sleeping.
  FolderOrders orders({2, 10, std::chrono::milliseconds(1000)}, [&] { return now; });
  auto order_of = [](size_t names) {
    auto order = std::make_shared<FolderOrder>();
    for (size_t i = 0; i < names; ++i) order->rows.push_back({0, 0, false});
    return std::shared_ptr<const FolderOrder>(order);
  };
  FolderStamp stamp{1, 2, {3, 4}, {5, 6}};
  FolderStamp moved = stamp;
  // One nanosecond in the change time is enough to make a different stamp.
  moved.changed.tv_nsec += 1;

  orders.keep("/a", stamp, order_of(3));
  EXPECT_TRUE(orders.find("/a", stamp));
  EXPECT_FALSE(orders.find("/a", moved)) << "a folder changed since";
  EXPECT_FALSE(orders.find("/b", stamp));

  orders.keep("/b", stamp, order_of(3));
  // Three orders of 3 names make 9, within the name limit, so it is the folder limit that pushes
  // /a out.
  orders.keep("/c", stamp, order_of(3));
  EXPECT_EQ(orders.folders(), 2u);
  EXPECT_FALSE(orders.find("/a", stamp)) << "the oldest goes first";

  // Dropping /b alone meets both limits again: two folders, and 3 + 6 = 9 names.
  orders.keep("/d", stamp, order_of(6));
  EXPECT_EQ(orders.names(), 9u);
  EXPECT_FALSE(orders.find("/b", stamp)) << "names beyond the limit push the oldest out";
  EXPECT_TRUE(orders.find("/c", stamp));

  // The 3 old names of /c stop counting when the 4 new ones come in: 6 + 4 = 10, exactly the limit
  // and still allowed. Counting both would give 13 and push /d out.
  orders.keep("/c", moved, order_of(4));
  EXPECT_EQ(orders.folders(), 2u) << "a folder read again replaces its order";
  EXPECT_EQ(orders.names(), 10u);

  // 11 names exceed the limit even alone, so the order is turned away without pushing out those
  // already kept.
  orders.keep("/huge", stamp, order_of(11));
  EXPECT_FALSE(orders.find("/huge", stamp)) << "an order above the name limit is not kept";
  EXPECT_EQ(orders.names(), 10u);

  // An age of exactly 1000 ms is already too old. Both counts fall to zero, so /d has gone as
  // well, though it was never looked up.
  now += std::chrono::milliseconds(1000);
  EXPECT_FALSE(orders.find("/c", moved)) << "kept only a short while";
  EXPECT_EQ(orders.folders(), 0u);
  EXPECT_EQ(orders.names(), 0u);
}

}  // namespace
}  // namespace ov::files

/*
 * Appends entries through append_audit_entry, then checks either the raw audit-log.json or the
 * answer of list_audit_entries. The two views differ: the file holds all servers mixed, oldest
 * first, while a listing holds one server, newest first. Some tests write a prepared log before
 * appending, to reach the size limit, taken ids or an unreadable file at once. Tests that list
 * must register their servers first, because a listing is refused for an id the instance store
 * doesn't know.
 */
#include "core/audit_log.hpp"

#include <set>
#include <thread>

#include "core/helpers.hpp"
#include "json/json.hpp"
#include "servers/instance_store.hpp"
#include "servers/server_audit.hpp"
#include "state/app.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

class AuditLogTest : public test::TempHomeTest {
 protected:
  fs::path file() const { return app_dir() / "audit-log.json"; }

  // Parses the file itself instead of calling list_audit_entries, so entries of unregistered
  // servers and the order on disk can be seen. A file that doesn't parse fails the test and gives
  // an empty list.
  std::vector<AuditEntry> stored() const {
    auto entries = json::parse_json<std::vector<AuditEntry>>(test::read_file(file()));
    EXPECT_TRUE(entries) << entries.error();
    return entries.value_or(std::vector<AuditEntry>{});
  }

  // Returns void because ASSERT_TRUE needs it; a failed save leaves only this helper, not the
  // calling test.
  void register_servers(std::initializer_list<const char*> ids) {
    std::vector<ServerInstance> list;
    for (const char* id : ids) {
      ServerInstance s;
      s.id = id;
      s.name = id;
      s.path = (home() / id).string();
      list.push_back(s);
    }
    ASSERT_TRUE(save_instances(list));
  }

  // The id is the second turned into milliseconds, so at = 100 gives "audit-100000". Two entries
  // of the same second share an id here.
  static AuditEntry entry(std::string server, uint64_t at, std::string detail) {
    return {"audit-" + std::to_string(at * 1000), std::move(server), "서버", "시작", std::move(detail), at};
  }

  App app;
};

TEST_F(AuditLogTest, AnEntryIsMadeFromTheCallersTextsAndTheClock) {
  // Reading the clock before and after the append brackets createdAt without fixing a time.
  uint64_t before = unix_time_secs();
  append_audit_entry(app, "s1", "백업", audit_action("백업 생성", AuditPlace::Ssh), "world.zip");
  auto entries = stored();
  ASSERT_EQ(entries.size(), 1u);
  const AuditEntry& e = entries[0];
  EXPECT_EQ(e.serverId, "s1");
  EXPECT_EQ(e.category, "백업");
  EXPECT_EQ(e.action, "백업 생성 (SSH)");
  EXPECT_EQ(e.detail, "world.zip");
  EXPECT_GE(e.createdAt, before);
  EXPECT_LE(e.createdAt, unix_time_secs());
  ASSERT_TRUE(e.id.starts_with("audit-"));
  // Skips the six characters of "audit-"; the rest is in milliseconds, so it is divided by 1000
  // before it is compared with seconds.
  uint64_t ms = std::stoull(e.id.substr(6));
  EXPECT_GE(ms / 1000, before);
  EXPECT_EQ(test::read_file(file()).substr(0, 8), "[\n  {\n  ") << "pretty, two blanks a level";
}

TEST_F(AuditLogTest, ActionsMarkWhereTheServerLives) {
  EXPECT_EQ(audit_action("시작", AuditPlace::Local), "시작");
  EXPECT_EQ(audit_action("백업 생성", AuditPlace::Ssh), "백업 생성 (SSH)");
  EXPECT_EQ(audit_action("애드온 제거", AuditPlace::Panel), "애드온 제거 (패널)");
}

TEST_F(AuditLogTest, DetailsAreCutTo500CharactersNotBytes) {
  std::string korean;
  // This syllable takes three bytes in UTF-8, so 500 characters are 1500 bytes. A cut at 500 bytes
  // would fall inside the 167th character.
  for (int i = 0; i < 600; ++i) korean += "가";
  std::string ascii(500, 'a');
  append_audit_entry(app, "s1", "파일", "저장", korean);
  append_audit_entry(app, "s1", "파일", "저장", ascii);
  // One character over the limit: the "b" is lost, while the row before, exactly 500 long, stays
  // whole.
  append_audit_entry(app, "s1", "파일", "저장", ascii + "b");
  auto entries = stored();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].detail.size(), 1500u);
  EXPECT_EQ(entries[0].detail, korean.substr(0, 1500));
  EXPECT_EQ(entries[1].detail, ascii);
  EXPECT_EQ(entries[2].detail, ascii);
}

TEST_F(AuditLogTest, TheNewest1000AreKeptOldestFirst) {
  std::vector<AuditEntry> full;
  for (uint64_t i = 0; i < 1000; ++i) full.push_back(entry("s1", 100 + i, "old " + std::to_string(i)));
  test::write_file(file(), json::to_pretty(full));

  append_audit_entry(app, "s1", "서버", "시작", "new");
  auto entries = stored();
  ASSERT_EQ(entries.size(), 1000u);
  // 1000 old entries and one new make 1001, so just "old 0" falls out and every other entry moves
  // down one place: "old 999" goes from index 999 to 998.
  EXPECT_EQ(entries.front().detail, "old 1");
  EXPECT_EQ(entries[998].detail, "old 999");
  EXPECT_EQ(entries.back().detail, "new");
}

TEST_F(AuditLogTest, EightThreadsAppendingAtOnceLoseNothing) {
  // 8 times 25 is 200 entries, well under the limit of 1000, so a missing one can't be explained
  // by trimming.
  constexpr int kThreads = 8, kEach = 25;
  {
    // The jthreads join when this block ends, so the file is read only after the last append.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([this, t] {
        for (int k = 0; k < kEach; ++k)
          append_audit_entry(app, "s" + std::to_string(t), "서버", "시작", std::to_string(k));
      });
  }
  auto entries = stored();
  ASSERT_EQ(entries.size(), size_t{kThreads * kEach});
  // Server and detail together name one append, so the set reaches 200 only if none was lost or
  // written twice over another.
  std::set<std::pair<std::string, std::string>> seen;
  std::set<std::string> ids;
  for (const auto& e : entries) {
    seen.insert({e.serverId, e.detail});
    ids.insert(e.id);
  }
  EXPECT_EQ(seen.size(), size_t{kThreads * kEach});
  EXPECT_EQ(ids.size(), size_t{kThreads * kEach}) << "entries of one millisecond share no id";
  // each thread's entries stay in its own order
  for (int t = 0; t < kThreads; ++t) {
    // Counts up per server: its entries must read 0, 1, 2 and so on in file order, however the
    // threads were mixed.
    int next = 0;
    for (const auto& e : entries) {
      if (e.serverId == "s" + std::to_string(t)) {
        EXPECT_EQ(e.detail, std::to_string(next++));
      }
    }
  }
}

TEST_F(AuditLogTest, ANewEntryTakesTheNextMillisecondNoEntryHas) {
  // the next three seconds of ids are taken, as a burst of changes leaves them
  uint64_t now_ms = unix_time_millis();
  std::vector<AuditEntry> taken;
  // Writes 3000 entries, more than the log keeps, so the ids of the oldest 2001 are gone after the
  // append. The new id must still avoid them.
  for (uint64_t ms = now_ms; ms < now_ms + 3000; ++ms)
    taken.push_back({"audit-" + std::to_string(ms), "s1", "서버", "시작", "", ms / 1000});
  test::write_file(file(), json::to_pretty(taken));

  append_audit_entry(app, "s1", "서버", "시작", "new");
  auto entries = stored();
  ASSERT_EQ(entries.size(), 1000u);
  const std::string& id = entries.back().id;
  ASSERT_TRUE(id.starts_with("audit-"));
  // Only digits may follow the prefix; otherwise stoull would stop early and compare just part of
  // the id.
  ASSERT_EQ(id.find_first_not_of("0123456789", 6), std::string::npos) << id;
  EXPECT_GE(std::stoull(id.substr(6)), now_ms + 3000) << "past every taken one, the dropped oldest too";
}

// Listing treats broken JSON as an empty log, and the next append starts a new file. The broken
// bytes must survive unchanged under a name that begins with audit-log.json.bad-.
TEST_F(AuditLogTest, AnUnreadableLogListsAsEmptyAndIsKeptAsideOnTheNextAppend) {
  register_servers({"s1"});
  test::write_file(file(), "[{\"id\": ");
  EXPECT_EQ(list_audit_entries(app, "s1"), std::vector<AuditEntry>{});

  append_audit_entry(app, "s1", "서버", "시작", "");
  EXPECT_EQ(stored().size(), 1u);
  size_t kept = 0;
  for (const auto& f : fs::directory_iterator(app_dir()))
    if (f.path().filename().string().starts_with("audit-log.json.bad-")) {
      ++kept;
      EXPECT_EQ(test::read_file(f.path()), "[{\"id\": ");
    }
  EXPECT_EQ(kept, 1u);
}

TEST_F(AuditLogTest, ListsOneServersNewest100NewestFirst) {
  register_servers({"a", "b"});
  std::vector<AuditEntry> log;
  for (uint64_t i = 0; i < 150; ++i) {
    log.push_back(entry("a", 1000 + i, "a" + std::to_string(i)));
    log.push_back(entry("b", 5000 + i, "b" + std::to_string(i)));
  }
  // Has the same createdAt as "a149", 1149, and is listed after it, so a tie keeps file order.
  log.push_back(entry("a", 1149, "same second, appended later"));
  // Would come first by its time, 9999, if ids were matched by their beginning.
  log.push_back(entry("ab", 9999, "another server whose id starts alike"));
  test::write_file(file(), json::to_pretty(log));

  auto listed = list_audit_entries(app, "a");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 100u);
  EXPECT_EQ((*listed)[0].detail, "a149");
  EXPECT_EQ((*listed)[1].detail, "same second, appended later");
  EXPECT_EQ((*listed)[2].detail, "a148");
  // The tie takes one of the 100 places, so index k from 2 on holds a(150 - k): index 2 is a148
  // and index 99 is a51.
  EXPECT_EQ(listed->back().detail, "a51");
  for (const auto& e : *listed) EXPECT_EQ(e.serverId, "a");
}

// An id outside the instance store gets an error and not an empty list.
TEST_F(AuditLogTest, AnUnregisteredServerIsRefusedEvenWithEntries) {
  register_servers({"a"});
  append_audit_entry(app, "gone", "서버", "시작", "");
  EXPECT_EQ(list_audit_entries(app, "gone"), fail("서버를 찾을 수 없어요."));
}

}  // namespace
}  // namespace ov

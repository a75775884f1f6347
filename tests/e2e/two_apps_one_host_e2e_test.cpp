// Two apps (two data folders: two administrators' computers, each a
// build/ostrivelkane-call of its own) writing the same file of one server
// folder on a real sshd at once: the file is always exactly one writer's
// bytes, an added file is never put over another's, and an answer of ok
// means that writer's bytes are what is there; and backing it up in the same
// second, each backup lands whole under a name of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "backups/ssh_backup.hpp"
#include "e2e/live_call.hpp"
#include "servers/instance_store.hpp"
#include "servers/three_places.hpp"
#include "ssh/connection.hpp"
#include "ssh/files.hpp"
#include "ssh/server_fixture.hpp"
#include "support/noise.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::read_file;
using test::write_file;

constexpr size_t kBlock = 64 * 1024;

// A file of `size` bytes whose every 64 KiB block starts with the writer's
// letter and the block's number (the rest is a hole): two writers' files, or
// a mix of them, never read alike.
void labelled_file(const fs::path& path, char writer, uint64_t size) {
  fs::create_directories(path.parent_path());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (uint64_t at = 0; at < size; at += kBlock) {
    std::string label = std::string(1, writer) + std::to_string(at / kBlock) + "\n";
    label.resize(std::min<uint64_t>(label.size(), size - at));
    ASSERT_EQ(::pwrite(fd, label.data(), label.size(), static_cast<off_t>(at)), static_cast<ssize_t>(label.size()));
  }
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  std::string piece_a(1 << 20, '\0'), piece_b(1 << 20, '\0');
  while (in_a && in_b) {
    in_a.read(piece_a.data(), static_cast<std::streamsize>(piece_a.size()));
    in_b.read(piece_b.data(), static_cast<std::streamsize>(piece_b.size()));
    if (in_a.gcount() != in_b.gcount() || piece_a.compare(0, in_a.gcount(), piece_b, 0, in_b.gcount()) != 0) return false;
  }
  return true;
}

class TwoApps : public test::RemoteServerTest {
 protected:
  fs::path second_home;
  std::optional<test::LiveCall> first, second;

  void SetUp() override {
    RemoteServerTest::SetUp();
    ServerInstance there;
    there.id = id, there.name = "There", there.path = srv.string(), there.remoteHost = "h1";
    ASSERT_TRUE(test::add_instances({there}));
    fs::remove(srv / "server.jar");
    // the other computer knows the same host and server, in a data folder of its own
    second_home = home() / "second-computer";
    fs::create_directories(second_home / "data");
    fs::copy(app_dir(), second_home / "data" / app_dir().filename(), fs::copy_options::recursive);
    first.emplace();
    second.emplace(std::vector<std::string>{},
                   std::vector<std::pair<std::string, std::string>>{{"XDG_DATA_HOME", (second_home / "data").string()}});
    // both logged in before the race
    for (test::LiveCall* app : {&*first, &*second})
      ASSERT_TRUE(app->run(window("browse_server_files", {{"path", ""}}), 60s).contains("ok")) << app->errors();
  }
  void TearDown() override {
    first.reset();
    second.reset();
    RemoteServerTest::TearDown();
  }

  Json window(const std::string& command, Json args) {
    args["id"] = id;
    return {{"cmd", command}, {"args", std::move(args)}, {"road", "window"}};
  }

  // The working files of writes of `name` in a folder of the server, with their sizes.
  std::map<std::string, uintmax_t> working_files_of(const std::string& name, const std::string& into = "") const {
    std::map<std::string, uintmax_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(srv / into, ec)) {
      std::string file = entry.path().filename();
      if (file.starts_with("." + name + ".") && file.ends_with(".uploading"))
        out[file] = entry.file_size(ec);
    }
    return out;
  }
  // Waits until a working file of `name` holds `bytes`; false after 60 s.
  bool written(const std::string& name, uintmax_t bytes) const {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms))
      for (const auto& [file, size] : working_files_of(name))
        if (size >= bytes) return true;
    return false;
  }
  size_t records_left() const {
    size_t count = 0;
    for (const fs::path& dir : {app_dir() / "ssh-working", second_home / "data" / app_dir().filename() / "ssh-working"}) {
      std::error_code ec;
      if (fs::exists(dir, ec)) count += static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    return count;
  }

  // Both apps send their call; the second once the first's working file of
  // `name` holds `gap_bytes` (at once for 0), or `gap` after the first.
  std::pair<Json, Json> race(const std::string& name, const Json& first_call, const Json& second_call,
                             uint64_t gap_bytes, std::chrono::milliseconds gap) {
    auto one = std::async(std::launch::async, [&] { return first->run(first_call, 180s); });
    if (gap_bytes > 0) { EXPECT_TRUE(written(name, gap_bytes)) << "the first write never got that far"; }
    std::this_thread::sleep_for(gap);
    auto two = std::async(std::launch::async, [&] { return second->run(second_call, 180s); });
    return {one.get(), two.get()};
  }
};

TEST_F(TwoApps, AddingOneFileAtOnceLandsOneWritersBytesAndOnlyItAnswersOk) {
  struct Row {
    uint64_t first_size, second_size;
    uint64_t gap_bytes;  // the second starts once the first has sent this much (0: at once)
    int rounds;
    bool new_folder = false;  // into a folder that neither has made yet
  };
  const Row rows[] = {
      {200u << 20, 50u << 20, 31u << 20, 1},  // the second, shorter, ends first
      {24u << 20, 96u << 20, 8u << 20, 1},    // the first ends first
      {4u << 20, 4u << 20, 0, 6},             // both at once: their moves meet
      {0, 1u << 20, 0, 2},                    // an empty file against a full one
      {1u << 20, 1u << 20, 0, 6, true},       // both make its folders too
  };
  const std::string taken = "이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.";
  int round_no = 0;
  for (const Row& row : rows) {
    for (int round = 0; round < row.rounds; ++round, ++round_no) {
      std::string name = "big" + std::to_string(round_no) + ".bin";
      std::string into = row.new_folder ? "new" + std::to_string(round_no) + "/deeper" : "";
      SCOPED_TRACE(name + ": " + std::to_string(row.first_size) + " / " + std::to_string(row.second_size) + " bytes, gap " +
                   std::to_string(row.gap_bytes));
      fs::path a = home() / "pick-a" / name, b = home() / "pick-b" / name;
      labelled_file(a, 'A', row.first_size);
      labelled_file(b, 'B', row.second_size);
      auto add = [&](const fs::path& source) {
        return window("add_server_files", {{"path", into}, {"sources", {source.string()}}, {"merge", false}});
      };
      auto [reply_a, reply_b] = race(name, add(a), add(b), row.gap_bytes, 0ms);
      fs::path landed = srv / into / name;
      bool is_a = same_bytes(landed, a), is_b = same_bytes(landed, b);
      EXPECT_TRUE(is_a != is_b) << "the file is exactly one writer's: A " << is_a << ", B " << is_b << ", "
                                << fs::file_size(landed) << " bytes";
      // the one whose bytes are there says so; the other was told the name is taken
      const Json ok = {{"ok", 1}}, refused = {{"err", name + taken}};
      EXPECT_EQ(reply_a, is_a ? ok : refused);
      EXPECT_EQ(reply_b, is_b ? ok : refused);
      std::printf("%s: %s landed\n", name.c_str(), is_a ? "the first" : is_b ? "the second" : "neither");
      EXPECT_EQ(working_files_of(name, into), (std::map<std::string, uintmax_t>{}));
      EXPECT_EQ(records_left(), 0u);
      fs::remove(landed);
      fs::remove(a);
      fs::remove(b);
    }
  }
}

TEST_F(TwoApps, SavingOneFileAtOnceLeavesOneWritersTextAndItAnsweredOk) {
  struct Row {
    size_t first_size, second_size;
    std::chrono::milliseconds gap;  // the second starts this long after the first
    int rounds;
  };
  const Row rows[] = {
      {200'000, 100'000, 0ms, 10},
      {100'000, 200'000, 0ms, 10},
      {50'000, 50'000, 3ms, 10},
      {900'000, 2'000, 15ms, 6},
  };
  const std::string replaced = "을(를) 다른 곳에서 같은 때에 저장해서, 방금 저장한 내용이 남지 않았어요. 파일을 다시 열어 확인해주세요.";
  const fs::path file = srv / "server.properties";
  int both_ok = 0, one_replaced = 0;
  for (const Row& row : rows) {
    for (int round = 0; round < row.rounds; ++round) {
      SCOPED_TRACE(std::to_string(row.first_size) + " / " + std::to_string(row.second_size) + " bytes, gap " +
                   std::to_string(row.gap.count()) + " ms, round " + std::to_string(round));
      std::string text_a = "motd=A" + std::to_string(round) + "\n" + std::string(row.first_size, 'a');
      std::string text_b = "motd=B" + std::to_string(round) + "\n" + std::string(row.second_size, 'b');
      auto save = [&](const std::string& text) {
        return window("save_editable_file", {{"path", "server.properties"}, {"content", text}});
      };
      auto [reply_a, reply_b] = race("server.properties", save(text_a), save(text_b), 0, row.gap);
      std::string there = test::read_file(file);
      bool is_a = there == text_a, is_b = there == text_b;
      ASSERT_TRUE(is_a != is_b) << "the file is exactly one writer's text: " << there.size() << " bytes";
      const Json ok = {{"ok", nullptr}};
      const Json lost = {{"err", file.string() + replaced}};
      // the writer whose text is there answered ok; the other answered ok
      // before it was replaced, or was told its text did not stay
      EXPECT_EQ(is_a ? reply_a : reply_b, ok);
      const Json& other = is_a ? reply_b : reply_a;
      EXPECT_TRUE(other == ok || other == lost) << other;
      both_ok += other == ok;
      one_replaced += other == lost;
      EXPECT_EQ(working_files_of("server.properties"), (std::map<std::string, uintmax_t>{}));
      EXPECT_EQ(records_left(), 0u);
    }
  }
  std::printf("both ok %d times, one told its text was replaced %d times\n", both_ok, one_replaced);
}

// One app uploads a folder of many files while the other adds one file of
// the same name into it: the file is exactly one writer's, and the one whose
// bytes are there is the one that answered ok; the folder upload, which never
// replaces what came after its look, fails on it instead.
TEST_F(TwoApps, AFolderUploadAndAFileAddedIntoItAtOnceLandOneWritersBytes) {
  fs::path folder = home() / "pick-a" / "plugins";
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) write_file(folder / ("p" + std::to_string(i) + ".txt"), "A" + std::to_string(i) + std::string(200'000, 'a'));
  fs::path b = home() / "pick-b" / "p150.txt";
  write_file(b, "B150");
  const std::chrono::milliseconds gaps[] = {0ms, 100ms, 400ms, 1500ms};
  int round = 0;
  for (std::chrono::milliseconds gap : gaps) {
    SCOPED_TRACE("the file " + std::to_string(gap.count()) + " ms after the folder");
    std::string into = "round" + std::to_string(round++);
    fs::create_directories(srv / into);
    auto [folder_reply, file_reply] =
        race("plugins", window("add_server_files", {{"path", into}, {"sources", {folder.string()}}, {"merge", false}}),
             window("add_server_files", {{"path", into + "/plugins"}, {"sources", {b.string()}}, {"merge", false}}), 0, gap);
    fs::path landed = srv / into / "plugins" / "p150.txt";
    bool is_a = same_bytes(landed, folder / "p150.txt"), is_b = same_bytes(landed, b);
    ASSERT_TRUE(is_a != is_b) << read_file(landed).substr(0, 10);
    std::printf("%lld ms: the %s landed\n", static_cast<long long>(gap.count()), is_a ? "folder" : "file");
    EXPECT_EQ(is_a ? folder_reply : file_reply, (Json{{"ok", is_a ? kFiles : 1}}));
    if (is_a) EXPECT_EQ(file_reply, (Json{{"err", "p150.txt이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요."}}));
    else EXPECT_EQ(folder_reply, (Json{{"err", landed.string() + "에 이미 무언가 있어요. 다른 이름을 골라주세요."}}));
    for (const auto& entry : fs::recursive_directory_iterator(srv / into))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".uploading")) << entry.path();
    EXPECT_EQ(records_left(), 0u);
  }
}

// Both apps back the server up at once, round after round, so that their
// backups share their second: each lands whole under a name of its own, and
// every one is listed.
TEST_F(TwoApps, BackupsOfOneServerInTheSameSecondLandWholeAndListed) {
  fs::create_directories(srv / "world" / "region");
  write_file(srv / "world" / "level.dat", "LEVEL");
  const std::string region = test::noise(512u << 10, 3);
  write_file(srv / "world" / "region" / "r.0.0.mca", region);
  const Json backup = window("create_backup", {{"note", "n"}});
  std::set<std::string> names;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto [reply_a, reply_b] = race("", backup, backup, 0, 0ms);
    for (const Json& reply : {reply_a, reply_b}) {
      ASSERT_TRUE(reply.contains("ok")) << reply;
      names.insert(reply["ok"]["fileName"].get<std::string>());
    }
  }
  EXPECT_EQ(names.size(), 2u * kRounds) << "every backup has a name of its own";
  std::set<std::string> listed;
  for (const BackupFile& row : list_ssh_backups(*find_instance(id))) listed.insert(row.fileName);
  EXPECT_EQ(listed, names);
  fs::path backups = sshd.dir() / "root" / ".ostrivelkane-backups" / "srv one";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto member = test::run_program({"tar", "-xzOf", (backups / name).string(), "./world/region/r.0.0.mca"});
    EXPECT_TRUE(member.status.success()) << member.err;
    EXPECT_TRUE(member.out == region) << "whole: " << member.out.size() << " bytes";
  }
  EXPECT_EQ(test::names_in(backups).size(), names.size()) << "no working file left";
}

// One app, and a host whose mv lets another writer's file in at once after ours.
class AnotherWriter : public test::ThreePlacesTest {};

TEST_F(AnotherWriter, ASaveWhoseFileAnotherWriterReplacedAtOnceIsNoSuccess) {
  // the host's mv, and then another writer's file put in place at once
  fs::path bin = sshd.dir() / "racing-bin", trigger = sshd.dir() / "race";
  write_file(bin / "mv", "#!/bin/sh\n/usr/bin/mv \"$@\" || exit $?\nfor last; do :; done\n[ -f '" + trigger.string() +
                             "' ] || exit 0\nprintf 'theirs\\n' > \"$last.theirs\" && /usr/bin/mv -f -- \"$last.theirs\" \"$last\"\n");
  fs::permissions(bin / "mv", fs::perms::owner_all);
  sshd.login_path = bin.string() + ":/usr/bin:/bin";
  sshd.start('A');
  forget_ssh_connection("h1");
  write_file(srv / "server.properties", "motd=a\n");
  auto save = [&] {
    return call(files::Place::Ssh, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=ours\n"}});
  };
  EXPECT_EQ(save(), "null");
  EXPECT_EQ(read_file(srv / "server.properties"), "motd=ours\n");
  write_file(trigger, "");
  EXPECT_EQ(save(), "error: " + replaced_meanwhile_text((srv / "server.properties").string()));
  EXPECT_EQ(read_file(srv / "server.properties"), "theirs\n");
  EXPECT_EQ(test::names_in(srv), std::vector<std::string>{"server.properties"});
}

}  // namespace
}  // namespace ov


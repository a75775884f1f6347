// Files sent to an SSH host arrive whole or not at all. The host's SFTP
// child is a program of the test around OpenSSH's sftp-server, so that it
// can be killed or stopped in the middle of a file, or given a file size
// limit as a full disk would; after each fault nothing of the call is left
// under a final name unless whole, no working file stays behind, and the
// same call works again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "modpacks/mrpack_import.hpp"
#include "servers/three_places.hpp"
#include "ssh/connection.hpp"
#include "support/tiny_zip.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
using Where = files::Place;
using test::read_file;
using test::write_file;

class WholeUploads : public test::ThreePlacesTest {
 protected:
  fs::path pids, size_limit, stop_at_start;

  void SetUp() override {
    ThreePlacesTest::SetUp();
    pids = sshd.dir() / "sftp-pids";
    size_limit = sshd.dir() / "sftp-size-limit";
    stop_at_start = sshd.dir() / "sftp-stop-at-start";
    fs::path wrapper = sshd.dir() / "sftp-wrapper";
    // a file size limit stands for a full disk: the write fails, the child lives on
    write_file(wrapper, "#!/bin/bash\necho $$ >> " + shell(pids) + "\nif [ -f " + shell(size_limit) +
                            " ]; then trap '' XFSZ; ulimit -f \"$(cat " + shell(size_limit) + ")\"; fi\n[ -f " +
                            shell(stop_at_start) + " ] && kill -STOP $$\nexec /usr/lib/openssh/sftp-server\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    sshd.sftp_command = wrapper.string();
    sshd.start('A');
    forget_ssh_connection("h1");
  }

  // Every SFTP child still there goes, stopped ones included, checked by
  // name so that a number reused meanwhile is never hit.
  void TearDown() override {
    for (pid_t pid : children()) {
      auto name = test::run_program({"ps", "-o", "comm=", "-p", std::to_string(pid)}).out;
      if (name.starts_with("sftp-server") || name.starts_with("sftp-wrapper")) {
        ::kill(pid, SIGKILL);
        ::kill(pid, SIGCONT);
      }
    }
    ThreePlacesTest::TearDown();
  }

  static std::string shell(const fs::path& path) { return "'" + path.string() + "'"; }

  std::vector<pid_t> children() const {
    std::vector<pid_t> out;
    if (!fs::exists(pids)) return out;
    for (const std::string& line : split_lines(read_file(pids)))
      if (!line.empty()) out.push_back(static_cast<pid_t>(std::stol(line)));
    return out;
  }

  // The working files below the server folder on the host, with their sizes.
  std::map<std::string, uintmax_t> working_files() const {
    std::map<std::string, uintmax_t> out;
    for (const auto& entry : fs::recursive_directory_iterator(srv)) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(".uploading")) out[entry.path().lexically_relative(srv).string()] = entry.file_size();
    }
    return out;
  }

  // A working file of a write of `name` in the server folder: ".<name>.<its token>.uploading".
  bool holds_working_file_of(const std::string& name) const {
    for (const auto& [path, size] : working_files())
      if (path.starts_with("." + name + ".") && path.size() > name.size() + 12) return true;
    return false;
  }

  // Sends `signal` to the newest SFTP child once a working file on the host
  // holds `bytes`; false when none did within 20 s.
  bool signal_when_written(uintmax_t bytes, int signal) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      for (const auto& [name, size] : working_files())
        if (size >= bytes) return ::kill(children().back(), signal) == 0;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  std::future<std::string> later(std::string command, nlohmann::json args) {
    return std::async(std::launch::async, [=, this] { return call(Where::Ssh, command, args); });
  }

  // The records of unfinished work in the data folder.
  size_t records_left() const {
    fs::path dir = app_dir() / "ssh-working";
    if (!fs::exists(dir)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  void shorten_request_limit(std::chrono::milliseconds limit) {
    auto conn = ssh_connect("h1");
    ASSERT_TRUE(conn) << conn.error();
    (*conn)->sftp_request_limit = limit;
  }
};

// A sparse file of `size` bytes, cheap to make whatever its size.
void sparse_file(const fs::path& path, uintmax_t size) {
  fs::create_directories(path.parent_path());
  write_file(path, "head");
  fs::resize_file(path, size);
}

TEST_F(WholeUploads, AFolderCopyCutOffHalfwayLeavesNothingOfItsOwnAndTheRetryLands) {
  struct Case {
    const char* name;
    bool merge;          // into a "pack" the server already has
    bool full_disk;      // a size limit of 8 MiB, or the child killed at 4 MiB
  };
  const Case cases[] = {
      {"killed, new folder", false, false},
      {"killed, merged", true, false},
      {"full disk, new folder", false, true},
      {"full disk, merged", true, true},
  };
  fs::path pack = home() / "pick" / "pack";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(srv / "pack");
    fs::remove(size_limit);
    if (c.merge) write_file(srv / "pack" / "a.txt", "old");
    write_file(pack / "a.txt", "new");
    write_file(pack / "z.txt", "last");
    sparse_file(pack / "sub" / "b-world.dat", c.full_disk ? 12u << 20 : 600u << 20);
    nlohmann::json args = {{"path", ""}, {"sources", {pack.string()}}, {"merge", c.merge}};
    if (c.full_disk) write_file(size_limit, "8192");
    auto reply = later("add_server_folders", args);
    if (!c.full_disk) { ASSERT_TRUE(signal_when_written(4u << 20, SIGKILL)); }
    std::string failed = reply.get();
    EXPECT_TRUE(failed.starts_with("error: " + (srv / "pack" / "sub" / "b-world.dat").string() + "에 쓸 수 없어요: "))
        << failed;
    // a killed child may be seen as its channel closing or as the session ending
    EXPECT_TRUE(c.full_disk ? failed.ends_with("Failure")
                            : failed.ends_with("SSH 서버가 SFTP 세션을 닫았어요.") ||
                                  failed.ends_with("SSH 연결이 끊겼어요."))
        << failed;
    // nothing of the call under a final name, no working file, no record of one
    test::Tree expected;
    if (c.merge) expected = {{"pack/", ""}, {"pack/a.txt", "old"}};
    EXPECT_EQ(tree(Where::Ssh), expected);
    EXPECT_EQ(records_left(), 0u);

    fs::remove(size_limit);
    fs::resize_file(pack / "sub" / "b-world.dat", 1u << 20);
    EXPECT_EQ(call(Where::Ssh, "add_server_folders", args), "3");
    EXPECT_EQ(read_file(srv / "pack" / "a.txt"), "new");
    EXPECT_EQ(fs::file_size(srv / "pack" / "sub" / "b-world.dat"), 1u << 20);
    EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{}));
  }
}

TEST_F(WholeUploads, AnArchiveOrAPackThatCannotLandWholeLeavesTheFolderAsItWas) {
  const std::string big(1u << 20, '\0');
  test::write_zip(srv / "w.zip", {{test::ZipItem::File, "a.txt", "A"}, {test::ZipItem::File, "data/big.bin", big}});
  nlohmann::json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Pack"},
                          {"files", nlohmann::json::array()}, {"dependencies", {{"minecraft", "1.21.1"}}}};
  fs::path pack = home() / "pack.mrpack";
  test::write_zip(pack, {{test::ZipItem::File, "modrinth.index.json", index.dump()},
                         {test::ZipItem::File, "overrides/config/a.toml", "x=1\n"},
                         {test::ZipItem::File, "overrides/world/big.dat", big}});
  auto unzip = [&] { return call(Where::Ssh, "unzip_server_path", {{"path", "w.zip"}}); };
  auto import = [&] {
    auto got = modpacks::import_mrpack(app, Caller::window(), {id, pack.string(), false});
    return got ? std::to_string(*got) : "error: " + got.error();
  };
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string failing, landed;
  };
  const Case cases[] = {
      {"unzip", unzip, (srv / "w" / "data" / "big.bin").string(), "\"w\""},
      {"pack", import, (srv / "world" / "big.dat").string(), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Tree before = tree(Where::Ssh);
    write_file(size_limit, "256");
    std::string failed = c.run();
    EXPECT_TRUE(failed.starts_with("error: " + c.failing + "에 쓸 수 없어요: ")) << failed;
    EXPECT_EQ(tree(Where::Ssh), before);
    EXPECT_EQ(records_left(), 0u);
    fs::remove(size_limit);
    EXPECT_EQ(c.run(), c.landed);
    EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{}));
  }
  EXPECT_EQ(read_file(srv / "w" / "data" / "big.bin"), big);
  EXPECT_EQ(read_file(srv / "world" / "big.dat"), big);
  EXPECT_EQ(read_file(srv / "config" / "a.toml"), "x=1\n");
}

TEST_F(WholeUploads, AFolderInAFilesPlaceFailsTheCopyBeforeAByteIsSent) {
  fs::path pack = home() / "pick" / "pack";
  write_file(pack / "a.txt", "new");
  write_file(pack / "sub" / "c.txt", "c");
  fs::create_directories(srv / "pack" / "sub" / "c.txt");
  std::string reply =
      call(Where::Ssh, "add_server_folders", {{"path", ""}, {"sources", {pack.string()}}, {"merge", true}});
  EXPECT_EQ(reply, "error: " + (srv / "pack" / "sub" / "c.txt").string() + "을(를) 만들 수 없어요: 파일이어야 할 자리에 폴더가 있어요. (Is a directory)");
  EXPECT_EQ(tree(Where::Ssh), (test::Tree{{"pack/", ""}, {"pack/sub/", ""}, {"pack/sub/c.txt/", ""}}));
}

TEST_F(WholeUploads, ASingleFileThatFailsLeavesNoWorkingFileAndTheTargetAsItWas) {
  enum class Fault { Kill, Stop, FullDisk };
  struct Case {
    const char* name;
    Fault fault;
    std::string command;
    std::vector<std::string> endings;  // of the error, any one of them
  };
  fs::path big = home() / "pick" / "big.jar";
  sparse_file(big, 600u << 20);
  const std::string save_text(200'000, 'x');
  const Case cases[] = {
      {"child killed", Fault::Kill, "add_server_files", {"SSH 서버가 SFTP 세션을 닫았어요.", "SSH 연결이 끊겼어요."}},
      {"child stopped", Fault::Stop, "add_server_files", {"SSH 서버가 1초 안에 답하지 않았어요."}},
      {"full disk", Fault::FullDisk, "save_editable_file", {"Failure"}},
  };
  write_file(srv / "plugins" / "keep.yml", "kept: true\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault == Fault::FullDisk) write_file(size_limit, "64");
    if (c.fault == Fault::Stop) shorten_request_limit(1000ms);
    nlohmann::json args = c.command == "save_editable_file"
                              ? nlohmann::json{{"path", "plugins/keep.yml"}, {"content", save_text}}
                              : nlohmann::json{{"path", "plugins"}, {"sources", {big.string()}}, {"merge", false}};
    auto reply = later(c.command, args);
    if (c.fault == Fault::Kill) { ASSERT_TRUE(signal_when_written(4u << 20, SIGKILL)); }
    if (c.fault == Fault::Stop) { ASSERT_TRUE(signal_when_written(4u << 20, SIGSTOP)); }
    std::string failed = reply.get();
    std::string working = (srv / "plugins" / (c.command == "save_editable_file" ? ".keep.yml.uploading" : ".big.jar.uploading")).string();
    EXPECT_TRUE(failed.starts_with("error: " + working + "에 쓸 수 없어요: ")) << failed;
    EXPECT_TRUE(std::ranges::any_of(c.endings, [&](const std::string& e) { return failed.ends_with(e); })) << failed;
    EXPECT_EQ(tree(Where::Ssh), (test::Tree{{"plugins/", ""}, {"plugins/keep.yml", "kept: true\n"}}));
    EXPECT_EQ(records_left(), 0u);

    fs::remove(size_limit);
    shorten_request_limit(kSftpRequestLimit);
    fs::resize_file(big, 1u << 20);
    EXPECT_EQ(call(Where::Ssh, c.command, args), c.command == "save_editable_file" ? "null" : "1");
    EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{}));
    fs::remove(srv / "plugins" / "big.jar");
    write_file(srv / "plugins" / "keep.yml", "kept: true\n");
    fs::resize_file(big, 600u << 20);
  }
}

TEST_F(WholeUploads, WhatALostLinkLeftGoesAtTheNextCallAndOnlyThat) {
  sparse_file(home() / "pick" / "big.jar", 600u << 20);
  // a file of that form that the app never made is none of its business
  write_file(srv / ".theirs.yml.uploading", "a plugin's");
  auto reply = later("add_server_files", {{"path", ""}, {"sources", {(home() / "pick" / "big.jar").string()}}, {"merge", false}});
  // the login's own process goes: the connection ends with the file half sent
  ASSERT_TRUE(signal_when_written(4u << 20, SIGSTOP));
  pid_t child = children().back();
  std::string parent = trim(test::run_program({"ps", "-o", "ppid=", "-p", std::to_string(child)}).out);
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(parent)), SIGKILL), 0);
  ::kill(child, SIGKILL);
  EXPECT_TRUE(reply.get().starts_with("error: "));
  EXPECT_TRUE(holds_working_file_of("big.jar")) << "the link was gone: the clean-up waits";
  EXPECT_EQ(records_left(), 1u);

  std::string listed = call(Where::Ssh, "browse_server_files", {{"path", ""}});
  EXPECT_EQ(listed.find("big.jar"), std::string::npos) << listed;
  EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{{".theirs.yml.uploading", 10}}));
  EXPECT_EQ(records_left(), 0u);
}

TEST_F(WholeUploads, AJobStillWritingKeepsItsWorkingFileWhileOthersCallTheFolder) {
  sparse_file(home() / "pick" / "big.jar", 128u << 20);
  auto reply = later("add_server_files", {{"path", ""}, {"sources", {(home() / "pick" / "big.jar").string()}}, {"merge", false}});
  ASSERT_TRUE(signal_when_written(4u << 20, SIGSTOP));
  pid_t child = children().back();
  EXPECT_TRUE(call(Where::Ssh, "browse_server_files", {{"path", ""}}).find("\"total\"") != std::string::npos);
  EXPECT_TRUE(holds_working_file_of("big.jar"));
  ::kill(child, SIGCONT);
  EXPECT_EQ(reply.get(), "1");
  EXPECT_EQ(fs::file_size(srv / "big.jar"), 128u << 20);
  EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{}));
}

TEST_F(WholeUploads, ASaveThatGetsNoAnswerNamesTheFile) {
  write_file(srv / "server.properties", "motd=hi\n");
  shorten_request_limit(1000ms);
  write_file(stop_at_start, "");
  EXPECT_EQ(call(Where::Ssh, "save_editable_file", {{"path", "server.properties"}, {"content", "motd=bye\n"}}),
            "error: " + (srv / "server.properties").string() + "에 쓸 수 없어요: SSH 서버가 1초 안에 답하지 않았어요.");
  EXPECT_EQ(read_file(srv / "server.properties"), "motd=hi\n");
  EXPECT_EQ(working_files(), (std::map<std::string, uintmax_t>{}));
}

// The peak is the process's own: ctest runs each test in a process of its
// own, so nothing before it has raised the peak yet.
TEST_F(WholeUploads, AnUploadOfAnySizeAddsLittleToPeakMemory) {
  constexpr uintmax_t kSize = 256u << 20;
  sparse_file(home() / "pick" / "one" / "huge.bin", kSize);
  sparse_file(home() / "pick" / "folder" / "huge.bin", kSize);
  auto peak_kib = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss);
  };
  uint64_t before = peak_kib();
  EXPECT_EQ(call(Where::Ssh, "add_server_files", {{"path", ""}, {"sources", {(home() / "pick" / "one" / "huge.bin").string()}}, {"merge", false}}), "1");
  EXPECT_EQ(call(Where::Ssh, "add_server_folders", {{"path", ""}, {"sources", {(home() / "pick" / "folder").string()}}, {"merge", false}}), "1");
  uint64_t added = peak_kib() - before;
  EXPECT_EQ(fs::file_size(srv / "huge.bin"), kSize);
  EXPECT_EQ(fs::file_size(srv / "folder" / "huge.bin"), kSize);
  EXPECT_LT(added, 100u << 10) << "peak memory grew by " << added / 1024 << " MiB for files of " << (kSize >> 20) << " MiB";
}

TEST_F(WholeUploads, NamesAndLinksFollowTheLocalRules) {
  seed({{"a.txt", "A"}, {"w/", ""}});
  write_file(home() / "outside.txt", "theirs");
  for (const fs::path& root : {folder, srv}) {
    fs::create_symlink("a.txt", root / "ln.txt");
    fs::create_symlink("nowhere.txt", root / "dang.txt");
    fs::create_symlink(home() / "outside.txt", root / "out.txt");
  }
  fs::path pick = home() / "pick";
  write_file(pick / "pack" / "back\\slash", "B");
  write_file(pick / "back\\one.txt", "C");
  struct Row {
    std::string command;
    nlohmann::json args;
    std::string expected;
  };
  const Row rows[] = {
      // a folder's files keep their names, a "\" and all
      {"add_server_folders", {{"path", "w"}, {"sources", {(pick / "pack").string()}}, {"merge", false}}, "1"},
      // a picked file of such a name would land in another folder: refused
      {"add_server_files", {{"path", "w"}, {"sources", {(pick / "back\\one.txt").string()}}, {"merge", false}},
       "error: 이름에는 빗금을 넣을 수 없어요."},
      // a save through a link inside the folder writes the file it leads to
      {"save_editable_file", {{"path", "ln.txt"}, {"content", "saved"}}, "null"},
      {"save_editable_file", {{"path", "dang.txt"}, {"content", "x"}}, "error: 파일을 찾을 수 없어요."},
      {"save_editable_file", {{"path", "out.txt"}, {"content", "x"}}, "error: 서버 폴더 밖의 파일에는 접근할 수 없어요."},
  };
  for (const Row& row : rows) {
    for (Where place : {Where::Local, Where::Ssh}) {
      SCOPED_TRACE(std::string(test::place_name(place)) + " " + row.command + " " + row.args.dump());
      EXPECT_EQ(call(place, row.command, row.args), row.expected);
    }
  }
  EXPECT_EQ(tree(Where::Ssh), tree(Where::Local));
  EXPECT_EQ(tree(Where::Ssh).at("w/pack/back\\slash"), "B");
  EXPECT_EQ(read_file(srv / "a.txt"), "saved");
  EXPECT_EQ(read_file(home() / "outside.txt"), "theirs");
  for (const char* link : {"ln.txt", "dang.txt", "out.txt"}) EXPECT_TRUE(fs::is_symlink(srv / link)) << link;
}

}  // namespace
}  // namespace ov

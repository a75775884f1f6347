// An SSH host that answers as it likes: special files where files should
// be, links out of the server folder, names that look like options or shell
// text, and many calls at once on a host with no connection yet. The same
// commands run on a server of this computer where the answer must agree.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "servers/three_places.hpp"
#include "ssh/connection.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

using namespace std::chrono_literals;
// files::Place under a name of its own: ov::Place is the power commands' own
using Where = files::Place;
using test::HostFifo;
using test::read_file;
using test::write_file;

// The one genuine report in the crash-reports folder, so that the listing has something to find
// beside the pipe.
constexpr const char* kReportText =
    "---- Minecraft Crash Report ----\n// Oops.\n\nTime: 2024-01-01\nDescription: Ticking entity\n\n"
    "java.lang.NullPointerException: boom\n\tat net.minecraft.server.Main.main(Main.java:1)\n";

// The tests put awkward things straight into `srv`, the server's folder on the host, or `folder`,
// its local counterpart, and then run the app's commands on them. A reply is compared as text:
// JSON on success, "error: " and the message on failure.
class HostileHost : public test::ThreePlacesTest {
 protected:
  // A reply within a generous bound: a call the host could hold up fails
  // here instead of hanging the test.
  std::string answered(Where place, std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    // launch::async forces a thread of its own. A deferred call would not have started, and
    // wait_for would report it as deferred at once instead of waiting for an answer.
    auto reply = std::async(std::launch::async, [=, this] { return call(place, command, args); });
    if (reply.wait_for(15s) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not answer";
      reply.wait();
    }
    return reply.get();
  }

  // Every name below `root` (links as they are), "/" after folders.
  static std::set<std::string> names_below(const fs::path& root) {
    std::set<std::string> out;
    // The iterator does not descend into linked folders by default, so nothing outside `root` gets
    // into the set.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = it->path().lexically_relative(root).generic_string();
      // is_directory() follows a link, hence the second test: a real folder is listed as "world/",
      // a link to it as plain "inlink".
      out.insert(rel + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    }
    return out;
  }
};

TEST_F(HostileHost, AFifoWhereAFileShouldBeIsRefusedAndHoldsUpNothing) {
  fs::create_directories(srv / "crash-reports");
  write_file(srv / "crash-reports" / "crash-2024-01-01_00.00.00-server.txt", kReportText);
  write_file(srv / "server.properties", "motd=hi\n");
  // Opening a pipe for reading blocks until somebody writes to it. This one has a proper report
  // name with a later date, so only its file type can keep it out of the list.
  HostFifo reports(srv / "crash-reports" / "crash-2024-02-02_00.00.00-server.txt");
  HostFifo picture(srv / "pipe.png");
  HostFifo text(srv / "pipe.txt");

  nlohmann::json listed = nlohmann::json::parse(answered(Where::Ssh, "list_crash_reports"));
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["fileName"], "crash-2024-01-01_00.00.00-server.txt");
  // An ordinary read still works while the pipes lie in the folder, so the refusals below are
  // about the pipes and not the connection.
  EXPECT_EQ(answered(Where::Ssh, "read_editable_file", {{"path", "server.properties"}}), R"("motd=hi\n")");

  const fs::path copy = home() / "copy.txt";
  struct Row {
    std::string command;
    nlohmann::json args;
  };
  const Row rows[] = {
      {"read_editable_file", {{"path", "pipe.txt"}}},
      {"read_server_image", {{"path", "pipe.png"}}},
      {"copy_server_file_out", {{"path", "pipe.txt"}, {"to", copy.string()}}},
  };
  for (const Row& row : rows) EXPECT_EQ(answered(Where::Ssh, row.command, row.args), "error: 파일이 아니에요.") << row.command;
  // The refusal comes before the target is created, so no empty copy is left behind.
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(HostileHost, LinksOutOfTheFolderAreRefusedWithTheLocalWords) {
  fs::path outside = home() / "outside";
  fs::create_directories(outside);
  write_file(outside / "secret.txt", "secret");
  write_file(outside / "p.png", "PNG");
  seed({{"world/notes.txt", "notes"}, {"server.properties", "motd=hi\n"}});
  // The same four links go into both folders, because every row below runs on both places and must
  // get the same words.
  for (const fs::path& root : {folder, srv}) {
    fs::create_directory_symlink("/etc", root / "etclink");
    fs::create_symlink("/etc/passwd", root / "passwdlink");
    fs::create_directory_symlink(outside, root / "outlink");
    fs::create_directory_symlink("world", root / "inlink");
  }
  // The wording depends on the command: trash and rename say the path may not be touched, browsing
  // has a text of its own, and the other commands share the first.
  const std::string outside_file = "error: 서버 폴더 밖의 파일에는 접근할 수 없어요.";
  const std::string outside_touch = "error: 서버 폴더 밖은 만질 수 없어요.";
  struct Row {
    std::string command;
    nlohmann::json args;
    std::string expected;
  };
  // Paths leave the folder in two ways: through a linked folder, as in etclink/passwd, and by a
  // file that is itself a link, as passwdlink. None of the rows changes anything, so their order
  // does not matter.
  const Row rows[] = {
      {"read_editable_file", {{"path", "etclink/passwd"}}, outside_file},
      {"read_editable_file", {{"path", "passwdlink"}}, outside_file},
      {"read_server_image", {{"path", "outlink/p.png"}}, outside_file},
      {"browse_server_files", {{"path", "etclink"}}, "error: 서버 폴더 밖은 볼 수 없어요."},
      {"save_editable_file", {{"path", "outlink/secret.txt"}, {"content", "x"}}, outside_file},
      {"create_server_file", {{"path", "outlink"}, {"name", "n.txt"}}, outside_file},
      {"create_server_folder", {{"path", "outlink"}, {"name", "d"}}, outside_file},
      {"trash_server_path", {{"path", "outlink/secret.txt"}}, outside_touch},
      {"rename_server_path", {{"path", "outlink/secret.txt"}, {"newName", "x.txt"}}, outside_touch},
      {"zip_server_paths", {{"paths", {"outlink/secret.txt"}}, {"name", "z"}}, outside_file},
      {"copy_server_file_out", {{"path", "outlink/secret.txt"}, {"to", (home() / "c.txt").string()}}, outside_file},
      // a link that stays inside is followed as before
      {"read_editable_file", {{"path", "inlink/notes.txt"}}, R"("notes")"},
  };
  for (const Row& row : rows) {
    for (Where place : {Where::Local, Where::Ssh}) {
      SCOPED_TRACE(std::string(test::place_name(place)) + " " + row.command + " " + row.args.dump());
      EXPECT_EQ(answered(place, row.command, row.args), row.expected);
    }
  }
  // An exact set shows both that nothing was created, renamed or trashed through the link and that
  // no temporary file was left there.
  EXPECT_EQ(names_below(outside), (std::set<std::string>{"secret.txt", "p.png"}));
  EXPECT_EQ(read_file(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(home() / "c.txt"));

  // on the host the link itself goes to the trash; what it leads to stays
  EXPECT_EQ(answered(Where::Ssh, "trash_server_path", {{"path", "outlink"}}), "null");
  // symlink_status looks at the link itself. A plain exists() follows it and would also report
  // false for a link that is still there but leads nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(srv / "outlink")));
  EXPECT_EQ(read_file(outside / "secret.txt"), "secret");
}

TEST_F(HostileHost, NamesAreNeverTakenForOptionsOrShellText) {
  // old.zip is no real archive but a known text, so any command that wrote to it by mistake shows
  // in the last comparison.
  seed({{"world/level.dat", "LEVEL"}, {"old.zip", "OLD ZIP"}});
  // Leading dashes could be read as options, blanks and quotes could split a word, and the two
  // touch commands would leave a file behind if a shell ever ran them.
  const std::string names[] = {"-mn", "-m", "-x", "--", "-", "-rf", "a  b", "it's", "say \"hi\"",
                               "$(touch pwned)", "`touch pwned2`", "new\nline"};
  // What the folder should hold in the end, besides the trash. Each round adds what it leaves
  // behind.
  std::set<std::string> left{"world/", "world/level.dat", "old.zip"};
  for (const std::string& name : names) {
    SCOPED_TRACE(nlohmann::json(name).dump());
    // For "-mn" the file is "-mn.txt" and then "r-mn.txt", while the folder and the archive use
    // the bare name.
    std::string file = name + ".txt", renamed = "r" + name + ".txt";
    auto quoted = [](const std::string& text) { return nlohmann::json(text).dump(); };
    // Replies are JSON, so the line feed in the last name comes back escaped. quoted() gives the
    // expected text the same form.
    EXPECT_EQ(answered(Where::Ssh, "create_server_file", {{"path", ""}, {"name", file}}), quoted(file));
    EXPECT_EQ(answered(Where::Ssh, "save_editable_file", {{"path", file}, {"content", name}}), "null");
    EXPECT_EQ(answered(Where::Ssh, "read_editable_file", {{"path", file}}), quoted(name));
    EXPECT_EQ(answered(Where::Ssh, "rename_server_path", {{"path", file}, {"newName", renamed}}), quoted(renamed));
    EXPECT_EQ(answered(Where::Ssh, "create_server_folder", {{"path", ""}, {"name", name}}), quoted(name));
    EXPECT_EQ(nlohmann::json::parse(answered(Where::Ssh, "browse_server_files", {{"path", name}}))["total"], 0);
    // the archive's own name too: "-mn" once made zip move world/ into old.zip
    EXPECT_EQ(answered(Where::Ssh, "zip_server_paths", {{"paths", {"old.zip", "world", renamed}}, {"name", name}}),
              quoted(name + ".zip"));
    fs::path out = home() / "out.txt";
    EXPECT_EQ(answered(Where::Ssh, "copy_server_file_out", {{"path", renamed}, {"to", out.string()}}), "null");
    EXPECT_EQ(read_file(out), name);
    EXPECT_EQ(answered(Where::Ssh, "trash_server_path", {{"path", renamed}}), "null");
    // The empty folder has to go before the archive is unpacked below: unpacking is expected to
    // create a folder of exactly this name.
    EXPECT_EQ(answered(Where::Ssh, "trash_server_path", {{"path", name}}), "null");
    // -Z1 prints the bare member names, one to a line.
    auto members = test::run_program({"unzip", "-Z1", (srv / (name + ".zip")).string()});
    EXPECT_NE(members.out.find("world/level.dat"), std::string::npos) << members.out;
    std::string listed_name = renamed;  // unzip shows a line feed in a name as "^J"
    for (size_t at; (at = listed_name.find('\n')) != std::string::npos;) listed_name.replace(at, 1, "^J");
    EXPECT_NE(members.out.find(listed_name), std::string::npos) << members.out;
    // an upload of a file of that name, and the archive unpacked into a folder of it
    fs::path up = home() / "up" / (name + ".up");
    fs::create_directories(up.parent_path());
    write_file(up, name);
    EXPECT_EQ(answered(Where::Ssh, "add_server_files", {{"path", ""}, {"sources", {up.string()}}, {"merge", false}}), "1");
    EXPECT_EQ(read_file(srv / (name + ".up")), name);
    EXPECT_EQ(answered(Where::Ssh, "unzip_server_path", {{"path", name + ".zip"}}), quoted(name));
    EXPECT_EQ(read_file(srv / name / "world" / "level.dat"), "LEVEL");
    // Seven entries stay from each round. For "-m" these are "-m.zip", "-m.up", "-m/" and,
    // unpacked inside it, old.zip, world/, world/level.dat and "r-m.txt". With 12 names and the
    // three seeded entries that makes 87.
    for (const std::string& entry : {name + ".zip", name + ".up", name + "/", name + "/old.zip", name + "/world/",
                                     name + "/world/level.dat", name + "/" + renamed})
      left.insert(entry);
  }
  std::set<std::string> held;
  for (const std::string& entry : names_below(srv))
    if (!entry.starts_with(".ostrivelkane-trash")) held.insert(entry);
  // Equality works both ways: a missing entry fails, and so does a stray one made by a name that
  // was split or expanded.
  EXPECT_EQ(held, left);
  EXPECT_EQ(read_file(srv / "old.zip"), "OLD ZIP");
  // A relative touch would land in the working directory of the shell that ran it, so the server
  // folder, the login's home and this process's own directory are searched.
  for (const fs::path& place : {srv, sshd.home(), fs::current_path()})
    for (const char* pwned : {"pwned", "pwned2"}) EXPECT_FALSE(fs::exists(place / pwned)) << place;
}

TEST_F(HostileHost, AFolderNamedLikeAnOptionIsFoundByTheScan) {
  SshHost host = sshd.host("h1");
  host.root = (sshd.dir() / "root").string();
  ASSERT_TRUE(save_ssh_host(host, std::nullopt));
  // All three folders look like servers, with a server.properties and a jar, and differ only in
  // their names. The jar starts with a dash as well.
  for (const char* name : {"-srv", "--", "plain"}) {
    fs::create_directories(sshd.dir() / "root" / name);
    write_file(sshd.dir() / "root" / name / "server.properties", "server-port=25566\n");
    write_file(sshd.dir() / "root" / name / "-x.jar", "jar");
  }
  auto reply = window_invoke(app, "scan_remote_servers", {{"hostId", "h1"}});
  ASSERT_TRUE(reply) << reply.error();
  std::set<std::string> found;
  for (const auto& row : nlohmann::json::parse(*reply)) found.insert(row["name"].get<std::string>());
  EXPECT_EQ(found, (std::set<std::string>{"-srv", "--", "plain"}));
}

TEST_F(HostileHost, ManyFirstCallsAtOnceShareOneLogin) {
  seed({{"server.properties", "motd=hi\n"}, {"world/level.dat", "L"}});
  // Drops any connection that is already open, so the calls below all start without one. The log's
  // length is taken afterwards, and logins before that point are not counted.
  forget_ssh_connection("h1");
  size_t logged_before = sshd.log().size();
  std::vector<std::pair<std::string, nlohmann::json>> calls;
  // Reads and writes are mixed: 10 saves, 10 reads, 6 listings, 4 new folders and 4 archives make
  // 34 calls. The writes use different names, so none can fail because of another.
  for (int i = 0; i < 10; ++i) calls.push_back({"save_editable_file", {{"path", "w" + std::to_string(i) + ".txt"}, {"content", "x"}}});
  for (int i = 0; i < 10; ++i) calls.push_back({"read_editable_file", {{"path", "server.properties"}}});
  for (int i = 0; i < 6; ++i) calls.push_back({"browse_server_files", {{"path", "world"}}});
  for (int i = 0; i < 4; ++i) calls.push_back({"create_server_folder", {{"path", ""}, {"name", "d" + std::to_string(i)}}});
  for (int i = 0; i < 4; ++i) calls.push_back({"zip_server_paths", {{"paths", {"world"}}, {"name", "z" + std::to_string(i)}}});
  ASSERT_EQ(calls.size(), 34u);
  std::vector<std::future<std::string>> replies;
  // Command and arguments are copied into each task, since the names bound by the loop end with
  // each turn while the tasks run on.
  for (const auto& [command, args] : calls)
    replies.push_back(std::async(std::launch::async, [&, command, args] { return call(Where::Ssh, command, args); }));
  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(reply.get().starts_with("error: "));
  }
  std::string logins = sshd.log().substr(logged_before);
  size_t accepted = 0;
  // sshd logs one such line for each login by key. More than one means that calls racing for the
  // first connection each opened their own.
  for (size_t at = logins.find("Accepted publickey"); at != std::string::npos; at = logins.find("Accepted publickey", at + 1))
    ++accepted;
  EXPECT_EQ(accepted, 1u) << logins;
  // Sharing a connection must not mix up the calls: each of the 10 saves has to arrive in its own
  // file.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read_file(srv / ("w" + std::to_string(i) + ".txt")), "x");
}

}  // namespace
}  // namespace ov

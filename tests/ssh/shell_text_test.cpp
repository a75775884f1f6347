// The text layer of SSH hosts: quoting, session commands, the launch line and
// host paths, as tables of cases.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "ssh/exec.hpp"
#include "ssh/launch_line.hpp"
#include "ssh/path.hpp"
#include "ssh/shell_text.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

// Checks the text that hosts' shells are given and the rules for paths on them, mostly as exact
// strings, because one changed quote alters what a shell runs. Quoting underlies the rest: session
// commands and launch lines place their values inside quoted words. Where the wording alone proves
// little, the commands run on a real tmux or a real sh, with a temporary folder as socket folder,
// home or TMPDIR. Functions that can refuse return either the text or a message in Korean, and the
// tables compare whichever came back.
TEST(ShellText, QuotesForThePosixShell) {
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word opened again: 'it' then \' then 's'.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  // An empty value must still be a word, or the arguments after it would move up by one.
  EXPECT_EQ(shell_quote(""), "''");
  EXPECT_EQ(shell_quote("a\nb $HOME"), "'a\nb $HOME'");
}

TEST(ShellText, SessionNamesAndLogPaths) {
  // The blank and the # each become a dash, hence two dashes before the 2.
  EXPECT_EQ(session_name("Lobby #2"), "qd-Lobby--2");
  // Three letters give three dashes after "qd-", although they take nine bytes in UTF-8: replacing
  // goes by character, not by byte.
  EXPECT_EQ(session_name("서버셋"), "qd----");
  EXPECT_EQ(remote_log_name("a/b"), "qd-a-b.log");
}

// The "=" makes tmux match the whole session name, and send-keys, which aims at a pane, needs the
// colon after it. With -l the text is typed literally, so Enter has to be a second command; screen
// gets the line feed inside the text instead. For screen the folder is entered first, and && keeps
// a server from starting elsewhere when that fails.
TEST(ShellText, SessionCommandsOfBothMultiplexers) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {session_start_command(Multiplexer::Tmux, "qd-a", "/srv/mc", "java -jar x.jar"),
       "tmux new-session -d -s 'qd-a' -c '/srv/mc' sh -c 'java -jar x.jar'"},
      {session_start_command(Multiplexer::Screen, "qd-a", "/srv/mc", "java"),
       "cd -- '/srv/mc' && screen -dmS 'qd-a' sh -c 'java'"},
      {session_exists_command(Multiplexer::Tmux, "qd-a"), "tmux has-session -t '=qd-a' 2>/dev/null"},
      {session_exists_command(Multiplexer::Screen, "qd-a"), "screen -ls | grep -q '\\.qd-a\\s'"},
      {session_send_command(Multiplexer::Tmux, "qd-a", "say hi"),
       "tmux send-keys -t '=qd-a:' -l -- 'say hi' && tmux send-keys -t '=qd-a:' Enter"},
      {session_send_command(Multiplexer::Screen, "qd-a", "say hi"), "screen -S 'qd-a' -X stuff 'say hi\n'"},
      // a last ";" reaches the server: tmux would take it as its own separator
      {session_send_command(Multiplexer::Tmux, "qd-a", "say $x;"),
       "tmux send-keys -t '=qd-a:' -l -- 'say $x\\;' && tmux send-keys -t '=qd-a:' Enter"},
      {session_kill_command(Multiplexer::Tmux, "qd-a"), "tmux kill-session -t '=qd-a'"},
      {session_kill_command(Multiplexer::Screen, "qd-a"), "screen -S 'qd-a' -X quit"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// On a real tmux: a server whose session is gone reaches nothing of another
// server's whose name begins with its own.
TEST(ShellText, ATmuxSessionIsNamedWholeNeverByItsStart) {
  test::TempDir dir;
  // tmux keeps its socket under TMUX_TMPDIR, so every script here has to be given this environment
  // to reach the same tmux server.
  const std::vector<std::pair<std::string, std::string>> env = {{"TMUX_TMPDIR", dir.path().string()}};
  auto sh = [&](const std::string& script) { return test::run_program({"/bin/sh", "-c", script}, std::chrono::seconds(10), env); };
  const std::filesystem::path typed = dir.path() / "typed";
  // The session runs cat into a file, so the file shows exactly what was typed into the session.
  ASSERT_TRUE(sh(session_start_command(Multiplexer::Tmux, "qd-t12", dir.path().string(), "cat > " + shell_quote(typed.string()))).status.success());
  // "qd-t1" is the start of "qd-t12", and a bare -t would accept it as a prefix. Looking, sending
  // and killing must each fail here.
  EXPECT_FALSE(sh(session_exists_command(Multiplexer::Tmux, "qd-t1")).status.success());
  EXPECT_FALSE(sh(session_send_command(Multiplexer::Tmux, "qd-t1", "not for it")).status.success());
  EXPECT_FALSE(sh(session_kill_command(Multiplexer::Tmux, "qd-t1")).status.success());
  // Shows that the kill just tried under the shorter name left this session alive.
  EXPECT_TRUE(sh(session_exists_command(Multiplexer::Tmux, "qd-t12")).status.success());
  // its own name reaches it whole
  ASSERT_TRUE(sh(session_send_command(Multiplexer::Tmux, "qd-t12", "say hi;")).status.success());
  std::string got;
  // send-keys returns before cat has written the line, so the file is polled for up to 100 × 50
  // ms, about five seconds.
  for (int i = 0; i < 100 && (got = test::read_file(typed)).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The exact match also proves that "not for it" never arrived, and that the last ";" was neither
  // lost nor left with its backslash.
  EXPECT_EQ(got, "say hi;\n");
  EXPECT_TRUE(sh(session_kill_command(Multiplexer::Tmux, "qd-t12")).status.success());
  EXPECT_FALSE(sh(session_exists_command(Multiplexer::Tmux, "qd-t12")).status.success());
  // The result is ignored: tmux normally ends by itself with its last session, and then there is
  // nothing left to kill.
  sh("tmux kill-server 2>/dev/null");
}

TEST(ShellText, TmuxWheneverTheHostHasIt) {
  struct Case {
    const char* output;
    // Empty means an error is expected: with neither program there is no fallback.
    std::optional<Multiplexer> want;
  } cases[] = {
      {"tmux\nscreen\n", Multiplexer::Tmux},
      {"screen\n", Multiplexer::Screen},
      {"tmux\n", Multiplexer::Tmux},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = multiplexer_in(c.output);
    if (c.want) {
      EXPECT_EQ(got.value(), *c.want) << c.output;
    } else {
      EXPECT_EQ(got.error(), "SSH 서버에 tmux도 screen도 없어요. SSH 서버에 둘 중 하나를 설치해주세요.");
    }
  }
}

// The log a start copies its server's standard error into is made in the
// home's own folder of the app, private to the account, holding only the
// start's pending mark; a folder there that is a link, a file or another
// account's is refused, never written through.
TEST(ShellText, TheStartLogIsMadePrivateInTheHome) {
  // lstat looks at the path itself, so a link is not judged by what it leads to. The mask drops
  // the file type and keeps the permission bits.
  auto mode_of = [](const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<unsigned>(st.st_mode & 0777);
  };
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& home)> setup;
    std::string want;  // the first line printed, "@log" for a made log
  };
  const std::vector<Case> cases = {
      {"made afresh", [](const std::filesystem::path&) {}, "@log"},
      {"an old log replaced",
       [](const std::filesystem::path& home) {
         std::filesystem::create_directories(home / ".ostrivelkane");
         test::write_file(home / ".ostrivelkane" / "qd-s1.log", "an old crash\n");
         // Opened to everyone on purpose: the 0700 check below then shows that a folder already
         // there is tightened too.
         std::filesystem::permissions(home / ".ostrivelkane", std::filesystem::perms::all);
       },
       "@log"},
      {"a link to elsewhere",
       [](const std::filesystem::path& home) { std::filesystem::create_directory_symlink("/tmp", home / ".ostrivelkane"); },
       "@notours"},
      {"a file at the name", [](const std::filesystem::path& home) { test::write_file(home / ".ostrivelkane", "x"); },
       "@notours"},
      {"another account's folder",
       [](const std::filesystem::path& home) {
         std::filesystem::create_directories(home / ".ostrivelkane");
         ASSERT_EQ(::chown((home / ".ostrivelkane").c_str(), 65534, 65534), 0);
       },
       "@notours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a folder to another account needs root, so this row is skipped for anyone else.
    if (std::string(c.name) == "another account's folder" && ::geteuid() != 0) continue;
    test::TempDir dir;
    std::filesystem::path home = dir.path() / "home";
    std::filesystem::create_directories(home);
    c.setup(home);
    auto ran = test::run_program({"sh", "-c", remote_log_prepare_script("s1", "ovk-pending-1")}, std::chrono::seconds(10),
                                 {{"HOME", home.string()}});
    // Cuts the marker off its path: "@log /x/qd-s1.log" becomes "@log".
    std::string first = ran.out.substr(0, ran.out.find_first_of(" \n"));
    EXPECT_EQ(first, c.want) << ran.out << ran.err;
    std::filesystem::path log = home / ".ostrivelkane" / "qd-s1.log";
    if (c.want == "@log") {
      EXPECT_EQ(ran.out, "@log " + log.string());
      // The mark alone is left, so the text of an old log must be gone rather than appended to.
      EXPECT_EQ(test::read_file(log), "ovk-pending-1\n");
      EXPECT_EQ(mode_of(home / ".ostrivelkane"), 0700u);
      EXPECT_EQ(mode_of(log), 0600u);
    } else {
      EXPECT_EQ(ran.out, "@notours " + (home / ".ostrivelkane").string() + "\n");
      // In the link row the folder leads to /tmp, where the log would appear if the script had
      // followed the link.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/tmp") / "qd-s1.log"));
    }
  }
  // A HOME that is not an absolute path is answered with @nohome alone.
  auto homeless = test::run_program({"sh", "-c", remote_log_prepare_script("s1", "p")}, std::chrono::seconds(10),
                                    {{"HOME", "relative"}});
  EXPECT_EQ(homeless.out, "@nohome\n");

  // a home that cannot hold it: a private folder of its own, named by
  // mktemp, by the system's sh and by BusyBox's
  for (std::vector<std::string> shell : {std::vector<std::string>{"sh"}, std::vector<std::string>{"busybox", "sh"}}) {
    SCOPED_TRACE(shell.front());
    test::TempDir dir;
    // The arguments go after the whole shell command, so the second round runs busybox sh -c with
    // the same script.
    shell.insert(shell.end(), {"-c", remote_log_prepare_script("s1", "ovk-pending-2")});
    // HOME names a folder that does not exist, and TMPDIR brings the private folder into the
    // test's own directory.
    auto gone = test::run_program(shell, std::chrono::seconds(10),
                                  {{"HOME", (dir.path() / "gone").string()}, {"TMPDIR", dir.path().string()}});
    ASSERT_TRUE(gone.out.starts_with("@own " + dir.path().string() + "/ostrivelkane-")) << gone.out << gone.err;
    // "@own " is five characters long and the rest is the path. No line feed may follow it, or the
    // file name checked next would differ.
    std::filesystem::path log = gone.out.substr(5);
    EXPECT_EQ(log.filename(), "qd-s1.log");
    EXPECT_EQ(test::read_file(log), "ovk-pending-2\n");
    EXPECT_EQ(mode_of(log.parent_path()), 0700u);
    EXPECT_EQ(mode_of(log), 0600u);
    // The missing home must not be created along the way.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
  }
}

// Running java is not enough: the line must also hold a name known from servers, in any letter
// case and anywhere in it, as FORGE in a folder name shows.
TEST(ShellText, ServerCommandLines) {
  EXPECT_TRUE(is_server_command("java -Xmx2G -jar server.jar nogui"));
  EXPECT_TRUE(is_server_command("java -cp Paper.jar x"));
  EXPECT_TRUE(is_server_command("/opt/FORGE/java"));
  EXPECT_FALSE(is_server_command("java -cp app.jar Main"));
}

TEST(LaunchLine, BuildsTheJavaLine) {
  LaunchPlan jar{.jar = " server.jar "};
  // Both a jar and an argument file are set; the argument file wins, and no -jar appears in the
  // line expected below.
  LaunchPlan args{.jar = "server.jar", .argsFile = "libraries/x/1/unix_args.txt", .userJvmArgs = true};
  // A command of the user's own is only trimmed and goes ahead of everything else: neither the
  // unusable Java path "bad" nor the empty plan matters.
  EXPECT_EQ(remote_launch_command("  ./run.sh  ", "bad", {}, 1, 2, ""), "./run.sh");
  // The memory sizes are in megabytes. The extra options are split at runs of blanks, and each is
  // quoted on its own.
  EXPECT_EQ(*remote_launch_command("", "", jar, 1024, 2048, "-XX:+UseG1GC   -Dfoo=bar"),
            "java -Dstdout.encoding=UTF-8 -Dstderr.encoding=UTF-8 -Duser.language=en -Duser.country=US "
            "-Xms1024M -Xmx2048M '-XX:+UseG1GC' '-Dfoo=bar' -jar 'server.jar' nogui");
  // The user's argument file stands before -Xms and -Xmx; java lets the later of two equal options
  // win, so the sizes given here override those in the file.
  EXPECT_EQ(*remote_launch_command("", "/usr/lib/jvm/21/bin/java", args, 1, 2, ""),
            "'/usr/lib/jvm/21/bin/java' -Dstdout.encoding=UTF-8 -Dstderr.encoding=UTF-8 -Duser.language=en "
            "-Duser.country=US @user_jvm_args.txt -Xms1M -Xmx2M '@libraries/x/1/unix_args.txt' nogui");
  // "java17" would be refused as a path too, as the next table shows, but the empty plan is what
  // gets reported.
  auto nothing = remote_launch_command("", "java17", {}, 1, 2, "");
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().starts_with("서버 폴더에서 켤 것을 찾지 못했어요"));
}

// The bare word java is left to the host's PATH. Anything else must start with /, hold no ".." and
// no control character, and end in a file named exactly java.
TEST(LaunchLine, JavaPathsForAHost) {
  struct Case {
    const char* path;
    const char* want;  // the shell word, or the error's start
  } cases[] = {
      {" java ", "java"},
      {"", "java"},
      {"/usr/lib/jvm/21/bin/java", "'/usr/lib/jvm/21/bin/java'"},
      {"java17", "SSH 서버의 Java는 /로 시작하는 전체 경로여야 해요."},
      {"/opt/../bin/java", "Java 경로에 쓸 수 없는 글자가 있어요."},
      {"/opt/java\x01/bin/java", "Java 경로에 쓸 수 없는 글자가 있어요."},
      {"/opt/java/bin/javaw", "Java 실행 파일은 이름이 java여야 해요(…/bin/java)."},
  };
  for (const Case& c : cases) {
    auto got = remote_java_command(c.path);
    EXPECT_EQ(got ? *got : got.error(), c.want) << c.path;
  }
}

// Backslashes count as slashes, outer blanks are trimmed, and empty or "." parts are dropped, so
// "a//./b/" becomes a/b. An empty path means the folder itself, but one made only of dots such as
// "./." is an error. A ".." is refused outright, never resolved, and a drive such as "C:/x" counts
// as outside the folder.
TEST(RemotePath, JoinsBelowTheServerFolder) {
  struct Case {
    const char* folder;
    const char* relative;
    const char* want;
  } cases[] = {
      {"/srv/mc/", "\\world\\region", "/srv/mc/world/region"},
      {"/srv/mc", "", "/srv/mc"},
      {"/", "a", "/a"},
      {"", "", "/"},
      {"/srv/mc", " logs/latest.log ", "/srv/mc/logs/latest.log"},
      {"/srv/mc", "a/../../etc", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"/srv/mc", "..", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"/srv/mc", "./.", "파일 경로가 형식이 맞지 않아요."},
      // the names of every place: a folder may move to another machine
      {"/srv/mc", "world/con.txt", "파일 경로가 형식이 맞지 않아요."},
      {"/srv/mc", "a:b.txt", "파일 경로가 형식이 맞지 않아요."},
      {"/srv/mc", "C:/x", "서버 폴더 밖의 파일에는 접근할 수 없어요."},
      {"/srv/mc", "a//./b/", "/srv/mc/a/b"},
  };
  for (const Case& c : cases) {
    auto got = join_remote_path(c.folder, c.relative);
    EXPECT_EQ(got ? *got : got.error(), c.want) << c.folder << " + " << c.relative;
  }
  // The length is given because a plain literal would end at the zero byte and arrive as "a"; the
  // table's const char* fields could not hold this case.
  auto nul = join_remote_path("/srv", std::string("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "파일 경로가 형식이 맞지 않아요.");
}

TEST(RemotePath, FolderNames) {
  EXPECT_EQ(*check_folder_name(" lobby/ "), "lobby");
  EXPECT_EQ(*check_folder_name("/lobby/"), "lobby");
  // Slashes and blanks at the ends are trimmed first, so " / " is refused as empty. What is left
  // must be a single name that does not begin with a dot.
  for (const char* bad : {"", " / ", ".hidden", "..", "a/b", "a\\b"}) {
    auto got = check_folder_name(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(), "폴더 이름이 형식에 맞지 않아요.");
  }
}

}  // namespace
}  // namespace ov

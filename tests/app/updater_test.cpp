// The self-updater against packages signed by Debian's minisign and a
// loopback HTTPS release host.
#include "app/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/window_road.hpp"
#include "platform/relaunch.hpp"
#include "core/base64.hpp"
#include "power/local_servers.hpp"
#include "state/app.hpp"
#include "support/https_fake.hpp"
#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Takes the updater through manifest, signature, download, replacement and relaunch. A test makes
// a key, signs and publishes bytes under it, and hands the public half over in a Config; the file
// to replace lies in the temporary home. Some tests call the updater in this process. Those about
// exec, shutdown or system calls run ostrivelkane-call as a child, fed with JSON lines and set up
// through environment variables. make_key has to come before sign or offer, which find the secret
// key by its name.
class Updater : public test::TempHomeTest {
 protected:
  fs::path dir() const { return home(); }

  // A key pair made by minisign itself, without a password.
  std::string make_key(const std::string& name) {
    // Both halves stay in the home folder under the key's name, where sign() looks for the secret
    // one. minisign does not overwrite an existing secret key unasked, so a name is good for one
    // call per test.
    const fs::path pub = dir() / (name + ".pub"), sec = dir() / (name + ".key");
    std::string line = "minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return test::read_file(pub);
  }

  std::string sign(const std::string& key, const fs::path& file, const std::string& flags = "") {
    // The signature file is named after the signed file alone, not the key or flags. Signing the
    // same package again overwrites it, so callers keep the returned text instead of the path.
    const fs::path sig = dir() / (file.filename().string() + ".minisig");
    std::string line = "minisign -S " + flags + " -s '" + (dir() / (key + ".key")).string() + "' -m '" + file.string() +
                       "' -x '" + sig.string() + "' -t 'ostrivelkane 0.8.4' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    return test::read_file(sig);
  }

  fs::path package(const std::string& bytes) {
    // The name is fixed, so a second call replaces the first package's bytes; sign a package
    // before making the next.
    const fs::path file = dir() / "ostrivelkane-0.8.4";
    test::write_file(file, bytes);
    return file;
  }

  void SetUp() override {
    TempHomeTest::SetUp();
    if (!fs::exists("/usr/bin/minisign")) GTEST_SKIP() << "needs minisign (tools/debian-packages.txt)";
  }

  // A release host that offers `version` of `bytes`, signed with `key`.
  void offer(test::HttpsFake& fake, const std::string& version, const std::string& bytes, const std::string& key,
             const std::string& host = "https://releases.elsewhere.example") {
    // The manifest carries the whole minisign signature file, comment lines included, as one
    // base64 string.
    nlohmann::json manifest{{"version", version},
                            {"platforms",
                             {{"linux-x86_64",
                               {{"url", host + "/package"}, {"signature", base64_encode(sign(key, package(bytes)))}}}}}};
    // The handlers own copies of the text and the bytes, because requests arrive after this
    // function has returned and its arguments may be gone.
    fake.route("/latest.json", [text = manifest.dump()](test::Exchange& e) { e.respond(200, text); });
    fake.route("/package", [bytes](test::Exchange& e) { e.respond(200, bytes); });
  }

  fs::path program_at(const std::string& text) {
    const fs::path target = dir() / "bin" / "ostrivelkane";
    test::write_file(target, text);
    ::chmod(target.c_str(), 0755);
    return target;
  }
};

TEST_F(Updater, OnlyTheUnchangedPackageUnderTheRightKeyInThePrehashedFormPasses) {
  const std::string pub = make_key("release");
  make_key("other");
  const std::string bytes = "#!/bin/sh\necho new\n";
  const fs::path file = package(bytes);
  const std::string signature = sign("release", file);
  // With -l minisign signs the file itself instead of its hash. The key and bytes are right, so
  // only the form of the signature can be the reason for its refusal.
  const std::string legacy = sign("release", file, "-l");
  const std::string foreign = sign("other", file);
  std::string comment_changed = signature;
  // Old and new text are both 18 characters long, so nothing else in the signature file moves. The
  // package's own signature still fits; what breaks is minisign's second signature, which covers
  // the trusted comment.
  comment_changed.replace(comment_changed.find("ostrivelkane 0.8.4"), 18, "ostrivelkane 9.9.9");

  // the configured form: the key file in base64
  auto key = updater::read_public_key(base64_encode(pub));
  ASSERT_TRUE(key) << key.error();
  struct Case {
    const char* what;
    std::string package, signature;
    bool passes;
  } cases[] = {
      {"signed", bytes, signature, true},
      {"signature in base64, as manifests carry it", bytes, base64_encode(signature), true},
      {"one byte changed", "#!/bin/sh\necho mew\n", signature, false},
      {"legacy form", bytes, legacy, false},
      {"another key", bytes, foreign, false},
      {"trusted comment changed", bytes, comment_changed, false},
      {"not a signature", bytes, "hello", false},
  };
  for (const auto& c : cases) {
    auto verified = updater::verify_package(*key, c.package, c.signature);
    EXPECT_EQ(verified.has_value(), c.passes) << c.what;
    if (!c.passes && !verified) {
      // The refusals share one message, whether the bytes, the key, the form or the comment was
      // wrong.
      EXPECT_EQ(verified.error(), "업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.") << c.what;
    }
  }
  EXPECT_TRUE(updater::read_public_key(pub)) << "the key file as it is";
  EXPECT_FALSE(updater::read_public_key("not a key"));
}

TEST_F(Updater, TheManifestOffersOnlyANewerVersionForThisPlatform) {
  const std::string manifest = R"({"version":"0.8.4","notes":"fixes","pub_date":"2026-12-18T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://releases.elsewhere.example/o-0.8.4","signature":"c2ln"}}})";
  // The result has two levels: an error means the manifest cannot be used, an empty value means it
  // was read and holds nothing newer. Reading 0.8.4 while running 0.8.3 gives an update; running
  // 0.8.4 gives the empty value.
  auto newer = updater::read_manifest(manifest, "0.8.3");
  ASSERT_TRUE(newer && *newer);
  EXPECT_EQ((*newer)->version, "0.8.4");
  EXPECT_EQ((*newer)->body, "fixes");
  EXPECT_EQ((*newer)->url, "https://releases.elsewhere.example/o-0.8.4");
  EXPECT_EQ((*newer)->currentVersion, "0.8.3");
  auto same = updater::read_manifest(manifest, "0.8.4");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  // A platform the manifest does not list is an error and not the empty value, so it cannot be
  // mistaken for being up to date.
  EXPECT_EQ(updater::read_manifest(manifest, "0.8.3", "windows-x86_64").error(), "이 컴퓨터에 맞는 업데이트가 없어요.");
  EXPECT_FALSE(updater::read_manifest(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"s"}}})", "0.8.3"));
  EXPECT_FALSE(updater::read_manifest("<html>", "0.8.3"));

  // Version parts compare as numbers: 0.10.0 is newer than 0.9.9 because 10 is more than 9, though
  // as text it would sort first. A leading v does not count, and a beta of the running version is
  // not newer than it.
  struct Order {
    const char *a, *b;
    bool newer;
  } orders[] = {{"0.8.4", "0.8.3", true}, {"0.10.0", "0.9.9", true}, {"v1.0", "0.9.9", true},
                {"0.8.3", "0.8.3", false}, {"0.8.3", "0.8.4", false}, {"0.8.3-beta", "0.8.3", false}};
  for (const auto& o : orders) EXPECT_EQ(updater::is_newer(o.a, o.b), o.newer) << o.a << " " << o.b;
}

TEST_F(Updater, InstallReplacesTheTargetOnlyAfterTheSignatureHolds) {
  const std::string pub = make_key("release");
  const std::string good = "#!/bin/sh\necho 0.8.4\n";
  const std::string signature = sign("release", package(good));
  test::HttpsFake fake;
  fake.route("/good", [&](test::Exchange& e) { e.respond(200, good); });
  fake.route("/tampered", [&](test::Exchange& e) { e.respond(200, "#!/bin/sh\necho evil\n"); });
  fake.route_client();
  const updater::Config config{"https://releases.elsewhere.example/latest.json", base64_encode(pub)};

  const fs::path target = dir() / "bin" / "ostrivelkane";
  test::write_file(target, "old program");
  ::chmod(target.c_str(), 0755);
  // The signature belongs to the good package while the address serves other bytes, so the
  // download succeeds and the check after it has to stop the install.
  updater::Update update{"0.8.4", "", "0.8.3", "", "https://releases.elsewhere.example/tampered", signature};
  std::vector<uint64_t> seen;
  auto refused = updater::install(config, update, target, [&](uint64_t received, uint64_t) { seen.push_back(received); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.");
  EXPECT_EQ(test::read_file(target), "old program");
  // The folder holds the target and nothing else, so a count of 1 shows that the refused download
  // left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator{}), 1) << "nothing left beside it";

  update.url = "https://releases.elsewhere.example/good";
  // Figures gathered during the refused download must not pass for those of the next one.
  seen.clear();
  ASSERT_TRUE(updater::install(config, update, target, [&](uint64_t received, uint64_t) { seen.push_back(received); }));
  EXPECT_EQ(test::read_file(target), good);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The downloaded bytes carry no mode, so the installed file has to be given its execute bits or
  // it could not be started.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), good.size());
}

// The window's relaunch: the file now installed at the program's place runs
// in this process, with the arguments it was started with.
TEST_F(Updater, TheRelaunchRunsTheInstalledFileInPlaceOfTheRunningProgram) {
  const fs::path target = dir() / "bin" / "ostrivelkane";
  test::write_file(target, "#!/bin/sh\necho \"relaunched $$ $*\"\n");
  ::chmod(target.c_str(), 0755);
  const fs::path input = dir() / "input";
  test::write_file(input, R"({"cmd": "updater_relaunch", "args": {}})" "\n");
  // The shell prints its process id and then execs the tool, which keeps that id. When the
  // relaunch execs in turn, the script's $$ is the same number; a newly started child would print
  // another.
  const std::string line = "echo \"started $$\"; exec '" OV_BINARY_DIR "/ostrivelkane-call' --kept-argument < '" +
                           input.string() + "'";
  auto done = test::run_program({"/bin/sh", "-c", line}, std::chrono::seconds(60),
                                {{"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()}});
  ASSERT_TRUE(done.status.success()) << done.out << done.err;
  // From a first line such as "started 1234" this keeps "1234".
  const auto pid = done.out.substr(0, done.out.find('\n')).substr(std::string("started ").size());
  // the call is answered before the shutdown; the tool keeps its own output
  // apart: what the new program prints goes to standard error
  EXPECT_EQ(done.out, "started " + pid + "\n{\"ok\":null}\n");
  EXPECT_NE(done.err.find("relaunched " + pid + " --kept-argument\n"), std::string::npos) << done.err;

  // a file that cannot run leaves the program as it was, with the reason
  ::chmod(target.c_str(), 0644);
  done = test::run_program({"/bin/sh", "-c", line}, std::chrono::seconds(60),
                           {{"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()}});
  EXPECT_NE(done.out.find(R"({"err":"Permission denied"})"), std::string::npos) << done.out << done.err;
}

// The window's install answers false, changing nothing, when the host has
// nothing newer; otherwise its last progress event marks the download's end.
TEST_F(Updater, TheWindowsInstallSaysWhenThereIsNothingToInstallAndWhenTheDownloadEnded) {
  const std::string pub = make_key("release");
  // 300 << 10 is 307200 bytes.
  const std::string bytes(300 << 10, 'x');
  test::HttpsFake fake;
  fake.route_client();
  const updater::Config config{"https://releases.elsewhere.example/latest.json", base64_encode(pub)};
  const fs::path target = program_at("old program");
  App app;
  std::vector<nlohmann::json> events;
  app.events().subscribe([&](std::string_view name, std::string_view payload) {
    if (name == "update-progress") events.push_back(nlohmann::json::parse(payload));
  });

  // The host offers the very version that is running, with a valid signature, so the version alone
  // decides the answer.
  offer(fake, OV_VERSION, bytes, "release");
  auto nothing = updater::shell_invoke(app, "updater_install", target, config);
  // Two layers come off before the JSON text: the outer one may be empty, the inner one may hold
  // an error.
  ASSERT_TRUE(nothing && *nothing) << (nothing ? nothing->error() : "");
  EXPECT_EQ(**nothing, "false");
  EXPECT_EQ(test::read_file(target), "old program");
  EXPECT_TRUE(events.empty());

  offer(fake, "99.0.0", bytes, "release");
  auto installed = updater::shell_invoke(app, "updater_install", target, config);
  ASSERT_TRUE(installed && *installed) << (installed ? installed->error() : "");
  EXPECT_EQ(**installed, "true");
  EXPECT_EQ(test::read_file(target), bytes);
  ASSERT_GE(events.size(), 2u);
  // The bound i + 1 leaves out the last event, the one that must carry the finished mark. With the
  // minimum of two events above, at least one is checked here.
  for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].contains("finished")) << events[i];
  EXPECT_EQ(events.back(), (nlohmann::json{{"received", bytes.size()}, {"total", bytes.size()}, {"finished", true}}));
}

// A test build's extra authority (OV_UPDATE_EXTRA_CA) lets the updater reach
// a loopback release host with a test certificate, and nothing else does.
TEST_F(Updater, TheExtraAuthorityReachesALoopbackReleaseHost) {
  const std::string pub = make_key("release");
  test::HttpsFake fake;  // not routed: the address itself is the loopback one
  const std::string host = "https://localhost:" + std::to_string(fake.tls_port());
  offer(fake, "99.0.0", "#!/bin/sh\necho 99\n", "release", host);
  const fs::path ca = dir() / "test-ca.pem";
  test::write_file(ca, test::test_pki().ca_pem);

  struct Case {
    const char* what;
    std::string extra_ca;
    std::string failure;  // empty: the update is found
  } cases[] = {
      {"the test authority", ca.string(), ""},
      {"the system's alone", "", "업데이트를 받지 못했어요: "},
      {"a file that is not there", (dir() / "missing.pem").string(), "업데이트를 받지 못했어요: " + (dir() / "missing.pem").string()},
  };
  for (const auto& c : cases) {
    const updater::Config config{host + "/latest.json", base64_encode(pub), c.extra_ca};
    auto found = updater::check(config, "0.8.3");
    if (c.failure.empty()) {
      ASSERT_TRUE(found && *found) << c.what << ": " << (found ? "nothing" : found.error());
      const fs::path target = program_at("old program");
      // The same config serves the check and the install, so the extra authority has to hold for
      // the package download as well as for the manifest. The empty progress callback is allowed.
      ASSERT_TRUE(updater::install(config, **found, target, {})) << c.what;
      EXPECT_EQ(test::read_file(target), "#!/bin/sh\necho 99\n") << c.what;
    } else {
      ASSERT_FALSE(found) << c.what;
      EXPECT_TRUE(found.error().starts_with(c.failure)) << c.what << ": " << found.error();
    }
  }
}

// The new program is on disk before it takes the old one's name, and the
// rename is on disk before the install answers.
TEST_F(Updater, TheInstalledFileIsFlushedBeforeItsRenameAndTheFolderAfterIt) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
  const std::string pub = make_key("release");
  test::HttpsFake fake;
  offer(fake, "99.0.0", "#!/bin/sh\necho 99\n", "release");
  const fs::path ca = dir() / "test-ca.pem";
  test::write_file(ca, test::test_pki().ca_pem);
  const fs::path target = program_at("old program");
  const fs::path input = dir() / "input", trace = dir() / "trace";
  test::write_file(input, R"({"cmd": "updater_install", "args": {}})" "\n");
  // The tool is a process of its own, so routing set up in this one would not reach it; the
  // variables carry the fake's port and authority instead. With -f strace follows its threads, and
  // -y prints the path behind each descriptor, which the matching below relies on.
  auto done = test::run_program(
      {"/bin/sh", "-c", "exec strace -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" + trace.string() +
                            "' '" OV_BINARY_DIR "/ostrivelkane-call' < '" + input.string() + "'"},
      std::chrono::seconds(60),
      {{"OSTRIVELKANE_CALL_CONNECT_TO", ":443:127.0.0.1:" + std::to_string(fake.tls_port())},
       {"OSTRIVELKANE_CALL_CA", ca.string()},
       {"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()},
       {"OSTRIVELKANE_CALL_UPDATE_ENDPOINT", "https://releases.elsewhere.example/latest.json"},
       {"OSTRIVELKANE_CALL_UPDATE_KEY", base64_encode(pub)}});
  // Where tracing is forbidden strace itself fails and names ptrace, which says nothing about the
  // updater.
  if (!done.status.success() && done.err.find("ptrace") != std::string::npos) GTEST_SKIP() << done.err;
  ASSERT_NE(done.out.find(R"({"ok":true})"), std::string::npos) << done.out << done.err;
  EXPECT_EQ(test::read_file(target), "#!/bin/sh\necho 99\n");

  // the calls on the installed file and its folder, in order
  std::vector<std::string> seen;
  std::istringstream lines(test::read_file(trace));
  const std::string staged = target.string() + ".tmp-";
  for (std::string line; std::getline(lines, line);) {
    // Calls that failed do not count as a flush or a rename.
    if (line.find(" = 0") == std::string::npos) continue;
    // The new file is recognised by its path, the target's name followed by .tmp- and a suffix.
    if (line.find("fsync(") != std::string::npos && line.find("<" + staged) != std::string::npos) seen.push_back("file flushed");
    else if (line.find("rename") != std::string::npos && line.find("\"" + staged) != std::string::npos &&
             line.find("\"" + target.string() + "\"") != std::string::npos)
      seen.push_back("renamed");
    else if (line.find("fsync(") != std::string::npos && line.find("<" + target.parent_path().string() + ">") != std::string::npos)
      seen.push_back("folder flushed");
  }
  // Without the first flush a power cut after the rename could leave the program's name on
  // incomplete contents; without the last one the rename itself could be lost.
  EXPECT_EQ(seen, (std::vector<std::string>{"file flushed", "renamed", "folder flushed"})) << test::read_file(trace);
}

// The window's relaunch is answered first; only then is the event loop asked
// to end, and the exit path knows what to start.
TEST_F(Updater, TheWindowsRelaunchIsAnsweredBeforeTheLoopIsAskedToEnd) {
  App app;
  // The answer may come from a pool thread, so both callbacks take the lock before they touch the
  // list.
  std::mutex lock;
  std::vector<std::string> order;
  app.set_quit([&] {
    std::lock_guard hold(lock);
    order.push_back("quit");
  });
  {
    WorkPool pool;  // its end waits for the call
    window_invoke_handler(app, pool)("updater_relaunch", "{}", [&](bool ok, std::string body) {
      std::lock_guard hold(lock);
      order.push_back((ok ? "answered " : "refused ") + body);
    });
  }
  EXPECT_EQ(order, (std::vector<std::string>{"answered null", "quit"}));
  // the program's own file: nothing replaced it here
  EXPECT_EQ(app.relaunch_target(), platform::running_executable());
}

// The relaunch is the end of the application: its shutdown runs (here:
// this computer's servers are stopped) before the installed program starts,
// and nothing the old run had open reaches it.
TEST_F(Updater, TheInstalledProgramStartsOnlyAfterTheShutdown) {
  ServerInstance server = test::local_server(dir() / "servers", "kept", "boot\ndone\n");
  test::register_servers({server});
  const fs::path folder = server.path;
  // The script reads the server's process and group ids from the file the fake server left. kill
  // -0 sends no signal; with a negative id it tells whether anything in that group is still alive.
  const fs::path target = program_at(
      "#!/bin/sh\n"
      "read pid group < '" + (folder / "fake-java-pid.txt").string() + "'\n"
      "if kill -0 \"-$group\" 2>/dev/null; then echo 'server still running'; else echo 'server ended'; fi\n"
      "echo \"it was sent: $(cat '" + (folder / "fake-stdin.txt").string() + "')\"\n"
      // a plain command: the shell holds nothing extra open meanwhile
      "ls -l /proc/$$/fd\n");
  const fs::path input = dir() / "input";
  // The wait holds the relaunch back until the server has logged its start, for at most 10
  // seconds. Without it the shutdown could meet a server that is not up yet.
  test::write_file(input,
                   R"({"cmd": "start_instance", "args": {"id": "kept"}})" "\n"
                   R"({"wait": {"event": "log:batch", "contains": "Done (", "ms": 10000}})" "\n"
                   R"({"cmd": "updater_relaunch", "args": {}})" "\n"
                   // never read: the relaunch ends the input
                   R"({"cmd": "list_instances", "args": {}})" "\n");
  auto done = test::run_program({"/bin/sh", "-c", "exec '" OV_BINARY_DIR "/ostrivelkane-call' < '" + input.string() + "'"},
                                std::chrono::seconds(60), {{"OSTRIVELKANE_CALL_UPDATE_TARGET", target.string()}});
  // This comes before the first assertion, which would leave the test at once and could strand a
  // fake server.
  test::end_fake_groups({folder});
  ASSERT_TRUE(done.status.success()) << done.out << done.err;
  // three answers: the relaunch's is the last, the line after it never ran
  std::vector<std::string> answers;
  std::istringstream replies(done.out);
  for (std::string line; std::getline(replies, line);)
    if (!line.starts_with(R"({"event")")) answers.push_back(line);
  ASSERT_EQ(answers.size(), 3u) << done.out;
  EXPECT_EQ(answers.back(), R"({"ok":null})");
  // Anything printed ahead of the script's first line is skipped. If that line is missing, find
  // gives npos and the minimum turns it into the end of the text, so substr does not throw and the
  // comparison below fails with the output shown.
  std::istringstream printed(done.err.substr(std::min(done.err.find("server "), done.err.size())));
  std::string line;
  std::getline(printed, line);
  EXPECT_EQ(line, "server ended") << done.err;
  std::getline(printed, line);
  EXPECT_EQ(line, "it was sent: stop") << done.err;
  // beyond the standard three, only the shell's own hold on the script
  while (std::getline(printed, line)) {
    // A listing line ends like "10 -> /some/path": the number before the arrow is the descriptor
    // and the text 4 characters on is what it refers to. Lines without an arrow, such as the
    // total, are passed over.
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string head = line.substr(0, arrow);
    if (std::stoi(head.substr(head.rfind(' ') + 1)) > 2) {
      EXPECT_EQ(line.substr(arrow + 4), target.string()) << "left open: " << line;
    }
  }
}

}  // namespace
}  // namespace ov

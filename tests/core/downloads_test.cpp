// Downloads against the loopback HTTPS fake: progress events, cancel, the
// checks of the finished file, and no temporary file left behind.
#include "core/downloads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/registry.hpp"
#include "core/checksums.hpp"
#include "core/http_client.hpp"
#include "state/app.hpp"
#include "support/https_fake.hpp"
#include "support/temp_home.hpp"
#include "support/tiny_zip.hpp"

namespace ov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Exchange;

constexpr std::string_view kCancelled = "다운로드를 취소했어요.";
constexpr std::string_view kNotJar =
    "다운로드한 파일이 정상적인 jar가 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요.";

// Every event the app sends, in order.
class Events {
 public:
  // The callback holds this, so the object must stay where it is until the destructor
  // unsubscribes. It runs on the thread that sends the event, which in the cancel test isn't the
  // test's own, hence the lock around both lists.
  explicit Events(App& app) : app_(app) {
    handle_ = app.events().subscribe([this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(lock_);
      seen_.push_back({std::string(name), nlohmann::json::parse(payload)});
      // The raw text is kept as well because nlohmann::json sorts object keys, which would hide
      // the order they were sent in.
      texts_.emplace_back(payload);
      arrived_.notify_all();
    });
  }
  // Unsubscribes before the members go away, so no event reaches a destroyed lock or list. The App
  // must outlive this object.
  ~Events() { app_.events().unsubscribe(handle_); }

  // Returns a copy made under the lock, so a test can walk it while events still arrive.
  std::vector<std::pair<std::string, nlohmann::json>> all() {
    std::lock_guard lock(lock_);
    return seen_;
  }

  // The payloads as sent, keys in declaration order.
  std::vector<std::string> texts() {
    std::lock_guard lock(lock_);
    return texts_;
  }

  bool wait_for_any(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    // The predicate also covers an event that came before the wait began; at the time limit the
    // answer is false.
    return arrived_.wait_for(lock, limit, [&] { return !seen_.empty(); });
  }

 private:
  App& app_;
  size_t handle_ = 0;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, nlohmann::json>> seen_;
  std::vector<std::string> texts_;
};

// Sets up one fake server, a client, an empty folder and an App for each test. Routes are
// registered by path, so the tests can ask for the hosts of real distributors while the fake
// answers.
class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 200,000 bytes of filler make the body larger than three pieces of 65,536, which the
    // progress test counts on.
    jar = test::zip_of({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: a.Main\r\n"},
                        {"a/Main.class", std::string(200'000, 'c')}});
    fake.route("/server.jar", [&](Exchange& ex) { ex.respond(200, jar); });
    fake.route("/chunked.jar", [&](Exchange& ex) {
      // A chunked answer carries no Content-Length, so the client can't know the total. The last
      // substr is simply shorter when fewer than 50,000 bytes remain.
      ex.begin_chunked(200);
      for (size_t at = 0; at < jar.size(); at += 50'000) ex.chunk(std::string_view(jar).substr(at, 50'000));
      ex.end_chunked();
    });
    fake.route("/no-manifest.jar", [](Exchange& ex) { ex.respond(200, test::zip_of({{"a.txt", "a"}})); });
    fake.route("/error-page", [](Exchange& ex) {
      ex.respond(200, "<!DOCTYPE html><html><body>Service unavailable</body></html>",
                 {{"Content-Type", "text/html"}});
    });
    fake.route("/slow.jar", [](Exchange& ex) {
      // Announces 1000 bytes and sends one every 20 ms, about 20 seconds in all, which leaves time
      // to cancel in the middle. The handler returns as soon as a send or sleep reports failure.
      if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
      for (int i = 0; i < 1000; ++i)
        if (!ex.send("x") || !ex.sleep(20ms)) return;
    });
    fake.route("/cut.jar", [](Exchange& ex) {
      // Promises 100,000 bytes and closes after 5000, so the client sees a body that ends too
      // early.
      ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'x'));
      ex.close_after();
    });
    fake.route("/to-plain", [](Exchange& ex) { ex.redirect(302, "http://cdn.modrinth.com/server.jar"); });
    fake.route("/chain", [](Exchange& ex) {
      // Skips "n=" and redirects to the same path with the number one lower. The route never ends
      // the chain itself; the client's redirect limit has to.
      int left = std::stoi(ex.request().query.substr(2));
      ex.redirect(302, "/chain?n=" + std::to_string(left - 1));
    });
    fake.route_client();
    client = http::http_client().value();
  }

  // Fills in what the tests share: the target, the version "1.21.1", and an empty operation id
  // unless a test wants to cancel.
  Result<> download(const DownloadSpec& spec, std::string_view core = "Paper", std::string_view id = "") {
    return download_with_progress(app.events(), client, spec, target(), core, "1.21.1", id);
  }

  fs::path target() const { return dir.path() / "server.jar"; }
  // the working files beside the target while it comes
  std::vector<fs::path> parts() const {
    // Matches on the beginning and the end only, because the middle of the working file's name
    // differs from one download to the next.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (std::string name = entry.path().filename().string(); name.starts_with(".server.jar.") && name.ends_with(".part"))
        found.push_back(entry.path());
    return found;
  }

  // Lists every name in the folder, dot files included, so an empty answer also proves that no
  // working file is left.
  std::vector<fs::path> files() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    return names;
  }

  test::HttpsFake fake;
  http::Client client;
  test::TempDir dir;
  App app;
  std::string jar;
};

TEST_F(DownloadsTest, StreamsIntoPlaceWithAnEventForEveryPiece) {
  Events events(app);
  // Gets the digest from a scratch copy, which is removed again so that the later check of the
  // folder finds only server.jar.
  std::string sha256 = [&] {
    test::write_file(dir.path() / "expected", jar);
    auto digest = file_digest(dir.path() / "expected", DigestKind::Sha256).value();
    fs::remove(dir.path() / "expected");
    return digest;
  }();
  // Upper case shows that letter case is ignored on the download path too. The cast is needed
  // because toupper isn't defined for negative char values.
  for (char& c : sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A file already at the target must be replaced and not cause a refusal.
  test::write_file(target(), "an older server.jar");

  // The spec's fields are the URL, SHA-1, SHA-256 and MD5 in that order; nullopt leaves a digest
  // unchecked.
  auto result = download({"https://cdn.modrinth.com/server.jar", std::nullopt, sha256});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(test::read_file(target()), jar);
  EXPECT_EQ(files(), std::vector<fs::path>{"server.jar"});

  auto seen = events.all();
  // Three pieces of at most 65,536 bytes hold 196,608, less than the jar, so at least four events
  // are needed.
  ASSERT_GE(seen.size(), 4u) << "a 200 kB body arrives in several pieces";
  uint64_t last = 0;
  for (const auto& [name, payload] : seen) {
    EXPECT_EQ(name, "server-download");
    EXPECT_EQ(payload["stage"], "downloading");
    EXPECT_EQ(payload["core"], "Paper");
    EXPECT_EQ(payload["version"], "1.21.1");
    EXPECT_EQ(payload["total"], jar.size());
    // Received is a running sum: it must grow with each event, starting above zero, and by no more
    // than one read of 65,536 bytes.
    EXPECT_GT(payload["received"].get<uint64_t>(), last);
    EXPECT_LE(payload["received"].get<uint64_t>() - last, 65536u);
    last = payload["received"];
  }
  EXPECT_EQ(last, jar.size());
  // Compares the sent text itself, which fixes the key order and shows that no further field, such
  // as the operation id, is sent.
  EXPECT_EQ(events.texts().back(),
            R"({"stage":"downloading","core":"Paper","version":"1.21.1","received":)" + std::to_string(jar.size()) +
                R"(,"total":)" + std::to_string(jar.size()) + "}");
}

TEST_F(DownloadsTest, AnUnknownLengthGivesANullTotal) {
  Events events(app);
  ASSERT_TRUE(download({"https://cdn.modrinth.com/chunked.jar"}));
  auto seen = events.all();
  ASSERT_FALSE(seen.empty());
  for (const auto& [name, payload] : seen) {
    // The key must be there even when its value is null. Asserting it first also protects the next
    // line, since reading a missing key from a const object isn't allowed.
    ASSERT_TRUE(payload.contains("total"));
    EXPECT_TRUE(payload["total"].is_null());
  }
  EXPECT_TRUE(events.texts().back().ends_with(R"(,"total":null})")) << events.texts().back();
  EXPECT_EQ(seen.back().second["received"], jar.size());
  EXPECT_EQ(test::read_file(target()), jar);
}

TEST_F(DownloadsTest, CancelStopsTheDownloadAndRemovesTheTemporaryFile) {
  Events events(app);
  Result<> result;
  // The download blocks until it ends, so it runs on its own thread and the test can cancel it
  // meanwhile. The result is read only after join.
  std::thread running([&] { result = download({"https://cdn.modrinth.com/slow.jar"}, "Paper", "op-cancel"); });
  // The first event shows that bytes are arriving, so the cancel hits a running download and the
  // working file already exists.
  ASSERT_TRUE(events.wait_for_any(10s));
  EXPECT_EQ(parts().size(), 1u);
  ASSERT_TRUE(cancel_create_download("op-cancel"));
  running.join();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kCancelled);
  // Neither the working file nor a partial server.jar may remain.
  EXPECT_TRUE(files().empty());
  auto seen = events.all();
  // The comparison is exact: a cancelled event carries no received or total, unlike a downloading
  // one.
  EXPECT_EQ(seen.back().second, (nlohmann::json{{"stage", "cancelled"}, {"core", "Paper"}, {"version", "1.21.1"}}));
  EXPECT_EQ(events.texts().back(), R"({"stage":"cancelled","core":"Paper","version":"1.21.1"})");
  EXPECT_LT(seen.size(), 1000u);
  EXPECT_TRUE(download_cancelled("op-cancel")) << "the mark stays";
}

// Marks are set and asked for by id alone, without the App, so they aren't bound to one fixture.
// That is why each test uses ids of its own.
TEST_F(DownloadsTest, CancelMarksAreComparedUnchanged) {
  // A mark set before the start stops the download before its first read.
  ASSERT_TRUE(cancel_create_download("op-early"));
  Events events(app);
  auto early = download({"https://cdn.modrinth.com/server.jar"}, "Paper", "op-early");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), kCancelled);
  // The cancelled event is the only one, so no progress was reported before the stop.
  ASSERT_EQ(events.all().size(), 1u);
  EXPECT_EQ(events.all()[0].second["stage"], "cancelled");
  EXPECT_TRUE(files().empty());

  // Cleared by a new attempt under the same id.
  clear_download_cancel("op-early");
  EXPECT_TRUE(download({"https://cdn.modrinth.com/server.jar"}, "Paper", "op-early"));

  // A leading blank makes another id; an empty id never consults the table.
  ASSERT_TRUE(cancel_create_download(" op-blank"));
  EXPECT_TRUE(download({"https://cdn.modrinth.com/server.jar"}, "Paper", "op-blank"));
  EXPECT_TRUE(download({"https://cdn.modrinth.com/server.jar"}, "Paper", ""));
}

// An id of nothing but blanks, tabs or line breaks is an error. The same rule must hold for a
// direct call and for the command as the window sends it.
TEST_F(DownloadsTest, CancelCommandRefusesABlankIdOnBothRoads) {
  for (const char* id : {"", "   ", "\t\n"}) {
    auto direct = cancel_create_download(id);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), "취소할 다운로드를 찾을 수 없어요.");
  }
  auto window = window_invoke(app, "cancel_create_download", json::Value::parse(R"({"operationId":" "})"));
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "취소할 다운로드를 찾을 수 없어요.");
  // A good id over the web answers with JSON null and sets the same mark that download_cancelled
  // reads.
  auto web = web_invoke(app, "cancel_create_download", json::Value::parse(R"({"operationId":"op-web"})"));
  ASSERT_TRUE(web) << web.error();
  EXPECT_TRUE(web->is_null());
  EXPECT_TRUE(download_cancelled("op-web"));
}

TEST_F(DownloadsTest, RefusedFilesLeaveNothingBehind) {
  // The real digest is needed for the row with a right SHA-256 and a wrong MD5, which shows that
  // one match doesn't end the checks.
  std::string sha256_of_jar = [&] {
    test::write_file(dir.path() / "j", jar);
    auto digest = file_digest(dir.path() / "j", DigestKind::Sha256).value();
    fs::remove(dir.path() / "j");
    return digest;
  }();
  // The core picks the kind check, so the same jar that suits Paper is refused for Pumpkin. In the
  // redirect row the chain starts at n=20 and each hop lowers it by one; the error names n=11, so
  // nine redirects were followed and the tenth redirect answer came back as the failure.
  struct Case {
    const char* name;
    DownloadSpec spec;
    std::string core;
    std::string error;
  } cases[] = {
      {"an HTML page sent with 200", {"https://cdn.modrinth.com/error-page"}, "Paper", std::string(kNotJar)},
      {"a jar without a manifest", {"https://cdn.modrinth.com/no-manifest.jar"}, "Paper",
       "다운로드한 jar 파일에 MANIFEST가 없어 서버 파일로 쓸 수 없어요."},
      {"a wrong SHA-256", {"https://cdn.modrinth.com/server.jar", std::nullopt, std::string(64, '0')}, "Paper",
       "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요."},
      {"a right SHA-256 and a wrong MD5",
       {"https://cdn.modrinth.com/server.jar", std::nullopt, sha256_of_jar, std::string(32, '0')}, "Paper",
       "다운로드 파일의 MD5 검증에 실패했어요. 파일을 사용하지 않았어요."},
      {"a wrong SHA-1", {"https://cdn.modrinth.com/server.jar", std::string(40, '0')}, "Paper",
       "다운로드 파일의 SHA-1 검증에 실패했어요. 파일을 사용하지 않았어요."},
      {"a jar for Pumpkin", {"https://cdn.modrinth.com/server.jar"}, "Pumpkin",
       "다운로드한 파일이 실행 파일이 아니에요. 배포처가 오류 페이지를 보냈을 수 있어요."},
      {"a missing file", {"https://cdn.modrinth.com/missing.jar"}, "Paper",
       "다운로드 서버가 파일을 제공하지 않았어요: HTTP status client error (404 Not Found) for url "
       "(https://cdn.modrinth.com/missing.jar)"},
      {"a redirect answer at the limit", {"https://cdn.modrinth.com/chain?n=20"}, "Paper",
       "다운로드 서버가 파일을 제공하지 않았어요: HTTP status redirection (302 Found) for url "
       "(https://cdn.modrinth.com/chain?n=11)"},
      {"a redirect to plain HTTP", {"https://cdn.modrinth.com/to-plain"}, "Paper",
       "다운로드 요청에 실패했어요: error following redirect for url (https://cdn.modrinth.com/to-plain): "
       "HTTPS가 아닌 곳으로 넘어가려 해서 멈췄어요."},
      {"an unknown distributor", {"https://files.example.net/server.jar"}, "Paper",
       "아는 배포처가 아니라 파일을 받지 않아요: files.example.net"},
      {"plain HTTP", {"http://cdn.modrinth.com/server.jar"}, "Paper",
       "HTTPS가 아닌 곳에서는 파일을 받지 않아요: http://cdn.modrinth.com/server.jar"},
      {"a connection cut short", {"https://cdn.modrinth.com/cut.jar"}, "Paper",
       "파일 다운로드 중 문제가 생겼어요: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = download(c.spec, c.core);
    ASSERT_FALSE(result);
    // Only the beginning is compared, because the message for a cut connection goes on with the
    // transport's own words.
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    // Checked after every row, so a refused file neither reaches the target nor stays beside it,
    // and the next row starts with an empty folder.
    EXPECT_TRUE(files().empty());
  }
  // Covers the row with an http address and the one redirected to http: both must be stopped
  // before a request goes out.
  for (const auto& seen : fake.requests()) EXPECT_TRUE(seen.tls) << "nothing fetched over plain HTTP";
}

TEST_F(DownloadsTest, PumpkinTakesAnExecutableAndOnlyByItsExactName) {
  // 2 MiB is above the size an executable must exceed, so only the core name decides between the
  // two downloads below.
  std::string elf(2 << 20, 'e');
  elf.replace(0, 4, "\x7F" "ELF");
  fake.route("/pumpkin", [&](Exchange& ex) { ex.respond(200, elf); });
  auto exe = dir.path() / "pumpkin.exe";
  ASSERT_TRUE(download_with_progress(app.events(), client, {"https://github.com/pumpkin"}, exe, "Pumpkin", "1.21", ""));
  EXPECT_EQ(fs::file_size(exe), elf.size());

  // "pumpkin" in lower case isn't the special name, so the same executable gets the jar check and
  // fails it.
  auto lower = download_with_progress(app.events(), client, {"https://github.com/pumpkin"}, dir.path() / "p.exe",
                                      "pumpkin", "1.21", "");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error(), kNotJar);
}

// The plain download judges neither kind nor digest: the HTML error page that is refused as a
// server jar is stored here. Its progress goes to a callback and not to the app's events.
TEST_F(DownloadsTest, DownloadFileReportsProgressAndChecksNothing) {
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> progress;
  auto page = dir.path() / "page.html";
  auto result = download_file(client, "https://cdn.modrinth.com/error-page", page,
                              [&](uint64_t received, std::optional<uint64_t> total) {
                                progress.emplace_back(received, total);
                              });
  ASSERT_TRUE(result) << result.error();
  ASSERT_FALSE(progress.empty());
  // The last report must cover the whole file, with received and total both equal to its size.
  EXPECT_EQ(progress.back().first, fs::file_size(page));
  EXPECT_EQ(progress.back().second, fs::file_size(page));

  // Without a Content-Length the callback gets an empty total, the counterpart of the null in the
  // events.
  auto chunked = download_file(client, "https://cdn.modrinth.com/chunked.jar", dir.path() / "c.jar",
                               [&](uint64_t, std::optional<uint64_t> total) { EXPECT_FALSE(total); });
  ASSERT_TRUE(chunked);

  // An empty callback is accepted. The 5000 bytes that came before the cut must not stay, neither
  // as cut.jar nor under a working name.
  auto refused = download_file(client, "https://cdn.modrinth.com/cut.jar", dir.path() / "cut.jar", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(files(), (std::vector<fs::path>{"c.jar", "page.html"}));
}

// The working file has a name of its own each time: a user's file named as
// a temporary might be, a link planted there, and another download of the
// same file at once are never touched, and both downloads land whole.
TEST_F(DownloadsTest, TheWorkingFileTouchesNothingBesideItsTarget) {
  // These names are ones a fixed scheme for temporary files could choose; their contents are
  // compared again at the end.
  test::write_file(dir.path() / "server.part", "the user's notes");
  test::write_file(dir.path() / "server.jar.part", "more of the user's");
  test::TempDir outside;
  test::write_file(outside.path() / "victim", "KEEP");
  // Writing through this link would change a file in another folder, so the victim's content shows
  // whether it was followed.
  fs::create_symlink(outside.path() / "victim", dir.path() / ".server.jar.part");
  // both are under way before either gets its first byte, and their bytes come in turns
  std::atomic<int> arrived{0};
  fake.route("/paced.jar", [&](Exchange& ex) {
    ++arrived;
    // Holds each request until the other has arrived, for at most 500 times 10 ms, or 5 seconds,
    // so a missing partner can't hang the test.
    for (int i = 0; i < 500 && arrived < 2; ++i)
      if (!ex.sleep(10ms)) return;
    if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jar.size()) + "\r\n\r\n")) return;
    // Slices of 20,000 bytes with a pause between them spread each body over ten or more sends, so
    // the two downloads write during the same time.
    for (size_t at = 0; at < jar.size(); at += 20'000)
      if (!ex.send(std::string_view(jar).substr(at, 20'000)) || !ex.sleep(10ms)) return;
  });
  // Both slots exist before the threads start, so the references they hold stay valid and each
  // thread writes only its own.
  std::vector<Result<>> results(2);
  {
    // The end of the block joins both threads, so the results and the folder are read only after
    // both downloads have finished.
    std::vector<std::jthread> both;
    for (auto& result : results)
      both.emplace_back([&] { result = download({"https://cdn.modrinth.com/paced.jar"}); });
  }
  EXPECT_EQ(arrived, 2);
  for (auto& result : results) EXPECT_TRUE(result) << result.error();
  // Compared with == inside EXPECT_TRUE so that a failure doesn't print both 200 kB bodies.
  EXPECT_TRUE(test::read_file(target()) == jar) << "the jar lands whole";
  EXPECT_EQ(test::read_file(dir.path() / "server.part"), "the user's notes");
  EXPECT_EQ(test::read_file(dir.path() / "server.jar.part"), "more of the user's");
  // The link must still be a link, not replaced by a regular file of the same name.
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".server.jar.part"));
  EXPECT_EQ(test::read_file(outside.path() / "victim"), "KEEP");
  // The four are server.jar, the two files of the user and the planted link.
  EXPECT_EQ(files().size(), 4u) << "nothing left of the working files";
}

}  // namespace
}  // namespace ov

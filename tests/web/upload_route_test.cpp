// POST /upload: a browser's file streamed into the uploads folder.
#include <gtest/gtest.h>

#include <fstream>

#include "files/uploads.hpp"
#include "servers/instance_store.hpp"
#include "web/web_testing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

// Sends POST /upload requests over real loopback sockets and checks both the reply and what lies
// under the uploads folder afterwards. SetUp leaves a running server and a manager's session token
// for the tests to use. Whole bodies go through `upload`, while `head_only` declares a length of
// the test's choosing and sends a few bytes, and `stored` then shows what a refusal left on disk.
// References from successful replies are resolved through `app.uploads()` or spent through
// /api/add_server_uploads.
class UploadRoute : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    start_server();
    add_accounts({{"mia", "manager password", "매니저", {"A"}}});
    session = sign_in("mia", "manager password");
  }
  HttpReply upload(std::string_view query, std::string_view body, std::string_view token) {
    return call("POST", "/upload" + std::string(query), body, token);
  }
  // The body is always the 10 bytes of "some bytes", whatever `length` says. The head is written
  // by hand because `request_text` derives Content-Length from the real body.
  HttpReply head_only(std::string_view query, uint64_t length, std::string_view token) {
    Client client(port);
    client.send("POST /upload" + std::string(query) + " HTTP/1.1\r\nx-qd-session: " + std::string(token) +
                "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\nsome bytes");
    // Closing only the sending side marks the end of the body while the reply can still be read.
    client.end_sending();
    return client.read_reply();
  }
  std::vector<fs::path> stored() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With no uploads folder yet, `ec` is set and the list stays empty. The walk lists folders as
    // well as files, so one stored upload counts as two entries.
    for (auto it = fs::recursive_directory_iterator(app_dir() / "uploads", ec); !ec && it != fs::end(it); ++it)
      files.push_back(it->path());
    return files;
  }
  std::string session;
};

TEST_F(UploadRoute, StoresTheBodyUnderTheLastPartOfItsName) {
  struct Case {
    // `name` is the last part expected after decoding: a%2Fb.txt reads as a/b.txt and keeps b.txt,
    // %5C is a backslash and separates too, and + is a space.
    std::string query, name;
  } cases[] = {{"?name=a%2Fb.txt", "b.txt"}, {"", "upload"}, {"?name=%ED%8C%A9+1.zip&x=y", "팩 1.zip"},
               {"?name=..%5C..%5Cevil.jar", "evil.jar"},
               // nothing left once the removed characters are gone: named as ".." is
               {"?name=***", "upload"}, {"?name=%2A%3F", "upload"}, {"?name=%00", "upload"},
               {"?name=a%2F%3C%3E", "upload"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string content = "content of " + c.name + std::string(100000, 'x');
    HttpReply reply = upload(c.query, content, session);
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::string reference = reply.json()["value"];
    // The slash is part of the comparison, so a longer name that merely ends in the expected one
    // does not pass.
    EXPECT_TRUE(reference.ends_with("/" + c.name)) << reference;
    auto file = app.uploads().find(Caller::account("mia"), reference);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(test::read_file(*file), content);
  }
}

TEST_F(UploadRoute, RefusalsComeBeforeAnyByteIsStored) {
  struct Case {
    std::string name, token;
    uint64_t length;
    int status;
    std::string error;
  } cases[] = {
      {"no session, too large", "", 4294967297ull, 401, "다시 로그인해주세요."},
      {"unknown session", "feed", 10, 401, "다시 로그인해주세요."},
      {"over 4 GiB", session, 4294967297ull, 413, "4GB보다 큰 파일은 올릴 수 없어요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case breaks both rules and expects 401, so the session is judged before the size.
    // The second declares exactly the 10 bytes sent, which leaves its token as the only reason to
    // refuse.
    HttpReply reply = head_only("?name=x.bin", c.length, c.token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json()["error"], c.error);
  }
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadRoute, AnUploadThatEndsEarlyIsNotKept) {
  // 4 GiB exactly is allowed; this one stops after a few bytes
  HttpReply reply = head_only("?name=big.bin", 4294967296ull, session);
  // One byte less than the refused 4294967297 passes the size check, so the failure comes from the
  // body ending after 10 bytes: 500, not 413.
  EXPECT_EQ(reply.status, 500);
  EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
  EXPECT_TRUE(stored().empty()) << "neither the partial file nor its folder stays";
}

TEST_F(UploadRoute, AnHonest200MiBUploadOverLoopbackSucceeds) {
  const uint64_t size = 200ull * 1024 * 1024;
  std::string chunk(1024 * 1024, '\0');
  // The pattern starts 7, 38, 69 and repeats every 256 bytes, so a tail shifted by less than that
  // would not match.
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
  Client client(port);
  ASSERT_TRUE(client.send("POST /upload?name=world.zip HTTP/1.1\r\nx-qd-session: " + session +
                          "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n"));
  // The size is exactly 200 chunks, so the loop sends neither more nor less than the head
  // declared.
  for (uint64_t sent = 0; sent < size; sent += chunk.size()) ASSERT_TRUE(client.send(chunk));
  HttpReply reply = client.read_reply(120s);
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto file = app.uploads().find(Caller::account("mia"), reply.json()["value"].get<std::string>());
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(fs::file_size(*file), size);
  std::ifstream in(*file, std::ios::binary);
  // Only the last MiB is read back; with the exact file size it shows that the end of the stream
  // landed where it belongs.
  in.seekg(static_cast<std::streamoff>(size - chunk.size()));
  std::string last(chunk.size(), '\0');
  in.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, chunk);
}

// What the browser that uploaded gets back names its file for that account
// alone: a manager that learns or guesses the reference of an
// administrator's upload cannot put it into its own server.
TEST_F(UploadRoute, AnotherAccountsUploadAndAGuessAreRefused) {
  ServerInstance a;
  a.id = "A";
  a.name = "A";
  a.path = (home() / "A").string();
  fs::create_directories(a.path);
  ASSERT_TRUE(save_instances({a}));
  // Accounts are appended, so mia and the session from SetUp remain usable beside the
  // administrator.
  add_accounts({{"root", "admin password", "관리자", {}}});
  std::string admin = sign_in("root", "admin password");
  HttpReply stored = upload("?name=secret-world.zip", "the admin's world", admin);
  ASSERT_EQ(stored.status, 200) << stored.body;
  std::string reference = stored.json()["value"];
  auto add = [&](std::string_view token, std::string_view ref) {
    nlohmann::json args = {{"id", "A"}, {"path", ""}, {"uploads", {ref}}};
    return call("POST", "/api/add_server_uploads", args.dump(), token).json();
  };
  const std::string missing = "올린 파일을 찾을 수 없어요. 다시 올려주세요.";
  // The part before the slash is indexed at 31 below, so it must have at least 32 characters.
  std::string stamp = reference.substr(0, reference.find('/'));
  // Three tries: the real reference, an all-zero guess and one that differs in a single character.
  // All get the same message, so the manager cannot tell a real upload from a wrong guess.
  for (const std::string& ref : {reference, std::string(32, '0') + "/secret-world.zip",
                                 stamp.substr(0, 31) + (stamp[31] == '0' ? "1" : "0") + "/secret-world.zip"})
    EXPECT_EQ(add(session, ref).value("error", ""), missing) << ref;
  EXPECT_FALSE(fs::exists(fs::path(a.path) / "secret-world.zip"));
  EXPECT_EQ(add(admin, reference).value("value", 0), 1) << "its own account still uses it";
  EXPECT_EQ(test::read_file(fs::path(a.path) / "secret-world.zip"), "the admin's world");
}

TEST_F(UploadRoute, AnAccountsStashedBytesStopAtItsShare) {
  app.uploads().set_rules({.bytes_per_caller = 300000});
  ASSERT_EQ(upload("?name=a.bin", std::string(200000, 'a'), session).status, 200);
  // 200000 + 100001 is one byte over the share of 300000. Only 10 bytes are sent, so the refusal
  // rests on the declared length.
  HttpReply over = head_only("?name=b.bin", 100001, session);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.json()["error"],
            "이 계정이 올려 두고 아직 쓰지 않은 파일이 한도를 넘어요. 올려 둔 파일을 먼저 쓰거나, 쓰지 않은 파일이 "
            "한 시간 뒤 지워진 다음 다시 올려주세요.");
  EXPECT_EQ(stored().size(), 2u) << "the first upload's folder and file, nothing more";
  // 200000 + 100000 fills the share exactly, which also shows that the refused upload was not
  // counted.
  EXPECT_EQ(upload("?name=b.bin", std::string(100000, 'b'), session).status, 200) << "up to the share";
  add_accounts({{"kim", "manager password", "매니저", {"A"}}});
  EXPECT_EQ(upload("?name=k.bin", std::string(300000, 'k'), sign_in("kim", "manager password")).status, 200)
      << "another account has a share of its own";
}

TEST_F(UploadRoute, ANameTheDiskCannotHoldIsAClearRefusal) {
  // The name is 304 bytes long, above the 255 that common Linux file systems allow for one name.
  HttpReply reply = upload("?name=" + std::string(300, 'n') + ".zip", "x", session);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json()["error"], "파일 이름이 너무 길어요. 더 짧은 이름으로 올려주세요.");
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace ov

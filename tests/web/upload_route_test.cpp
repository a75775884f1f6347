// POST /upload: a browser's file streamed into the uploads folder.
#include <gtest/gtest.h>

#include <fstream>

#include "web/uploads.hpp"
#include "web/web_testing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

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
  HttpReply head_only(std::string_view query, uint64_t length, std::string_view token) {
    Client client(port);
    client.send("POST /upload" + std::string(query) + " HTTP/1.1\r\nx-qd-session: " + std::string(token) +
                "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\nsome bytes");
    client.end_sending();
    return client.read_reply();
  }
  std::vector<fs::path> stored() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(app_dir() / "uploads", ec); !ec && it != fs::end(it); ++it)
      files.push_back(it->path());
    return files;
  }
  std::string session;
};

TEST_F(UploadRoute, StoresTheBodyUnderTheLastPartOfItsName) {
  struct Case {
    std::string query, name;
  } cases[] = {{"?name=a%2Fb.txt", "b.txt"}, {"", "upload"}, {"?name=%ED%8C%A9+1.zip&x=y", "팩 1.zip"},
               {"?name=..%5C..%5Cevil.jar", "evil.jar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string content = "content of " + c.name + std::string(100000, 'x');
    HttpReply reply = upload(c.query, content, session);
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::string reference = reply.json()["value"];
    EXPECT_TRUE(reference.ends_with("/" + c.name)) << reference;
    auto file = web::find_upload(reference);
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
    HttpReply reply = head_only("?name=x.bin", c.length, c.token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json()["error"], c.error);
  }
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadRoute, AnUploadThatEndsEarlyIsNotKept) {
  // 4 GiB exactly is allowed; this one stops after a few bytes
  HttpReply reply = head_only("?name=big.bin", 4294967296ull, session);
  EXPECT_EQ(reply.status, 500);
  EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
  EXPECT_TRUE(stored().empty()) << "neither the partial file nor its folder stays";
}

TEST_F(UploadRoute, AnHonest200MiBUploadOverLoopbackSucceeds) {
  const uint64_t size = 200ull * 1024 * 1024;
  std::string chunk(1024 * 1024, '\0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
  Client client(port);
  ASSERT_TRUE(client.send("POST /upload?name=world.zip HTTP/1.1\r\nx-qd-session: " + session +
                          "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n"));
  for (uint64_t sent = 0; sent < size; sent += chunk.size()) ASSERT_TRUE(client.send(chunk));
  HttpReply reply = client.read_reply(120s);
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto file = web::find_upload(reply.json()["value"].get<std::string>());
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(fs::file_size(*file), size);
  std::ifstream in(*file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(size - chunk.size()));
  std::string last(chunk.size(), '\0');
  in.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, chunk);
}

TEST_F(UploadRoute, ANameOfOnlyRemovedCharactersCannotBeCreated) {
  HttpReply reply = upload("?name=%2A%3F", "x", session);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.json()["error"], "Is a directory");
}

}  // namespace
}  // namespace ov

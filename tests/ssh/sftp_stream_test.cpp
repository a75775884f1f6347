// Streamed SFTP reads (several requests in flight) and writes (answers
// collected later), against a real sshd and against a server that answers
// every read short and refuses writes past 1 MiB.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ssh/connection.hpp"
#include "ssh/host_store.hpp"
#include "ssh/sftp.hpp"
#include "ssh/ssh_peer.hpp"
#include "ssh/sshd_fixture.hpp"

namespace ov {
namespace {

class SftpStreamTest : public test::TempHomeTest {
 protected:
  std::shared_ptr<SshConnection> conn;

  // A session of its own on a new login to the host.
  std::shared_ptr<SftpHandle> open_sftp(const SshHost& host, std::optional<std::string> secret = std::nullopt) {
    conn = test::connect_as(host, secret);
    if (!conn) return nullptr;
    auto sftp = ssh_open_sftp(*conn);
    EXPECT_TRUE(sftp) << sftp.error();
    return sftp ? *sftp : nullptr;
  }


  // Bytes where every offset reads differently, so that a piece out of place shows.
  static std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + i / 4099);
    return data;
  }

  static Result<std::string> read_whole(SftpFile& file, std::optional<uint64_t> expected = std::nullopt) {
    std::string got;
    auto read = file.read_to_end(
        [&](std::string_view piece) -> Result<> {
          got += piece;
          return {};
        },
        expected);
    if (!read) return fail(read.error());
    return got;
  }
};

TEST_F(SftpStreamTest, AFileReadsWholeWhateverSizeTheCallerExpected) {
  test::Sshd sshd;
  auto sftp = open_sftp(sshd.host("h1"));
  ASSERT_TRUE(sftp);
  constexpr size_t kPiece = 255 * 1024;
  struct Case {
    const char* name;
    size_t size;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {"empty", 0, std::nullopt},
      {"empty, expected so", 0, 0},
      {"one byte", 1, 1},
      {"two whole pieces", 2 * kPiece, 2 * kPiece},
      {"two whole pieces, size unknown", 2 * kPiece, std::nullopt},
      {"past the read-ahead", (5u << 20) + 1, (5u << 20) + 1},
      {"grown since it was seen", (5u << 20) + 1, 1000},
      {"shrunk since it was seen", 300000, 10u << 20},
  };
  for (const Case& c : cases) {
    std::string data = pattern(c.size);
    auto path = sshd.dir() / "stream.bin";
    test::write_file(path, data);
    auto file = sftp->open_read(path.string());
    ASSERT_TRUE(file) << c.name << ": " << file.error();
    auto got = read_whole(*file, c.expected);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(got->size(), data.size()) << c.name;
    EXPECT_TRUE(*got == data) << c.name;
  }
  // a read that began with a plain read goes on from where that one ended
  std::string data = pattern(700000);
  test::write_file(sshd.dir() / "stream.bin", data);
  auto file = sftp->open_read((sshd.dir() / "stream.bin").string());
  ASSERT_TRUE(file);
  auto head = file->read(1000);
  ASSERT_TRUE(head) << head.error();
  auto rest = read_whole(*file);
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_TRUE(*head + *rest == data);
}

TEST_F(SftpStreamTest, ARefusingSinkEndsTheReadAndTheSessionGoesOn) {
  test::Sshd sshd;
  auto sftp = open_sftp(sshd.host("h1"));
  ASSERT_TRUE(sftp);
  std::string data = pattern(6u << 20);
  test::write_file(sshd.dir() / "big.bin", data);
  auto file = sftp->open_read((sshd.dir() / "big.bin").string());
  ASSERT_TRUE(file);
  size_t taken = 0;
  auto read = file->read_to_end([&](std::string_view piece) -> Result<> {
    taken += piece.size();
    if (taken > (1u << 20)) return fail("enough");
    return {};
  });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "enough");
  EXPECT_LT(taken, data.size());
  // the answers still on their way are dropped, and the session answers what comes next
  auto seen = sftp->stat((sshd.dir() / "big.bin").string());
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(seen->size, data.size());
  auto again = sftp->open_read((sshd.dir() / "big.bin").string());
  ASSERT_TRUE(again);
  auto whole = read_whole(*again, data.size());
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_TRUE(*whole == data);
  EXPECT_TRUE(sftp->usable());
}

TEST_F(SftpStreamTest, StreamedWritesArriveWholeAndInOrder) {
  test::Sshd sshd;
  auto sftp = open_sftp(sshd.host("h1"));
  ASSERT_TRUE(sftp);
  // more than the answers left waiting, in pieces of uneven sizes
  std::string data = pattern((9u << 20) + 12345);
  auto target = (sshd.dir() / "sent.bin").string();
  auto file = sftp->open_write(target);
  ASSERT_TRUE(file) << file.error();
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 700001 + 1) {
    auto sent = file->send(std::string_view(data).substr(at, step));
    ASSERT_TRUE(sent) << sent.error();
  }
  ASSERT_TRUE(file->settle());
  ASSERT_TRUE(file->close());
  EXPECT_TRUE(test::read_file(target) == data);
}

TEST_F(SftpStreamTest, AServerThatAnswersShortAndFailsWritesIsFollowedExactly) {
  test::TempDir root;
  test::SshPeer peer({"sftp", "tester", "pw", root.path().string()});
  SshHost host;
  host.id = "short", host.name = "short", host.address = "127.0.0.1", host.port = peer.port();
  host.username = "tester", host.auth = "password", host.fingerprint = peer.fingerprint();
  auto sftp = open_sftp(host, "pw");
  ASSERT_TRUE(sftp);

  // every reply holds 1000 bytes at most: what each one left out is asked again
  std::string data = pattern(300000);
  test::write_file(root.path() / "short.bin", data);
  for (std::optional<uint64_t> expected : {std::optional<uint64_t>(), std::optional<uint64_t>(data.size())}) {
    auto file = sftp->open_read("/short.bin");
    ASSERT_TRUE(file) << file.error();
    auto got = read_whole(*file, expected);
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(*got == data);
  }

  // a write the server refuses is told by a later call, by settle and by close
  auto file = sftp->open_write("/full.bin");
  ASSERT_TRUE(file) << file.error();
  std::string chunk = pattern(256 * 1024);
  Result<> sent;
  int calls = 0;
  while (sent && calls < 64) {
    sent = file->send(chunk);
    ++calls;
  }
  auto settled = file->settle();
  ASSERT_FALSE(settled);
  EXPECT_EQ(settled.error(), "Failure");
  if (!sent) {
    EXPECT_EQ(sent.error(), "Failure");
  }
  auto closed = file->close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "Failure");
  // what came before the refused write is there
  EXPECT_TRUE(test::read_file(root.path() / "full.bin").starts_with(std::string(chunk) + chunk + chunk + chunk));

  // and a file within the limit goes through the same session
  auto small = sftp->open_write("/small.bin");
  ASSERT_TRUE(small) << small.error();
  ASSERT_TRUE(small->send(chunk));
  ASSERT_TRUE(small->close());
  EXPECT_TRUE(test::read_file(root.path() / "small.bin") == chunk);
}

}  // namespace
}  // namespace ov

// The add-on jars of a server folder on an SSH host, hashed by the host.
#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "ssh/host_store.hpp"
#include "ssh/jars.hpp"
#include "ssh/path.hpp"
#include "ssh/sshd_fixture.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// A row needs a size that is a number in range and a name that is not blank; a line failing either
// is dropped whole and the rest still count.
TEST(RemoteJarRows, KeepsOnlyWholeLines) {
  std::string big = "18446744073709551616";  // one past the largest size
  std::string output = "abc\t12\ta.jar\n"
                       "no tabs here\n"
                       "d\tx1\tbad.jar\n"
                       "d\t\tempty-size.jar\n"
                       "d\t+\tsign.jar\n"
                       "d\t" + big + "\tbig.jar\n"
                       "d\t5\t   \n"
                       " e \t +7 \t  b c.jar.disabled \t\n"
                       "\t0\tname\twith tab.jar\n";
  // Fields are trimmed, so " +7 " gives 7, though a bare "+" gives no row. Only the first two tabs
  // separate, so a later one stays in the name, and an empty hash is kept.
  std::vector<RemoteJarRow> want = {
      {"a.jar", "abc", 12}, {"b c.jar.disabled", "e", 7}, {"name\twith tab.jar", "", 0}};
  EXPECT_EQ(parse_remote_jar_rows(output), want);
}

class RemoteJarsTest : public test::TempHomeTest {};

TEST_F(RemoteJarsTest, TheHostHashesTheJarsOfOneFolder) {
  test::Sshd sshd;
  ASSERT_TRUE(save_ssh_host(sshd.host("h1"), std::nullopt));
  fs::path srv = sshd.dir() / "srv";
  fs::create_directories(srv / "mods" / "sub");
  test::write_file(srv / "mods" / "a.jar", "first");
  // The leading space is trimmed from the name reported below.
  test::write_file(srv / "mods" / " b c.jar.disabled", "second one");
  // This file and the next two must yield no row: hidden, in a subfolder, not a jar.
  test::write_file(srv / "mods" / ".hidden.jar", "x");
  test::write_file(srv / "mods" / "sub" / "deep.jar", "x");
  test::write_file(srv / "mods" / "notes.txt", "x");

  auto rows = ssh_exec_in_dir("h1", srv.string(), "mods");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].name, "a.jar");
  EXPECT_EQ((*rows)[0].size, 5u);
  // A SHA-512 digest is 128 hex digits; sha512sum prints the path after it.
  EXPECT_EQ((*rows)[0].sha512, test::run_program({"sha512sum", (srv / "mods" / "a.jar").string()}).out.substr(0, 128));
  EXPECT_EQ((*rows)[1].name, "b c.jar.disabled");
  EXPECT_EQ((*rows)[1].size, 10u);

  // No plugins folder was made: that is an empty list, not an error.
  auto none = ssh_exec_in_dir("h1", srv.string(), "plugins");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(ssh_exec_in_dir("h1", srv.string(), "../mods").error(), kPathOutsideServerFolder);
}

}  // namespace
}  // namespace ov

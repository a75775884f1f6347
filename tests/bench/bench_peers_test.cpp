// The benchmarks' peers do their whole work: a peer whose output goes to
// /dev/null may stop early (GNU grep stops at its first match there), so no
// timed command of a bench may write to it, and bench/common.bash's `peer`
// refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov {
namespace {

// Line numbers of a script's timed commands (between a clock reading and
// the next), of `peer` calls and of hyperfine commands that write their
// output to /dev/null.
std::vector<int> dev_null_peers(const std::string& script) {
  static const std::regex to_null(R"((^|[^0-9&])>\s*/dev/null|&>\s*/dev/null|-o\s+/dev/null)");
  static const std::regex clock(R"(\$\(now\)|\$\(date \+%s)");
  static const std::regex stop(R"(ms_since|\$\(now\)|\$\(date \+%s)");
  static const std::regex watched(R"((^|[\s;|&(])(peer|hyperfine)\s)");
  static const std::regex peer_to_device(R"((^|[\s;|&(])(peer|best_ms\s+\S+)\s+"?/dev/)");
  std::vector<int> found;
  std::istringstream in(script);
  std::string line;
  bool timed = false;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string code = line.substr(0, line.find(" #"));
    if (code.find_first_not_of(" \t") != std::string::npos && code[code.find_first_not_of(" \t")] == '#') continue;
    auto clocks = std::distance(std::sregex_iterator(code.begin(), code.end(), clock), std::sregex_iterator());
    bool starts = !timed && clocks > 0;
    if (((timed || starts || std::regex_search(code, watched)) && std::regex_search(code, to_null)) ||
        std::regex_search(code, peer_to_device))
      found.push_back(number);
    if (starts) timed = !(code.find("ms_since") != std::string::npos || clocks > 1);
    else if (timed && std::regex_search(code, stop)) timed = false;
  }
  return found;
}

TEST(BenchPeers, TimedOutputToDevNullIsFound) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<int> lines;
  } cases[] = {
      {"grep timed into /dev/null", "start=$(now)\ngrep -c x \"$f\" > /dev/null\nt=$(ms_since \"$start\")\n", {2}},
      {"the same into a file", "start=$(now)\ngrep -c x \"$f\" > \"$dir/count\"\nt=$(ms_since \"$start\")\n", {}},
      {"one line, no space", "start=$(now); sha256sum \"$f\" >/dev/null; t=$(ms_since \"$start\")\n", {1}},
      {"a loop", "start=$(date +%s%N)\nfor _ in 1 2; do jq . f >/dev/null; done\nend=$(date +%s%N)\n", {2}},
      {"curl's body", "start=$(now)\ncurl -sf -o /dev/null \"$url\"\nt=$(ms_since \"$start\")\n", {2}},
      {"errors only", "start=$(now)\nkill \"$pid\" 2>/dev/null\nt=$(ms_since \"$start\")\n", {}},
      {"warming the cache, untimed", "cat \"$f\" > /dev/null\nstart=$(now)\nwc -l \"$f\" > \"$dir/n\"\nt=$(ms_since \"$start\")\n", {}},
      {"after the clock stopped", "start=$(now)\nrun > \"$dir/o\"\nt=$(ms_since \"$start\")\njq -e . r > /dev/null\n", {}},
      {"a peer call", "peer /dev/null grep -c x \"$f\"\n", {1}},
      {"a best-of peer", "best=$(best_ms 10 /dev/null grep -c x \"$f\")\n", {1}},
      {"hyperfine", "hyperfine --runs 5 \"jq . '$f' >/dev/null\"\n", {1}},
      {"a comment", "start=$(now)\n# grep x > /dev/null would stop early\nt=$(ms_since \"$start\")\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dev_null_peers(c.script), c.lines) << c.what;
}

TEST(BenchPeers, NoBenchTimesAPeerIntoDevNull) {
  fs::path root = fs::path(OV_SOURCE_DIR);
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(root / "bench"))
    if (entry.path().extension() == ".sh" || entry.path().extension() == ".bash") scripts.push_back(entry.path());
  for (const auto& entry : fs::directory_iterator(root / "frontend" / "e2e"))
    if (entry.is_directory() && entry.path().filename().string().ends_with("-bench"))
      for (const auto& file : fs::directory_iterator(entry.path()))
        if (file.path().extension() == ".mjs") scripts.push_back(file.path());
  EXPECT_GT(scripts.size(), 30u);
  static const std::regex to_null(R"((^|[^0-9&])>\s*/dev/null)");
  for (const fs::path& script : scripts) {
    std::ifstream in(script);
    std::stringstream text;
    text << in.rdbuf();
    if (script.extension() == ".mjs") {
      // the peers these pages time run through a shell line of their own
      EXPECT_FALSE(std::regex_search(text.str(), to_null)) << script;
      continue;
    }
    EXPECT_EQ(dev_null_peers(text.str()), std::vector<int>{}) << script;
  }
}

class BenchPeerHelper : public test::TempHomeTest {
 protected:
  // One line of bash after the benches' common helpers.
  static auto run(const std::string& line) {
    std::string common = (fs::path(OV_SOURCE_DIR) / "bench" / "common.bash").string();
    return test::run_program({"bash", "-c", ". \"$0\"; " + line, common});
  }
};

TEST_F(BenchPeerHelper, WritesTheWholeOutputToAFileAndRefusesDevNull) {
  fs::path out = home() / "out";
  auto written = run("peer '" + out.string() + "' seq 3");
  EXPECT_TRUE(written.status.success()) << written.err;
  EXPECT_EQ(test::read_file(out), "1\n2\n3\n");
  for (const char* place : {"/dev/null", "/dev/stdout > /dev/null"}) {
    auto refused = run(std::string("peer ") + place + " seq 3");
    EXPECT_FALSE(refused.status.success()) << place;
    EXPECT_NE(refused.err.find("peer"), std::string::npos) << place << ": " << refused.err;
  }
}

// best_ms and ms_since read the shell's own clock: a span is never shorter
// than what ran inside it, and best_ms leaves the peer's whole output.
TEST_F(BenchPeerHelper, ClocksMeasureWhatRanAndBestMsKeepsThePeersOutput) {
  fs::path out = home() / "out";

  auto best = run("best_ms 3 '" + out.string() + "' sh -c 'sleep 0.05; seq 2'");
  ASSERT_TRUE(best.status.success()) << best.err;
  EXPECT_TRUE(std::regex_match(best.out, std::regex(R"(\d+\.\d\d\n)"))) << best.out;
  EXPECT_GE(std::stod(best.out), 50.0) << best.out;
  EXPECT_EQ(test::read_file(out), "1\n2\n");

  auto refused = run("best_ms 3 /dev/null seq 3");
  EXPECT_FALSE(refused.status.success());
  EXPECT_NE(refused.err.find("peer"), std::string::npos) << refused.err;

  auto failed = run("best_ms 3 '" + out.string() + "' false");
  EXPECT_FALSE(failed.status.success()) << failed.out;

  auto since = run("s=$(now); sleep 0.05; ms_since \"$s\"");
  ASSERT_TRUE(since.status.success()) << since.err;
  EXPECT_GE(std::stoi(since.out), 50) << since.out;
}

}  // namespace
}  // namespace ov

// Finding the agent, the per-server configuration file names, and the removal
// of the registration older versions left in ~/.claude.json.
#include <gtest/gtest.h>

#include "agents/claude_cli.hpp"
#include "support/temp_home.hpp"

namespace ov::test {
namespace {

namespace fs = std::filesystem;

// Checks, in a temporary home folder, where the agent is looked for, how configuration files are
// named and what is cleaned out of the user's settings. PATH belongs to the whole process, so it
// is saved before each fixture test and put back afterwards.
class ClaudeCliTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    if (const char* p = getenv("PATH")) saved_path_ = p;
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    TempHomeTest::TearDown();
  }
  void make(const fs::path& file) { write_file(file, "#!/bin/sh\n"); }
  std::string saved_path_;
};

TEST_F(ClaudeCliTest, PathEntriesFirstThenTheFixedPlaces) {
  fs::path one = home() / "one", two = home() / "two";
  fs::create_directories(one / "claude");  // a folder of that name is no agent
  make(two / "claude");
  // The leading colons make empty PATH entries, which must be passed over.
  setenv("PATH", ("::" + one.string() + ":" + two.string()).c_str(), 1);
  EXPECT_EQ(agents::find_claude_cli(), two / "claude");
  setenv("PATH", "", 1);
  EXPECT_FALSE(agents::find_claude_cli());
  make(home() / ".claude" / "local" / "claude");
  EXPECT_EQ(agents::find_claude_cli(), home() / ".claude" / "local" / "claude");
  // Made second but found first: .local/bin comes before .claude/local when both hold an agent.
  make(home() / ".local" / "bin" / "claude");
  EXPECT_EQ(agents::find_claude_cli(), home() / ".local" / "bin" / "claude");
}

TEST(ClaudeConfigName, OneUnderscorePerCharacterAndADigestOnAClash) {
  EXPECT_EQ(agents::mcp_config_file_name("ab-1", false), "claude-mcp-ab_1.json");
  EXPECT_EQ(agents::mcp_config_file_name("a/b c", false), "claude-mcp-a_b_c.json");
  // Each syllable is three bytes in UTF-8 but gives one underscore, so two syllables give two.
  EXPECT_EQ(agents::mcp_config_file_name("서버1", false), "claude-mcp-__1.json");
  // Both names reduce to a_b, so only the digest keeps the files apart.
  std::string a = agents::mcp_config_file_name("a-b", true), b = agents::mcp_config_file_name("a.b", true);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("claude-mcp-a_b_", 0), 0u);
}

TEST_F(ClaudeCliTest, TheOldRegistrationIsTakenOutAndNothingElseChanges) {
  fs::path file = home() / ".claude.json";
  write_file(file, R"({"zeta":1,"mcpServers":{"vaskelduf":{"url":"x"},"other":{"b":2,"a":1}},"alpha":[]})");
  fs::create_directories(app_dir());
  write_file(app_dir() / "mcp.json", "{}");
  agents::remove_legacy_mcp_registration();
  // The rewritten file has sorted keys and two-space indentation; the values of the other entries
  // stay as they were.
  EXPECT_EQ(read_file(file),
            "{\n  \"alpha\": [],\n  \"mcpServers\": {\n    \"other\": {\n      \"a\": 1,\n      \"b\": 2\n    }\n  },\n"
            "  \"zeta\": 1\n}");
  EXPECT_FALSE(fs::exists(app_dir() / "mcp.json"));
  EXPECT_FALSE(fs::exists(home() / ".claude.json.vaskelduf-tmp"));

  // The odd spacing in the first text would be lost in a rewrite, so equality shows that the file
  // was left alone when there was nothing to remove.
  for (std::string untouched : {std::string(R"({ "mcpServers" : {"other":1} })"), std::string(R"([{"mcpServers":{"vaskelduf":1}}])"),
                                std::string(R"({"mcpServers":"vaskelduf"})"), std::string("{broken")}) {
    write_file(file, untouched);
    agents::remove_legacy_mcp_registration();
    EXPECT_EQ(read_file(file), untouched);
  }
}

}  // namespace
}  // namespace ov::test

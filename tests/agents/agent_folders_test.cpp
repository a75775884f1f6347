// Agent folders: their names, how they follow a renamed server, the older
// layouts they take in, what is seeded in them, and the conversation folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/agent_folders.hpp"
#include "agents/agent_testing.hpp"
#include "agents/attachments.hpp"
#include "core/base64.hpp"

namespace ov::test {
namespace {

// Checks the folder each server's agent works in: how its name is formed, when it moves, and what
// is put in it. Nearly everything goes through agent_folder, which finds or creates the folder,
// seeds it and records it in agent-folders.json, so calling it again is how a test makes a change
// take effect. Conversation folders lie elsewhere, under ~/.claude/projects, but are named after
// the agent folder's path and have to move with it. Attachments are stored inside the agent folder
// under cleaned names that are still free.
class AgentFolderTest : public AgentTest {
 protected:
  fs::path base() { return documents() / "Drovank"; }
  // On failure it reports the error and returns an empty path, so the test carries on and its
  // comparisons fail too.
  fs::path folder_of(const std::string& id) {
    auto f = claude_term::agent_folder(id);
    EXPECT_TRUE(f) << (f ? "" : f.error());
    return f ? *f : fs::path();
  }
  // Changes the stored name alone. The folder on disk follows at the next folder_of call.
  void rename(const std::string& id, const std::string& name) {
    ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
      find_in(list, id)->name = name;
      return {};
    }));
  }
};

TEST(AgentFolderNames, FromTheServersName) {
  // Spaces at the ends and trailing dots go, and forbidden characters become "_". A name with
  // nothing left, or a reserved device name such as "con", gives way to the id. A tab is replaced,
  // not trimmed, so " \t " gives "_". The literal "a\x01" "b" is split because b is a hex digit
  // and would otherwise join the escape.
  struct Case {
    std::string name, folder;
  } cases[] = {
      {" My:Server.. ", "My_Server"}, {"...", "the-id"}, {"   ", "the-id"}, {" \t ", "_"}, {"con", "the-id"},
      {"Lpt2", "the-id"},             {"COM5", "COM5"},   {"로비 <1>", "로비 _1_"}, {"a\x01" "b", "a_b"},
  };
  for (const Case& c : cases) {
    ServerInstance s;
    s.id = "the-id";
    s.name = c.name;
    EXPECT_EQ(claude_term::agent_folder_name(s), c.folder) << c.name;
  }
}

TEST_F(AgentFolderTest, FoldersAreMadeSeededAndFollowTheirServer) {
  ServerInstance lobby = add_server("A", "");
  rename("A", "Lobby");
  add_server("B", "");
  rename("B", "Lobby");
  fs::path a = folder_of("A");
  EXPECT_EQ(a, base() / "Lobby");
  // Two servers share the name "Lobby", so the second one gets a number.
  EXPECT_EQ(folder_of("B"), base() / "Lobby (2)");
  EXPECT_EQ(folder_of("B"), base() / "Lobby (2)");  // recorded, kept
  struct stat st {};
  ::stat(a.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::stat((app_dir() / "agent-folders.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string seed = read_file(a / "CLAUDE.md");
  // Pins the length of the seeded text. The comparison below would still pass if the text itself
  // changed.
  EXPECT_EQ(seed.size(), 703u);
  EXPECT_EQ(seed, claude_term::claude_md_seed());
  EXPECT_EQ(fs::read_symlink(a / "서버 폴더"), fs::path(lobby.path));
  // An existing CLAUDE.md belongs to the user and is left alone, while the missing link is made
  // again.
  write_file(a / "CLAUDE.md", "mine");
  fs::remove(a / "서버 폴더");
  folder_of("A");
  EXPECT_EQ(read_file(a / "CLAUDE.md"), "mine");
  EXPECT_TRUE(fs::is_symlink(a / "서버 폴더"));

  // the folder goes along with a new name, with its conversations
  fs::path talks = *claude_term::project_folder(a);
  write_file(talks / "t.jsonl", "{}");
  EXPECT_TRUE(claude_term::has_history(a));
  rename("A", "Hub");
  fs::path hub = folder_of("A");
  EXPECT_EQ(hub, base() / "Hub");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(claude_term::has_history(hub));
  // The conversations were moved, not copied: the folder named after the old path is gone.
  EXPECT_FALSE(fs::exists(talks));

  // a folder of that name the user made is taken
  fs::create_directories(base() / "Spawn");
  add_server("C", "");
  rename("C", "Spawn");
  // "Spawn" exists but is recorded for no server, so it counts as the user's and is not taken
  // over.
  EXPECT_EQ(folder_of("C"), base() / "Spawn (2)");
  // a server elsewhere gets no link to its folder
  add_server("D", "");
  ASSERT_TRUE(change_instances([&](std::vector<ServerInstance>& list) -> Result<> {
    find_in(list, "D")->remoteHost = "box";
    return {};
  }));
  // symlink_status does not follow links, so even a dangling link would be noticed here.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_of("D") / "서버 폴더")));
}

TEST_F(AgentFolderTest, OlderLayoutsAreTakenIn) {
  add_server("A", "");
  add_server("B", "");
  // the oldest: "claude" in the server's working folder
  fs::path older = *instance_data_dir("A") / "claude";
  write_file(older / "notes.txt", "old");
  // The old folder's content turns up in the new place, so it was taken in and not replaced by an
  // empty folder.
  EXPECT_EQ(read_file(folder_of("A") / "notes.txt"), "old");
  EXPECT_FALSE(fs::exists(older));
  // the legacy base: moved, and the base removed once empty
  fs::path legacy = documents() / "Vaskelduf" / "Test B";
  write_file(legacy / "notes.txt", "legacy");
  Json recorded = Json::parse(read_file(app_dir() / "agent-folders.json"));
  // Points B's record at the legacy folder by hand, as if it had been created there.
  recorded["B"] = legacy.string();
  write_file(app_dir() / "agent-folders.json", recorded.dump());
  EXPECT_EQ(folder_of("B"), base() / "Test B");
  EXPECT_EQ(read_file(base() / "Test B" / "notes.txt"), "legacy");
  // "Test B" was the one folder in the legacy base, so moving it leaves the base empty and it is
  // removed.
  EXPECT_FALSE(fs::exists(documents() / "Vaskelduf"));
  Json record = Json::parse(read_file(app_dir() / "agent-folders.json"));
  EXPECT_EQ(record["A"], (base() / "Test A").string());
  EXPECT_EQ(record["B"], (base() / "Test B").string());
  // a recorded folder outside the base stays where it is
  fs::path own = home() / "own place";
  fs::create_directories(own);
  // Overwrites the whole record, so B's entry is the only one left.
  write_file(app_dir() / "agent-folders.json", Json{{"B", own.string()}}.dump());
  EXPECT_EQ(folder_of("B"), own);
}

TEST_F(AgentFolderTest, ARecordThatIsNoRecordIsKeptAsideBeforeItIsReplaced) {
  add_server("A", "");
  const fs::path file = app_dir() / "agent-folders.json";
  // In turn: no JSON, a list instead of an object, a value that is no string, a string with a byte
  // that is invalid in UTF-8, and an empty file.
  const std::string not_records[] = {"not json", R"(["a list"])", R"({"A": 7})", "{\"A\": \"\xff\"}", ""};
  for (const std::string& text : not_records) {
    SCOPED_TRACE(text);
    fs::remove_all(base());  // a record lost would find its folder taken
    // Clears the copies of earlier rounds, so each round has to produce its own.
    for (const auto& e : fs::directory_iterator(app_dir()))
      if (e.path().filename().string().starts_with("agent-folders.json.bad-")) fs::remove(e.path());
    write_file(file, text);
    EXPECT_EQ(folder_of("A"), base() / "Test A");
    EXPECT_EQ(Json::parse(read_file(file))["A"], (base() / "Test A").string());
    // The name alone is not enough: the copy must hold exactly the bytes written above.
    bool kept = false;
    for (const auto& e : fs::directory_iterator(app_dir()))
      kept |= e.path().filename().string().starts_with("agent-folders.json.bad-") && read_file(e.path()) == text;
    EXPECT_TRUE(kept) << "what the file held is kept beside it";
  }
}

TEST_F(AgentFolderTest, ConversationFoldersAndTheSystemPrompt) {
  EXPECT_EQ(*claude_term::project_folder("/home/u/Documents/Drovank/Lobby 1"),
            home() / ".claude" / "projects" / "-home-u-Documents-Drovank-Lobby-1");
  // One dash stands for each character that is not kept, not for each byte: "/d/" gives "-d-" and
  // the two Korean characters add two more.
  EXPECT_EQ(claude_term::project_folder("/d/로비")->filename(), "-d---");
  fs::path work = home() / "w";
  fs::path talks = *claude_term::project_folder(work);
  write_file(talks / "notes.txt", "");
  write_file(talks / "a.JSONL", "");
  // Other files do not count as history, and the extension is matched with its case, so "a.JSONL"
  // is not enough.
  EXPECT_FALSE(claude_term::has_history(work));
  write_file(talks / "a.jsonl", "");
  EXPECT_TRUE(claude_term::has_history(work));

  ServerInstance panel;
  panel.id = "p";
  panel.name = "P";
  panel.core = "Paper";
  panel.version = "1.21";
  // Both hosts are set on purpose: the prompt must describe a panel server, so panelHost takes
  // precedence over remoteHost.
  panel.panelHost = "h";
  panel.remoteHost = "r";
  std::string prompt = claude_term::system_prompt(panel, "/x/Drovank/P");
  // rfind with position 0 tests for a prefix, so the text has to begin exactly like this.
  EXPECT_EQ(prompt.rfind("You are the dedicated agent for ONE Minecraft server: \"P\" (id p), Paper 1.21, a Fenwarobisk "
                         "panel server (files live on the panel, not on this computer). ",
                         0),
            0u);
  EXPECT_NE(prompt.find("Your working folder /x/Drovank/P is this server's own workspace (Documents/Drovank/<server name>,"),
            std::string::npos);
}

TEST_F(AgentFolderTest, AttachmentsGetFreeCleanedNames) {
  add_server("A", "");
  // A failed save is reported and yields "", which then fails the comparison at the call as well.
  auto attach = [&](const std::string& name, const std::string& bytes = "x") {
    auto stored = claude_term::save_attachments("A", name, bytes);
    EXPECT_TRUE(stored) << name;
    return stored ? *stored : "";
  };
  EXPECT_EQ(attach("a:b?.txt"), "attachments/a_b_.txt");
  EXPECT_EQ(attach("report.pdf"), "attachments/report.pdf");
  EXPECT_EQ(attach("report.pdf"), "attachments/report (2).pdf");
  EXPECT_EQ(attach("report.pdf"), "attachments/report (3).pdf");
  // Nothing usable is left of "..", so the name falls back to "file". The empty name does too and
  // gets the number 2.
  EXPECT_EQ(attach(".."), "attachments/file");
  EXPECT_EQ(attach(""), "attachments/file (2)");
  EXPECT_EQ(attach("archive.tar.gz"), "attachments/archive.tar.gz");
  // The number goes before the last extension, so "archive.tar" counts as the stem.
  EXPECT_EQ(attach("archive.tar.gz"), "attachments/archive.tar (2).gz");
  EXPECT_EQ(attach("..hidden"), "attachments/hidden");
  EXPECT_EQ(attach("C:\\temp\\x.png"), "attachments/x.png");
  // Cleaned to "x.png", which the Windows path above has already taken.
  EXPECT_EQ(attach("../x.png"), "attachments/x (2).png");
  fs::path attachments = documents() / "Drovank" / "Test A" / "attachments";
  EXPECT_EQ(read_file(attachments / "x (2).png"), "x");

  // Exactly the limit is accepted and one byte more is refused. The refusal quotes the name as
  // given, with its colon, not the cleaned one.
  std::string limit(claude_term::kAttachmentLimit, 'z');
  EXPECT_EQ(attach("big.bin", limit), "attachments/big.bin");
  limit.push_back('z');
  EXPECT_EQ(claude_term::save_attachments("A", "big:2.bin", limit).error(), "big:2.bin은(는) 너무 커요(64MB까지).");

  // from this computer's paths: a folder among them stops the rest
  write_file(home() / "one.txt", "1");
  fs::create_directories(home() / "dir");
  std::string refused = invoke_error("claude_attach_paths",
                                     {{"server", "A"}, {"paths", {(home() / "one.txt").string(), (home() / "dir").string()}}});
  EXPECT_EQ(refused, "폴더는 붙일 수 없어요: " + (home() / "dir").string());
  // Paths are handled in order and nothing is rolled back: one.txt was stored before the folder
  // was refused. That is why attaching it again gives "one (2).txt".
  EXPECT_TRUE(fs::exists(attachments / "one.txt"));
  EXPECT_EQ(invoke("claude_attach_paths", {{"server", "A"}, {"paths", {(home() / "one.txt").string()}}}),
            Json::array({"attachments/one (2).txt"}));
  EXPECT_EQ(invoke("claude_attach_paths", {{"server", "A"}, {"paths", Json::array()}}), Json::array());
  std::string unreadable = (home() / "none.txt").string();
  // The reason after the colon is left open; the start of the message is what is compared.
  EXPECT_EQ(invoke_error("claude_attach_paths", {{"server", "A"}, {"paths", {unreadable}}}).rfind(unreadable + "을(를) 읽을 수 없어요: ", 0), 0u);

  // "file" and "file (2)" were taken by the names cleaned earlier in this test.
  EXPECT_EQ(invoke("claude_attach_bytes", {{"server", "A"}, {"name", "file"}, {"data", base64_encode("pasted")}}),
            "attachments/file (3)");
  // Strict base64 is expected: a data URL prefix, a line break inside the text, and a surplus "="
  // that makes nine characters are each refused.
  for (const char* bad : {"data:text/plain;base64,cGFzdGVk", "cGFz\ndGVk", "cGFzdGVk="})
    EXPECT_EQ(invoke_error("claude_attach_bytes", {{"server", "A"}, {"name", "f"}, {"data", bad}}), "붙인 파일을 읽을 수 없어요.");
}

}  // namespace
}  // namespace ov::test

// The file browser's commands through build/ostrivelkane-call on both
// roads, on a server made by create_instance_from_jar with real files in
// its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "records/files.hpp"
#include "servers/server_fixtures.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

namespace ov {
namespace {

// Runs the built program on lines of JSON and checks what it prints, then looks at the disk for
// what the commands left there. SetUp makes one server through the program itself and fills its
// folder with files on both sides of the size limits. Each call() starts a new process, so a later
// call builds on an earlier one through what lies under home().
class FilesRoads : public test::TempHomeTest {
 protected:
  App app;  // reads the audit log the program wrote
  std::string id;
  fs::path folder, outside;

  // Replies in order, keys as the program wrote them.
  std::vector<Ordered> call(const std::vector<Json>& lines) {
    // One request per line. dump() without an indent keeps each request on a single line, since
    // line breaks inside strings are escaped.
    fs::path input = home() / "input.jsonl";
    std::string text;
    for (const Json& line : lines) text += line.dump() + "\n";
    test::write_file(input, text);
    // The requests reach the program by shell redirection from a file, so quotes and Korean text
    // in them need no shell quoting. The path itself stands unquoted in the command and must hold
    // no spaces or shell characters.
    auto done = test::run_program({"/bin/sh", "-c", std::string(OV_BINARY_DIR "/ostrivelkane-call < ") + input.string()},
                                  std::chrono::seconds(60));
    // EXPECT and not ASSERT, because a fatal gtest assertion can stand only in a function that
    // returns void.
    EXPECT_TRUE(done.status.success()) << done.err;
    std::vector<Ordered> out;
    std::stringstream printed(done.out);
    for (std::string line; std::getline(printed, line);) {
      Ordered parsed = Ordered::parse(line);
      // Lines with an "event" key are not replies. Dropping them keeps out[i] the answer to
      // lines[i], which the tests rely on when they index replies by position.
      if (!parsed.contains("event")) out.push_back(std::move(parsed));
    }
    EXPECT_EQ(out.size(), lines.size());
    return out;
  }
  static Json on(const std::string& road, const std::string& cmd, Json args) {
    return {{"cmd", cmd}, {"args", std::move(args)}, {"road", road}};
  }

  // The order matters: the jar must exist before the program is asked to make a server from it,
  // and the files can be planted only once the reply has told the server's folder.
  void SetUp() override {
    TempHomeTest::SetUp();
    fs::create_directories(home());
    test::write_server_jar(home() / "server.jar");
    auto made = call({on("window", "create_instance_from_jar", {{"jarPath", (home() / "server.jar").string()}})});
    // Stops the setup on an error reply, since id and folder are read from "ok" just below.
    ASSERT_TRUE(made[0].contains("ok")) << made[0];
    id = made[0]["ok"]["id"];
    folder = made[0]["ok"]["path"].get<std::string>();
    outside = home() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "secret.txt", "the secret");
    // A link inside the server's folder that leads out of it. The path "escape/secret.txt" looks
    // inner as text, so only resolving the link shows where it ends.
    fs::create_directory_symlink(outside, folder / "escape");
    // The hidden folder sits beside 1200 files. A total of 1200, not 1201, shows that browsing
    // leaves it out.
    fs::create_directories(folder / "big" / ".ostrivelkane-trash");
    for (int i = 0; i < 1200; ++i) test::write_file(folder / "big" / ("f" + std::to_string(10000 + i)), "");
    test::write_file(folder / "order" / "b", "");
    test::write_file(folder / "order" / "A", "");
    fs::create_directories(folder / "order" / "c");
    fs::create_directories(folder / "plugins");
    // The text limit from both sides: 1,000,000 bytes must open, and 1,000,001 must be refused.
    test::write_file(folder / "server.properties", std::string(1'000'000, 'p'));
    test::write_file(folder / "ops.properties", std::string(1'000'001, 'p'));
    ::chmod((folder / "server.properties").c_str(), 0640);
    test::write_file(folder / "README", "read me");
    // The length 16 is needed because the bytes hold zeros. Built from the bare literal, the
    // string would end at the first zero, after 8 bytes.
    test::write_file(folder / "icon.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // 4 * 1024 * 1024 + 1 bytes, one more than the picture limit.
    test::write_file(folder / "huge.png", std::string(4'194'305, 'x'));
    { std::ofstream sparse(folder / "sparse.bin"); }
    // 64 * 1024 * 1024 + 1 bytes, one over the download limit. Growing the file by resize writes
    // no data, and the stream above has to create the file first, as resize_file needs an existing
    // one.
    fs::resize_file(folder / "sparse.bin", 67'108'865);
  }
};

TEST_F(FilesRoads, BrowsingPagesAndOrdersOnBothRoads) {
  for (std::string road : {"window", "executor"}) {
    SCOPED_TRACE(road);
    auto out = call({
        on(road, "browse_server_files", {{"id", id}, {"path", "big"}}),
        on(road, "browse_server_files", {{"id", id}, {"path", "big"}, {"offset", 1000}}),
        on(road, "browse_server_files", {{"id", id}, {"path", "big"}, {"offset", 5000}, {"limit", nullptr}}),
        on(road, "browse_server_files", {{"id", id}, {"path", "order"}}),
        on(road, "browse_server_files", {{"id", id}, {"path", "escape"}}),
    });
    const Ordered& first = out[0]["ok"];
    // Without a limit a page holds 500 entries, while "total" still counts the whole folder.
    EXPECT_EQ(first["entries"].size(), 500u);
    EXPECT_EQ(first["total"], 1200);
    EXPECT_EQ(first["offset"], 0);
    // 1200 files less the 1000 skipped leave 200, fewer than a full page.
    EXPECT_EQ(out[1]["ok"]["entries"].size(), 200u);
    EXPECT_EQ(out[1]["ok"]["offset"], 1000);
    EXPECT_EQ(out[2]["ok"]["entries"].size(), 0u);
    // An offset of 5000 lies past the end. It comes back as 1200, the total, with an empty page
    // and no error. The same request shows that a null limit is accepted.
    EXPECT_EQ(out[2]["ok"]["offset"], 1200);
    std::vector<std::string> names;
    for (const auto& e : out[3]["ok"]["entries"]) names.push_back(e["name"]);
    // The folder "c" comes before both files, although its name sorts last.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "A", "b"}));
    EXPECT_EQ(out[4]["err"], "서버 폴더 밖은 볼 수 없어요.");
    // Key order is checked on this road alone. It can be seen because call() parses into
    // ordered_json; plain nlohmann::json would sort the keys by name.
    if (road == "window") {
      std::vector<std::string> keys, row_keys;
      for (auto& [k, v] : first.items()) keys.push_back(k);
      for (auto& [k, v] : first["entries"][0].items()) row_keys.push_back(k);
      EXPECT_EQ(keys, (std::vector<std::string>{"entries", "total", "offset"}));
      EXPECT_EQ(row_keys, (std::vector<std::string>{"name", "path", "isDir", "sizeBytes", "editable", "modifiedAt",
                                                    "itemCount"}));
    }
  }
}

TEST_F(FilesRoads, ReadingEditingAndMakingOnBothRoads) {
  // Taken before any save, so that the inode can be compared after the file has been replaced.
  struct stat before {};
  ::stat((folder / "server.properties").c_str(), &before);
  for (std::string road : {"window", "executor"}) {
    SCOPED_TRACE(road);
    // The save names a server that does not exist, yet the size message is expected, so length is
    // checked before the server is looked up. New names start with the road; otherwise the second
    // round would meet the first round's files. Asking twice for the same notes file brings out
    // the refusal to overwrite.
    auto out = call({
        on(road, "read_editable_file", {{"id", id}, {"path", "server.properties"}}),
        on(road, "read_editable_file", {{"id", id}, {"path", "ops.properties"}}),
        on(road, "read_editable_file", {{"id", id}, {"path", "escape/secret.txt"}}),
        on(road, "read_server_file_download", {{"id", id}, {"path", "../x"}}),
        on(road, "save_editable_file", {{"id", "no-such-server"}, {"path", "a"}, {"content", std::string(1'000'001, 'x')}}),
        on(road, "create_server_file", {{"id", id}, {"path", ""}, {"name", "a.jar"}}),
        on(road, "create_server_file", {{"id", id}, {"path", "plugins"}, {"name", road + "-notes.txt"}}),
        on(road, "create_server_file", {{"id", id}, {"path", "plugins"}, {"name", road + "-notes.txt"}}),
        on(road, "create_server_folder", {{"id", id}, {"path", "plugins"}, {"name", road + "-data"}}),
        on(road, "rename_server_path", {{"id", id}, {"path", "README"}, {"newName", "a/b"}}),
    });
    EXPECT_EQ(out[0]["ok"].get<std::string>().size(), 1'000'000u);
    EXPECT_EQ(out[1]["err"], "1MB보다 큰 파일은 편집기로 열 수 없어요.");
    EXPECT_EQ(out[2]["err"], "서버 폴더 밖의 파일에는 접근할 수 없어요.");
    EXPECT_EQ(out[3]["err"], "서버 폴더 밖의 파일에는 접근할 수 없어요.");
    EXPECT_EQ(out[4]["err"], "1MB보다 큰 내용은 저장할 수 없어요.");
    EXPECT_EQ(out[5]["err"],
              "a.jar은(는) 글자로 된 파일이 아니라 여기서 만들 수 없어요. .yml·.json·.txt·.properties 같은 이름으로 해주세요.");
    EXPECT_EQ(out[6]["ok"], "plugins/" + road + "-notes.txt");
    EXPECT_EQ(out[7]["err"], road + "-notes.txt이(가) 이미 있어요.");
    EXPECT_EQ(out[8]["ok"], "plugins/" + road + "-data");
    EXPECT_EQ(out[9]["err"], "이름에는 빗금을 넣을 수 없어요.");
    // Looks through whole replies, errors included, for the text of the file outside the server's
    // folder.
    for (const auto& line : out) EXPECT_EQ(line.dump().find("the secret"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_directory(folder / "plugins" / "executor-data"));
  // The last entry is the executor's new folder: that road runs second, and the rename after it is
  // refused and so adds no later entry.
  auto audit = test::last_audit(app, id);
  ASSERT_TRUE(audit);
  EXPECT_EQ(audit->action, "폴더 생성");
  EXPECT_EQ(audit->detail, "plugins/executor-data");

  // Saved after the loop, because both rounds must still read server.properties at its full
  // 1,000,000 bytes.
  auto saved = call({on("executor", "save_editable_file", {{"id", id}, {"path", "server.properties"}, {"content", "motd=hi\n"}})});
  EXPECT_EQ(saved[0]["ok"], nullptr);
  struct stat after {};
  ::stat((folder / "server.properties").c_str(), &after);
  EXPECT_EQ(test::read_file(folder / "server.properties"), "motd=hi\n");
  // The mask drops the file type bits and leaves the permissions. They must still be the 0640 from
  // SetUp, though the file is a new one.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Another inode means that a new file took over the name and the old one was not rewritten in
  // place.
  EXPECT_NE(after.st_ino, before.st_ino);
  audit = test::last_audit(app, id);
  EXPECT_EQ(audit->action, "텍스트 파일 저장");
  EXPECT_EQ(audit->detail, "파일을 저장했어요!");
}

TEST_F(FilesRoads, PicturesAndDownloadsOnBothRoads) {
  for (std::string road : {"window", "executor"}) {
    SCOPED_TRACE(road);
    auto out = call({
        on(road, "read_server_image", {{"id", id}, {"path", "icon.png"}}),
        on(road, "read_server_image", {{"id", id}, {"path", "huge.png"}}),
        on(road, "read_server_image", {{"id", id}, {"path", "README"}}),
        on(road, "read_texture_animation", {{"id", id}, {"path", "icon.png"}}),
        on(road, "read_server_file_download", {{"id", id}, {"path", "README"}}),
        on(road, "read_server_file_download", {{"id", id}, {"path", "sparse.bin"}}),
        on(road, "read_server_file_download", {{"id", id}, {"path", "plugins"}}),
    });
    // The expected base64 comes from the program's own hand_over, so this checks that both agree
    // on the bytes, zeros included.
    EXPECT_EQ(out[0]["ok"], "data:image/png;base64," + hand_over("", test::read_file(folder / "icon.png")).data);
    EXPECT_EQ(out[1]["err"], "이 그림은 너무 커서 앱에서 열 수 없어요(4MB 넘음).");
    EXPECT_EQ(out[2]["err"], "그림 파일이 아니에요.");
    // contains() must come first: operator[] on a non-const JSON object adds a missing key as
    // null, so an error reply would otherwise pass as "no animation".
    EXPECT_TRUE(out[3].contains("ok") && out[3]["ok"].is_null()) << out[3];
    // Parsed again into plain Json, so that the comparison does not depend on key order. The
    // window road checks the first key separately.
    EXPECT_EQ(Json::parse(out[4]["ok"].dump()), Json({{"name", "README"}, {"data", "cmVhZCBtZQ=="}}));
    if (road == "window") {
      EXPECT_EQ(out[4]["ok"].begin().key(), "name");
    }
    EXPECT_EQ(out[5]["err"], "64MB보다 큰 파일은 브라우저로 내려받을 수 없어요.");
    EXPECT_EQ(out[6]["err"], "파일이 아니에요.");
  }
}

}  // namespace
}  // namespace ov

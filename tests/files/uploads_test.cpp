// The staging folder of browser uploads and its references.
#include "files/uploads.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "app/setup.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace ov::files {
namespace {

class UploadsTest : public test::TempHomeTest {
 protected:
  fs::path uploads() const { return app_dir() / "uploads"; }
  size_t stamp_folders() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(uploads(), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
};

TEST(UploadFileName, KeepsTheLastComponentWithoutReservedCharacters) {
  struct Case {
    std::string_view given, stored;
  } cases[] = {
      {"C:\\Users\\me\\pack.mrpack", "pack.mrpack"},
      {"../../evil.jar", "evil.jar"},
      {"report?<1>.txt", "report1.txt"},
      {"a|b\"c*d:e.txt", "abcde.txt"},
      {"folder/", "folder"},
      {"", "upload"},
      {"..", "upload"},
      {"a/.", "upload"},
      {"///", "upload"},
      {"..*", "upload"},
      {std::string_view("x\0y.txt", 7), "xy.txt"},
      {" spaced .txt", " spaced .txt"},
      {"***", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(upload_file_name(c.given), c.stored) << c.given;
}

TEST_F(UploadsTest, StashKeepsTheDecodedFileInAStampFolder) {
  auto path = stash_upload("dir/pack.mrpack", "aGVsbG8gd29ybGQ=");
  ASSERT_TRUE(path) << path.error();
  fs::path file(*path);
  EXPECT_EQ(test::read_file(file), "hello world");
  EXPECT_EQ(file.filename(), "pack.mrpack");
  EXPECT_EQ(file.parent_path().parent_path(), uploads());
  EXPECT_TRUE(std::regex_match(file.parent_path().filename().string(), std::regex(R"(\d+-\d+)")));
  std::string reference = upload_reference(file);
  EXPECT_EQ(reference, file.parent_path().filename().string() + "/pack.mrpack");
  EXPECT_EQ(*find_upload(reference), file);
  EXPECT_TRUE(is_inside_uploads(file));
}

TEST_F(UploadsTest, TextThatIsNotBase64LeavesNothingBehind) {
  for (std::string_view data : {"aGVsbG8gd29ybGQ", "not base64!", "aGVs bG8=", "aGVsbG8gd29ybGQ=x"}) {
    auto path = stash_upload("x.bin", std::string(data));
    ASSERT_FALSE(path) << data;
    EXPECT_EQ(path.error(), "올린 파일을 읽을 수 없어요.");
  }
  EXPECT_EQ(stamp_folders(), 0u);
}

TEST_F(UploadsTest, ReferencesNameExactlyAStampAndAFile) {
  auto stored = store_upload("pack.zip", "");
  ASSERT_TRUE(stored);
  std::string stamp = stored->parent_path().filename().string();
  fs::create_directories(stored->parent_path() / "folder");
  constexpr std::string_view kMalformed = "올린 파일 표가 형식이 맞지 않아요.";
  constexpr std::string_view kMissing = "올린 파일을 찾을 수 없어요. 다시 올려주세요.";
  struct Case {
    std::string reference;
    std::string_view error;  // empty: found
  } cases[] = {
      {stamp + "/pack.zip", ""},
      {stamp + "\\pack.zip", ""},
      {"pack.zip", kMalformed},
      {"a/b/c", kMalformed},
      {"../x/y", kMalformed},
      {stamp + "/../pack.zip", kMalformed},
      {"C:/x", kMalformed},
      {"/" + stamp + "/pack.zip", kMalformed},
      {"", kMalformed},
      {stamp + "/gone.zip", kMissing},
      {stamp + "/folder", kMissing},
  };
  for (const auto& c : cases) {
    auto found = find_upload(c.reference);
    if (c.error.empty()) EXPECT_TRUE(found) << c.reference;
    else EXPECT_EQ(found ? "found" : found.error(), c.error) << c.reference;
  }
}

TEST_F(UploadsTest, OnlyFilesBelowTheUploadsFolderCountAsInside) {
  auto stored = store_upload("a.txt", "YQ==");
  ASSERT_TRUE(stored);
  fs::create_directories(app_dir() / "uploads_x");
  test::write_file(app_dir() / "uploads_x" / "a.txt", "x");
  test::write_file(app_dir() / "secret.txt", "x");
  fs::create_symlink(app_dir() / "secret.txt", stored->parent_path() / "link.txt");
  EXPECT_TRUE(is_inside_uploads(*stored));
  EXPECT_FALSE(is_inside_uploads(app_dir() / "uploads_x" / "a.txt"));
  EXPECT_FALSE(is_inside_uploads(stored->parent_path() / "link.txt")) << "a link out of the folder";
  EXPECT_FALSE(is_inside_uploads(uploads() / ".." / "secret.txt"));
  EXPECT_FALSE(is_inside_uploads(uploads()));
  EXPECT_FALSE(is_inside_uploads("relative/a.txt"));
}

TEST_F(UploadsTest, StartingTheAppClearsWhatAnEarlierRunKept) {
  ASSERT_TRUE(store_upload("a.txt", "YQ=="));
  ASSERT_TRUE(store_upload("b.txt", "Yg=="));
  test::write_file(app_dir() / "settings.json", "{}");
  App app;
  setup_app(app);
  EXPECT_EQ(stamp_folders(), 0u);
  EXPECT_TRUE(fs::exists(uploads()));
  EXPECT_TRUE(fs::exists(app_dir() / "settings.json"));
}

TEST_F(UploadsTest, RemovingAnUploadTakesItsFolderOnlyWhenEmpty) {
  auto first = store_upload("a.txt", "YQ==");
  ASSERT_TRUE(first);
  fs::path second = first->parent_path() / "b.txt";
  test::write_file(second, "b");
  remove_file_and_parent(*first);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_TRUE(fs::exists(second));
  remove_file_and_parent(second);
  EXPECT_FALSE(fs::exists(second.parent_path()));
  remove_file_and_parent(second);  // gone already: nothing happens
}

}  // namespace
}  // namespace ov::files

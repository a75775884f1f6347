// The app's own Java runtimes: download from Adoptium, reuse, unpacking,
// removal, and the automatic download when a server finds no Java.
#include "java/java_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/paths.hpp"
#include "cores/publisher_fakes.hpp"
#include "java/java_archive.hpp"
#include "java/java_select.hpp"
#include "power/local_servers.hpp"
#include "servers/server_fixtures.hpp"

namespace ov {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using test::Json;

// Runs the Java download code against faked publishers and reads back what it left on disk and
// which events it sent. A test registers its answers first and then calls the code, since an
// answer counts only once it is in place. The stages listed by stages() are the "java-download"
// events in the order they came, so comparing them also checks the order of the steps.
class JavaDownload : public test::TempHomeTest {
 protected:
  // Adoptium answering for `major` with this archive and checksum.
  void serve(uint32_t major, const std::string& archive, std::string checksum = "") {
    // The host is dropped when the archive is registered below: the fake is keyed by path, so this
    // path and the one given to publishers.file must stay the same or the link leads nowhere.
    std::string link = "https://github.com/adoptium/temurin" + std::to_string(major) + "/jdk.tar.gz";
    // An empty checksum stands for the archive's true SHA-256; a test passes another value to make
    // verification fail.
    publishers.json("/v3/assets/latest/" + std::to_string(major) + "/hotspot",
                    test::adoptium_answer(link, checksum.empty() ? test::sha256_of(archive) : checksum));
    publishers.file("/adoptium/temurin" + std::to_string(major) + "/jdk.tar.gz", archive);
  }
  std::vector<std::string> stages() { return test::stages_of(events, "java-download"); }
  fs::path runtimes() { return app_dir() / "runtimes"; }

  test::Publishers publishers;
  App app;
  // Built from app, so it has to be declared after it: members are initialized in order of
  // declaration.
  test::EventLog events{app};
};

TEST_F(JavaDownload, DownloadsUnpacksAndThenReuses) {
  serve(21, test::fake_jdk("21.0.5"));
  auto runtime = download_java(app, 21);
  ASSERT_TRUE(runtime) << runtime.error();
  // The path has two sources: "temurin-21" follows from the major asked for, while "jdk-21.0.5" is
  // the top folder inside the archive.
  fs::path program = runtimes() / "temurin-21" / "jdk-21.0.5" / "bin" / "java";
  EXPECT_EQ(*runtime, (JavaRuntime{program.string(), 21, "Drovank이 다운로드한 것", true}));
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "the archive's mode bits are kept";
  EXPECT_EQ(stages(), (std::vector<std::string>{"downloading", "extracting", "complete"}));
  // The first request is the lookup of the build, made before the archive is fetched, so its query
  // is where the platform and image type must appear.
  std::string query = publishers.fake.requests().front().query;
  EXPECT_NE(query.find("os=linux"), std::string::npos) << query;
  EXPECT_NE(query.find("architecture=" + adoptium_architecture()), std::string::npos) << query;
  EXPECT_NE(query.find("image_type=jdk"), std::string::npos) << query;
  // Neither the archive nor the ".partial" folder may stay behind once the runtime is complete.
  EXPECT_FALSE(fs::exists(runtimes() / "temurin-21" / "runtime.tar.gz"));
  EXPECT_FALSE(fs::exists(runtimes() / "temurin-21.partial"));

  // Counted before the second call, so that an unchanged number shows that nothing was downloaded
  // or announced again.
  size_t before = events.all("java-download").size();
  auto again = download_java(app, 21);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *runtime);
  EXPECT_EQ(events.all("java-download").size(), before) << "a runtime present is reused without events";
}

TEST_F(JavaDownload, AWrongChecksumKeepsNothingAndSaysFailed) {
  // The answer carries the digest of different bytes, so the download itself succeeds and the
  // comparison afterwards fails; "extracting" must therefore be missing from the stages.
  serve(17, test::fake_jdk("17.0.9"), test::sha256_of("another archive"));
  EXPECT_EQ(download_java(app, 17).error(), "다운로드 파일의 SHA-256 검증에 실패했어요. 파일을 사용하지 않았어요.");
  EXPECT_EQ(stages(), (std::vector<std::string>{"downloading", "failed"}));
  EXPECT_FALSE(find_java_exe(runtimes() / "temurin-17"));
  EXPECT_FALSE(fs::exists(runtimes() / "temurin-17" / "runtime.tar.gz"));
}

TEST_F(JavaDownload, AnEmptyAnswerNamesTheMajor) {
  // The lookup succeeds but lists no build, which has to end as an error naming the major rather
  // than as a crash on the first element.
  publishers.json("/v3/assets/latest/99/hotspot", "[]");
  EXPECT_EQ(download_java(app, 99).error(), "Java 99 런타임을 찾을 수 없어요.");
  EXPECT_EQ(stages(), (std::vector<std::string>{"downloading", "failed"}));
}

TEST_F(JavaDownload, AnAnswerWithoutAddressOrDigestIsRefused) {
  // Three answers for the same address, each registered over the one before: the first has no
  // link, the second no checksum, and the third has both but a plain http link, which must be
  // refused before anything is fetched from it.
  publishers.json("/v3/assets/latest/11/hotspot", R"([{"binary": {"package": {"checksum": "ab"}}}])");
  EXPECT_EQ(download_java(app, 11).error(), "Java 다운로드 주소가 형식이 맞지 않아요.");
  publishers.json("/v3/assets/latest/11/hotspot", R"([{"binary": {"package": {"link": "https://github.com/x"}}}])");
  EXPECT_EQ(download_java(app, 11).error(), "Java 다운로드 SHA-256 정보가 없어요.");
  publishers.json("/v3/assets/latest/11/hotspot", test::adoptium_answer("http://github.com/x.tar.gz", "ab"));
  EXPECT_EQ(download_java(app, 11).error(), "HTTPS가 아닌 곳에서는 파일을 받지 않아요: http://github.com/x.tar.gz");
}

TEST_F(JavaDownload, WithoutALengthOneProgressEventCarriesNoTotal) {
  std::string archive = test::fake_jdk("21.0.5");
  publishers.json("/v3/assets/latest/21/hotspot",
                  test::adoptium_answer("https://github.com/n/jdk.tar.gz", test::sha256_of(archive)));
  publishers.file_without_length("/n/jdk.tar.gz", archive);
  ASSERT_TRUE(download_java(app, 21));
  std::vector<Json> progress;
  // Stage events share this event name, so the ones with a "received" count are picked out as
  // progress.
  for (const auto& e : events.all("java-download"))
    if (Json p = Json::parse(e.payload); p.contains("received")) progress.push_back(p);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_TRUE(progress[0]["total"].is_null());
}

TEST_F(JavaDownload, TwoDownloadsOfOneMajorShareOneRuntime) {
  // one archive: two builds a second apart carry different times
  std::string archive = test::fake_jdk("21.0.5");
  publishers.json("/v3/assets/latest/21/hotspot",
                  test::adoptium_answer("https://github.com/s/jdk.tar.gz", test::sha256_of(archive)));
  // Served slowly so that the first download is still under way when the other thread asks for the
  // same major.
  publishers.slow_file("/s/jdk.tar.gz", archive, 5ms);
  // Starting both as failures means a thread that never stored its result shows up as "not run".
  Result<JavaRuntime> first = fail("not run"), second = fail("not run");
  {
    // Each thread writes its own result, and both jthreads join at the closing brace, so reading
    // first and second after it is free of races.
    std::jthread a([&] { first = download_java(app, 21); });
    std::jthread b([&] { second = download_java(app, 21); });
  }
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, *second);
  // Two successes with a single "complete" mean that one call did the work and the other took over
  // its runtime.
  EXPECT_EQ(events.count("java-download", "\"complete\""), 1u);
}

// One archive and what must be found after unpacking it; present and absent are paths relative to
// the folder unpacked into.
struct ArchiveCase {
  std::string name;
  std::vector<test::TarItem> items;
  std::vector<std::string> present, absent;
};

TEST(JavaArchive, OnlyWhatStaysInsideIsWritten) {
  using I = test::TarItem;
  // Cases mix entries to be skipped with ones to be kept, because a refused entry must not end the
  // unpacking. In the first, "jdk/a/../bin/java" contains ".." yet stays inside and has to arrive
  // as "jdk/bin/java".
  const ArchiveCase cases[] = {
      {"climbing and absolute names are skipped, unpacking goes on",
       {{I::File, "../evil", "x"}, {I::File, "/tmp/ov-absolute-evil", "x"}, {I::File, "jdk/a/../bin/java", "j", 0755}},
       {"jdk/bin/java"},
       {"../evil"}},
      {"links that stay inside through real folders are made",
       {{I::Folder, "jdk/legal/java.base/", ""}, {I::File, "jdk/legal/java.base/LICENSE", "l"},
        {I::Folder, "jdk/legal/java.xml/", ""}, {I::Link, "jdk/legal/java.xml/LICENSE", "../java.base/LICENSE"}},
       {"jdk/legal/java.xml/LICENSE"},
       {}},
      {"links that leave are not",
       {{I::Folder, "jdk/", ""}, {I::Link, "jdk/up", "../../outside"}, {I::Link, "jdk/abs", "/etc/passwd"},
        {I::Link, "jdk/dot", "."}, {I::Link, "jdk/through", "dot/../../x"}},
       {"jdk/dot"},
       {"jdk/up", "jdk/abs", "jdk/through"}},
      {"nothing is written through a link of the archive",
       {{I::Link, "jdk", "/tmp"}, {I::File, "jdk/ov-through-link", "x"}},
       {"jdk/ov-through-link"},
       {}},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // Unpacking goes one level below the temporary folder, so a "../evil" that got out would land
    // beside the archive, where the check can see it and the cleanup removes it.
    fs::path into = dir.path() / "into";
    fs::create_directories(into);
    test::write_file(dir.path() / "a.tar.gz", test::tar_gz(c.items));
    auto unpacked = extract_java_archive(dir.path() / "a.tar.gz", into);
    ASSERT_TRUE(unpacked) << unpacked.error();
    // symlink_status looks at the entry itself. Following links would make a dangling one such as
    // "jdk/up" seem absent even though it had been created.
    for (const std::string& p : c.present) EXPECT_TRUE(fs::exists(fs::symlink_status(into / p))) << p;
    for (const std::string& p : c.absent) EXPECT_FALSE(fs::exists(fs::symlink_status(into / p))) << p;
    // Picks the last case by the start of its name, so renaming that case would silently drop this
    // check. There "jdk" must have become a real folder in place of the link to /tmp.
    if (c.name.starts_with("nothing")) {
      EXPECT_FALSE(fs::is_symlink(into / "jdk"));
    }
  }
  EXPECT_FALSE(fs::exists("/tmp/ov-absolute-evil"));
  EXPECT_FALSE(fs::exists("/tmp/ov-through-link"));
}

// A tar header claiming more bytes than may be unpacked, with no data.
std::string oversized_tar_gz() {
  std::string header(512, '\0');
  // Overwrites as many bytes as the text has, so the header stays 512 bytes long and the rest of
  // each field keeps its zero bytes.
  auto put = [&](size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  put(0, "jdk/huge");
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  char size[13];
  // Tar stores sizes as octal text: 1600 MiB is 1677721600 bytes, written as "14400000000", which
  // fills the 11 digits exactly.
  std::snprintf(size, sizeof size, "%011llo", 1600ull * 1024 * 1024);
  put(124, size);
  put(136, "00000000000");
  put(156, "0");
  put(257, "ustar");
  put(263, "00");
  // The checksum is defined over the header with its own field read as eight spaces, so these must
  // be in place before summing and the real value goes in afterwards.
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  put(148, std::string(check, 6) + std::string(1, '\0') + " ");
  archive* out = archive_write_new();
  // The raw format passes the handmade header through unchanged and adds just the gzip layer; a
  // tar writer would produce its own header and expect the data that goes with it.
  archive_write_set_format_raw(out);
  archive_write_add_filter_gzip(out);
  std::vector<char> buffer(1 << 16);
  size_t used = 0;
  archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(out, entry);
  archive_write_data(out, header.data(), header.size());
  archive_entry_free(entry);
  // Closing flushes the end of the gzip stream into the buffer, so used is final only from here
  // on.
  archive_write_close(out);
  archive_write_free(out);
  return std::string(buffer.data(), used);
}

TEST(JavaArchive, TooLargeAnUnpackedSizeStops) {
  test::TempDir dir;
  // No data follows the header, so the limit has to act on the size the entry claims.
  test::write_file(dir.path() / "a.tar.gz", oversized_tar_gz());
  EXPECT_EQ(extract_java_archive(dir.path() / "a.tar.gz", dir.path()).error(),
            "Java 압축 해제 크기가 허용 범위를 넘었어요.");
  test::write_file(dir.path() / "b.tar.gz", "not an archive at all");
  auto broken = extract_java_archive(dir.path() / "b.tar.gz", dir.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Java 압축 파일을 열 수 없어요: ")) << broken.error();
}

class JavaRemoval : public JavaDownload {
 protected:
  // The id doubles as name and folder; the tests vary just the Java path.
  ServerInstance server_with_java(const std::string& id, const std::string& java) {
    ServerInstance s;
    s.id = id;
    s.name = id;
    s.path = (home() / id).string();
    s.core = "Paper";
    s.version = "1.21.4";
    s.javaPath = java;
    return s;
  }
};

TEST_F(JavaRemoval, OnlyAManagedRuntimeGoesAndItsServersTurnAutomatic) {
  fs::path program = test::write_fake_java(runtimes() / "temurin-17" / "jdk-17.0.9", "17.0.9");
  std::string other = program.string();
  // The path ends in "java", so the fourth character from the end is its "j" and the copy ends in
  // "bin/Java".
  other[other.size() - 4] = 'J';  // the same path in another letter case is another path
  test::register_servers({server_with_java("a", program.string()), server_with_java("b", other),
                          server_with_java("c", "java")});

  // Begins with the runtimes folder as text but climbs out of it through "..", so comparing
  // prefixes alone would accept it.
  std::string sneaky = (runtimes() / ".." / "x" / "bin" / "java").string();
  fs::create_directories(app_dir() / "x" / "bin");
  EXPECT_EQ(remove_java_runtime(sneaky).error(), "Drovank이 받아 둔 Java가 아니에요. 이건 지울 수 없어요.");
  EXPECT_EQ(remove_java_runtime("/usr/bin/java").error(), "Drovank이 받아 둔 Java가 아니에요. 이건 지울 수 없어요.");
  EXPECT_TRUE(fs::exists(app_dir() / "x" / "bin"));
  EXPECT_TRUE(fs::exists(program));

  auto removed = remove_java_runtime(program.string());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, "Java 17을(를) 제거했어요.");
  // The path given names the program deep inside, yet the whole "temurin-17" folder goes, while
  // the runtimes folder above it stays.
  EXPECT_FALSE(fs::exists(runtimes() / "temurin-17"));
  EXPECT_TRUE(fs::exists(runtimes()));
  EXPECT_EQ(test::stored_instances_of("a").javaPath, "java");
  EXPECT_EQ(test::stored_instances_of("b").javaPath, other);
}

TEST_F(JavaRemoval, ALinkInPlaceOfARuntimeFolderIsNotFollowed) {
  fs::path elsewhere = home() / "elsewhere";
  test::write_fake_java(elsewhere, "21.0.1");
  fs::create_directories(runtimes());
  fs::create_directory_symlink(elsewhere, runtimes() / "temurin-21");
  // The program can be reached through the link, so the refusal must come from the link itself and
  // not from a missing file.
  EXPECT_EQ(remove_java_runtime((runtimes() / "temurin-21" / "bin" / "java").string()).error(),
            "Drovank이 받아 둔 Java가 아니에요. 이건 지울 수 없어요.");
  EXPECT_TRUE(fs::exists(elsewhere / "bin" / "java"));

  // Just the folders are made, with no program in them: removal works anyway, and since "custom"
  // gives no major the message leaves the number out.
  fs::create_directories(runtimes() / "custom" / "bin");
  EXPECT_EQ(remove_java_runtime((runtimes() / "custom" / "bin" / "java").string()), "Java를 제거했어요.");
}

TEST_F(JavaDownload, AServerWithoutASuitableJavaGetsOneDownloaded) {
  serve(21, test::fake_jdk("21.0.5"));
  JavaSearchPlaces nowhere;
  // Keeps a Java on the PATH of the machine running the tests from being chosen, which would make
  // the download unnecessary.
  nowhere.path_java = false;
  auto chosen = select_server_java_found(app.events(), "java", "Paper", "1.21.4", nowhere);
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->program, (runtimes() / "temurin-21" / "jdk-21.0.5" / "bin" / "java").string());
  EXPECT_EQ(stages(), (std::vector<std::string>{"downloading", "extracting", "complete"}));

  // The second selection must find the runtime now on disk, so the event count stays as it was.
  size_t before = events.all("java-download").size();
  auto next = select_server_java_found(app.events(), "java", "Paper", "1.21.4", nowhere);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->program, chosen->program);
  EXPECT_EQ(events.all("java-download").size(), before);
}

TEST_F(JavaDownload, AFailedAutomaticDownloadIsTheStartsError) {
  // Velocity needs Java 25, so this is the lookup the selection makes; its empty answer must come
  // back word for word as the selection's own error.
  publishers.json("/v3/assets/latest/25/hotspot", "[]");
  JavaSearchPlaces nowhere;
  nowhere.path_java = false;
  auto chosen = select_server_java_found(app.events(), "java", "Velocity", "3.4.0", nowhere);
  EXPECT_EQ(chosen.error(), "Java 25 런타임을 찾을 수 없어요.");
  EXPECT_EQ(events.count("java-download", "\"failed\""), 1u);
}

}  // namespace
}  // namespace ov

/*
 * Checks the wording of the messages shown to people, including how a lower error is joined to
 * them. Some constants are openings that expect a detail after them, others are complete
 * sentences, and functions build those that need a name or an error code. The disk table ties each
 * errno value to its exact text.
 */
#include "core/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/result.hpp"

namespace ov {
namespace {

TEST(StepSentences, ASentenceIsFollowedByTheLowerError) {
  Result<> failed = fail(msg::kCannotRenameInBrowser, "Permission denied");
  EXPECT_EQ(failed.error(), "이름을 변경할 수 없어요: Permission denied");
  EXPECT_EQ(std::string(msg::kCannotRenameInTransfer) + "x", "이름을 바꿀 수 없어요: x");
  // An opening must end with a colon and a space because the detail is appended directly; without
  // them the two texts would run together.
  for (std::string_view step : {msg::kCannotReadFile, msg::kZipBroken, msg::kCannotMakeIcon,
                                msg::kAddonInstallFailed, msg::kCannotKeepOldJar, msg::kCannotReadSshKey})
    EXPECT_TRUE(step.ends_with("요: ")) << step;
  // These are shown as they stand, so they must end as full sentences.
  for (std::string_view fixed : {msg::kNoFileName, msg::kOutsideServerFolder, msg::kNoServerFolderParent,
                                 msg::kNoSshPassword, msg::kNoPlayerData, msg::kCannotReadConsoleAddress})
    EXPECT_TRUE(fixed.ends_with(".")) << fixed;
}

TEST(StepSentences, NamedSentencesPutTheNameFirst) {
  EXPECT_EQ(msg::cannot_create_named_folder("plugins", "No space left on device"),
            "plugins 폴더를 생성할 수 없어요: No space left on device");
  // Here the lower error goes in brackets at the end, since advice follows the main sentence.
  EXPECT_EQ(msg::player_uuid_not_found("Notch_1", "HTTP 404"),
            "Notch_1의 UUID를 찾지 못했어요. 정품 계정 이름인지 확인해주세요. (HTTP 404)");
}

// What the disk says is said in the app's words, the system's kept after
// them; a full disk needs no detail, and what has no words of its own gets a
// general sentence.
TEST(StepSentences, AFailureOfTheDiskIsSaidInKorean) {
  struct Case {
    int code;
    std::string said;
  } cases[] = {
      {ENOSPC, "디스크 공간이 부족해요."},
      {EDQUOT, "디스크 공간이 부족해요."},
      {EIO, "디스크에서 읽거나 쓰지 못했어요. (Input/output error)"},
      {EACCES, "접근 권한이 없어요. (Permission denied)"},
      {EPERM, "접근 권한이 없어요. (Operation not permitted)"},
      {EROFS, "읽기 전용 디스크라 쓸 수 없어요. (Read-only file system)"},
      {ENAMETOOLONG, "이름이나 경로가 너무 길어요. (File name too long)"},
      {EMFILE, "열린 파일이 너무 많아요. (Too many open files)"},
      {ENFILE, "열린 파일이 너무 많아요. (Too many open files in system)"},
      {EFBIG, "파일이 너무 커서 이 디스크에 담을 수 없어요. FAT32 디스크에는 4GB보다 작은 파일만 들어가요. (File too large)"},
      {ESTALE, "그사이 다른 곳에서 바뀌거나 지워진 파일이라 다룰 수 없어요. (Stale file handle)"},
      {ETXTBSY, "실행 중인 프로그램의 파일이라 바꿀 수 없어요. (Text file busy)"},
      {EBUSY, "다른 곳에서 쓰고 있어서 바꿀 수 없어요. (Device or resource busy)"},
      {EEXIST, "그 이름이 이미 있어요. (File exists)"},
      {EINVAL, "이 디스크가 받아들이지 않는 이름이나 요청이에요. (Invalid argument)"},
      {EOPNOTSUPP, "이 디스크에서는 할 수 없는 일이에요. (Operation not supported)"},
      {ELOOP, "링크를 거쳐야 하는 자리라 다루지 않아요. (Too many levels of symbolic links)"},
      {ENOENT, "그 파일이나 폴더가 없어요. (No such file or directory)"},
      {EISDIR, "파일이어야 할 자리에 폴더가 있어요. (Is a directory)"},
      {EXDEV, "시스템이 이 일을 하지 못했어요. (Invalid cross-device link)"},
      {ETIMEDOUT, "시스템이 이 일을 하지 못했어요. (Connection timed out)"},
  };
  // The bracketed parts are the C library's own English texts, so the table relies on its wording
  // and on an untranslated locale. EXDEV and ETIMEDOUT show the general sentence.
  for (const Case& c : cases) EXPECT_EQ(msg::failure_reason(c.code), c.said) << c.code;
}

TEST(StepSentences, ARemovedServersFolderNameIsOneSafeComponent) {
  EXPECT_EQ(msg::trashed_folder_name("srv-1", 1700000000), "srv-1-1700000000");
  // Each character outside the kept set becomes one underscore: the two dots and the slash give
  // three, the space gives one. The time follows after a hyphen, even when it is 0.
  EXPECT_EQ(msg::trashed_folder_name("../x y", 0), "___x_y-0");
}

}  // namespace
}  // namespace ov

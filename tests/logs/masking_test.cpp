// The privacy mask of shared logs and the form the paste service receives.
#include <gtest/gtest.h>

#include "logs/log_sharing.hpp"

namespace ov::logs {
namespace {

struct MaskCase {
  std::string in;
  std::string out;
  // In order: addresses, home folder names, secrets. A case written as {} expects nothing masked.
  Masked counts;
};

TEST(MaskLog, HidesSecretsHomeFoldersAndAddresses) {
  const MaskCase cases[] = {
      {"password=hunter2", "password=[REDACTED]", {0, 0, 1}},
      {"Token : abc,def", "Token : [REDACTED],def", {0, 0, 1}},
      {"API_KEY=x; api-key=y apikey:z webhook=(w)", "API_KEY=[REDACTED]; api-key=[REDACTED] apikey:[REDACTED] webhook=[REDACTED])",
       {0, 0, 4}},
      {"secret=a]b passwd=c)d", "secret=[REDACTED]]b passwd=[REDACTED])d", {0, 0, 2}},
      {"mytoken=abc", "mytoken=abc", {}},
      {"token=192.168.1.10", "token=[REDACTED]", {0, 0, 1}},
      {R"(at c:\USERS\alice\server\x.jar)", R"(at c:\USERS\[USER]\server\x.jar)", {0, 1, 0}},
      {"/home/bob/mc and /Users/Carol/mc", "/home/[USER]/mc and /Users/[USER]/mc", {0, 2, 0}},
      {"from 203.0.113.7:51234 joined", "from [IP]:51234 joined", {1, 0, 0}},
      {"127.0.0.1 0.0.0.0 1.2.3.4-SNAPSHOT 1.2.3.4+b 300.1.1.1", "127.0.0.1 0.0.0.0 1.2.3.4-SNAPSHOT 1.2.3.4+b 300.1.1.1", {}},
      {"[13:45:22] [Server thread/INFO]: ::1 and ::", "[13:45:22] [Server thread/INFO]: ::1 and ::", {}},
      {"peer 2001:db8::1 mac 00:1a:2b:3c:4d:5e", "peer [IP] mac [IP]", {2, 0, 0}},
      {"fe80::abcd%eth0", "[IP]%eth0", {1, 0, 0}},
      {"nothing here", "nothing here", {}},
  };
  for (const MaskCase& c : cases) {
    MaskedText got = mask_log(c.in);
    EXPECT_EQ(got.text, c.out) << c.in;
    EXPECT_EQ(got.counts, c.counts) << c.in;
  }
}

// The address has Korean letters directly on both sides and must still be found, while the ASCII
// letters in "mytoken" above block a match.
TEST(MaskLog, AsciiClassesMaskNextToKoreanText) {
  // \b is ASCII: a Korean letter before the key still lets the key match
  MaskedText got = mask_log("설정token=abc 주소192.168.0.2입니다");
  EXPECT_EQ(got.text, "설정token=[REDACTED] 주소[IP]입니다");
  EXPECT_EQ(got.counts, (Masked{1, 0, 1}));
}

TEST(CutForUpload, KeepsTheEndAfterTheNote) {
  std::string exact(kShareMostBytes, 'a');
  // Text of exactly the limit goes out unchanged and without the note.
  EXPECT_EQ(cut_for_upload(exact), exact);
  std::string longer = "b" + exact;
  std::string cut = cut_for_upload(longer);
  // One byte too many drops the leading "b". The note is added on top of the limit: its 13 Korean
  // letters take 39 bytes, and the brackets, spaces and newline take 6, which makes 45.
  EXPECT_EQ(cut.size(), kShareMostBytes + 45);
  EXPECT_TRUE(cut.starts_with("(앞부분은 너무 길어 잘랐습니다)\n"));
  EXPECT_EQ(cut.find('b'), std::string::npos);
  // the cut point falls inside a three-byte character: the kept part starts at the next one
  std::string korean = "가" + std::string(kShareMostBytes - 2, 'a') + "나";
  std::string kept = cut_for_upload(korean);
  EXPECT_TRUE(kept.ends_with("나"));
  EXPECT_LE(kept.size() - kShareCutNote.size(), kShareMostBytes);
  EXPECT_TRUE(kept.substr(kShareCutNote.size()).starts_with("a"));
}

// Letters, digits and - _ . ~ stay as they are. A space becomes %20 and not "+", and a Korean
// letter becomes one escape for each of its three UTF-8 bytes.
TEST(PasteForm, PercentEncodesEveryOtherByte) {
  EXPECT_EQ(paste_form_body("a-Z_0.~ b&=\n가"), "content=a-Z_0.~%20b%26%3D%0A%EA%B0%80");
}

}  // namespace
}  // namespace ov::logs

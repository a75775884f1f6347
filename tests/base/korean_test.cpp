// Particles after a number settle by how the number is read in Korean.
#include <gtest/gtest.h>

#include <string>

#include "base/korean.hpp"

namespace ov {
namespace {

TEST(Korean, AParticleAfterANumberIsTheOneItsReadingTakes) {
  struct Case {
    std::string text;
    std::string settled;
  };
  const Case cases[] = {
      {"포트 43213을(를) 써요", "포트 43213을 써요"},    // 삼: a final consonant
      {"포트 25562을(를) 써요", "포트 25562를 써요"},    // 이: none
      {"포트 25565을(를) 써요", "포트 25565를 써요"},    // 오
      {"포트 25566을(를) 써요", "포트 25566을 써요"},    // 육
      {"포트 25567을(를) 써요", "포트 25567을 써요"},    // 칠: ㄹ
      {"포트 25560을(를) 써요", "포트 25560을 써요"},    // 육십: ㅂ
      {"포트 25500을(를) 써요", "포트 25500을 써요"},    // 오백: ㄱ
      {"포트 10000을(를) 써요", "포트 10000을 써요"},    // 만: ㄴ
      {"0이(가) 남았어요", "0이 남았어요"},              // 영
      {"Java 21이(가) 있어요", "Java 21이 있어요"},      // 일
      {"Java 17(으)로 켜요", "Java 17로 켜요"},          // 칠: ㄹ takes the short 로
      {"Java 16(으)로 켜요", "Java 16으로 켜요"},        // 육
      {"Java 8은(는) 낮아요", "Java 8은 낮아요"},        // 팔
      {"1000000000000이(가)", "1000000000000가"},        // 조: none
      {"2과(와) 3과(와)", "2와 3과"},                    // each number its own
      // what is no number before the pair stays as written, for the screen
      {"서버을(를) 켜요", "서버을(를) 켜요"},
      {"Paper을(를) 받아요", "Paper을(를) 받아요"},
      {"1.21.4 (beta)을(를)", "1.21.4 (beta)을(를)"},
      {"을(를) 먼저", "을(를) 먼저"},
      {"1" + std::string(60, '0') + "을(를)", "1" + std::string(60, '0') + "을(를)"},  // no unit is read that far
  };
  for (const Case& c : cases) EXPECT_EQ(settle_particles_after_numbers(c.text), c.settled) << c.text;
}

}  // namespace
}  // namespace ov

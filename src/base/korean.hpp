#pragma once
// Korean particles written both ways ("을(를)") after a number: the form a
// reader says after the number as it is read in Korean. 43213 is read
// 사만삼천이백십삼, ending in a consonant: "43213을"; 25562 ends in 이: "25562를".
#include <string>
#include <string_view>

namespace ov {

// Every pair of 이(가), 을(를), 은(는), 과(와), 아(야), (이)나, (이)라 and
// (으)로 that follows a run of ASCII digits settled; any other stays as written,
// for the screen to settle by the word before it.
std::string settle_particles_after_numbers(std::string_view text);

}  // namespace ov

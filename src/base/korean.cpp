#include "base/korean.hpp"

#include <array>
#include <optional>

namespace ov {
namespace {

// the pair as written, the form after a final consonant, the form after none;
// (으)로 alone takes its short form after a final ㄹ too
struct ParticlePair {
  std::string_view both, after_consonant, after_vowel;
  bool short_after_rieul = false;
};
constexpr std::array<ParticlePair, 8> kPairs = {
    ParticlePair{"이(가)", "이", "가"},   ParticlePair{"을(를)", "을", "를"},
    ParticlePair{"은(는)", "은", "는"},   ParticlePair{"과(와)", "과", "와"},
    ParticlePair{"아(야)", "아", "야"},   ParticlePair{"(이)나", "이나", "나"},
    ParticlePair{"(이)라", "이라", "라"}, ParticlePair{"(으)로", "으로", "로", true},
};

enum class End { Vowel, Rieul, Consonant };

// How a run of digits ends when read in Korean: by its last digit that is not
// 0, or by the unit its zeros end in (십 백 천, then every four zeros 만 억 조
// 경 해 자 양 구 간 정 재 극); none past those.
std::optional<End> number_end(std::string_view digits) {
  constexpr End V = End::Vowel, L = End::Rieul, C = End::Consonant;
  // 영 일 이 삼 사 오 육 칠 팔 구
  constexpr std::array<End, 10> kDigits = {C, L, V, C, V, V, C, L, L, V};
  constexpr std::array<End, 12> kMyriads = {C, C, V, C, V, V, C, V, C, C, V, C};
  size_t zeros = 0;
  while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == '0') ++zeros;
  if (zeros == digits.size()) return C;  // 영
  if (zeros == 0) return kDigits[static_cast<size_t>(digits.back() - '0')];
  if (zeros < 4) return C;
  if (zeros / 4 - 1 < kMyriads.size()) return kMyriads[zeros / 4 - 1];
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string settle_particles_after_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  size_t digits_from = std::string_view::npos;  // where the run of digits just written began
  while (i < text.size()) {
    const ParticlePair* pair = nullptr;
    if (digits_from != std::string_view::npos)
      for (const ParticlePair& p : kPairs)
        if (text.substr(i, p.both.size()) == p.both) pair = &p;
    std::optional<End> end;
    if (pair) end = number_end(text.substr(digits_from, i - digits_from));
    if (end) {
      bool long_form = *end == End::Consonant || (*end == End::Rieul && !pair->short_after_rieul);
      out += long_form ? pair->after_consonant : pair->after_vowel;
      i += pair->both.size();
      digits_from = std::string_view::npos;
      continue;
    }
    if (is_digit(text[i])) {
      if (digits_from == std::string_view::npos) digits_from = i;
    } else {
      digits_from = std::string_view::npos;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace ov

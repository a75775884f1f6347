#include "base/particles.hpp"

#include <array>
#include <cstdint>

#include "base/text.hpp"

namespace ov {

namespace {

// the pair as written, the form after a final consonant, the form after none
struct Pair {
  std::string_view both, after_consonant, after_vowel;
};
// word pieces, not sentences: the message catalogue passes them by
constexpr Pair particle_forms(std::string_view both, std::string_view consonant, std::string_view vowel) {
  return {both, consonant, vowel};
}
constexpr std::array<Pair, 7> kPairs{
    particle_forms("이(가)", "이", "가"),
    particle_forms("을(를)", "을", "를"),
    particle_forms("은(는)", "은", "는"),
    particle_forms("과(와)", "과", "와"),
    particle_forms("아(야)", "아", "야"),
    particle_forms("(이)나", "이나", "나"),
    particle_forms("(이)라", "이라", "라"),
};
// after a final ㄹ the short form is said, as after a vowel
constexpr Pair kRound = particle_forms("(으)로", "으로", "로");

constexpr int kNone = 0;
constexpr int kGiyeok = 1;  // ㄱ
constexpr int kNieun = 4;   // ㄴ
constexpr int kRieul = 8;   // ㄹ
constexpr int kMieum = 16;  // ㅁ
constexpr int kBieup = 17;  // ㅂ
constexpr int kSiot = 19;   // ㅅ
constexpr int kIeung = 21;  // ㅇ

// 영 일 이 삼 사 오 육 칠 팔 구
constexpr std::array<int, 10> kDigit{kIeung, kRieul, kNone, kMieum, kNone, kNone, kGiyeok, kRieul, kRieul, kNone};
// one, two and three zeros at the end: 십 백 천
constexpr std::array<int, 3> kTens{kBieup, kGiyeok, kNieun};
// every four zeros: 만 억 조 경 해 자 양 구 간 정 재 극
constexpr std::array<int, 12> kMyriads{kNieun, kGiyeok, kNone, kIeung, kNone, kNone,
                                       kIeung, kNone, kNieun, kIeung, kNone, kGiyeok};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_latin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }

// "2024" 이천이십사, "20" 이십, "10000" 만
std::optional<int> number_final(std::string_view digits) {
  size_t zeros = 0;
  while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == '0') ++zeros;
  if (zeros == digits.size()) return kIeung;  // 영
  if (zeros == 0) return kDigit[static_cast<size_t>(digits.back() - '0')];
  if (zeros < 4) return kTens[zeros - 1];
  if (zeros / 4 - 1 < kMyriads.size()) return kMyriads[zeros / 4 - 1];
  return std::nullopt;
}

// Letters said by their names: 엘 엠 엔 알 end in a consonant, the rest do not.
int letter_name_final(char c) {
  switch (c) {
    case 'l': case 'r': return kRieul;
    case 'm': return kMieum;
    case 'n': return kNieun;
    default: return kNone;
  }
}

// "Lobby" 로비, "Fabric" 패브릭, "Paper" 페이퍼, "Smile" 스마일; short capitals
// and words without a vowel are said letter by letter ("SMP", "cfg").
std::optional<int> latin_final(std::string_view word) {
  std::string w = ascii_lower(word);
  bool capitals = true, vowel = false;
  for (char c : word) capitals = capitals && !(c >= 'a' && c <= 'z');
  for (char c : w) vowel = vowel || is_vowel(c);
  if (w.size() == 1 || (capitals && w.size() <= 3) || !vowel) return letter_name_final(w.back());
  char last = w.back();
  char prev = w[w.size() - 2];
  char before = w.size() >= 3 ? w[w.size() - 3] : '\0';
  switch (last) {
    case 'm': return kMieum;
    case 'n': return kNieun;
    case 'l': return kRieul;
    case 'g': return prev == 'n' ? kIeung : kNone;  // 킹, 로그
    case 'e':
      // a silent e: the consonant before it is said (파일, 게임, 라인); "me", "be" are one syllable
      if (w.size() <= 2) return kNone;
      return prev == 'l' ? kRieul : prev == 'm' ? kMieum : prev == 'n' ? kNieun : kNone;
    case 'c': return is_vowel(prev) ? kGiyeok : kNone;  // 매직, 싱크
    case 'k':
      if (prev == 'c') return kGiyeok;        // 블록
      if (!is_vowel(prev)) return kNone;      // 마스크
      if (!is_vowel(before)) return kGiyeok;  // 코닥
      return prev == 'o' && before == 'o' ? kGiyeok : kNone;  // 북, 스피크
    case 'p':
      if (!is_vowel(prev)) return kNone;          // 점프
      if (is_vowel(before)) return std::nullopt;  // 루프 or 그룹
      return kBieup;                              // 맵, 톱
    case 'b':
      // 램; but 웹 beside 허브, 클럽 beside 벌브
      if (prev == 'm') return kMieum;
      return std::nullopt;
    case 't': {
      if (!is_vowel(prev)) return kNone;  // 테스트
      if (is_vowel(before)) return before == 'o' && prev == 'u' ? kSiot : kNone;  // 레이아웃, 부트
      // 로봇, 인터넷; in one syllable 챗 and 봇, but 키트 and 세트 beside 펫
      int syllables = 0;
      for (size_t i = 0; i < w.size(); ++i)
        if (is_vowel(w[i]) && (i == 0 || !is_vowel(w[i - 1]))) ++syllables;
      if (syllables >= 2 || prev == 'a' || prev == 'o' || prev == 'u') return kSiot;
      return std::nullopt;
    }
    default:
      // a vowel, r, s, x, d, f, h, j, q, v, w, z: said with no final consonant
      return kNone;
  }
}

// quotes and brackets that may close a word before its particle
bool is_closer(char32_t c) {
  switch (c) {
    case U'\'': case U'"': case U'\u2019': case U'\u201d': case U')': case U']':
    case U'\u300d': case U'\u300f': case U'\u00bb':
      return true;
    default:
      return false;
  }
}

// Where the character that ends just before `at` starts.
size_t character_start(std::string_view text, size_t at) {
  size_t i = at - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::optional<int> final_sound_before(std::string_view text, size_t at) {
  size_t end = at;
  char32_t c = 0;
  size_t start = 0;
  for (;;) {
    if (end == 0) return std::nullopt;
    start = character_start(text, end);
    size_t length = 0;
    c = utf8_decode(text, start, length);
    if (!is_closer(c)) break;
    end = start;
  }
  if (c >= 0xAC00 && c <= 0xD7A3) return static_cast<int>((c - 0xAC00) % 28);
  if (c < 0x80 && is_digit(static_cast<char>(c))) {
    // digit groups are read as one number: "1,000" 천
    std::string digits;
    size_t i = end;
    while (i > 0 && (is_digit(text[i - 1]) || text[i - 1] == ',')) --i;
    for (char d : text.substr(i, end - i))
      if (d != ',') digits += d;
    return number_final(digits);
  }
  if (c < 0x80 && is_latin(static_cast<char>(c))) {
    size_t i = end;
    while (i > 0 && is_latin(text[i - 1])) --i;
    return latin_final(text.substr(i, end - i));
  }
  return std::nullopt;
}

std::string settle_particles(std::string_view text) {
  if (text.find('(') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    bool settled = false;
    for (const Pair& pair : kPairs) {
      if (!rest.starts_with(pair.both)) continue;
      if (auto final = final_sound_before(text, i)) {
        out += *final ? pair.after_consonant : pair.after_vowel;
        i += pair.both.size();
        settled = true;
      }
      break;
    }
    if (!settled && rest.starts_with(kRound.both)) {
      if (auto final = final_sound_before(text, i)) {
        out += *final && *final != kRieul ? kRound.after_consonant : kRound.after_vowel;
        i += kRound.both.size();
        settled = true;
      }
    }
    if (!settled) {
      size_t length = utf8_sequence_length(text, i);
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace ov

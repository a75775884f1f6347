// Korean particles written both ways ("이(가)", "을(를)") after a value put
// into a sentence: the one that fits how a reader says the word's end. A
// Hangul syllable says it by its final consonant, a number by the Korean
// reading of its last digit or unit, a Latin word by how such a word ends
// when said in Korean; where none of these tells (a symbol, another script,
// a word whose ending is said both ways) both forms stay.

// the pair as written, the form after a final consonant, the form after none
const ROUND: [string, string, string] = ["(으)로", "으로", "로"];
export const PAIRS: readonly (readonly [string, string, string])[] = [
  ["이(가)", "이", "가"],
  ["을(를)", "을", "를"],
  ["은(는)", "은", "는"],
  ["과(와)", "과", "와"],
  ["아(야)", "아", "야"],
  ["(이)나", "이나", "나"],
  ["(이)라", "이라", "라"],
  ROUND,
];
// quotes and brackets that may close a word before its particle
const CLOSERS = new Set(["'", '"', "’", "”", ")", "]", "」", "』", "»"]);
const FIRST = 0xac00;
const LAST = 0xd7a3;

// final consonants by their index in a Hangul syllable
const NONE = 0;
const GIYEOK = 1; // ㄱ
const NIEUN = 4; // ㄴ
const RIEUL = 8; // ㄹ
const MIEUM = 16; // ㅁ
const BIEUP = 17; // ㅂ
const SIOT = 19; // ㅅ
const IEUNG = 21; // ㅇ

// 영 일 이 삼 사 오 육 칠 팔 구
const DIGIT = [IEUNG, RIEUL, NONE, MIEUM, NONE, NONE, GIYEOK, RIEUL, RIEUL, NONE];
// one, two and three zeros at the end: 십 백 천
const TENS = [BIEUP, GIYEOK, NIEUN];
// every four zeros: 만 억 조 경 해 자 양 구 간 정 재 극
const MYRIADS = [NIEUN, GIYEOK, NONE, IEUNG, NONE, NONE, IEUNG, NONE, NIEUN, IEUNG, NONE, GIYEOK];

/** How a run of digits ends when read in Korean: "2024" 이천이십사, "20" 이십, "10000" 만. */
export function numberFinal(digits: string): number | null {
  const zeros = digits.length - digits.replace(/0+$/, "").length;
  if (zeros === digits.length) return IEUNG; // 영
  if (zeros === 0) return DIGIT[Number(digits[digits.length - 1])];
  if (zeros < 4) return TENS[zeros - 1];
  return MYRIADS[Math.floor(zeros / 4) - 1] ?? null;
}

// Letters said by their names: 엘 엠 엔 알 end in a consonant, the rest do not.
const LETTER_NAME: Record<string, number> = { l: RIEUL, m: MIEUM, n: NIEUN, r: RIEUL };
const isVowel = (c: string | undefined) => c !== undefined && c !== "" && "aeiouy".includes(c);

/**
 * How a Latin word ends when said in Korean: "Lobby" 로비, "Fabric" 패브릭,
 * "Paper" 페이퍼, "Smile" 스마일. Short capitals and words without a vowel are
 * said letter by letter ("SMP" 에스엠피, "cfg" 시에프지).
 */
export function latinFinal(word: string): number | null {
  const w = word.toLowerCase();
  const spelled = w.length === 1 || (word === word.toUpperCase() && w.length <= 3) || ![...w].some((c) => isVowel(c));
  if (spelled) return LETTER_NAME[w[w.length - 1]] ?? NONE;
  const last = w[w.length - 1];
  const prev = w[w.length - 2];
  const before = w[w.length - 3];
  switch (last) {
    case "m": return MIEUM;
    case "n": return NIEUN;
    case "l": return RIEUL;
    case "g": return prev === "n" ? IEUNG : NONE; // 킹, 로그
    case "e":
      // a silent e: the consonant before it is said (파일, 게임, 라인); "me", "be" are one syllable
      if (w.length <= 2) return NONE;
      return prev === "l" ? RIEUL : prev === "m" ? MIEUM : prev === "n" ? NIEUN : NONE;
    case "c": return isVowel(prev) ? GIYEOK : NONE; // 매직, 싱크
    case "k":
      if (prev === "c") return GIYEOK; // 블록
      if (!isVowel(prev)) return NONE; // 마스크
      if (!isVowel(before)) return GIYEOK; // 코닥
      return prev === "o" && before === "o" ? GIYEOK : NONE; // 북, 스피크
    case "p":
      if (!isVowel(prev)) return NONE; // 점프
      return isVowel(before) ? null : BIEUP; // 맵, 톱; 루프 or 그룹
    case "b":
      // 램; but 웹 beside 허브, 클럽 beside 벌브
      return prev === "m" ? MIEUM : null;
    case "t": {
      if (!isVowel(prev)) return NONE; // 테스트
      if (isVowel(before)) return before === "o" && prev === "u" ? SIOT : NONE; // 레이아웃, 부트
      // 로봇, 인터넷; in one syllable 챗 and 봇, but 키트 and 세트 beside 펫
      const syllables = w.match(/[aeiouy]+/g)?.length ?? 0;
      if (syllables >= 2 || "aou".includes(prev)) return SIOT;
      return null;
    }
    default:
      // a vowel, r, s, x, d, f, h, j, q, v, w, z: said with no final consonant
      return NONE;
  }
}

/** The final consonant's index (0: none) of the word before `at`, or null when nothing tells. */
export function finalBefore(text: string, at: number): number | null {
  let i = at - 1;
  while (i >= 0 && CLOSERS.has(text[i])) i--;
  if (i < 0) return null;
  const code = text.charCodeAt(i);
  if (code >= FIRST && code <= LAST) return (code - FIRST) % 28;
  if (/[0-9]/.test(text[i])) {
    // digit groups are read as one number: "1,000" 천
    let start = i;
    while (start > 0 && /[0-9,]/.test(text[start - 1])) start--;
    return numberFinal(text.slice(start, i + 1).replace(/,/g, ""));
  }
  if (/[A-Za-z]/.test(text[i])) {
    let start = i;
    while (start > 0 && /[A-Za-z]/.test(text[start - 1])) start--;
    return latinFinal(text.slice(start, i + 1));
  }
  return null;
}

/** Every particle pair settled where the word before it says which. */
export function attachParticles(text: string): string {
  if (!text.includes("(")) return text;
  let out = "";
  let i = 0;
  while (i < text.length) {
    if (text[i] === "(" || text[i + 1] === "(") {
      const pair = PAIRS.find(([both]) => text.startsWith(both, i));
      const final = pair ? finalBefore(text, i) : null;
      if (pair && final !== null) {
        // after a final ㄹ the short (으)로 is said, as after a vowel
        const consonant = final !== NONE && (pair !== ROUND || final !== RIEUL);
        out += consonant ? pair[1] : pair[2];
        i += pair[0].length;
        continue;
      }
    }
    out += text[i];
    i++;
  }
  return out;
}

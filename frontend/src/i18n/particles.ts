// Korean particles written both ways ("이(가)", "을(를)") after a value put
// into a sentence: the one that fits the word's last syllable, as a reader
// would say it. A word that ends in no Hangul syllable keeps both forms, as
// nothing tells how it is read.

// the form after a final consonant, the form after none
const PAIRS: [string, string, string][] = [
  ["이(가)", "이", "가"],
  ["을(를)", "을", "를"],
  ["은(는)", "은", "는"],
  ["과(와)", "과", "와"],
  ["아(야)", "아", "야"],
  ["(이)나", "이나", "나"],
  ["(이)라", "이라", "라"],
];
const ROUND = "(으)로";
// quotes and brackets that may close a word before its particle
const CLOSERS = new Set(["'", '"', "’", "”", ")", "]", "」", "』", "»"]);
const FIRST = 0xac00;
const LAST = 0xd7a3;
const RIEUL = 8;

/** The final consonant's index (0: none) of the syllable before `at`, or null when none is there. */
function finalBefore(text: string, at: number): number | null {
  let i = at - 1;
  while (i >= 0 && CLOSERS.has(text[i])) i--;
  if (i < 0) return null;
  const code = text.charCodeAt(i);
  if (code < FIRST || code > LAST) return null;
  return (code - FIRST) % 28;
}

/** Every particle pair settled where the syllable before it says which. */
export function attachParticles(text: string): string {
  if (!text.includes("(")) return text;
  let out = "";
  let i = 0;
  while (i < text.length) {
    if (text[i] === "(" || text[i + 1] === "(") {
      const pair = PAIRS.find(([both]) => text.startsWith(both, i));
      if (pair) {
        const final = finalBefore(text, i);
        if (final !== null) {
          out += final ? pair[1] : pair[2];
          i += pair[0].length;
          continue;
        }
      } else if (text.startsWith(ROUND, i)) {
        const final = finalBefore(text, i);
        if (final !== null) {
          // after a final ㄹ the short form is said, as after a vowel
          out += final && final !== RIEUL ? "으로" : "로";
          i += ROUND.length;
          continue;
        }
      }
    }
    out += text[i];
    i++;
  }
  return out;
}

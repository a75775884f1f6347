// The particle written both ways settles by the last syllable before it.
import { describe, expect, it } from "vitest";
import { attachParticles } from "./particles";

describe("particles", () => {
  it.each([
    // a final consonant, and none
    ["Drovank 플러그인이(가) 있어야 보여요", "Drovank 플러그인이 있어야 보여요"],
    ["Drovank 모드이(가) 있어야 보여요", "Drovank 모드가 있어야 보여요"],
    ["서버을(를) 끝낼까요?", "서버를 끝낼까요?"],
    ["월드을(를) 지워요", "월드를 지워요"],
    ["백업은(는) 남아요", "백업은 남아요"],
    ["모드과(와) 플러그인", "모드와 플러그인"],
    ["친구아(야)", "친구야"],
    // ㄹ takes the short form of (으)로, any other final the long one
    ["서울(으)로", "서울로"],
    ["집(으)로", "집으로"],
    ["서버(으)로", "서버로"],
    // a quote or bracket that closes the word is looked past
    ["'로비 서버'을(를) 지울까요?", "'로비 서버'를 지울까요?"],
    ["(월드)이(가) 없어요", "(월드)가 없어요"],
    // no Hangul syllable to read: both forms stay
    ["Survival을(를) 시작했어요", "Survival을(를) 시작했어요"],
    ["2048이(가) 넘어요", "2048이(가) 넘어요"],
    ["을(를) 먼저", "을(를) 먼저"],
    // several in one sentence, and text without any
    ["플러그인이(가) 모드을(를) 막아요", "플러그인이 모드를 막아요"],
    ["괄호 (메모) 그대로", "괄호 (메모) 그대로"],
  ])("%s", (text, expected) => {
    expect(attachParticles(text)).toBe(expected);
  });
});

// The particle written both ways settles by the last syllable before it.
import { describe, expect, it } from "vitest";
import { attachParticles } from "./particles";
import cases from "./particle-names.json";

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
    // nothing before it, a symbol or another script: both forms stay
    ["을(를) 먼저", "을(를) 먼저"],
    ["서버 #이(가) 없어요", "서버 #이(가) 없어요"],
    ["ロビー이(가) 켜졌어요", "ロビー이(가) 켜졌어요"],
    // a Latin word said whose end goes both ways
    ["Kit이(가) 켜졌어요", "Kit이(가) 켜졌어요"],
    ["Loop을(를) 켰어요", "Loop을(를) 켰어요"],
    ["Hub을(를) 뺄까요?", "Hub을(를) 뺄까요?"],
    // several in one sentence, and text without any
    ["플러그인이(가) 모드을(를) 막아요", "플러그인이 모드를 막아요"],
    ["괄호 (메모) 그대로", "괄호 (메모) 그대로"],
  ])("%s", (text, expected) => {
    expect(attachParticles(text)).toBe(expected);
  });
});

// The names a start's notice puts before its particle, as a reader says them.
describe("particles after names", () => {
  it.each(cases.groups.flatMap((g) => g.names))("%s", (name, subject, object, toward) => {
    expect(attachParticles(`${name}이(가) 켜졌어요!`)).toBe(`${name}${subject} 켜졌어요!`);
    expect(attachParticles(`${name}을(를) 켜는 중이에요.`)).toBe(`${name}${object} 켜는 중이에요.`);
    expect(attachParticles(`${name}(으)로 옮겨요`)).toBe(`${name}${toward} 옮겨요`);
  });
});

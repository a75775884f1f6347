// The monitor's sentences about the companion add-on: its kind as a word of
// the page's language, and the Korean particle fitted to it.
import { afterEach, describe, expect, it } from "vitest";
import { resetForTests, setLanguage, translate } from "../i18n/runtime";
import { companionWord } from "./AddonStrip";

const SENTENCES = ["TPS·접속자는 Drovank {0}이(가) 있어야 보여요.", "Drovank {0}이(가) 값을 보내면 종류별로 보여요."];

describe("the companion add-on in a sentence", () => {
  afterEach(() => resetForTests());

  it.each([
    ["ko", "플러그인", ["TPS·접속자는 Drovank 플러그인이 있어야 보여요.", "Drovank 플러그인이 값을 보내면 종류별로 보여요."]],
    ["ko", "모드", ["TPS·접속자는 Drovank 모드가 있어야 보여요.", "Drovank 모드가 값을 보내면 종류별로 보여요."]],
    ["ko", "", ["TPS·접속자는 Drovank 애드온이 있어야 보여요.", "Drovank 애드온이 값을 보내면 종류별로 보여요."]],
    ["en", "플러그인", ["TPS and players need the Drovank plugin.", "Shown by kind once the Drovank plugin sends values."]],
    ["en", "모드", ["TPS and players need the Drovank mod.", "Shown by kind once the Drovank mod sends values."]],
  ])("%s, kind %j", async (lang, kind, expected) => {
    await setLanguage(lang, undefined);
    const said = SENTENCES.map((s) => translate(s, [companionWord(kind)]));
    expect(said).toEqual(expected);
    for (const text of said) expect(text).not.toMatch(lang === "en" ? /[\uac00-\ud7a3]/ : /\([가-힣]\)/);
  });
});

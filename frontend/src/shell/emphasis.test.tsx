// A sentence around a bold part reads whole in both languages: the worlds-only
// backup row once read "Back up now always packs everything ." in English.
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

describe("a sentence with a bold part", () => {
  afterEach(cleanup);

  it.each([
    ["ko", "지금 백업을 누르면 늘 통째로 담아요."],
    ["en", "Back up now always packs everything."],
  ])("in %s reads %j", async (language, sentence) => {
    vi.resetModules();
    const { setLanguage, msg } = await import("../i18n/runtime");
    await setLanguage(language, undefined);
    const { Emphasis } = await import("./Emphasis");
    const { container } = render(<p><Emphasis sentence={msg("{0} 담아요.")} bold={msg("지금 백업을 누르면 늘 통째로")} /></p>);
    expect(container.textContent).toBe(sentence);
    expect(container.querySelector("strong")?.textContent).toBe(sentence.startsWith("지금") ? "지금 백업을 누르면 늘 통째로" : "Back up now always packs everything");
  });
});

// A page knows a newer build is served by the entry script the page served now names.
import { afterEach, describe, expect, it } from "vitest";
import { chooseStartLanguage, resetForTests } from "../i18n/runtime";
import { entryOf, fileNotLoaded, newerVersionServed, resetNotesForTests } from "./newerVersion";

afterEach(() => {
  document.head.replaceChildren();
  resetNotesForTests();
  resetForTests();
});

describe("a newer version", () => {
  it.each([
    ['<script type="module" crossorigin src="/assets/index-AbCd1234.js"></script>', "/assets/index-AbCd1234.js"],
    ['<script src="/assets/index-AbCd1234.js" type="module"></script>', "/assets/index-AbCd1234.js"],
    ['<script src="/other.js"></script><p>no module</p>', ""],
  ])("the entry of %s", (html, entry) => expect(entryOf(html)).toBe(entry));

  it("is served when the page names another entry than this page's, and not for the same one or a failed fetch", async () => {
    const own = document.createElement("script");
    own.type = "module";
    own.src = "/assets/index-AbCd1234.js";
    document.head.append(own);
    const served = (entry: string) => async () => `<html><head><script type="module" crossorigin src="${entry}"></script></head></html>`;
    expect(await newerVersionServed(served("/assets/index-ZzZz9999.js"))).toBe(true);
    expect(await newerVersionServed(served("/assets/index-AbCd1234.js"))).toBe(false);
    expect(await newerVersionServed(() => Promise.reject(new TypeError("Failed to fetch")))).toBe(false);
    expect(await newerVersionServed(async () => "<html>a proxy's page</html>")).toBe(false);
  });

  const note = () => [...document.querySelectorAll('.newer-version[role="alert"]')].map((n) => [n.querySelector("span")!.textContent, n.querySelector("button")!.textContent]);
  const newer = async () => true;
  const lost = async () => false;

  it.each([
    ["a lost file", [lost], [["앱의 파일 하나를 받지 못했어요. 연결을 확인하고 다시 해주세요.", "다시 시도"]]],
    ["a newer build", [newer], [["앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"]]],
    ["a lost file, then a newer build", [lost, newer], [["앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"]]],
    ["a newer build, then a lost file", [newer, lost], [["앱이 새 버전으로 바뀌었어요. 새로 고치면 새 버전으로 열려요.", "새로 고치기"]]],
    ["two lost files", [lost, lost], [["앱의 파일 하나를 받지 못했어요. 연결을 확인하고 다시 해주세요.", "다시 시도"]]],
  ])("%s: one note, a newer version's before a retry's", async (_, checks, said) => {
    for (const check of checks) await fileNotLoaded(check);
    expect(note()).toEqual(said);
  });

  it("speaks English when the English words are what did not come", async () => {
    // English chosen, its dictionary never loaded: the note has its own words
    localStorage.setItem("ostrivelkane-language", "en");
    chooseStartLanguage();
    localStorage.clear();
    await fileNotLoaded(lost);
    expect(note()).toEqual([["A file of the app did not come. Check the connection and try again.", "Try again"]]);
  });
});

import { beforeEach, describe, expect, it } from "vitest";
import { formatMessage } from "./format";
import {
  availableLanguages,
  chooseStartLanguage,
  formatCalendarDate,
  formatDateTime,
  formatRelativeTime,
  languageNames,
  loadDictionary,
  resetForTests,
  setLanguage,
  translate,
  translateNamed,
} from "./runtime";

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    get length() {
      return data.size;
    },
    key: (i: number) => [...data.keys()][i] ?? null,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
    clear: () => data.clear(),
  };
}

describe("formatMessage", () => {
  it.each([
    ["no braces stay as they are, quotes too", "it''s {", {}, "it''s {"],
    ["plural one", "{0, plural, one {# server} other {# servers}}", { 0: 1 }, "1 server"],
    ["plural other", "{0, plural, one {# server} other {# servers}}", { 0: 3 }, "3 servers"],
    ["plural zero takes other", "{0, plural, one {# server} other {# servers}}", { 0: 0 }, "0 servers"],
    ["exact selector wins", "{0, plural, =0 {none} one {# item} other {# items}}", { 0: 0 }, "none"],
    ["text with digit groups selects by the number, shows the text", "{0, plural, one {# item} other {# items}}", { 0: "1,234" }, "1,234 items"],
    ["no number: the value, no branch", "{0, plural, one {# item} other {# items}}", { 0: "many" }, "many"],
    ["missing value keeps its braces", "{0} and {2}", { 0: "a", 1: "b" }, "a and {2}"],
    ["reordered values", "{1}/{2}/{0}", { 0: 2024, 1: 3, 2: 9 }, "3/9/2024"],
    ["number grouping", "{0, number}", { 0: 1234567 }, "1,234,567"],
    ["select with other", "{0, select, a {A} other {O #}}", { 0: "z" }, "O #"],
    ["two apostrophes give one", "it''s {0}", { 0: "x" }, "it's x"],
    ["apostrophe quotes a brace", "'{0}' is {0}", { 0: "x" }, "{0} is x"],
    ["a lone apostrophe stays", "computer's {0}", { 0: "x" }, "computer's x"],
    ["quoted # inside plural", "{0, plural, other {'#' #}}", { 0: 2 }, "# 2"],
    ["unbalanced brace: the text unformatted", "{0, plural, one {# x} other {# y}", { 0: 1 }, "{0, plural, one {# x} other {# y}"],
    ["missing other branch fails", "{0, plural, one {# x}}", { 0: 5 }, "{0, plural, one {# x}}"],
    ["unknown type fails", "{0, date} {1}", { 0: 1, 1: 2 }, "{0, date} {1}"],
    ["branch without braces fails", "{0, plural, one}", { 0: 1 }, "{0, plural, one}"],
    ["null and undefined as text", "{0}-{1}", { 0: null, 1: undefined }, "null-undefined"],
  ])("%s", (_, text, values, expected) => {
    expect(formatMessage(text as string, values as Record<string, unknown>, "en")).toBe(expected);
  });

  it("Korean has no singular", () => {
    expect(formatMessage("{0, plural, one {하나} other {#개}}", { 0: 1 }, "ko")).toBe("1개");
  });
});

describe("translate", () => {
  beforeEach(() => resetForTests());

  it("without a dictionary gives the source, formatted only with values", () => {
    expect(translate("{0}개 서버")).toBe("{0}개 서버");
    expect(translate("{0}개 서버", [1])).toBe("1개 서버");
    expect(translate("it''s")).toBe("it''s");
  });

  it("English plurals, reordering, empty entries and named values", async () => {
    await setLanguage("en", memoryStorage());
    expect(translate("{0}개 서버", [1])).toBe("1 server");
    expect(translate("{0}개 서버", [3])).toBe("3 servers");
    expect(translate("{0}년 {1}월 {2}일", [2024, 3, 9])).toBe("3/9/2024");
    expect(translate("개")).toBe("");
    expect(translateNamed("top.subtitle", { total: 1, running: 0 })).toBe("1 server · 0 running");
    expect(translate("아무도 모르는 문장")).toBe("아무도 모르는 문장");
    expect(document.documentElement.lang).toBe("en");
  });

  it.each([
    ["counter words leave the bare number", ["개", "건", "명", "번", "쪽", "회", "에"].map((w) => [w, undefined, ""])],
    ["fragments keep their leading space", [["분", undefined, " min"], ["줄", undefined, " lines"]]],
    ["a count of mobs names the kind after it", [["{0} {1}마리", ["zombie", 40], "40 × zombie"]]],
    ["the remote places", [["SSH", undefined, "Other machines (SSH)"]]],
    ["counts agree with their nouns", [
      ["떨어진 아이템 {0}개", [1], "1 dropped item"],
      ["떨어진 아이템 {0}개", [2400], "2,400 dropped items"],
      ["불러온 청크 {0}개", [1], "1 loaded chunk"],
      ["모드팩 {0}개 항목을 가져올까요?", [1], "Import 1 modpack entry?"],
      ["클라이언트 전용 모드 {0}개는 제외합니다.", [2], "2 client-only mods are left out."],
      ["{0}개는 이미 있거나 폴더가 없어 건너뛰었습니다.", [1], "1 was skipped: already here or without a folder."],
    ]],
  ] as [string, [string, unknown[] | undefined, string][]][])("English: %s", async (_, cases) => {
    await setLanguage("en", memoryStorage());
    expect(cases.map(([key, values]) => translate(key, values))).toEqual(cases.map(([, , english]) => english));
  });

  it("Korean lacks the weekdays, which show as their keys", async () => {
    await loadDictionary("ko");
    expect(translate("일요일")).toBe("일요일");
    expect(translate("{0}개 서버", [1])).toBe("1개 서버");
  });

  it.each([
    ["stored English", { "ostrivelkane-language": "en" }, "en"],
    ["a code without a dictionary", { "ostrivelkane-language": "fr" }, "ko"],
    ["an empty value", { "ostrivelkane-language": "" }, "ko"],
    ["nothing stored", {}, "ko"],
  ])("start language: %s", (_, stored, expected) => {
    expect(chooseStartLanguage(memoryStorage(stored))).toBe(expected);
  });

  it("an unreadable storage starts in Korean", () => {
    const broken = { getItem: () => { throw new Error("denied"); } } as unknown as Storage;
    expect(chooseStartLanguage(broken)).toBe("ko");
  });

  it("offers Korean first, and no file with a dot in its name", () => {
    expect(availableLanguages[0]).toBe("ko");
    expect(availableLanguages).toContain("en");
    expect(availableLanguages.every((c) => !c.includes("."))).toBe(true);
  });

  it("names every language in its own words, from its dictionary", async () => {
    expect(await languageNames()).toEqual({ ko: "한국어", en: "English" });
  });
});

describe("dates", () => {
  beforeEach(() => resetForTests());

  it.each([
    [44, "방금"],
    [-44, "방금"],
    [45, "1분 전"],
    [89, "1분 전"],
    [3599, "60분 전"],
    [3600, "1시간 전"],
    [-7200, "2시간 뒤"],
    [3 * 86400, "3일 전"],
    [60 * 86400, "2개월 전"],
    [800 * 86400, "2년 전"],
  ])("%i s ago reads %s", (ago, expected) => {
    expect(formatRelativeTime(1_000_000 - ago, 1_000_000)).toBe(expected);
  });

  it("a full date takes the locale of the language set, whatever the page's attribute says", async () => {
    const moment = new Date(2024, 2, 9, 14, 5).getTime() / 1000;
    expect(formatDateTime(moment)).toMatch(/^24\. 3\. 9\. \S+ 2:05$/);
    await setLanguage("en", memoryStorage());
    document.documentElement.lang = "ko";
    expect(formatDateTime(moment)).toMatch(/^3\/9\/24, 2:05\sPM$/);
  });

  it("calendar dates, English order and invalid input", async () => {
    expect(formatCalendarDate("2024-03-09T12:00:00")).toBe("2024년 3월 9일");
    expect(formatCalendarDate("nonsense")).toBe("");
    await setLanguage("en", memoryStorage());
    expect(formatCalendarDate("2024-03-09T12:00:00")).toBe("3/9/2024");
  });
});

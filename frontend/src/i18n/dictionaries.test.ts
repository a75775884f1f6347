// Every text a screen hands to the translation call has its Korean and English
// entry, so an English page shows no Hangul of its own.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import en from "./locales/en.json";
import ko from "./locales/ko.json";
import backendEn from "./backend-en.json";
import { REFUSALS } from "../properties/rows";
import { FIELD_REFUSALS } from "../shell/refusals";

const root = join(__dirname, "..");
function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
  });
}

const used = new Set<string>();
for (const file of sources(root)) {
  for (const m of readFileSync(file, "utf8").matchAll(/\b(?:translate|translateNamed|msg)\(\s*("(?:[^"\\]|\\.)*")/g)) {
    used.add(JSON.parse(m[1]) as string);
  }
}

const hangul = /[\u3131-\u318e\uac00-\ud7a3]/;

// Korean the screens hold that is never shown through the dictionaries: values
// the back end takes or sends (and translates where shown), the language question
// asked in Korean whatever the page's language, text for the Claude agent, and a
// log-line pattern
const untranslated = new Set([
  "PATH 기본",
  "손으로",
  "매니저",
  "전체",
  "한국어로 바꿀까요?",
  "앱을 다시 불러와요.",
  "첨부한 파일(작업 폴더 기준):\n",
  "(?:\\d{1,2}(?:[A-Za-z]{3}|월)\\d{4} )?(\\d{2}:\\d{2}:\\d{2})(?:[.,]\\d{1,3})?",
  // the back end's refusals of a property value, said before a save and translated as the back end's
  ...Object.values(REFUSALS),
  // the back end's refusals of a form's save, shown by the field they name
  ...FIELD_REFUSALS,
]);

/** Every piece of Korean in the screens' code: string literals, template parts and element text. */
function koreanPieces(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true, file.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteralLike(node) || ts.isTemplateLiteralToken(node)) found.push(node.text);
    else if (ts.isJsxText(node)) found.push(node.text.trim());
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((t) => hangul.test(t));
}
const enTable = en as Record<string, string>;
const koTable = ko as Record<string, string>;

describe("dictionaries", () => {
  it("the back end's texts that the screens repeat are rows of its English table", () => {
    expect([...Object.values(REFUSALS), ...FIELD_REFUSALS].filter((t) => !(t in (backendEn as Record<string, string>)))).toEqual([]);
  });


  it("hold every text the screens translate", () => {
    expect(used.size).toBeGreaterThan(100);
    expect([...used].filter((t) => !(t in enTable))).toEqual([]);
    expect([...used].filter((t) => !(t in koTable))).toEqual([]);
  });

  it("hold every Korean text in the screens' code, so none reaches an English page as written", () => {
    const screens = sources(root).filter((f) => !f.startsWith(join(root, "i18n")));
    const missing = screens.flatMap((f) => koreanPieces(f).filter((t) => !untranslated.has(t) && !(t in enTable && t in koTable)).map((t) => `${f.slice(root.length)}: ${t}`));
    expect(missing).toEqual([]);
  });

  it("English has no Hangul and keeps every placeholder of its key", () => {
    expect(Object.entries(enTable).filter(([, v]) => hangul.test(v))).toEqual([]);
    const names = (s: string) => [...new Set(s.match(/\{(\d+|total|running)\b/g) ?? [])].sort().join();
    const source = (k: string) => (k.includes(".") && !hangul.test(k) ? koTable[k] : k);
    expect(Object.keys(enTable).filter((k) => k !== "$language" && source(k) && names(source(k)) !== names(enTable[k]))).toEqual([]);
  });

  it("Korean maps each Korean text to itself, but for the rewordings it names", () => {
    const reworded = {
      // the host of an SSH server need not run Ubuntu
      "우분투 PATH의 java": "원격 PATH의 java",
      // this desktop's own facilities: its notification service, its settings, a terminal
      "윈도우가 쓸 몫이 모자라면 컴퓨터 전체가 느려져요. 2 GB는 남겨 주세요.": "운영체제가 쓸 몫이 모자라면 컴퓨터 전체가 느려져요. 2 GB는 남겨 주세요.",
      "공유기 설정에서 포트 {0}을(를) 로컬({1})로 넘겨 두면 밖에서도 열려요. 앱이 대신 열어 주지는 않아요. 암호화가 없어서 로그인 비밀번호가 그대로 인터넷을 지나가고, 포트를 두드리는 봇에게도 보여요. 안전한 쪽은 Cloudflare 터널이에요.":
        "공유기 설정에서 포트 {0}을(를) 이 컴퓨터({1})로 넘겨 두면 밖에서도 열려요. 앱이 대신 열어 주지는 않아요. 암호화가 없어서 로그인 비밀번호가 그대로 인터넷을 지나가고, 포트를 두드리는 봇에게도 보여요. 안전한 쪽은 Cloudflare 터널이에요.",
      "PowerShell을 열고 아래 한 줄을 붙여 넣어 설치한 뒤, 처음 한 번 claude를 실행해 로그인해주세요. 그다음 이 칸을 다시 열면 돼요.":
        "터미널을 열고 아래 한 줄을 붙여 넣어 설치한 뒤, 처음 한 번 claude를 실행해 로그인해주세요. 그다음 이 칸을 다시 열면 돼요.",
      "Windows 알림 표시를 껐어요.": "데스크톱 알림 표시를 껐어요.",
      "Windows 알림을 켰어요.": "데스크톱 알림을 켰어요.",
      "밝게는 흰 바탕, OLED 순흑은 완전히 검은 바탕이에요. 시스템은 Windows 설정을 따라가요.": "밝게는 흰 바탕, OLED 순흑은 완전히 검은 바탕이에요. 시스템은 운영체제 설정을 따라가요.",
      "Windows 알림": "데스크톱 알림",
      "켜져 있어요. 서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 Windows 알림으로 받아요.":
        "켜져 있어요. 서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 데스크톱 알림으로 받아요.",
      "서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 Windows 알림으로 알려 줘요. 처음 켤 때 Windows가 허락을 한 번 물어봐요.":
        "서버가 멈추거나 무거워지거나(TPS 15 아래 1분) 작업이 알릴 때 데스크톱 알림으로 알려 줘요.",
    };
    expect(Object.entries(koTable).filter(([k, v]) => hangul.test(k) && k !== v)).toEqual(Object.entries(reworded));
    expect(koTable.$language).toBe("한국어");
    expect(enTable.$language).toBe("English");
  });

  it("gives a word that two screens use in different senses a key of its own in each", () => {
    // [key, Korean, English]: the tasks screen and the add-ons column, a change and a rename, a delete button and a deletion's time
    const senses = [
      ["작업", "작업", "Tasks"],
      ["addons.column.actions", "작업", "Actions"],
      ["변경", "변경", "Change"],
      ["files.rename.confirm", "변경", "Rename"],
      ["{0} 삭제", "{0} 삭제", "Delete {0}"],
      ["trash.deletedAgo", "{0} 삭제", "Deleted {0}"],
    ];
    expect(senses.map(([k]) => [k, koTable[k], enTable[k]])).toEqual(senses);
    for (const key of ["addons.column.actions", "files.rename.confirm", "trash.deletedAgo"]) expect(used).toContain(key);
  });
});

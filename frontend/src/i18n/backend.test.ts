// The back end's messages and their English table.
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import catalogue from "./backend-catalogue.json";
import source from "./backend-en.json";
import { compileTable, isTemplate, lookupTable } from "./backend-table";
import { loadDictionary, resetForTests, setLanguage, translateBackendText } from "./runtime";

const table = source as Record<string, string>;
const slots = (text: string) => (text.match(/\{\d+\}/g) ?? []).sort();

describe("back-end message catalogue", () => {
  it("is fresh: it lists what the back end's sources say", () => {
    const tool = resolve(__dirname, "../../../tools/backend-messages.mjs");
    expect(() => execFileSync("node", [tool, "--check"], { stdio: "pipe" })).not.toThrow();
  });

  it("has an English row for every message the back end can send", () => {
    const missing = catalogue.messages.filter((m) => !table[m]);
    expect(missing).toEqual([]);
  });

  it("every row uses each inserted value exactly once", () => {
    const wrong = Object.entries(table).filter(([ko, en]) => isTemplate(ko) && slots(ko).join() !== slots(en).join());
    expect(wrong).toEqual([]);
  });

  it("English rows carry no Hangul", () => {
    expect(Object.entries(table).filter(([, en]) => /[\uac00-\ud7a3]/.test(en))).toEqual([]);
  });
});

describe("translateBackendText", () => {
  beforeEach(() => resetForTests());

  it("leaves back-end texts alone in Korean", async () => {
    await loadDictionary("ko");
    expect(translateBackendText("서버를 찾을 수 없어요.")).toBe("서버를 찾을 수 없어요.");
  });

  // a server folder's version or core may read as anything: an object's own names are no rows
  it.each(["ko", "en"])("shows a text that is an object's own name as it came, in %s", async (code) => {
    await setLanguage(code, { setItem() {} } as unknown as Storage);
    for (const text of ["constructor", "__proto__", "toString", "hasOwnProperty"]) expect(translateBackendText(text)).toBe(text);
  });

  // the back end writes both forms; a Korean screen says the one the name takes
  it.each([
    ["시작 파일 launch.sh을(를) 서버 폴더에서 찾을 수 없어요.", "시작 파일 launch.sh를 서버 폴더에서 찾을 수 없어요."],
    ["server.properties이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.", "server.properties가 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요."],
    ["a.yml이(가) 이미 있어요.", "a.yml이 이미 있어요."],
    ["Java 17을(를) 제거했어요.", "Java 17을 제거했어요."],
    ["Survival 2024이(가) 켜져 있어요.", "Survival 2024가 켜져 있어요."],
    ["탐색기로 폴더 열기은(는) 아직 SSH 서버에서 할 수 없어요.", "탐색기로 폴더 열기는 아직 SSH 서버에서 할 수 없어요."],
    ["notes.txt(으)로 복원했어요.", "notes.txt로 복원했어요."],
    ["기록 애드온 설치|버전 22을(를) plugins 폴더에 설치했어요.", "기록 애드온 설치|버전 22를 plugins 폴더에 설치했어요."],
    // where the name does not tell, both forms stay
    ["Kit이(가) 이미 있어요.", "Kit이(가) 이미 있어요."],
    ["#이(가) 이미 있어요.", "#이(가) 이미 있어요."],
    // the other side's bracketed words are no particle
    ["서버를 찾을 수 없어요. (404 Not Found)", "서버를 찾을 수 없어요. (404 Not Found)"],
  ])("shows %s in Korean with its particle settled", async (sent, shown) => {
    await loadDictionary("ko");
    expect(translateBackendText(sent)).toBe(shown);
  });

  it("settles in Korean before the dictionary is there, and English keeps its table's rendering", async () => {
    expect(translateBackendText("a.yml이(가) 이미 있어요.")).toBe("a.yml이 이미 있어요.");
    await setLanguage("en", { setItem() {} } as unknown as Storage);
    expect(translateBackendText("a.yml이(가) 이미 있어요.")).toBe("a.yml already exists.");
    // a sentence the table lacks reaches an English screen as it came
    expect(translateBackendText("아무도 모르는 Lobby이(가) 있어요.")).toBe("아무도 모르는 Lobby이(가) 있어요.");
  });

  it("translates a back-end error, its templates and its general forms in English", async () => {
    await loadDictionary("en");
    expect(translateBackendText("서버를 찾을 수 없어요.")).toBe("Server not found.");
    expect(translateBackendText("그 폴더에는 파일을 쓸 수 없어요: Permission denied")).toBe(
      "Files cannot be written into that folder: Permission denied",
    );
    // the reason after a sentence is a message of its own
    expect(translateBackendText("그 폴더에는 파일을 쓸 수 없어요: 접근 권한이 없어요. (Permission denied)")).toBe(
      "Files cannot be written into that folder: Access was denied. (Permission denied)",
    );
    expect(translateBackendText("Essentials.jar을(를) 설치할 수 없어요: 디스크 공간이 부족해요.")).toBe(
      "Could not install Essentials.jar: The disk is full.",
    );
    expect(translateBackendText("압축 파일 안에 항목이 너무 많아요(90000개). 50000개까지만 풀어요.")).toBe(
      "The archive holds too many entries (90000). At most 50000 are extracted.",
    );
    // a front-end text takes the dictionary's rendering
    expect(translateBackendText("오류")).toBe("Errors");
    // the counter word is dropped; a general form translates only the frame
    expect(translateBackendText("3개")).toBe("3");
    expect(translateBackendText("서버 아무개")).toBe("Server 아무개");
    // a leading space belongs to the entry
    expect(translateBackendText(" · 있던 폴더에 합침")).toBe(" · merged into the existing folder");
    expect(translateBackendText("· 있던 폴더에 합침")).toBe("· 있던 폴더에 합침");
    expect(translateBackendText("아무도 모르는 문장")).toBe("아무도 모르는 문장");
    // a known sentence keeps the other side's bracketed words as they came
    expect(translateBackendText("서버를 찾을 수 없어요. (404 Not Found · gone)")).toBe("Server not found. (404 Not Found · gone)");
    expect(translateBackendText("아무도 모르는 문장 (404)")).toBe("아무도 모르는 문장 (404)");
    // the panel's own detail may hold brackets too, and the path asked follows it
    expect(translateBackendText("패널에서 그 자리를 찾지 못했어요. 주소가 패널 것인지, 서버가 아직 있는지 확인해주세요. (404 Not Found · not (found)) [/api/client/servers/wings/a1/databases]")).toBe(
      "The panel did not find that place. Check that the address is the panel's and that the server still exists. (404 Not Found · not (found)) [/api/client/servers/wings/a1/databases]",
    );
  });

  it.each([
    ["서버를 찾을 수 없어요.", "Server not found."],
    ["관리자만 할 수 있어요.", "Admins only."],
    ["로그인해주세요.", "Please sign in."],
    ["포트는 1024보다 큰 번호로 골라주세요.", "Choose a port above 1024."],
    ["계정 이름은 1~40글자로 적어주세요.", "Account names must be 1–40 characters."],
    ["서버 업그레이드 (SSH)", "Upgrade server (SSH)"],
    ["내보내기 (SSH)", "Kick (SSH)"],
    ["막힘", "Blocked"],
    ["매니저", "Manager"],
    ["버전 1.2을(를) mods 폴더에 설치했어요. 함께 필요한 Fabric API도 받았어요. (재시작)", "Installed version 1.2 into the mods folder. The required Fabric API was downloaded too. (재시작)"],
    ["world이(가) 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.", "world already exists. Rename or delete it first."],
    // a particle already settled (as a Korean screen shows it) reads as the pair does
    ["world가 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.", "world already exists. Rename or delete it first."],
    ["server.properties가 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.", "server.properties already exists. Rename or delete it first."],
    ["고양이가 이미 있어요. 먼저 이름을 변경하거나 삭제해주세요.", "고양이 already exists. Rename or delete it first."],
    ["Java 17을 제거했어요.", "Removed Java 17."],
    ["SSH 서버가 15초 안에 답하지 않았어요.", "The SSH server didn't respond within 15 seconds."],
    ["파일이 너무 커요(64MB 넘음).", "The file is too large (over 64 MB)."],
    ["a.jar 외 3개", "a.jar and 3 more"],
    ["1.20 지원 · 1.21 미지원", "Supports 1.20 · 1.21 not supported"],
    ["Drovank 자동 백업", "Drovank auto 백업"],
    ["Lobby - 복사본", "Lobby - copy"],
    ["종료 코드 137", "exit code 137"],
    ["world · 실패", "world · failed"],
  ])("in English, %j reads %j", async (korean, english) => {
    await loadDictionary("en");
    expect(translateBackendText(korean)).toBe(english);
  });

  it("keeps the paragraphs of a multi-line failure in their places", async () => {
    await loadDictionary("en");
    expect(translateBackendText("Forge 설치기가 끝내지 못했어요.\n\n쓴 Java: /usr/bin/java\n\nexit 1\n\n전체 기록: /tmp/log")).toBe(
      "The Forge installer did not finish.\n\nJava used: /usr/bin/java\n\nexit 1\n\nFull log: /tmp/log",
    );
  });
});

describe("compiled table", () => {
  it("tries long templates before short ones and reorders captures", () => {
    const compiled = compileTable({ "{0}개": "{0}", "{0} 외 {1}개": "{0} and {1} more", "{0}의 {1}": "{1} of {0}", "": "" });
    expect(lookupTable(compiled, "a 외 2개")).toBe("a and 2 more");
    expect(lookupTable(compiled, "집의 문")).toBe("문 of 집");
    expect(lookupTable(compiled, "")).toBeNull();
  });

  it("takes a settled particle for the pair, in a template and in a whole sentence", () => {
    const compiled = compileTable({ "{0}을(를) 지웠어요.": "Deleted {0}.", "Drovank 애드온을(를) 켰어요.": "Turned the Drovank add-on on.", "{0}(으)로 옮겼어요.": "Moved to {0}." });
    for (const said of ["a.jar을(를) 지웠어요.", "a.jar를 지웠어요.", "a.jar을 지웠어요."]) expect(lookupTable(compiled, said)).toBe("Deleted a.jar.");
    expect(lookupTable(compiled, "Drovank 애드온을 켰어요.")).toBe("Turned the Drovank add-on on.");
    expect(lookupTable(compiled, "서울로 옮겼어요.")).toBe("Moved to 서울.");
    expect(lookupTable(compiled, "집으로 옮겼어요.")).toBe("Moved to 집.");
    expect(lookupTable(compiled, "a.jar는 지웠어요.")).toBeNull();
  });

  it("escapes the message's own metacharacters", () => {
    const compiled = compileTable({ "파일이 너무 커요({0}MB 넘음).": "The file is too large (over {0} MB)." });
    expect(lookupTable(compiled, "파일이 너무 커요(64MB 넘음).")).toBe("The file is too large (over 64 MB).");
    expect(lookupTable(compiled, "파일이 너무 커요(64MB 넘음)x")).toBeNull();
  });
});

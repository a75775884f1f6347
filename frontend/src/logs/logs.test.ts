import { render } from "@testing-library/react";
import { createElement } from "react";
import { describe, expect, it } from "vitest";
import type { ParsedLogEntry } from "../bindings";
import { ConsoleLine } from "../console/ConsoleOutput";
import { groupErrorBlocks } from "../console/lines";
import { keepDrawnEntries, shareQuestion } from "./logs";

const entry = (line: string, level = "정보"): ParsedLogEntry => ({ line, level, event: "로그", source: "파일" });

describe("sharing a log", () => {
  it.each([
    [null, ["IP·홈 경로·비밀값은 가려서 올려요."], ["가린 예:"]],
    [{ lines: 1200, masked: { ips: 0, paths: 0, secrets: 0 }, sample: ["x"] }, ["1200줄 · IP 0곳, 홈 경로 0곳, 비밀값 0곳을 가려요."], ["가린 예:"]],
    [{ lines: 10, masked: { ips: 2, paths: 1, secrets: 0 }, sample: ["[Server] 1.2.3.*** joined"] }, ["10줄 · IP 2곳", "가린 예:\n  [Server] 1.2.3.*** joined"], []],
  ])("%o", (preview, has, hasNot) => {
    const body = shareQuestion("latest.log", preview);
    expect(body.startsWith("latest.log를 공개 로그 공유 사이트에 올려요.")).toBe(true);
    for (const t of has) expect(body).toContain(t);
    for (const t of hasNot) expect(body).not.toContain(t);
  });

});

describe("a refresh of the drawn entries", () => {
  const lines = (...texts: string[]) => texts.map((t) => entry(t));
  const repeated = (n: number, text: (i: number) => string) => Array.from({ length: n }, (_, i) => entry(text(i)));
  it.each([
    ["nothing changed", lines("a", "b", "c"), lines("a", "b", "c"), "all" as const],
    ["two lines more", lines("a", "b"), lines("a", "b", "c", "d"), 2],
    ["the oldest dropped as the newest came", lines("a", "b", "c"), lines("b", "c", "d"), 2],
    ["a level changed", lines("a", "b"), [entry("a"), entry("b", "경고")], 0],
    ["a new log after a restart", lines("a", "b", "c"), lines("x", "y"), 0],
    ["the oldest dropped and none came", lines("a", "b", "c"), lines("b", "c"), 2],
    ["nothing drawn yet", [], lines("a"), 0],
    ["nothing left", lines("a"), [], 0],
    ["lines that repeat, two more", repeated(2000, () => "same"), repeated(2002, () => "same"), 2000],
    ["a repeat that differs only at the end", repeated(2000, (i) => (i === 1999 ? "end" : "same")), repeated(2000, () => "same"), 0],
  ])("%s", (_, drawn, next, kept) => {
    const got = keepDrawnEntries(drawn, next);
    expect(got).toEqual(next);
    if (kept === "all") return expect(got).toBe(drawn);
    const reused = got.filter((e) => drawn.includes(e)).length;
    expect(reused).toBe(kept);
    // what is kept is the front of the result: the rows already drawn, in their order
    expect(got.slice(0, kept).every((e, i) => e === drawn[drawn.length - kept + i])).toBe(true);
  });
});

describe("log entries drawn as they arrive", () => {
  it("an entry is a plain stdout row; markup stays text", () => {
    const { container } = render(createElement(ConsoleLine, { row: entry("<b>hi</b>") }));
    expect(container.querySelector("b")).toBeNull();
    expect(container.textContent).toBe("<b>hi</b>");
    expect(container.firstElementChild?.className).toBe("console-line raw info");
  });

  it("entries group into error blocks by their lines, whatever level the back end gave them", () => {
    const items = groupErrorBlocks([
      entry("[12:00:00] [Server thread/INFO]: fine"),
      entry("[12:00:01] [Server thread/ERROR]: boom", "오류"),
      entry("java.lang.IllegalStateException: boom", "오류"),
      entry("\tat a.b.C.d(C.java:1)"),
      entry("[12:00:02] [Server thread/INFO]: FATAL and ERROR only after the header"),
      entry("[12:00:02] [Server thread/SEVERE]: no error word for the back end"),
    ]);
    expect(items.map((i) => (i.kind === "block" ? `block:${i.rows.length}` : "row"))).toEqual(["row", "block:3", "row", "block:1"]);
  });
});

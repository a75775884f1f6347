import { describe, expect, it } from "vitest";
import type { CoreBuild } from "../bindings";
import { CORES, defaultBuild, hiddenBuilds, isProxy, progressFigure, progressPercent, shortCount, stageText, versionFailureText, versionsOrFallback } from "./cores";

const build = (id: string, stable: boolean): CoreBuild => ({ id, label: id, channel: stable ? "" : "BETA", stable, when: "" });

describe("create screen", () => {
  it("offers the nine cores in order, Velocity as the proxy", () => {
    expect(CORES.map((c) => c.id)).toEqual(["Vanilla", "Paper", "Purpur", "Folia", "Fabric", "Forge", "NeoForge", "Velocity", "Pumpkin"]);
    expect(CORES.filter((c) => isProxy(c.id)).map((c) => c.id)).toEqual(["Velocity"]);
    expect(isProxy("BungeeCord")).toBe(true);
  });

  it.each([
    [[], "1.21.4", 8],
    [null, "1.21.4", 8],
    [["1.21.8", "1.21.7"], "1.21.8", 2],
  ])("versions %o fall back to %s", (list, first, count) => {
    const versions = versionsOrFallback(list);
    expect([versions[0], versions.length]).toEqual([first, count]);
  });

  it.each([
    ["Paper 버전 목록을 가져올 수 없어요: error sending request for url (https://fill.papermc.io/v3/projects/paper): Could not resolve host: fill.papermc.io",
      "Paper 배포처에 연결하지 못했어요. 인터넷 연결을 확인해주세요."],
    ["Purpur 버전 목록을 가져올 수 없어요: HTTP status server error (503 Service Unavailable) for url (https://api.purpurmc.org/v2/purpur)",
      "Paper 배포처가 버전 목록을 주지 않았어요. 잠시 뒤에 다시 해주세요."],
    // the back end's own sentence carries no address: it is said as it is
    ["paper 버전 목록 형식이 형식이 맞지 않아요.", "paper 버전 목록 형식이 형식이 맞지 않아요."],
  ])("a failed version list reads in the app's words: %s", (error, said) => {
    expect(versionFailureText("Paper", error)).toBe(said);
    expect(versionFailureText("Paper", error)).not.toMatch(/https?:|url \(/);
  });

  it.each([
    [[build("a", false), build("b", true)], "b"],
    [[build("a", false), build("b", false)], "a"],
    [[], ""],
  ])("chooses the build %#", (builds, chosen) => expect(defaultBuild(builds)).toBe(chosen));

  it("30 builds hide 6 behind the button, then none", () => {
    expect([hiddenBuilds(30, 24), hiddenBuilds(30, 48)]).toEqual([6, 0]);
  });

  it.each([
    [{ stage: "downloading", received: 50, total: 200 }, 25, "{0}%"],
    [{ stage: "downloading", received: 300, total: 200 }, 100, "{0}%"],
    [{ stage: "downloading", received: 50, total: null }, null, "준비 중"],
    [{ stage: "downloading", received: 0, total: 0 }, null, "준비 중"],
    [{ stage: "installing", received: 5, total: 10 }, null, "설치 중"],
  ])("%o reads %s", (record, percent, figure) => {
    expect(progressPercent(record)).toBe(percent);
    expect(progressFigure(record)[0]).toBe(figure);
  });

  it.each([
    ["pack", "모드팩 파일 다운로드 중"],
    ["mods", "모드 {0} / {1}개 다운로드 중"],
    ["resolving", "공식 배포 파일 확인 중"],
    ["cancelled", "취소하는 중"],
    ["installing", "설치기 실행 중 (몇 분 걸려요)"],
    ["complete", "서버 파일 다운로드 중"],
  ])("stage %s", (stage, text) => expect(stageText({ stage })[0]).toBe(text));

  it.each([[999, "999"], [1234, "1.2k"], [12_345, "12k"], [1_234_567, "1.2M"], [45_000_000, "45M"]])("%i reads %s", (n, text) => expect(shortCount(n)).toBe(text));
});

import { describe, expect, it } from "vitest";
import { entriesToRows, shareQuestion } from "./logs";

describe("sharing a log", () => {
  it.each([
    [null, ["IP·홈 경로·비밀값은 가려서 올려요."], ["가린 예:"]],
    [{ lines: 1200, masked: { ips: 0, paths: 0, secrets: 0 }, sample: ["x"] }, ["1200줄 · IP 0곳, 홈 경로 0곳, 비밀값 0곳을 가려요."], ["가린 예:"]],
    [{ lines: 10, masked: { ips: 2, paths: 1, secrets: 0 }, sample: ["[Server] 1.2.3.*** joined"] }, ["10줄 · IP 2곳", "가린 예:\n  [Server] 1.2.3.*** joined"], []],
  ])("%o", (preview, has, hasNot) => {
    const body = shareQuestion("latest.log", preview);
    expect(body.startsWith("latest.log을(를) 공개 로그 공유 사이트에 올려요.")).toBe(true);
    for (const t of has) expect(body).toContain(t);
    for (const t of hasNot) expect(body).not.toContain(t);
  });

  it("turns entries into plain stdout rows; markup stays text", () => {
    expect(entriesToRows("s", [{ line: "<b>hi</b>", level: "INFO", event: "", source: "" }])).toEqual([{ serverId: "s", line: "<b>hi</b>", stream: "stdout", noise: false }]);
  });
});

import { describe, expect, it } from "vitest";
import type { PropertyInfo } from "../bindings";
import { LABELS } from "./labels";
import { changedKeys, groupRows, isSecretKey, mergeRows, sameRows } from "./rows";

const row = (key: string, value = "", kind: PropertyInfo["kind"] = "text"): PropertyInfo => ({ key, value, kind, options: [], min: null, max: null, common: false });

describe("property rows", () => {
  it("the label table holds 110 keys, each once", () => {
    expect(LABELS).toHaveLength(110);
    expect(new Set(LABELS.map((l) => l.key)).size).toBe(110);
  });

  it("every row carries a one-sentence hint", () => {
    expect(LABELS.filter((l) => !l.hint || !/\.$/.test(l.hint)).map((l) => l.key)).toEqual([]);
  });

  it.each([
    ["motd", "일반", "서버 소개 문구", true],
    ["view-distance", "성능", "시야 거리", true],
    ["rcon.password", "네트워크", "RCON 비밀번호", true],
    ["networking.java.online_mode", "플레이어·보안", "정품 확인", true],
    ["my-plugin-flag", "고급", "my-plugin-flag", false],
  ])("%s sits in %s as %s", (key, group, label, known) => {
    const groups = groupRows([row(key)], "");
    const found = groups.find((g) => g.rows.length > 0)!;
    expect([found.name, found.rows[0].label, found.rows[0].known]).toEqual([group, label, known]);
  });

  it("orders by the table, unknown keys last by name, groups in their fixed order", () => {
    const groups = groupRows([row("zzz"), row("debug"), row("aaa"), row("pvp"), row("motd"), row("gamemode")], "");
    expect(groups.map((g) => g.name)).toEqual(["일반", "게임플레이", "월드", "플레이어·보안", "네트워크", "성능", "고급"]);
    expect(groups[1].rows.map((r) => r.row.key)).toEqual(["gamemode", "pvp"]);
    expect(groups[6].rows.map((r) => r.row.key)).toEqual(["debug", "aaa", "zzz"]);
  });

  it("searches the raw key, the label and the hint", () => {
    const rows = [row("view-distance"), row("motd"), row("spawn-protection")];
    const keys = (q: string) => groupRows(rows, q).flatMap((g) => g.rows.map((r) => r.row.key));
    expect(keys("distance")).toEqual(["view-distance"]);
    expect(keys("소개")).toEqual(["motd"]);
    expect(keys("관리자만")).toEqual(["spawn-protection"]);
    expect(keys("  MOTD ")).toEqual(["motd"]);
  });

  it("marks what differs from the baseline and keys it did not hold", () => {
    const baseline = [row("motd", "A"), row("pvp", "true", "toggle")];
    expect([...changedKeys([row("motd", "A"), row("pvp", "true", "toggle")], baseline)]).toEqual([]);
    expect([...changedKeys([row("motd", "B"), row("pvp", "true", "toggle"), row("new-key", "")], baseline)]).toEqual(["motd", "new-key"]);
  });

  it.each([
    ["rcon.password", true],
    ["management-server-secret", true],
    ["management-server-tls-keystore-password", true],
    ["networking.rcon.password", true],
    ["password-hint", false],
    ["motd", false],
  ])("%s is a secret: %s", (key, secret) => expect(isSecretKey(key)).toBe(secret));
});

describe("a file changed elsewhere while the form is open", () => {
  const file = (pairs: [string, string][]) => pairs.map(([k, v]) => row(k, v));
  const filled = file([["motd", "old"], ["rcon.port", "25575"], ["pvp", "true"]]);
  it.each([
    ["an agent's motd and the user's RCON port both stay", file([["motd", "agent's"], ["rcon.port", "25575"], ["pvp", "true"]]),
      file([["motd", "old"], ["rcon.port", "25580"], ["pvp", "true"]]), [["motd", "agent's"], ["rcon.port", "25580"], ["pvp", "true"]]],
    ["a key the other added comes, one it removed goes", file([["motd", "old"], ["rcon.port", "25575"], ["white-list", "true"]]),
      file([["motd", "old"], ["rcon.port", "25580"], ["pvp", "true"]]), [["motd", "old"], ["rcon.port", "25580"], ["white-list", "true"]]],
    ["the user's value wins on a key both changed", file([["motd", "agent's"], ["rcon.port", "25575"], ["pvp", "true"]]),
      file([["motd", "mine"], ["rcon.port", "25575"], ["pvp", "true"]]), [["motd", "mine"], ["rcon.port", "25575"], ["pvp", "true"]]],
    ["a row the user added stays at the end, and one the user changed that the other removed", file([["motd", "old"]]),
      file([["motd", "old"], ["rcon.port", "25575"], ["pvp", "false"], ["max-players", "5"]]), [["motd", "old"], ["pvp", "false"], ["max-players", "5"]]],
    ["nothing changed by the user: the file as it is now", file([["motd", "agent's"]]), filled, [["motd", "agent's"]]],
  ] as const)("%s", (_, fresh, current, want) => {
    const merged = mergeRows(fresh, filled, current);
    expect(merged.map((r) => [r.key, r.value])).toEqual(want);
    // the rows keep what the file says of their kind
    expect(merged.every((r) => r.options && r.kind)).toBe(true);
  });

  it("tells a reading that changed from one that did not", () => {
    expect(sameRows(filled, file([["motd", "old"], ["rcon.port", "25575"], ["pvp", "true"]]))).toBe(true);
    expect(sameRows(filled, file([["motd", "old"], ["rcon.port", "25575"]]))).toBe(false);
    expect(sameRows(filled, file([["motd", "new"], ["rcon.port", "25575"], ["pvp", "true"]]))).toBe(false);
  });
});

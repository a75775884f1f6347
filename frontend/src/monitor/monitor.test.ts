import { beforeAll, describe, expect, it } from "vitest";
import type { LagFinding } from "../bindings";
import { chartShape, headWith, spanParts } from "./chart";
import { describeLagFinding, dimensionOf, teleportCommand } from "./findings";
import { loadDictionary } from "../i18n/runtime";

const finding = (over: Partial<LagFinding>): LagFinding => ({ kind: "heap", level: "high", value: null, limit: null, world: null, x: null, z: null, subject: null, ...over });

describe("lag findings", () => {
  // the Korean dictionary words a few texts for this desktop
  beforeAll(() => loadDictionary("ko"));

  it.each([
    [{ kind: "heap", value: 93, limit: 4096 }, "메모리 93% 사용", "4.0 GB", "overview"],
    [{ kind: "view-distance", value: 16, limit: 10 }, "시야 거리 16", "10 이하로", "properties"],
    [{ kind: "chunks", value: 12345, limit: 900 }, "불러온 청크 12,345개", "900개쯤", "copy"],
    [{ kind: "items", value: 2000 }, "떨어진 아이템 2,000개", "5분 뒤", "console"],
    [{ kind: "entity-growth", value: 3000, limit: 1200 }, "지난 30분 사이 개체 1,200 → 3,000", "번식 농장", undefined],
    [{ kind: "machine-memory", value: 7168, limit: 8192 }, "서버 메모리 7.0 GB가 컴퓨터 램 8.0 GB에 가까워요", "운영체제가 쓸 몫", "overview"],
    [{ kind: "made-up" }, "made-up", "", undefined],
  ] as const)("%o", (over, title, inDetail, action) => {
    const d = describeLagFinding(finding(over));
    expect(d.title).toBe(title);
    expect(d.detail).toContain(inDetail);
    expect(d.action?.kind).toBe(action);
  });

  it.each([
    ["world", 16, 32, "minecraft:cow", "copy", "execute in minecraft:overworld run tp @s 16 ~ 32"],
    ["world_nether", 8, 8, "minecraft:item", "console", "execute in minecraft:the_nether run kill @e[type=minecraft:item,x=0,y=-64,z=0,dx=16,dy=400,dz=16]"],
    ["world", null, 8, "minecraft:cow", undefined, undefined],
    ["world", 1.5, 8, "minecraft:cow", undefined, undefined],
    ["evil run op @a:x", 1, 2, "minecraft:cow", undefined, undefined],
    ["world", 1, 2, "minecraft:item,tag=x]", undefined, undefined],
    ["world", 1, 2, "minecraft:item] run op @a", undefined, undefined],
  ] as const)("hotspot in %s at %s, %s of %s", (world, x, z, subject, kind, command) => {
    const d = describeLagFinding(finding({ kind: "hotspot", value: 500, world, x, z, subject }));
    expect(d.action?.kind).toBe(kind);
    expect(d.action && "command" in d.action ? d.action.command : undefined).toBe(command);
  });

  it("names the dimension of a world", () => {
    expect([dimensionOf("world_nether"), dimensionOf("world_the_end"), dimensionOf("mod:sky"), dimensionOf(null)]).toEqual([
      "minecraft:the_nether", "minecraft:the_end", "mod:sky", "minecraft:overworld",
    ]);
    expect(teleportCommand("world", 0, -5)).toBe("execute in minecraft:overworld run tp @s 0 ~ -5");
  });
});

describe("trend chart", () => {
  it.each([
    ["no samples", [], null],
    ["one sample", [{ at: 0, value: 20 }], null],
    ["two samples around a gap", [{ at: 0, value: 20 }, { at: 30, value: null }, { at: 60, value: 10 }], 2],
  ] as const)("%s", (_name, samples, points) => {
    expect(chartShape(samples, 20, 18)?.points.length ?? null).toBe(points);
  });

  it("places points on the plot and scales to the largest value", () => {
    const shape = chartShape([{ at: 0, value: 10 }, { at: 60, value: 20 }, { at: 120, value: 40 }], 20, 18)!;
    expect(shape.top).toBe(40);
    expect(shape.points.map((p) => [p.x, p.y])).toEqual([[0, 70], [260, 48], [520, 4]]);
    expect([shape.average.toFixed(2), shape.highest, shape.count, shape.seconds]).toEqual(["23.33", 40, 3, 120]);
    expect(shape.thresholdY).toBeCloseTo(96 - (18 / 40) * 88 - 4);
  });

  it("gives the charts of one server one span and one time axis, whatever gaps one of them has", () => {
    const at = [0, 90, 180, 270, 360];
    const cpu = chartShape(at.map((t) => ({ at: t, value: 5 })), 100)!;
    // the heap figure came only from the third sample on
    const memory = chartShape(at.map((t, i) => ({ at: t, value: i < 2 ? null : 1.5 })), 4)!;
    expect([memory.count, memory.seconds]).toEqual([cpu.count, cpu.seconds]);
    expect(memory.points.map((p) => p.x)).toEqual(cpu.points.slice(2).map((p) => p.x));
    expect(memory.points.map((p) => p.x)).toEqual([260, 390, 520]);
  });

  it.each([
    [0, 0, "s"], [12, 12, "s"], [59, 59, "s"], [60, 1, "min"], [89, 1, "min"], [150, 3, "min"], [3540, 59, "min"], [3600, 1, "h"], [5400, 1.5, "h"],
  ] as const)("a span of %d s reads %d %s", (seconds, amount, unit) => {
    expect(spanParts(seconds)).toEqual({ amount, unit });
  });

  it("takes the newest reading into the head: its now, its average and its highest", () => {
    const shape = chartShape([{ at: 0, value: 0 }, { at: 5, value: 0 }, { at: 10, value: 0 }], 100)!;
    expect(headWith(shape, undefined)).toMatchObject({ last: 0, average: 0, highest: 0 });
    expect(headWith(shape, 1.6)).toEqual({ last: 1.6, average: 0.4, highest: 1.6 });
    expect(headWith(shape, Number.NaN)).toMatchObject({ last: 0 });
  });
});

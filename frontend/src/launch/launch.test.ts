import { describe, expect, it } from "vitest";
import { AIKAR_PRESET, commandLine, knobForPress, memoryHeading, memoryShare, moveKnob, presetAsks, shouldSave, launchValuesOf } from "./launch";

const base = { maxMemoryMib: 4096, minMemoryMib: 2048, jvmArgs: "", javaPath: "java" };

describe("memory heading", () => {
  it.each([
    [2048, 4096, "2.0 ~ 4.0 GB"],
    [4096, 4096, "4.0 GB"],
    [512, 1536, "0.5 ~ 1.5 GB"],
  ])("start %i, maximum %i", (min, max, text) => expect(memoryHeading(min, max)).toBe(text));

  it("warns above 60 % of this computer", () => {
    expect(memoryShare(6144, 8192)).toEqual({ percent: 75, tooMuch: true });
    expect(memoryShare(4096, 8192)).toEqual({ percent: 50, tooMuch: false });
    expect(memoryShare(4096, null)).toBeNull();
  });
});

describe("command line", () => {
  it.each([
    [base, "java -Xms2048M -Xmx4096M -jar server.jar nogui"],
    [{ ...base, jvmArgs: "  -XX:+UseG1GC \n  -Dx=1 " }, "java -Xms2048M -Xmx4096M -XX:+UseG1GC -Dx=1 -jar server.jar nogui"],
    [{ ...base, javaPath: "  " }, "java -Xms2048M -Xmx4096M -jar server.jar nogui"],
    [{ ...base, javaPath: "/opt/jdk 21/bin/java" }, "/opt/jdk 21/bin/java -Xms2048M -Xmx4096M -jar server.jar nogui"],
  ])("%#", (values, line) => expect(commandLine(values)).toBe(line));
});

describe("memory knobs", () => {
  it("dragging the maximum below the start swaps the roles", () => {
    expect(moveKnob("max", 1024, { minMemoryMib: 2048, maxMemoryMib: 4096 })).toEqual({ minMemoryMib: 1024, maxMemoryMib: 2048, knob: "min" });
    expect(moveKnob("min", 6000, { minMemoryMib: 2048, maxMemoryMib: 4096 })).toEqual({ minMemoryMib: 4096, maxMemoryMib: 6144, knob: "max" });
    expect(moveKnob("max", 99_999, { minMemoryMib: 2048, maxMemoryMib: 4096 }).maxMemoryMib).toBe(16_384);
  });

  it("a press takes the nearer knob, the maximum when both are equal", () => {
    expect(knobForPress(0, { minMemoryMib: 2048, maxMemoryMib: 4096 })).toBe("min");
    expect(knobForPress(1, { minMemoryMib: 2048, maxMemoryMib: 4096 })).toBe("max");
    expect(knobForPress(0, { minMemoryMib: 4096, maxMemoryMib: 4096 })).toBe("max");
  });
});

describe("automatic save", () => {
  const stored = launchValuesOf({ maxMemoryMib: 4096, minMemoryMib: 0, jvmArgs: "-Da=1", javaPath: "" });
  it.each([
    ["nothing edited", false, "stopped", { ...stored, maxMemoryMib: 8192 }, false],
    ["edited while stopped", true, "stopped", { ...stored, maxMemoryMib: 8192 }, true],
    ["edited while running", true, "running", { ...stored, maxMemoryMib: 8192 }, false],
    ["edited back to the stored values", true, "stopped", { ...stored }, false],
    ["only blanks added", true, "stopped", { ...stored, jvmArgs: " -Da=1  ", javaPath: " " }, false],
  ])("%s", (_name, edited, status, values, expected) => expect(shouldSave(edited, status, values, stored)).toBe(expected));

  it("reads a start of 0 as the maximum and an empty path as java", () => {
    expect(stored).toEqual({ maxMemoryMib: 4096, minMemoryMib: 4096, jvmArgs: "-Da=1", javaPath: "java" });
  });

  it("asks before replacing typed arguments, not an empty field or the preset", () => {
    expect([presetAsks(""), presetAsks(` ${AIKAR_PRESET} `), presetAsks("-Xss1M")]).toEqual([false, false, true]);
  });
});

import { describe, expect, it } from "vitest";
import { AIKAR_PRESET, commandLine, javaNote, knobForPress, memoryHeading, memoryShare, moveKnob, presetAsks, shouldSave, launchValuesOf } from "./launch";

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

describe("java note", () => {
  const local = [{ path: "/jvm/17/bin/java", major: 17, source: "시스템" }, { path: "/jvm/21/bin/java", major: 21, source: "앱이 받음" }];
  const remote = [{ path: "/usr/bin/java", major: 17, source: "PATH 기본" }, { path: "/opt/jdk-21/bin/java", major: 21, source: "/opt" }];
  const words = (text: string, values: unknown[] = []) => text.replace(/\{(\d+)\}/g, (_, i) => String(values[Number(i)]));
  const note = (javaPath: string, required: number | null, runtimes: typeof local | null, ssh: boolean) =>
    javaNote({ javaPath, required, runtimes, ssh, translate: words, sourceText: (s) => s });
  it.each([
    ["java", null, local, false, "필요한 Java를 보는 중…", true],
    ["java", 21, local, false, "이 서버는 Java 21 이상 · 자동으로 씀: Java 21 (앱이 받음)", true],
    ["java", 25, local, false, "이 서버는 Java 25 이상 · 맞는 Java가 없어 켤 때 받아요", true],
    ["/jvm/17/bin/java", 21, local, false, "이 서버는 Java 21 이상 · 고른 것: Java 17 (시스템) 고른 Java가 낮아요.", false],
    ["/custom/java", 21, local, false, "이 서버는 Java 21 이상 · 고른 것: /custom/java", true],
    ["java", 21, null, true, "이 서버는 Java 21 이상 · SSH 서버의 Java를 찾는 중…", true],
    ["java", 21, remote, true, "이 서버는 Java 21 이상 · 자동으로 씀: Java 17 (PATH 기본) 이 Java는 낮아요 — 목록에서 더 높은 것을 골라주세요.", false],
    ["/opt/jdk-21/bin/java", 21, remote, true, "이 서버는 Java 21 이상 · 고른 것: Java 21 (/opt)", true],
    ["java", 17, [remote[1]], true, "이 서버는 Java 17 이상 · 우분투 PATH에 Java가 없어요", true],
    // the server's own Java, listed with the version it says: judged by it, not by the PATH's
    ["/home/u/jdk/bin/java", 21, [...remote, { path: "/home/u/jdk/bin/java", major: 21, source: "직접 선택" }], true, "이 서버는 Java 21 이상 · 고른 것: Java 21 (직접 선택)", true],
    // a version that cannot be read is said so, never called too low
    ["/home/u/jdk/bin/java", 21, [...remote, { path: "/home/u/jdk/bin/java", major: 0, source: "직접 선택" }], true, "이 서버는 Java 21 이상 · 고른 것: Java ? (직접 선택) 이 Java의 버전을 읽을 수 없어요.", false],
    ["java", 21, [{ path: "/usr/bin/java", major: 0, source: "PATH 기본" }], true, "이 서버는 Java 21 이상 · 자동으로 씀: Java ? (PATH 기본) 이 Java의 버전을 읽을 수 없어요.", false],
    ["/gone/bin/java", 21, remote, true, "이 서버는 Java 21 이상 · 고른 것: /gone/bin/java 이 Java의 버전을 읽을 수 없어요.", false],
  ] as const)("%s needing %s", (javaPath, required, runtimes, ssh, text, fine) => {
    expect(note(javaPath, required, runtimes as typeof local | null, ssh)).toEqual({ text, fine });
  });
});

// Polls give way while a screen the user opened brings its code and its
// first answers: until the code is in and the calls made meanwhile have
// been answered, and never past 15 s.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

async function load(invoke: (command: string) => Promise<unknown>) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(invoke);
  const { call } = await import("../bridge");
  const { giveWayWhile, givingWay } = await import("./giveWay");
  return { call, giveWayWhile, givingWay };
}

const later = () => {
  let settle!: (value?: unknown) => void;
  const promise = new Promise((done) => (settle = done));
  return { promise, settle };
};

afterEach(() => {
  vi.useRealTimers();
  delete window.ovBridge;
});

describe("giving way to a screen that opens", () => {
  it("lasts until its code is in and its first answers have come", async () => {
    vi.useFakeTimers();
    const answer = later();
    const { call, giveWayWhile, givingWay } = await load(() => answer.promise);
    const code = later();
    expect(givingWay()).toBe(false);
    giveWayWhile(code.promise);
    expect(givingWay()).toBe(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(givingWay()).toBe(true);
    code.settle();
    // the tab draws and asks
    const asked = call("list_java_runtimes");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(givingWay()).toBe(true);
    answer.settle([]);
    await asked;
    await vi.advanceTimersByTimeAsync(200);
    expect(givingWay()).toBe(false);
  });

  it("ends with code that does not come, and after 15 s whatever is still on its way", async () => {
    vi.useFakeTimers();
    const { call, giveWayWhile, givingWay } = await load(() => new Promise(() => {}));
    giveWayWhile(Promise.reject(new Error("no file")));
    await vi.advanceTimersByTimeAsync(0);
    expect(givingWay()).toBe(false);
    giveWayWhile(Promise.resolve());
    void call("list_java_runtimes");
    await vi.advanceTimersByTimeAsync(14_000);
    expect(givingWay()).toBe(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(givingWay()).toBe(false);
  });
});

// The periodic refreshes share one clock: each keeps its interval, and those
// due at the same moment run in the same task.
import { afterEach, describe, expect, it, vi } from "vitest";
import { everyOnClock } from "./visibility";

describe("the refreshes' clock", () => {
  afterEach(() => vi.useRealTimers());

  it("runs each at its interval, the list's 1.5 s and the figures' 1 s meeting every 3 s", () => {
    const met = 1_000_002_000; // a multiple of both
    vi.useFakeTimers({ now: met + 200 });
    const ran: string[] = [];
    const stopList = everyOnClock(() => ran.push(`list ${Date.now() - met}`), 1500);
    const stopStats = everyOnClock(() => ran.push(`stats ${Date.now() - met}`), 1000);
    vi.advanceTimersByTime(6000);
    expect(ran).toEqual([
      "stats 1000", "list 1500", "stats 2000", "list 3000", "stats 3000",
      "stats 4000", "list 4500", "stats 5000", "list 6000", "stats 6000",
    ]);
    stopStats();
    ran.length = 0;
    vi.advanceTimersByTime(3000);
    expect(ran).toEqual(["list 7500", "list 9000"]);
    stopList();
    vi.advanceTimersByTime(3000);
    expect(ran).toHaveLength(2);
  });

  it("follows a clock put back an hour within a round", () => {
    vi.useFakeTimers({ now: 1_000_000_000 });
    const ran: number[] = [];
    const stop = everyOnClock(() => ran.push(Date.now()), 1000);
    vi.setSystemTime(1_000_000_000 - 3_600_000);
    vi.advanceTimersByTime(2000);
    expect(ran).toHaveLength(1);
    vi.advanceTimersByTime(3000);
    expect(ran).toHaveLength(4);
    expect(ran.every((t) => t % 1000 === 0)).toBe(true);
    stop();
  });
});

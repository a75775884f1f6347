import { describe, expect, it } from "vitest";
import { oneAtATime } from "./oneAtATime";

// A run that ends when the test lets it.
function gatedWork() {
  const gates: (() => void)[] = [];
  let runs = 0;
  const work = () => {
    runs++;
    return new Promise<void>((resolve) => gates.push(resolve));
  };
  return { work, runs: () => runs, finishRun: () => gates.shift()?.(), open: () => gates.length };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("one run at a time", () => {
  it("runs once more after a run however often it was asked meanwhile, and each caller waits for a run begun after its ask", async () => {
    const w = gatedWork();
    const run = oneAtATime(w.work);
    let firstDone = false, laterDone = false;
    void run().then(() => (firstDone = true));
    void run().then(() => (laterDone = true));
    void run();
    await settled();
    expect([w.runs(), w.open()]).toEqual([1, 1]);
    w.finishRun();
    await settled();
    expect(w.runs()).toBe(2);
    expect(laterDone).toBe(false);
    w.finishRun();
    await settled();
    expect([firstDone, laterDone, w.runs()]).toEqual([true, true, 2]);
  });

  it("goes on after a failed run, and runs anew when asked once it is idle", async () => {
    let runs = 0;
    const run = oneAtATime(async () => {
      runs++;
      if (runs === 1) throw new Error("refused");
    });
    const first = run();
    void run();
    await expect(first).resolves.toBeUndefined();
    expect(runs).toBe(2);
    await run();
    expect(runs).toBe(3);
  });
});

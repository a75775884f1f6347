// The update offer against a stand-in shell: answers can come back out of order.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

type Offer = { version: string; body: string } | null;

async function load(answers: Array<Promise<Offer>>) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command) => (command === "updater_check" ? answers.shift() : null));
  return import("./update");
}

function later<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("checkForUpdate", () => {
  afterEach(() => {
    delete (window as { ovBridge?: unknown }).ovBridge;
  });

  it("keeps the newest check's offer when an older check answers after it", async () => {
    const old = later<Offer>();
    const { checkForUpdate, updateState } = await load([old.promise, Promise.resolve({ version: "0.8.4", body: "" })]);
    const quiet = checkForUpdate(true);
    await checkForUpdate(false);
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
    old.resolve(null);
    await quiet;
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
  });

  it("a quiet check leaves an offer on the screen alone", async () => {
    const { checkForUpdate, updateState } = await load([Promise.resolve({ version: "0.8.4", body: "" }), Promise.resolve(null)]);
    await checkForUpdate(false);
    await checkForUpdate(true);
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
  });
});

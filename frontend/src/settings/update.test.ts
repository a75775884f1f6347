// A quiet update check that answers late does not undo a check pressed since.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

describe("update checks", () => {
  afterEach(() => {
    delete window.ovBridge;
  });

  it("keeps the newest check's answer when an earlier one answers after it", async () => {
    vi.resetModules();
    const answers: ((offer: unknown) => void)[] = [];
    window.ovBridge = fakeWindowShell((command) => (command === "updater_check" ? new Promise((done) => answers.push(done)) : Promise.resolve(null)));
    const { checkForUpdate, updateState } = await import("./update");
    const quiet = checkForUpdate(true);
    const pressed = checkForUpdate(false);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]({ version: "0.8.4", body: "" });
    await pressed;
    answers[0](null);
    await quiet;
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
  });
});

// The update offer against a stand-in shell: answers can come back out of order.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Handler } from "../bridge";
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

afterEach(() => {
  vi.useRealTimers();
  delete (window as { ovBridge?: unknown }).ovBridge;
});

describe("checkForUpdate", () => {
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

describe("the quiet checks of the window", () => {
  /** A host whose manifest the test changes; each check is counted. */
  async function timed() {
    vi.useFakeTimers();
    vi.resetModules();
    const host = { checks: 0, answer: (): Offer | Error => null };
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command !== "updater_check") return null;
      host.checks++;
      const answer = host.answer();
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    const update = await import("./update");
    const { notices } = await import("../shell/notices");
    return { ...update, notices, host, stop: update.startUpdateChecks() };
  }
  const minutes = (n: number) => n * 60_000;

  it("the first 4,000 ms after the start, then every 10 minutes while nothing is offered", async () => {
    const { host, updateState, notices, stop } = await timed();
    await vi.advanceTimersByTimeAsync(3999);
    expect(host.checks).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.checks).toBe(1);
    expect(updateState.get().stage).toBe("none");
    // quiet: the newest version says nothing
    expect(notices.get().text).toBeFalsy();

    await vi.advanceTimersByTimeAsync(minutes(10) - 4000);
    expect(host.checks).toBe(2);
    host.answer = () => ({ version: "0.8.4", body: "" });
    await vi.advanceTimersByTimeAsync(minutes(10));
    expect(host.checks).toBe(3);
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
    // an offer on the screen is not asked again
    await vi.advanceTimersByTimeAsync(minutes(30));
    expect(host.checks).toBe(3);
    stop();
  });

  it("a failed quiet check leaves no trace, and the next one tries again", async () => {
    const { host, updateState, notices, stop } = await timed();
    host.answer = () => new Error("업데이트를 받지 못했어요: timeout");
    await vi.advanceTimersByTimeAsync(4000);
    expect(updateState.get().stage).toBe("idle");
    expect(notices.get().error).toBeFalsy();
    host.answer = () => ({ version: "0.8.4", body: "고침" });
    await vi.advanceTimersByTimeAsync(minutes(10));
    expect(host.checks).toBe(2);
    expect(updateState.get()).toEqual({ stage: "found", version: "0.8.4", notes: "고침" });
    stop();
  });

  it("'나중에' hides that version from the quiet checks; '지금 확인' still offers it, and a newer one comes through", async () => {
    const { host, updateState, putOffUpdate, checkForUpdate, stop } = await timed();
    host.answer = () => ({ version: "0.8.4", body: "" });
    await vi.advanceTimersByTimeAsync(4000);
    expect(updateState.get().stage).toBe("found");
    putOffUpdate();
    expect(updateState.get().stage).toBe("none");
    await vi.advanceTimersByTimeAsync(minutes(10));
    expect(host.checks).toBe(2);
    expect(updateState.get().stage).toBe("none");

    await checkForUpdate(false);
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.4" });
    putOffUpdate();
    host.answer = () => ({ version: "0.8.5", body: "" });
    await vi.advanceTimersByTimeAsync(minutes(10));
    expect(updateState.get()).toMatchObject({ stage: "found", version: "0.8.5" });
    stop();
  });
});

describe("installUpdate", () => {
  type Answer = unknown | Error | ((emit: (payload: unknown) => void) => unknown);
  const local = { id: "s1", name: "야생", status: "running", path: "/srv/s1" };

  /**
   * The offer 0.8.4 on the screen, the servers given, and a host answering by
   * command; an answer that is a function gets the "update-progress" emitter.
   */
  async function setUp(answers: Record<string, Answer>, servers: object[] = []) {
    vi.resetModules();
    const calls: string[] = [];
    const handlers = new Set<Handler>();
    const shell = fakeWindowShell(async (command) => {
      calls.push(command);
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      if (typeof answer === "function") return answer((payload: unknown) => handlers.forEach((h) => h(payload)));
      return answer ?? null;
    });
    shell.listen = async (event, handler) => {
      if (event === "update-progress") handlers.add(handler);
      return () => handlers.delete(handler);
    };
    window.ovBridge = shell;
    const update = await import("./update");
    const { serverList } = await import("../servers/state");
    const { dialog } = await import("../shell/dialogs");
    const { notices } = await import("../shell/notices");
    serverList.set({ servers: servers as never, firstLoad: false });
    update.updateState.set({ stage: "found", version: "0.8.4", notes: "" });
    // each state the screen went through, repeats left out
    const seen: object[] = [];
    update.updateState.subscribe(() => {
      const now = update.updateState.get();
      if (JSON.stringify(seen.at(-1)) !== JSON.stringify(now)) seen.push(now);
    });
    return { ...update, calls, dialog, notices, seen };
  }
  const newer = { version: "0.8.5", body: "" };

  it.each([
    ["the re-check finds nothing", { updater_check: null }, ["updater_check"]],
    ["the updater's own look finds nothing and installs nothing", { updater_check: newer, updater_install: false }, ["updater_check", "updater_install"]],
  ])("%s: stage none, nothing stopped or relaunched", async (_, answers, called) => {
    const { installUpdate, updateState, calls, dialog, notices } = await setUp(answers, [local]);
    const done = installUpdate();
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    dialog.get()!.resolve("yes");
    await done;
    expect(updateState.get()).toEqual({ stage: "none" });
    expect(calls).toEqual(called);
    expect(notices.get().error).toBeFalsy();
  });

  it("with a local server running: asks, downloads the re-check's version, 0 % without a length until Finished, then stops and relaunches", async () => {
    const { installUpdate, calls, dialog, seen } = await setUp({
      updater_check: newer,
      updater_install: (emit: (p: unknown) => void) => {
        emit({ received: 65536, total: 0 });
        expect(calls).not.toContain("stop_servers_for_update");
        emit({ received: 131072, total: 0, finished: true });
        return true;
      },
      stop_servers_for_update: null,
    }, [local, { ...local, id: "s2", name: "섬", status: "stopped" }]);
    const done = installUpdate();
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    expect(dialog.get()).toMatchObject({ title: "지금 업데이트하면 서버가 꺼져요", confirmLabel: "그래도 업데이트", danger: false });
    expect(dialog.get()!.body).toContain("야생이 켜져 있어요.");
    dialog.get()!.resolve("yes");
    await done;
    expect(calls).toEqual(["updater_check", "updater_install", "stop_servers_for_update", "updater_relaunch"]);
    expect(seen).toEqual([
      { stage: "downloading", version: "0.8.5", percent: 0 },
      { stage: "ready", version: "0.8.5", percent: 100 },
      { stage: "stopping", version: "0.8.5" },
      { stage: "ready", version: "0.8.5", percent: 100 },
    ]);
  });

  it("servers on SSH or panel hosts ask nothing and are not stopped; a known length gives its percent", async () => {
    const { installUpdate, calls, dialog, seen } = await setUp({
      updater_check: newer,
      updater_install: (emit: (p: unknown) => void) => {
        emit({ received: 1, total: 3 });
        return true;
      },
    }, [{ ...local, remoteHost: "h1" }, { ...local, id: "s2", panelHost: "p1" }]);
    await installUpdate();
    expect(dialog.get()).toBeNull();
    expect(calls).toEqual(["updater_check", "updater_install", "updater_relaunch"]);
    expect(seen).toContainEqual({ stage: "downloading", version: "0.8.5", percent: 33 });
    expect(seen.at(-1)).toEqual({ stage: "ready", version: "0.8.5", percent: 100 });
  });

  it("a refused confirmation changes nothing", async () => {
    const { installUpdate, updateState, calls, dialog } = await setUp({}, [local]);
    const done = installUpdate();
    await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
    dialog.get()!.resolve(null);
    await done;
    expect(calls).toEqual([]);
    expect(updateState.get()).toEqual({ stage: "found", version: "0.8.4", notes: "" });
  });

  it.each(["updater_check", "updater_install", "stop_servers_for_update", "updater_relaunch"])(
    "a failing %s returns to idle with its text, and nothing after it runs",
    async (failing) => {
      const order = ["updater_check", "updater_install", "stop_servers_for_update", "updater_relaunch"];
      const { installUpdate, updateState, calls, dialog, notices } = await setUp({
        updater_check: newer,
        updater_install: true,
        [failing]: new Error("업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요."),
      }, [local]);
      const done = installUpdate();
      await vi.waitFor(() => expect(dialog.get()).not.toBeNull());
      dialog.get()!.resolve("yes");
      await done;
      expect(updateState.get()).toEqual({ stage: "idle" });
      expect(notices.get().error).toBe("업데이트 서명이 맞지 않아요. 아무것도 바꾸지 않았어요.");
      expect(calls).toEqual(order.slice(0, order.indexOf(failing) + 1));
    },
  );
});

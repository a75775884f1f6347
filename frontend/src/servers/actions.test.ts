// The run button against a stand-in shell: a new run's first lines may reach
// the page before the start's answer does, and must stay.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const stopped = {
  id: "s", name: "survival", status: "stopped", ready: false, checking: false, core: "Paper", version: "1.21.1",
  path: "/srv/s", port: 25565, remoteHost: "", panelHost: "",
};
const row = (line: string) => ({ serverId: "s", line, stream: "stdout" });

async function load(invoke: (command: string) => Promise<unknown>) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(invoke);
  const { startOrStop } = await import("./actions");
  const { consoleLineStore } = await import("../console/store");
  return { startOrStop, consoleLineStore };
}

const hooks = { showFindings: () => {}, onStart: () => () => {} };

describe("startOrStop", () => {
  afterEach(() => {
    delete (window as { ovBridge?: unknown }).ovBridge;
  });

  it("keeps the lines that arrive while the start is still answering, and drops the last run's", async () => {
    const { startOrStop, consoleLineStore } = await load(async (command) => {
      if (command === "start_instance") consoleLineStore.append([row("Done (0.4s)! For help, type \"help\"")]);
      return command === "precheck_instance" ? [] : null;
    });
    consoleLineStore.append([row("the last run")]);
    await startOrStop(stopped as never, hooks);
    expect(consoleLineStore.get("s").map((r) => r.line)).toEqual(["Done (0.4s)! For help, type \"help\""]);
  });

  it("a refused start shows the program's lines again", async () => {
    const { startOrStop, consoleLineStore } = await load(async (command) => {
      if (command === "start_instance") throw "이 서버는 이미 실행 중이에요.";
      if (command === "get_console_logs") return [row("still running")];
      return command === "precheck_instance" ? [] : null;
    });
    await startOrStop(stopped as never, hooks);
    await vi.waitFor(() => expect(consoleLineStore.get("s").map((r) => r.line)).toEqual(["still running"]));
  });
});

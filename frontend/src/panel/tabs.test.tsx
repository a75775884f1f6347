// The panel-only tabs of a server view: lists the panel would not give show
// as empty with the panel's reason, and a schedule's form reads its own cron.
import { readFileSync } from "node:fs";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PanelTabId } from "../app/navigation";
import { fakeWindowShell } from "../test-shell";

const server = { id: "p1", name: "Panel SMP", status: "stopped", core: "Paper", version: "1.21.1", path: "panel:abcd1234", port: 25565, panelHost: "h1", panelServer: "abcd1234", panelDaemon: "" };

async function showTab(tab: PanelTabId, panel: (method: string, path: string) => unknown) {
  vi.resetModules();
  window.ovBridge = fakeWindowShell(async (command, args) => {
    if (command !== "panel_call") return [];
    const answer = panel(args.method as string, args.path as string);
    if (answer instanceof Error) throw answer.message;
    return JSON.stringify(answer);
  });
  const { PanelTab } = await import("./PanelTab");
  const { notices } = await import("../shell/notices");
  render(<PanelTab server={server as never} tab={tab} />);
  return notices;
}

describe("panel tabs", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it.each([
    ["schedules", "스케줄이 없어요"],
    ["databases", "데이터베이스가 없어요"],
    ["subusers", "하위 사용자가 없어요"],
    ["activity", "활동 기록이 없어요"],
  ] as const)("a %s list the panel refuses shows as empty, with the panel's reason", async (tab, empty) => {
    const notices = await showTab(tab, () => new Error("패널이 거절했어요 (403)"));
    await screen.findByText(empty);
    expect(notices.get().error).toBe("패널이 거절했어요 (403)");
    expect(document.querySelector(".panel-placeholder")).toBeNull();
  });

  it("a refused network list leaves no placeholder and no rows", async () => {
    await showTab("network", () => new Error("패널이 거절했어요 (403)"));
    await waitFor(() => expect(document.querySelector(".panel-placeholder")).toBeNull());
    expect(document.querySelectorAll(".panel-row")).toHaveLength(0);
  });

  it("editing one schedule and then another shows the second one's repetition", async () => {
    const schedule = (id: number, name: string, minute: string, hour: string) => ({
      attributes: { id, name, is_active: true, cron: { minute, hour, day_of_month: "*", month: "*", day_of_week: "*" }, relationships: { tasks: { data: [] } } },
    });
    await showTab("schedules", () => ({ data: [schedule(1, "아침 재시작", "0", "4"), schedule(2, "정기 백업", "0", "*/6")] }));
    const edits = await screen.findAllByRole("button", { name: "고치기" });
    const kind = () => screen.getByRole("radio", { checked: true }).textContent;
    fireEvent.click(edits[0]);
    expect(kind()).toBe("매일");
    fireEvent.click(edits[1]);
    expect(kind()).toBe("몇 시간마다");
    expect(screen.getByDisplayValue("정기 백업")).toBeTruthy();
  });
});

describe("the start variables card", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
    document.head.querySelector("style[data-app]")?.remove();
  });

  it("writes the start command and the variable names in the code font", async () => {
    vi.resetModules();
    const style = document.createElement("style");
    style.dataset.app = "";
    style.textContent = readFileSync("src/styles/app.css", "utf8");
    document.head.append(style);
    window.ovBridge = fakeWindowShell(async (command) => command === "panel_startup"
      ? { command: "java -Xms128M -jar server.jar", dockerImage: "ghcr.io/java:21", variables: [{ name: "서버 jar", env: "SERVER_JARFILE", value: "server.jar", defaultValue: "server.jar", editable: true, description: "" }] }
      : []);
    const { StartVariablesCard } = await import("./PanelTab");
    render(<StartVariablesCard server={server as never} />);
    const font = async (text: string) => getComputedStyle(await screen.findByText(text)).fontFamily;
    expect(await font("java -Xms128M -jar server.jar")).toBe("var(--code)");
    expect(await font("SERVER_JARFILE")).toBe("var(--code)");
  });
});

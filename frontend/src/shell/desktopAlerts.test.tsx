import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const shown: [string, string][] = [];
let refuse: string | null = null;

async function load() {
  vi.resetModules();
  window.ovBridge = {
    ...fakeWindowShell(async (command) => (command.startsWith("list_") ? [] : null)),
    notify: async (title: string, body: string) => {
      if (refuse) throw refuse;
      shown.push([title, body]);
      return null;
    },
  };
  const alerts = await import("./desktopAlerts");
  const { notices } = await import("./notices");
  // the settings row's texts are the Korean dictionary's wording for this desktop
  await (await import("../i18n/runtime")).loadDictionary("ko");
  return { ...alerts, notices };
}

const lag = (findings: unknown[]) => ({ serverId: "s1", name: "야생", tps: 12.345, findings });
const hotspot = { kind: "items", level: "high", value: 2400, limit: 1000, world: "world", x: 10, z: -20, subject: null };

beforeEach(() => {
  shown.length = 0;
  refuse = null;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("server alerts", () => {
  it.each([
    ["with findings, their titles in order", [hotspot, { ...hotspot, kind: "cpu", value: 97 }], "야생이 무거워요 · 12.3 TPS — 떨어진 아이템 2,400개 · CPU 97%"],
    ["without findings, the monitor is named", [], "야생이 무거워요 · 12.3 TPS — 모니터의 렉 진단을 봐 주세요."],
  ])("a lag alert is the error notice %s", async (_, findings, text) => {
    const { onServerLag, notices } = await load();
    onServerLag(lag(findings));
    expect(notices.get().error).toBe(text);
    await new Promise((ok) => setTimeout(ok, 0));
    expect(shown).toEqual([]);
  });

  it("with desktop notifications on, a lag alert and a server alert reach the desktop and the alert shows no notice", async () => {
    localStorage.setItem("ostrivelkane-desktop-alerts", "enabled");
    const { onServerLag, onServerAlert, notices } = await load();
    onServerAlert({ serverId: "s1", kind: "크래시", message: "서버가 갑자기 꺼졌어요." });
    expect(notices.get().error).toBeFalsy();
    onServerLag(lag([]));
    await waitFor(() => expect(shown).toHaveLength(2));
    expect(shown).toEqual([
      ["Drovank · 크래시", "서버가 갑자기 꺼졌어요."],
      ["Drovank · 렉", "야생이 무거워요 · 12.3 TPS — 모니터의 렉 진단을 봐 주세요."],
    ]);
  });

  it("a server alert reaches the desktop in the back end's words, also in English", async () => {
    localStorage.setItem("ostrivelkane-desktop-alerts", "enabled");
    const { onServerAlert } = await load();
    await (await import("../i18n/runtime")).setLanguage("en");
    const message = "10분 안에 세 번 크래시가 나서 자동 재시작을 멈췄어요. 로그를 확인해주세요.";
    onServerAlert({ serverId: "s1", kind: "자동 재시작 멈춤", message });
    await waitFor(() => expect(shown).toEqual([["Drovank · 자동 재시작 멈춤", message]]));
  });

  const linked = "이 백업에는 월드가 빠졌어요. 링크는 따라가지 않아서 이 링크 1개를 담지 않았어요: world → ../A/world";
  const outside = "이 백업에는 월드가 빠졌어요. 서버 폴더 밖에 있어서 이 월드 1개를 담지 않았어요: ../A/world. " +
    "링크는 따라가지 않아서 이 링크 1개도 담지 않았어요: plugins/shared → /opt/shared";
  it.each([["ko", linked, linked],
            ["en", linked, "This backup is missing the world. Links are not followed, so 1 link(s) were left out: world → ../A/world"],
            ["en", outside, "This backup is missing the world. 1 world(s) lie outside the server folder, so they were left " +
              "out: ../A/world. Links are not followed, so 1 link(s) were left out too: plugins/shared → /opt/shared"]])(
    "what a backup left out is the error notice with notifications off (%s)", async (language, message, shownText) => {
      const { onServerAlert, notices } = await load();
      await (await import("../i18n/runtime")).setLanguage(language);
      onServerAlert({ serverId: "s1", kind: "백업", message });
      expect(notices.get().error).toBe(shownText);
      await new Promise((ok) => setTimeout(ok, 0));
      expect(shown).toEqual([]);
    });

  it("with them off, a server alert is not shown anywhere", async () => {
    const { onServerAlert, notices } = await load();
    onServerAlert({ serverId: "s1", kind: "크래시", message: "서버가 갑자기 꺼졌어요." });
    await new Promise((ok) => setTimeout(ok, 0));
    expect(shown).toEqual([]);
    expect(notices.get().error).toBeFalsy();
  });
});

describe("the settings' desktop notifications row", () => {
  it("turning on asks for no permission, shows a sample and says so; turning off says so", async () => {
    const { notices } = await load();
    const { SettingsScreen } = await import("../settings/SettingsScreen");
    render(<SettingsScreen />);
    screen.getByText("데스크톱 알림");
    fireEvent.click(screen.getByRole("button", { name: "켜기" }));
    await waitFor(() => expect(notices.get().text).toBe("데스크톱 알림을 켰어요."));
    expect(shown).toEqual([["Drovank", "이렇게 알려 드려요. 서버가 멈추거나 작업이 알릴 때 떠요."]]);
    expect(localStorage.getItem("ostrivelkane-desktop-alerts")).toBe("enabled");
    screen.getByText(/^켜져 있어요\. .*데스크톱 알림으로 받아요\.$/);
    fireEvent.click(screen.getByRole("button", { name: "끄기" }));
    await waitFor(() => expect(notices.get().text).toBe("데스크톱 알림 표시를 껐어요."));
    expect(localStorage.getItem("ostrivelkane-desktop-alerts")).toBeNull();
  });

  it("a desktop without a notification service gives its reason, never a blocked-permission notice", async () => {
    refuse = "데스크톱 알림을 띄우지 못했어요: The name org.freedesktop.Notifications was not provided";
    const { notices } = await load();
    const { SettingsScreen } = await import("../settings/SettingsScreen");
    render(<SettingsScreen />);
    fireEvent.click(screen.getByRole("button", { name: "켜기" }));
    await waitFor(() => expect(notices.get().error).toBe(refuse));
    expect(document.body.textContent).not.toMatch(/막고 있어요|Windows/);
  });
});

// The settings screen against a stand-in shell: the main window's settings
// record behind its controls, and the folder choosers.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

type Answer = (args: Record<string, unknown>) => unknown;

const calls: [string, Record<string, unknown>][] = [];

async function open(answers: Record<string, Answer>, dialog?: (options: unknown) => Promise<unknown>) {
  vi.resetModules();
  calls.length = 0;
  window.ovBridge = fakeWindowShell(async (command, args) => {
    calls.push([command, args]);
    const answer = answers[command] ?? (command === "list_java_runtimes" ? () => [] : undefined);
    if (!answer) return null;
    const value = answer(args);
    if (value instanceof Error) throw value.message;
    return value;
  }, dialog);
  const { SettingsScreen } = await import("./SettingsScreen");
  const { appSettings, DEFAULT_APP_SETTINGS } = await import("./appSettings");
  const { reloadSideLists } = await import("../screens/lists");
  const { notices } = await import("../shell/notices");
  return { SettingsScreen, appSettings, DEFAULT_APP_SETTINGS, reloadSideLists, notices };
}

const saved = () => calls.filter(([c]) => c === "set_app_settings").map(([, a]) => a.settings as Record<string, unknown>);
const field = (name: string) => screen.getByRole("spinbutton", { name }) as HTMLInputElement;
const refused = () => new Error("설정 파일을 읽을 수 없어요: Permission denied");

afterEach(() => {
  cleanup();
  delete (window as { ovBridge?: unknown }).ovBridge;
});

describe("the settings record", () => {
  it("an unreadable record still shows every control with the defaults, and the backup folder is saved into it", async () => {
    const { SettingsScreen, appSettings, DEFAULT_APP_SETTINGS, notices } = await open(
      { get_app_settings: refused, set_app_settings: (a) => a.settings },
      async () => "/mnt/backups",
    );
    render(<SettingsScreen />);
    await waitFor(() => expect(calls.map(([c]) => c)).toContain("get_app_settings"));
    expect(field("콘솔 보관 줄 수").value).toBe("2000");
    expect(field("새 서버 기본 메모리").value).toBe("4096");
    expect(field("백업 보관 기간").value).toBe("30");
    expect((screen.getByRole("switch", { name: "정기 백업에 월드만 담기" }) as HTMLInputElement).checked).toBe(false);
    screen.getByText("서버 폴더 안 (딴 드라이브를 권해요)");
    expect(screen.queryAllByRole("button", { name: "복원" })).toHaveLength(1);

    fireEvent.click(screen.getAllByRole("button", { name: "폴더 선택" })[1]);
    await waitFor(() => expect(notices.get().text).toBe("앞으로 백업은 여기에 저장돼요."));
    expect(saved()).toEqual([{ ...DEFAULT_APP_SETTINGS, backupRoot: "/mnt/backups" }]);
    expect(appSettings.get().backupRoot).toBe("/mnt/backups");
    screen.getByText("/mnt/backups");
    expect(screen.queryAllByRole("button", { name: "복원" })).toHaveLength(2);
  });

  it("shows the record of the main window's reload, and a save's answer replaces it there", async () => {
    const stored = { webPanel: true, webPanelPort: 25570, autoBackupOnSave: true, consoleLineLimit: 5000, keepBackupDays: 7 };
    const { SettingsScreen, appSettings, DEFAULT_APP_SETTINGS, reloadSideLists } = await open({
      get_app_settings: () => ({ ...DEFAULT_APP_SETTINGS, ...stored }),
      // the back end clamps what it stores
      set_app_settings: (a) => ({ ...(a.settings as object), defaultMemoryMib: 65536 }),
    });
    await reloadSideLists();
    expect(appSettings.get()).toMatchObject(stored);
    render(<SettingsScreen />);
    expect(field("콘솔 보관 줄 수").value).toBe("5000");
    fireEvent.change(field("새 서버 기본 메모리"), { target: { value: "99999" } });
    await waitFor(() => expect(appSettings.get().defaultMemoryMib).toBe(65536));
    // the keys without a control travel back as they were loaded
    expect(saved()).toEqual([{ ...DEFAULT_APP_SETTINGS, ...stored, defaultMemoryMib: 99999 }]);
    // the field takes the stored value on its next render
    await waitFor(() => expect(field("새 서버 기본 메모리").value).toBe("65536"));
  });

  it.each([
    ["콘솔 보관 줄 수", "consoleLineLimit", 2000],
    ["새 서버 기본 메모리", "defaultMemoryMib", 4096],
    ["백업 보관 기간", "keepBackupDays", 0],
  ])("clearing %s saves %s as %i", async (label, key, value) => {
    const { SettingsScreen } = await open({ set_app_settings: (a) => a.settings });
    render(<SettingsScreen />);
    fireEvent.change(field(label), { target: { value: "" } });
    await waitFor(() => expect(saved()).toHaveLength(1));
    expect(saved()[0][key]).toBe(value);
  });

  it("accounts loaded without their hashes (a browser's copy) go back whole, their hashes empty as the window's copy holds them", async () => {
    const { SettingsScreen, DEFAULT_APP_SETTINGS, reloadSideLists } = await open({
      get_app_settings: () => ({ ...DEFAULT_APP_SETTINGS, webAccounts: [{ name: "mom", role: "관리자", servers: [] }] }),
      set_app_settings: (a) => a.settings,
    });
    await reloadSideLists();
    render(<SettingsScreen />);
    fireEvent.change(field("콘솔 보관 줄 수"), { target: { value: "3000" } });
    await waitFor(() => expect(saved()).toHaveLength(1));
    expect(saved()[0].webAccounts).toEqual([{ name: "mom", role: "관리자", servers: [], hash: "" }]);
  });

  it("a refused save shows its text and keeps the change on the screen", async () => {
    const { SettingsScreen, appSettings, notices } = await open({ set_app_settings: refused });
    render(<SettingsScreen />);
    fireEvent.click(screen.getByRole("switch", { name: "정기 백업에 월드만 담기" }));
    await waitFor(() => expect(notices.get().error).toBe("설정 파일을 읽을 수 없어요: Permission denied"));
    expect(appSettings.get().backupWorldsOnly).toBe(true);
    expect((screen.getByRole("switch", { name: "정기 백업에 월드만 담기" }) as HTMLInputElement).checked).toBe(true);
  });
});

describe("the folder choosers", () => {
  it.each([
    [0, "서버를 저장할 폴더 선택"],
    [1, "백업을 둘 폴더 선택"],
  ])("chooser %i (%s): a failing dialog shows its text and changes nothing", async (index, title) => {
    const asked: unknown[] = [];
    const { SettingsScreen, notices } = await open({}, async (options) => {
      asked.push(options);
      throw "이미 파일 고르기 창이 열려 있어요.";
    });
    render(<SettingsScreen />);
    fireEvent.click(screen.getAllByRole("button", { name: "폴더 선택" })[index]);
    await waitFor(() => expect(notices.get().error).toBe("이미 파일 고르기 창이 열려 있어요."));
    expect(asked).toEqual([expect.objectContaining({ title, directory: true })]);
    expect(calls.map(([c]) => c).filter((c) => c.startsWith("set_"))).toEqual([]);
  });

  it("a cancelled dialog does nothing", async () => {
    const { SettingsScreen, notices } = await open({}, async () => null);
    render(<SettingsScreen />);
    for (const button of screen.getAllByRole("button", { name: "폴더 선택" })) fireEvent.click(button);
    await new Promise((ok) => setTimeout(ok, 20));
    expect(calls.map(([c]) => c).filter((c) => c.startsWith("set_"))).toEqual([]);
    expect(notices.get().error).toBeFalsy();
  });
});

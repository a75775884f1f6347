// The modpack sheet: what its sums say, which road a chosen file takes, and
// what goes out when a pack is applied; the upload toast's words per payload.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const calls: [string, Record<string, unknown>][] = [];

async function withWindow(answer: (command: string, args: Record<string, unknown>) => unknown, open: () => Promise<unknown> = async () => "/packs/pack.mrpack") {
  vi.resetModules();
  calls.length = 0;
  window.ovBridge = fakeWindowShell(async (command, args) => {
    calls.push([command, args]);
    const value = answer(command, args);
    if (value instanceof Error) throw value.message;
    return value ?? null;
  }, open);
}

const entry = (path: string, compatibility: string, downloadCount = 1) => ({ path, compatibility, downloadCount });
const server = (extra: Record<string, unknown> = {}) => ({ id: "s1", name: "모드 서버", status: "stopped", core: "NeoForge", version: "1.21.4", path: "/srv/s1", port: 25565, maxMemoryMib: 4096, ...extra });

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("modpack sums", () => {
  it.each([
    [{ gameVersion: "1.21.4", loader: "forge" }, { version: "1.21.4", core: "NeoForge" }, true],
    [{ gameVersion: "", loader: "" }, { version: "1.20.1", core: "Fabric" }, true],
    [{ gameVersion: "1.20.1", loader: "forge" }, { version: "1.21.4", core: "Forge" }, false],
    [{ gameVersion: "1.21.4", loader: "fabric" }, { version: "1.21.4", core: "Forge" }, false],
  ])("pack %j on %j fits: %s", async (pack, on, fits) => {
    const { packFits } = await import("./model");
    expect(packFits(pack, on)).toBe(fits);
  });

  it("counts the entries, and adds only on a stopped server with every address", async () => {
    const { summarize, canAddMrpack, mrpackConfirmBody } = await import("./model");
    const entries = [entry("mods/a.jar", "서버용"), entry("mods/b.jar", "서버 전용"), entry("mods/c.jar", "클라이언트 전용"), entry("mods/d.jar", "클라이언트 전용"), entry("mods/e.jar", "클라이언트 전용"), entry("mods/f.jar", "확인 필요", 0)];
    expect(summarize(entries)).toEqual({ total: 6, server: 2, client: 3, look: 1, noDownload: 1 });
    expect(canAddMrpack(entries, "stopped")).toBe(false);
    expect(canAddMrpack(entries.slice(0, 5), "stopped")).toBe(true);
    expect(canAddMrpack(entries.slice(0, 5), "running")).toBe(false);
    expect(mrpackConfirmBody(entries, false)).toBe("모드팩에 들어 있는 설정 파일이 지금 설정을 덮어써요. 클라이언트 전용 모드 3개는 제외합니다.");
    expect(mrpackConfirmBody(entries, true)).toBe("모드팩에 들어 있는 설정 파일이 지금 설정을 덮어써요. 클라이언트 전용 모드도 함께 설치해요.");
  });

  it.each([
    ["Paper", "hidden"], ["Velocity", "hidden"], ["Pumpkin", "hidden"], ["Vanilla", "off"], ["Fabric", "on"], ["NeoForge", "on"],
  ])("the add-ons tab's button for %s is %s", async (core, shown) => {
    const { modpackButton } = await import("./model");
    expect(modpackButton(core)).toBe(shown);
  });
});

describe("modpack sheet", () => {
  it("previews a .mrpack and applies it with the client-only choice after the confirmation", async () => {
    const entries = [entry("mods/a.jar", "서버용"), ...Array.from({ length: 31 }, (_, i) => entry(`mods/c${i}.jar`, "클라이언트 전용"))];
    await withWindow((c) => (c === "preview_mrpack" ? entries : c === "import_mrpack" ? 32 : null));
    const { ModpackSheet } = await import("./ModpackSheet");
    const { dialog } = await import("../shell/dialogs");
    const { notices } = await import("../shell/notices");
    const imported = vi.fn();
    render(<ModpackSheet server={server()} onClose={() => {}} onImported={imported} />);
    fireEvent.click(screen.getByText("모드팩 파일 선택 (.mrpack · .zip)"));
    await screen.findByText("/packs/pack.mrpack");
    expect(document.querySelectorAll(".pack-files li")).toHaveLength(30);
    expect(document.querySelectorAll(".pack-files li.client-only")).toHaveLength(29);
    expect(document.body.textContent).toContain("…나머지 2개 파일");
    fireEvent.click(screen.getByRole("button", { name: "모드팩 추가" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("모드팩 32개 항목을 가져올까요?"));
    expect(dialog.get()!.body).toBe("모드팩에 들어 있는 설정 파일이 지금 설정을 덮어써요. 클라이언트 전용 모드 31개는 제외합니다.");
    dialog.get()!.resolve("yes");
    await waitFor(() => expect(notices.get().text).toBe("모드팩을 추가했어요!"));
    expect(calls.find(([c]) => c === "import_mrpack")![1]).toEqual({ input: { id: "s1", path: "/packs/pack.mrpack", includeClientOnly: false } });
    expect(imported).toHaveBeenCalledOnce();
  });

  it("falls back to the CurseForge preview: 40 mod buttons of 45, the fit warning, the settings import", async () => {
    const pack = {
      name: "All the Mods", version: "1.0", author: "team", gameVersion: "1.20.1", loader: "forge", loaderVersion: "47.2.0",
      mods: Array.from({ length: 45 }, (_, i) => ({ project: 1000 + i, file: i, required: i !== 0, url: `https://www.curseforge.com/projects/${1000 + i}` })),
      overrideCount: 12, bundledMods: 3,
    };
    await withWindow((c) => (c === "preview_mrpack" ? new Error("모드팩 파일을 읽을 수 없어요.") : c === "preview_cfpack" ? pack : null), async () => "/packs/atm.zip");
    const { ModpackSheet } = await import("./ModpackSheet");
    const { dialog } = await import("../shell/dialogs");
    const { notices } = await import("../shell/notices");
    render(<ModpackSheet server={server()} onClose={() => {}} onImported={() => {}} />);
    fireEvent.click(screen.getByText("모드팩 파일 선택 (.mrpack · .zip)"));
    await screen.findByText("All the Mods 1.0");
    expect(document.querySelectorAll(".pack-mods button")).toHaveLength(40);
    expect(document.querySelector(".pack-mods")!.textContent).toContain("외 5개 — 목록 파일에 다 있어요");
    expect(document.querySelector(".pack-mods button")!.textContent).toContain("선택");
    expect(document.querySelector(".callout.warn")!.textContent).toBe("이 팩은 1.20.1 forge용인데 이 서버는 1.21.4 NeoForge예요. 그대로 넣으면 서버가 안 켜질 수 있어요.");
    expect(notices.get().error).toBeFalsy();
    fireEvent.click(screen.getByRole("button", { name: "설정 가져오기" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("All the Mods 설정을 가져올까요?"));
    dialog.get()!.resolve("yes");
    await waitFor(() => expect(notices.get().text).toBe("설정을 가져왔어요! 모드는 목록을 보고 직접 받아주세요."));
    expect(calls.find(([c]) => c === "import_cfpack")![1]).toEqual({ id: "s1", path: "/packs/atm.zip" });
  });

  it("shows the second refusal when the file is neither kind", async () => {
    await withWindow((c) => (c === "preview_mrpack" ? new Error("첫째") : c === "preview_cfpack" ? new Error("CurseForge 모드팩이 아니에요.") : null));
    const { previewPack, modpackState } = await import("./model");
    const { notices } = await import("../shell/notices");
    await previewPack("  /packs/odd.zip ");
    expect(calls.map(([c, a]) => [c, a.path])).toEqual([["preview_mrpack", "/packs/odd.zip"], ["preview_cfpack", "/packs/odd.zip"]]);
    expect(notices.get().error).toBe("CurseForge 모드팩이 아니에요.");
    expect(modpackState.get()).toMatchObject({ mrpack: null, cfpack: null });
  });
});

describe("modpack export in the window", () => {
  it.each([
    ["a chosen file", "/out/모드 서버.mrpack", [["export_mrpack", { id: "s1", target: "/out/모드 서버.mrpack" }]]],
    ["a cancelled dialog", null, []],
  ])("asks where to save with the server's name proposed: %s", async (_, chosen, sent) => {
    await withWindow(() => null);
    const asked: unknown[] = [];
    window.ovBridge!.dialog!.save = async (options: unknown) => (asked.push(options), chosen);
    const { ModpackSheet } = await import("./ModpackSheet");
    render(<ModpackSheet server={server()} onClose={() => {}} onImported={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "내보내기" }));
    await waitFor(() => expect(asked).toHaveLength(1));
    expect(asked[0]).toEqual({ title: "모드팩으로 내보내기", defaultPath: "모드 서버.mrpack", filters: [{ name: "Modrinth 모드팩", extensions: ["mrpack"] }] });
    await waitFor(() => expect(calls.filter(([c]) => c.startsWith("export_"))).toEqual(sent));
    if (chosen) {
      const { notices } = await import("../shell/notices");
      await waitFor(() => expect(notices.get().text).toBe("모드팩으로 내보냈어요."));
    }
  });
});

describe("upload toast", () => {
  it.each([
    [{ kind: "upload", name: "야생", stage: "uploading", sent: 512, total: 2048 }, "야생을 SSH 서버로 올리는 중", "512 B / 2.0 KB", 25, true, false],
    [{ kind: "upload", name: "world", stage: "files", sent: 3, total: 12 }, "world 폴더를 넣는 중", "3 / 12개", 25, true, false],
    [{ kind: "download", name: "야생", stage: "downloading", sent: 0, total: 0 }, "야생을 내려받는 중", "0 B / 0 B", 0, false, false],
    [{ kind: "upload", name: "야생", stage: "unpacking", sent: 0, total: 0 }, "야생을 SSH 서버로 올리는 중", "SSH 서버에서 푸는 중", null, false, true],
    [{ kind: "upgrade", name: "야생", stage: "swapping", sent: 0, total: 0 }, "야생의 코어를 바꾸는 중", "코어 파일을 갈아 끼우는 중", null, false, false],
  ])("%j", async (payload, title, detail, percent, showPercent, full) => {
    await withWindow(() => null);
    const { uploadCard } = await import("../create/UploadToast");
    expect(uploadCard(payload)).toEqual({ title, detail, percent, showPercent, full });
  });

  it("goes at once on a done payload", async () => {
    await withWindow(() => null);
    const { onRemoteUpload, uploadProgress } = await import("../create/UploadToast");
    onRemoteUpload({ kind: "upload", name: "a", stage: "packing", sent: 0, total: 0 });
    expect(uploadProgress.get()?.stage).toBe("packing");
    onRemoteUpload({ kind: "upload", name: "a", stage: "done", sent: 0, total: 0 });
    expect(uploadProgress.get()).toBeNull();
  });
});

// The session manager's panel cards: an admin host with its Application key
// offers a new server, whose form opens under that card and closes again.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const host = (id: string, role: "admin" | "user", hasAppKey: boolean) =>
  ({ id, name: `패널 ${id}`, url: `https://${id}.example`, role, hidden: [], hasKey: true, hasAppKey });

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("session manager, panel side", () => {
  it("offers a new server only on admin hosts with an Application key, under their own card", async () => {
    vi.resetModules();
    const asked: unknown[] = [];
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command === "list_panel_hosts") return [host("a", "admin", true), host("b", "admin", false), host("c", "user", true)];
      if (command === "panel_create_options") {
        asked.push(args.hostId);
        return { eggs: [], users: [], nodes: [], me: 0 };
      }
      return null;
    });
    const { SessionManager } = await import("./SessionManager");
    const changed = vi.fn();
    render(<SessionManager side="panel" onClose={() => {}} callbacks={{ afterImport() {}, afterSshChange() {}, afterPanelChange: changed }} />);
    const card = async (id: string) => {
      await waitFor(() => expect(document.querySelector(`[data-panel="${id}"]`)).not.toBeNull());
      return within(document.querySelector<HTMLElement>(`[data-panel="${id}"]`)!);
    };
    expect((await card("b")).queryByRole("button", { name: /서버 만들기/ })).toBeNull();
    expect((await card("c")).queryByRole("button", { name: /서버 만들기/ })).toBeNull();

    fireEvent.click((await card("a")).getByRole("button", { name: /서버 만들기/ }));
    await waitFor(() => expect(asked).toEqual(["a"]));
    const a = await card("a");
    await a.findByText("패널에 에그나 노드가 없어요. 패널 관리자 화면에서 먼저 만들어주세요.");
    expect(a.queryByRole("button", { name: /서버 만들기/ })).toBeNull();

    fireEvent.click(a.getByRole("button", { name: "취소" }));
    await waitFor(() => expect(a.getByRole("button", { name: /서버 만들기/ })).toBeTruthy());
    expect(screen.queryByText("패널에 에그나 노드가 없어요. 패널 관리자 화면에서 먼저 만들어주세요.")).toBeNull();
    expect(changed).not.toHaveBeenCalled();
  });
});

describe("session manager, SSH side", () => {
  it("says in the connection test when the host has no SFTP, and not when it has", async () => {
    vi.resetModules();
    const sftpError = "SFTP를 열 수 없어요: SSH 서버에 SFTP가 켜져 있지 않아요(sshd_config의 Subsystem sftp).";
    const box = (id: string) => ({ os: "Debian 12", java: "", screen: false, tmux: true, servers: [], sftpError: id === "bare" ? sftpError : "", missingTools: [] });
    const sshHost = (id: string) => ({ id, name: `호스트 ${id}`, address: "127.0.0.1", port: 22, username: "u", auth: "key", keyPath: "/k", fingerprint: "SHA256:x", root: "/srv", hasSecret: false });
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command === "list_ssh_hosts") return [sshHost("bare"), sshHost("full")];
      if (command === "test_ssh_host") return box(args.id as string);
      return null;
    });
    const { SessionManager } = await import("./SessionManager");
    render(<SessionManager side="ssh" onClose={() => {}} callbacks={{ afterImport() {}, afterSshChange() {}, afterPanelChange() {} }} />);
    for (const name of ["호스트 bare", "호스트 full"]) {
      const card = (await screen.findByText(name)).closest<HTMLElement>(".session-card")!;
      fireEvent.click(within(card).getByRole("button", { name: /연결 시험/ }));
      await within(card).findByText("Debian 12");
    }
    const bare = screen.getByText("호스트 bare").closest<HTMLElement>(".session-card")!;
    const full = screen.getByText("호스트 full").closest<HTMLElement>(".session-card")!;
    expect(within(bare).getByText("안 돼요 — 파일을 읽고 쓸 수 없어요")).toBeTruthy();
    expect(within(bare).getByText(sftpError)).toBeTruthy();
    expect(within(full).queryByText("안 돼요 — 파일을 읽고 쓸 수 없어요")).toBeNull();
    // SFTP and the tools
    expect(within(full).getAllByText("✓")).toHaveLength(2);
  });

  it("names the tools the host lacks", async () => {
    vi.resetModules();
    const sshHost = { id: "odd", name: "호스트 odd", address: "127.0.0.1", port: 22, username: "u", auth: "key", keyPath: "/k", fingerprint: "SHA256:x", root: "/srv", hasSecret: false };
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command === "list_ssh_hosts") return [sshHost];
      if (command === "test_ssh_host")
        return { os: "Alpine Linux", java: "", screen: false, tmux: true, servers: [], sftpError: "", missingTools: ["stat -c", "realpath -m"] };
      return null;
    });
    const { SessionManager } = await import("./SessionManager");
    render(<SessionManager side="ssh" onClose={() => {}} callbacks={{ afterImport() {}, afterSshChange() {}, afterPanelChange() {} }} />);
    const card = (await screen.findByText("호스트 odd")).closest<HTMLElement>(".session-card")!;
    fireEvent.click(within(card).getByRole("button", { name: /연결 시험/ }));
    await within(card).findByText("Alpine Linux");
    expect(within(card).getByText("stat -c, realpath -m").className).toBe("warn");
    expect(within(card).getByText("앱이 쓰는 도구가 SSH 서버에 없어요: stat -c, realpath -m. 보통 리눅스 도구(GNU coreutils 등)를 깔아주세요.")).toBeTruthy();
  });
});

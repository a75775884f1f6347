// The web panel sheet: every question a start asks before anything is
// switched, and a new choice of the sidebar entry while the sheet is open.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Navigation } from "../app/navigation";
import type { WebPanelView } from "../bindings";
import { fakeWindowShell } from "../test-shell";

const STORED: WebPanelView = {
  on: false, port: 25566, key: "", address: "", tunnel: false, tunnelAddress: "", wantOutside: false, accounts: 1, viewers: 0, direct: false,
};
const SWITCHES = ["set_web_panel", "set_web_tunnel", "set_web_direct"];

async function openSheet() {
  vi.resetModules();
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  let view = STORED;
  window.ovBridge = fakeWindowShell(async (command, args) => {
    calls.push({ command, args });
    switch (command) {
      case "web_panel_state": return view;
      case "list_web_accounts": return [{ name: "owner", role: "관리자", servers: [] }];
      case "set_web_panel": return (view = { ...view, on: Boolean(args.on), port: Number(args.port), address: `http://192.168.0.5:${args.port}/` });
      case "set_web_tunnel": return (view = { ...view, tunnel: Boolean(args.on), wantOutside: Boolean(args.on) });
      case "set_web_direct": return (view = { ...view, direct: Boolean(args.on) });
      case "save_web_account":
        if (!String(args.name).trim()) throw "계정 이름을 입력해주세요.";
        if (String(args.password).length < 8) throw "비밀번호는 8자 이상으로 정해주세요.";
        return null;
      default: return null;
    }
  });
  const [{ WebPanelSheet }, { NavigationContext }, { dialog }, { loadDictionary }] = await Promise.all([
    import("./WebPanelSheet"), import("../app/navigation"), import("../shell/dialogs"), import("../i18n/runtime"),
  ]);
  await loadDictionary("ko");
  const draw = (sheetChoice: number) => (
    <NavigationContext.Provider value={{ sheetChoice } as unknown as Navigation}>
      <WebPanelSheet />
    </NavigationContext.Provider>
  );
  const drawn = render(draw(1));
  await screen.findByText("1개 있어요. 웹에서 이 계정으로 로그인하면 서버를 다룰 수 있어요.");
  const count = (command: string) => calls.filter((c) => c.command === command).length;
  return { calls, dialog, count, choose: (n: number) => drawn.rerender(draw(n)) };
}

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

const WIFI = "같은 와이파이의 다른 사람이 볼 수 있어요";
const TUNNEL = "집 밖에서도 볼 수 있게 할까요?";
const DIRECT = "포트포워딩으로 밖에서 쓸까요?";

describe("starting the web panel", () => {
  it.each<[string, string, [string, boolean][], string[]]>([
    ["none, confirmed", "같은 와이파이만", [[WIFI, true]], ["set_web_panel"]],
    ["none, declined", "같은 와이파이만", [[WIFI, false]], []],
    ["tunnel, Wi-Fi declined", "Cloudflare 터널 (권장)", [[WIFI, false]], []],
    ["tunnel, tunnel declined", "Cloudflare 터널 (권장)", [[WIFI, true], [TUNNEL, false]], []],
    ["tunnel, both confirmed", "Cloudflare 터널 (권장)", [[WIFI, true], [TUNNEL, true]], ["set_web_panel", "set_web_tunnel"]],
    ["direct, danger declined", "포트포워딩 (직접)", [[WIFI, true], [DIRECT, false]], []],
    ["direct, both confirmed", "포트포워딩 (직접)", [[WIFI, true], [DIRECT, true]], ["set_web_panel", "set_web_direct"]],
  ])("%s: asks in order and switches only after the last yes", async (_case, way, answers, switched) => {
    const { calls, dialog } = await openSheet();
    fireEvent.click(screen.getByRole("radio", { name: new RegExp(way.replace(/[()]/g, "\\$&")) }));
    fireEvent.change(screen.getByRole("spinbutton", { name: "포트" }), { target: { value: "25570" } });
    fireEvent.click(screen.getByRole("button", { name: "웹 패널 시작" }));
    for (const [title, yes] of answers) {
      await waitFor(() => expect(dialog.get()?.title).toBe(title));
      const asked = dialog.get()!;
      // nothing is switched while a question is open
      expect(calls.filter((c) => SWITCHES.includes(c.command))).toEqual([]);
      if (title === DIRECT) {
        expect(asked.danger).toBe(true);
        // the question names the port that is about to be opened
        expect(asked.body).toContain("25570");
      }
      asked.resolve(yes ? "yes" : null);
    }
    const switches = () => calls.filter((c) => SWITCHES.includes(c.command)).map((c) => c.command);
    if (switched.length > 0) await waitFor(() => expect(switches()).toEqual(switched));
    else await new Promise((done) => setTimeout(done, 20));
    expect(dialog.get()).toBeNull();
    expect(switches()).toEqual(switched);
    if (switched.length > 0) expect(calls.find((c) => c.command === "set_web_panel")?.args).toEqual({ on: true, port: 25570 });
  });
});

describe("choosing the sidebar entry again", () => {
  it("closes an open account editor and loads the state and the accounts again", async () => {
    const { choose, count } = await openSheet();
    expect([count("web_panel_state"), count("list_web_accounts")]).toEqual([1, 1]);
    fireEvent.click(screen.getByRole("button", { name: "계정 추가" }));
    await screen.findByText("이 계정으로 웹에서 로그인해요.");
    choose(2);
    await screen.findByRole("button", { name: "웹 패널 시작" });
    expect(screen.queryByText("이 계정으로 웹에서 로그인해요.")).toBeNull();
    await waitFor(() => expect([count("web_panel_state"), count("list_web_accounts")]).toEqual([2, 2]));
  });
});

describe("making a manager", () => {
  it("says what a manager's rights on a server's files and add-ons let it do on this computer", async () => {
    await openSheet();
    fireEvent.click(screen.getByRole("button", { name: "계정 추가" }));
    await screen.findByText("이 계정으로 웹에서 로그인해요.");
    const note = () => screen.queryByRole("note");
    expect(note()).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "매니저 · 맡긴 서버만" }));
    expect(note()?.textContent).toContain("이 컴퓨터에서 앱을 실행한 사용자의 권한으로 프로그램을 돌릴 수 있어요.");
    fireEvent.click(screen.getByRole("radio", { name: "관리자 · 모든 서버" }));
    expect(note()).toBeNull();
  });
});

describe("the account editor's refusals", () => {
  it("stand by the field they are about, inside the editor, move with the next refusal and go with the editor", async () => {
    const { notices } = await import("../shell/notices");
    await openSheet();
    fireEvent.click(screen.getByRole("button", { name: "계정 추가" }));
    const name = await screen.findByRole("textbox", { name: "이름" });
    const password = screen.getByLabelText("비밀번호");
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    const said = await screen.findByRole("alert");
    expect(said.textContent).toBe("계정 이름을 입력해주세요.");
    expect(said.closest("form.account-editor")).not.toBeNull();
    expect(name.getAttribute("aria-invalid")).toBe("true");
    expect(name.getAttribute("aria-describedby")).toBe(said.id);
    expect(notices.get().error).toBeNull();
    // named, the password is what is refused next
    fireEvent.change(name, { target: { value: "friend" } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(password.getAttribute("aria-invalid")).toBe("true"));
    expect(name.getAttribute("aria-invalid")).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("비밀번호는 8자 이상으로 정해주세요.");
    fireEvent.click(screen.getByRole("button", { name: "취소" }));
    await screen.findByRole("button", { name: "웹 패널 시작" });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

// The playit card and chip: the open/close button's words while busy, what
// each offers in the window and in a browser, where the card sits in the
// overview, and what a copy of the address says.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Status } from "../bindings";
import { fakeWindowShell } from "../test-shell";

const TUNNEL = { id: "t1", name: "mc", localPort: 25565, address: "fox.joinmc.link", disabled: false };
const LINKED: Status = { hasSecret: true, running: true, claim: null, tunnels: [TUNNEL], error: "" };

const row = (extra: Record<string, unknown> = {}) =>
  ({ id: "s", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, maxMemoryMib: 2048, ...extra }) as never;

async function load(state: Status, inWindow = true) {
  vi.resetModules();
  if (inWindow) window.ovBridge = fakeWindowShell(async (command) => (command === "playit_state" ? state : null));
  const [playit, { NavigationContext }, { notices }, { loadDictionary }] = await Promise.all([
    import("./Playit"), import("../app/navigation"), import("../shell/notices"), import("../i18n/runtime"),
  ]);
  await loadDictionary("ko");
  return { ...playit, NavigationContext, notices };
}

afterEach(() => {
  cleanup();
  delete window.ovBridge;
  Reflect.deleteProperty(navigator, "clipboard");
});

describe("the open/close button", () => {
  it.each<[string, Status, boolean, string, string]>([
    ["open, idle", LINKED, false, "밖에서 닫기", "밖에서 닫기"],
    ["open, busy: only the card says it is working", LINKED, true, "잠시만요…", "밖에서 닫기"],
    ["closed, idle", { ...LINKED, tunnels: [] }, false, "밖에 열기", "밖에 열기"],
    ["closed, busy", { ...LINKED, tunnels: [] }, true, "잠시만요…", "잠시만요…"],
  ])("%s", async (_case, state, busy, inCard, inChip) => {
    const { PlayitCard, PlayitChip, playit } = await load(state);
    playit.set({ state, busy });
    const { container } = render(<><PlayitCard server={row()} /><PlayitChip server={row()} /></>);
    const card = within(container.querySelector<HTMLElement>(".playit-card")!);
    const chip = within(container.querySelector<HTMLElement>(".playit-chip")!);
    const cardButton = await card.findByRole("button", { name: inCard });
    const chipButton = chip.getByRole("button", { name: inChip });
    expect([cardButton.hasAttribute("disabled"), chipButton.hasAttribute("disabled")]).toEqual([busy, busy]);
  });
});

describe("linking and unlinking are offered in the window only", () => {
  const UNLINKED: Status = { hasSecret: false, running: false, claim: null, tunnels: [], error: "" };
  const WAITING: Status = { ...UNLINKED, claim: { url: "https://playit.gg/claim/abc", state: "waiting", error: "" } };
  // the buttons each shows, card then chip; null: it draws nothing
  it.each<[string, Status, boolean, string[] | null, string[] | null]>([
    ["the window, no account", UNLINKED, true, ["playit 연결하기"], ["playit 연결하기"]],
    ["the window, a claim waiting", WAITING, true, ["https://playit.gg/claim/abc", "승인 기다리는 중…"], ["승인 기다리는 중…"]],
    ["the window, linked", LINKED, true, ["fox.joinmc.link", "밖에서 닫기", "playit 연결 끊기"], ["접속 주소", "밖에서 닫기"]],
    ["a browser, no account", UNLINKED, false, null, null],
    ["a browser, a claim waiting in the window", WAITING, false, null, null],
    ["a browser, linked in the window", LINKED, false, ["fox.joinmc.link", "밖에서 닫기"], ["접속 주소", "밖에서 닫기"]],
  ])("%s", async (_case, state, inWindow, inCard, inChip) => {
    const { PlayitCard, PlayitChip, playit } = await load(state, inWindow);
    playit.set({ state, busy: false });
    const named = (selector: string, view: HTMLElement) => {
      const el = view.querySelector<HTMLElement>(selector);
      return el && [...el.querySelectorAll("button")].map((b) => (b.getAttribute("aria-label") ?? b.querySelector(".mono, small")?.textContent ?? b.textContent ?? "").trim());
    };
    const card = render(<PlayitCard server={row()} />).container;
    const chip = render(<PlayitChip server={row()} />).container;
    expect([named(".playit-card", card), named(".playit-chip", chip)]).toEqual([inCard, inChip]);
  });
});

describe("the card's place in the overview", () => {
  it.each([
    ["a server of this computer ends its overview with the switches and the card in one row", {}, true],
    ["a panel server's start-up variables stand in for it", { panelHost: "p1", panelServer: "abc" }, false],
  ])("%s", async (_case, extra, shown) => {
    const { NavigationContext } = await load(LINKED);
    const { ServerView } = await import("../view/ServerView");
    const nav = { view: { page: "instance", server: "s", tab: "overview" }, selectTab: () => {}, goHome: () => {} } as never;
    const { container } = render(
      <NavigationContext.Provider value={nav}>
        <ServerView server={row(extra)} tab="overview" runHooks={{} as never} />
      </NavigationContext.Provider>,
    );
    // (the overview's code comes when the tab is first shown)
    const overview = await waitFor(() => {
      const shownNow = container.querySelector(".overview");
      if (!shownNow) throw new Error("no overview yet");
      return shownNow;
    });
    await waitFor(() => expect(overview.children.length).toBeGreaterThan(1));
    expect(overview.querySelector(".playit-card") !== null).toBe(shown);
    if (shown) {
      const row = overview.querySelector(".playit-card")!.parentElement!;
      expect(row.classList.contains("card-row")).toBe(true);
      expect([...row.children].map((c) => c.className)).toEqual(["card switches-card", expect.stringContaining("playit-card")]);
      expect(overview.querySelector(".launch")!.lastElementChild).toBe(row);
    }
  });
});

describe("copying the address", () => {
  // the selection's answer, or null where it must not be reached
  it.each<[string, { writeText(text: string): Promise<void> } | undefined, boolean | null, string | null, string | null]>([
    ["with the clipboard API", { writeText: async () => {} }, null, "주소를 복사했어요!", null],
    ["plain http has no clipboard API: the selection copies", undefined, true, "주소를 복사했어요!", null],
    ["a refusing clipboard API: the selection copies", { writeText: () => Promise.reject(new Error("denied")) }, true, "주소를 복사했어요!", null],
    ["nothing copies: it says so", undefined, false, null, "주소를 복사하지 못했어요."],
  ])("%s", async (_case, clipboard, selectionCopies, notice, error) => {
    const { PlayitCard, playit, notices } = await load(LINKED);
    playit.set({ state: LINKED, busy: false });
    if (clipboard) Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
    const selected: string[] = [];
    const execCommand = vi.fn((name: string) => {
      selected.push(`${name}:${(document.activeElement as HTMLTextAreaElement).value}`);
      return Boolean(selectionCopies);
    });
    document.execCommand = execCommand;
    const { container } = render(<PlayitCard server={row()} />);
    const button = screen.getByRole("button", { name: /fox\.joinmc\.link/ });
    button.focus();
    fireEvent.click(button);
    await waitFor(() => expect(notices.get().text ?? notices.get().error).not.toBeNull());
    expect([notices.get().text, notices.get().error]).toEqual([notice, error]);
    expect(selected).toEqual(selectionCopies === null ? [] : ["copy:fox.joinmc.link"]);
    // the helper field is gone and the focus is back on the button
    expect(document.querySelector("textarea")).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(container.querySelector(".lucide-check") !== null).toBe(notice !== null);
  });
});

// The open server's tab list: its order for a server of this computer or an
// SSH host and for a panel server, and the block above it naming the place.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

async function load(window_: boolean) {
  vi.resetModules();
  if (window_) window.ovBridge = fakeWindowShell(async () => null);
  else delete window.ovBridge;
  const sidebar = await import("./Sidebar");
  const { NavigationContext } = await import("../app/navigation");
  const { remoteHosts } = await import("../places/places");
  return { ...sidebar, NavigationContext, remoteHosts };
}

const row = (extra: Record<string, unknown>) =>
  ({ id: "s", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/s", port: 25565, ...extra }) as never;

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("server tabs", () => {
  it.each([
    ["a stopped server of this computer", { status: "stopped" }, true,
      ["overview", "claude", "properties", "files", "worlds", "addons", "players", "backups", "logs", "monitor"]],
    ["a running one offers its console first", { status: "running" }, true,
      ["console", "claude", "properties", "files", "worlds", "addons", "players", "backups", "logs", "monitor"]],
    ["Vanilla has no add-ons, a browser no Claude", { core: "Vanilla", remoteHost: "h1" }, false,
      ["overview", "properties", "files", "worlds", "players", "backups", "logs", "monitor"]],
    ["a panel server: the panel's tabs, then the game's", { panelHost: "p1", panelServer: "abc" }, true,
      ["overview", "claude", "files", "addons", "databases", "backups", "network", "subusers", "startup", "schedules", "psettings", "activity", "software",
        "properties", "worlds", "players", "logs", "monitor"]],
    // the panel is asked by the window alone
    ["a panel server in a browser: none of the panel's own tabs", { panelHost: "p1", panelServer: "abc" }, false,
      ["overview", "files", "addons", "backups", "properties", "worlds", "players", "logs", "monitor"]],
  ])("%s", async (_what, extra, window_, ids) => {
    const { serverTabs } = await load(window_);
    const tabs = serverTabs(row(extra));
    expect(tabs.map((t) => t.id)).toEqual(ids);
    expect(tabs.filter((t) => t.section).map((t) => [t.id, t.section])).toEqual("panelHost" in extra ? [["properties", "마인크래프트"]] : []);
  });

  it.each([
    ["an SSH server names its host", { remoteHost: "h1" }, "lucide-plug", "라즈베리"],
    ["an SSH host not known yet", { remoteHost: "h9" }, "lucide-plug", "SSH 서버"],
    ["a panel server names its panel", { panelHost: "p1" }, "lucide-cloud", "연습 패널"],
  ])("the block above the tabs: %s; the panel's game tabs sit under their heading", async (_what, extra, icon, name) => {
    const { Sidebar, NavigationContext, remoteHosts } = await load(true);
    remoteHosts.set({ ssh: [{ id: "h1", name: "라즈베리" }], panel: [{ id: "p1", name: "연습 패널" }] } as never);
    const nav = { view: { page: "instance", server: "s", tab: "overview" }, selectTab: () => {}, goHome: () => {} } as never;
    const { container } = render(
      <NavigationContext.Provider value={nav}>
        <Sidebar compact={false} onToggleCompact={() => {}} current={row(extra)} />
      </NavigationContext.Provider>,
    );
    const place = container.querySelector(".server-place")!;
    expect(place.textContent?.trim()).toBe(name);
    expect(place.querySelector(`svg.${icon}`)).not.toBeNull();
    const heading = container.querySelector(".tab-list .tab-section");
    if ("panelHost" in extra) {
      expect(heading?.textContent).toBe("마인크래프트");
      expect(heading?.nextElementSibling?.getAttribute("data-tab")).toBe("properties");
    } else expect(heading).toBeNull();
    expect(screen.getAllByRole("tab")[0].getAttribute("data-tab")).toBe("overview");
  });

  it("a server of this computer names no place", async () => {
    const { Sidebar, NavigationContext } = await load(true);
    const nav = { view: { page: "instance", server: "s", tab: "overview" }, selectTab: () => {}, goHome: () => {} } as never;
    const { container } = render(
      <NavigationContext.Provider value={nav}>
        <Sidebar compact={false} onToggleCompact={() => {}} current={row({})} />
      </NavigationContext.Provider>,
    );
    expect(container.querySelector(".server-place")).toBeNull();
  });
});

describe("server view header", () => {
  it("shows the server's own icon once it has one, else the core's mark", async () => {
    const { NavigationContext } = await load(true);
    const { ServerView } = await import("../view/ServerView");
    const { setServerIcon } = await import("../servers/icons");
    const nav = { view: { page: "instance", server: "s", tab: "properties" }, selectTab: () => {}, goHome: () => {} } as never;
    const view = () => (
      <NavigationContext.Provider value={nav}>
        <ServerView server={row({})} tab={"properties" as never} runHooks={{} as never} />
      </NavigationContext.Provider>
    );
    const { container, rerender } = render(view());
    expect(container.querySelector(".view-logo img")).toBeNull();
    setServerIcon("s", "data:image/png;base64,AAAA");
    rerender(view());
    expect(container.querySelector(".view-logo img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
  });
});

// The home screen's search field filters the sidebar's rail as well as the
// cards, and the rail is whole again once the home screen is left.
import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const row = (id: string, name: string, place: { remoteHost?: string } = {}) =>
  ({ id, name, status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: `/srv/${id}`, port: 25565, maxMemoryMib: 1024, ...place });

describe("the home screen's search", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("filters the rail's tiles by name, letter case aside, and the rail is whole again on leaving", async () => {
    vi.resetModules();
    const rows = [row("a", "Lobby"), row("b", "Survival"), row("c", "lobby-far", { remoteHost: "h1" })];
    window.ovBridge = fakeWindowShell(async (command) => {
      if (command === "list_instances") return rows;
      if (command === "list_ssh_hosts") return [{ id: "h1", name: "거실 우분투" }];
      if (command === "list_panel_hosts" || command === "get_console_logs") return [];
      return null;
    });
    const { MainWindow } = await import("../app/MainWindow");
    // the server screen's code, which the window takes when first shown
    await import("../view/ServerView");
    render(<MainWindow />);
    const tiles = () => [...document.querySelectorAll(".sidebar .rail-tile .label")].map((t) => t.textContent);
    const groups = () => [...document.querySelectorAll(".sidebar .rail-label")].map((t) => t.textContent);
    await waitFor(() => expect(tiles()).toEqual(["Lobby", "Survival", "lobby-far"]));
    expect(groups()).toEqual(["로컬", "거실 우분투"]);

    fireEvent.change(document.querySelector<HTMLInputElement>("label.search input")!, { target: { value: "LOBBY" } });
    await waitFor(() => expect(tiles()).toEqual(["Lobby", "lobby-far"]));
    fireEvent.change(document.querySelector<HTMLInputElement>("label.search input")!, { target: { value: "viv" } });
    await waitFor(() => expect(tiles()).toEqual(["Survival"]));
    expect(groups()).toEqual(["로컬"]);

    fireEvent.click(document.querySelector(".sidebar .rail-tile")!);
    const { homeSearch } = await import("./places");
    await waitFor(() => expect(homeSearch.get()).toBe(""));
  });

  it("in English names the places whose host it does not know in English", async () => {
    vi.resetModules();
    localStorage.setItem("ostrivelkane-language", "en");
    const rows = [row("a", "Lobby"), row("b", "Far", { remoteHost: "h9" }), { ...row("c", "Rented"), panelHost: "p9" }, row("d", "Near", { remoteHost: "h1" })];
    // a host the owner named with one of the interface's own words keeps that name
    const named = [{ id: "h1", name: "로컬" }];
    window.ovBridge = fakeWindowShell(async (command) =>
      command === "list_instances" ? rows : command === "list_ssh_hosts" ? named : command.startsWith("list_") || command === "get_console_logs" ? [] : null);
    const runtime = await import("../i18n/runtime");
    runtime.chooseStartLanguage();
    await runtime.loadDictionary();
    const { MainWindow } = await import("../app/MainWindow");
    render(<MainWindow />);
    const tabs = () => [...document.querySelectorAll(".place-tab > span:not(.count)")].map((t) => t.textContent);
    await waitFor(() => expect(tabs()).toEqual(["Local", "로컬", "Other machines (SSH)", "Panel"]));
    const groups = () => [...document.querySelectorAll(".rail-label")].map((g) => g.textContent);
    expect(groups()).toEqual(["Local", "Panel", "로컬", "SSH server"]);
    localStorage.clear();
  });
});

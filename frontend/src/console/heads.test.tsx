// Chat and command rows show the player's face once the profile lookup gives
// one; each name is asked once, and a name that cannot be a player is never asked.
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";
import type { ConsoleRow } from "./lines";

const row = (line: string): ConsoleRow => ({ serverId: "s", line, stream: "stdout", noise: false, ansi: "" });
const FACE = "data:image/png;base64,AAAA";

describe("player faces in console rows", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("draws the looked-up face, asks each name once, and keeps the letter when there is none", async () => {
    vi.resetModules();
    const asked: string[] = [];
    window.ovBridge = fakeWindowShell(async (command, args) => {
      if (command !== "lookup_mojang_profile") return null;
      const name = args.name as string;
      asked.push(name);
      if (name === "Ghost") throw "플레이어를 찾을 수 없어요.";
      return { uuid: "u", name, head: name === "Steve" ? FACE : "", fetchedAt: 0 };
    });
    const { ConsoleLine } = await import("./ConsoleOutput");
    const { container } = render(
      <>
        <ConsoleLine row={row("[12:00:00] [Server thread/INFO]: <Steve> hello")} />
        <ConsoleLine row={row("[12:00:01] [Server thread/INFO]: Steve issued server command: /home")} />
        <ConsoleLine row={row("[12:00:02] [Server thread/INFO]: <Alex> hi")} />
        <ConsoleLine row={row("[12:00:03] [Server thread/INFO]: <Ghost> boo")} />
        <ConsoleLine row={row("[12:00:04] [Server thread/INFO]: <Al> short")} />
      </>,
    );
    await waitFor(() => expect(container.querySelectorAll("img.console-avatar")).toHaveLength(2));
    for (const img of container.querySelectorAll("img.console-avatar")) expect(img.getAttribute("src")).toBe(FACE);
    const letters = [...container.querySelectorAll("span.console-avatar")].map((s) => s.textContent);
    expect(letters).toEqual(["A", "G", "A"]);
    expect(asked.sort()).toEqual(["Alex", "Ghost", "Steve"]);
  });
});

// The core version dialog: long lists take a search, the chosen entry always
// stays among the options, and a change sends what was chosen.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

const VERSIONS = ["1.21.4", "1.21.3", "1.21.1", "1.20.6", "1.20.4", "1.20.1", "1.19.4", "1.18.2", "1.17.1", "1.16.5"];
const builds = (version: string, n: number) =>
  Array.from({ length: n }, (_, i) => ({ id: String(n - i), label: `#${n - i}`, channel: i === 0 ? "experimental" : "", stable: i > 0, when: "" }));
const calls: [string, Record<string, unknown>][] = [];

async function open() {
  vi.resetModules();
  calls.length = 0;
  window.ovBridge = fakeWindowShell(async (command, args) => {
    calls.push([command, args]);
    if (command === "list_core_versions") return VERSIONS;
    if (command === "list_core_builds") return builds(String(args.version), args.version === "1.20.4" ? 12 : 3);
    if (command === "list_upgrade_history") return [];
    if (command === "upgrade_instance") return { id: "u1" };
    return null;
  });
  const { VersionDialog } = await import("./VersionDialog");
  const { dialog } = await import("../shell/dialogs");
  const server = { id: "s", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", coreBuild: "2", path: "/srv/s", port: 25565 } as never;
  const closed = vi.fn();
  render(<VersionDialog server={server} news={null} onClose={closed} onChanged={() => {}} />);
  await screen.findByRole("option", { name: "1.21.1 (지금)" });
  return { dialog, closed };
}

const options = (name: string) => within(screen.getByRole("combobox", { name })).getAllByRole("option").map((o) => o.textContent);

afterEach(() => {
  cleanup();
  delete window.ovBridge;
});

describe("the core version dialog", () => {
  it("narrows the versions by search, keeping the chosen one; a short build list has no search", async () => {
    await open();
    expect(options("마인크래프트 버전")).toHaveLength(10);
    expect(screen.queryByRole("searchbox", { name: "빌드 찾기" })).toBeNull();
    fireEvent.change(screen.getByRole("searchbox", { name: "버전 찾기" }), { target: { value: "1.20" } });
    expect(options("마인크래프트 버전")).toEqual(["1.21.1 (지금)", "1.20.6", "1.20.4", "1.20.1"]);
    expect(options("코어 빌드")).toEqual(["#3 · experimental", "#2 (지금)", "#1"]);
  });

  it("a chosen version loads its builds, searchable when long, and the change sends both", async () => {
    const { dialog, closed } = await open();
    fireEvent.change(screen.getByRole("combobox", { name: "마인크래프트 버전" }), { target: { value: "1.20.4" } });
    await waitFor(() => expect(options("코어 빌드")).toHaveLength(12));
    expect(calls.filter(([c]) => c === "list_core_builds").map(([, a]) => a.version)).toEqual(["1.21.1", "1.20.4"]);
    // the first stable build is chosen
    expect((screen.getByRole("combobox", { name: "코어 빌드" }) as HTMLSelectElement).value).toBe("11");
    fireEvent.change(screen.getByRole("searchbox", { name: "빌드 찾기" }), { target: { value: "#5" } });
    expect(options("코어 빌드")).toEqual(["#11", "#5"]);
    fireEvent.change(screen.getByRole("combobox", { name: "코어 빌드" }), { target: { value: "5" } });

    fireEvent.click(screen.getByRole("button", { name: "백업 후 변경" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("야생을 1.20.4 · 빌드 5로 올릴까요?"));
    dialog.get()!.resolve("yes");
    await waitFor(() => expect(closed).toHaveBeenCalled());
    expect(calls.filter(([c]) => c === "upgrade_instance").map(([, a]) => a)).toEqual([
      { input: { id: "s", targetVersion: "1.20.4", targetBuild: "5", skipBackup: false } },
    ]);
  });
});

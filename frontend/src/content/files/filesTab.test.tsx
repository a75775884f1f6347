import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../../test-shell";

const server = { id: "s1", name: "Survival", status: "stopped", ready: false, core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 1024 };
const entry = (path: string, isDir = false) => ({
  name: path.split("/").pop()!, path, isDir, sizeBytes: 1, editable: !isDir, modifiedAt: 0, itemCount: 0,
});
const page = (entries: ReturnType<typeof entry>[], total: number, offset = 0) => ({ entries, total, offset });
// a large server folder whose further pages hold late-N.txt, and one small folder
const root = page([entry("sub", true), entry("a.txt")], 600);
const sub = page([entry("sub/inner.txt")], 1);

type Reply = (value: unknown) => void;

async function openTab(held: (path: string, offset: number | null) => boolean, asked: (number | null)[] = []) {
  vi.resetModules();
  const waiting: Reply[] = [];
  window.ovBridge = fakeWindowShell(async (command, args) => {
    if (command !== "browse_server_files") return null;
    const { path, offset } = args as { path: string; offset: number | null };
    asked.push(offset);
    const answer = offset ? page([entry(`late-${offset}.txt`)], 600, offset) : path === "sub" ? sub : root;
    if (!held(path, offset)) return answer;
    return new Promise((resolve) => waiting.push(() => resolve(answer)));
  });
  const { FilesTab } = await import("./FilesTab");
  const { NavigationContext } = await import("../../app/navigation");
  const nav = { view: { page: "instance", server: "s1", tab: "files" }, arrival: 0, noteTab: () => {} };
  render(<NavigationContext.Provider value={nav as never}><FilesTab server={server as never} /></NavigationContext.Provider>);
  await screen.findByText("a.txt");
  return waiting;
}

const openSub = () => fireEvent.click(screen.getByText("sub").closest("button")!);
const goHome = () => fireEvent.click(screen.getByRole("button", { name: "서버 폴더로" }));

describe("files tab", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it.each([
    {
      what: "a further page still coming when another folder opens",
      held: (_: string, offset: number | null) => offset !== null,
      steps: [() => fireEvent.click(screen.getByRole("button", { name: /더 보기/ })), openSub],
      shows: "sub/inner.txt",
    },
    {
      what: "a further page still coming when the folder is listed again",
      held: (_: string, offset: number | null) => offset !== null,
      steps: [() => fireEvent.click(screen.getByRole("button", { name: /더 보기/ })), goHome],
      shows: "",
    },
    {
      what: "a folder's first page still coming when another folder opens",
      held: (path: string) => path === "sub",
      steps: [openSub, goHome],
      shows: "",
    },
  ])("drops $what", async ({ held, steps, shows }) => {
    let holding = false;
    const waiting = await openTab((path, offset) => holding && held(path, offset));
    holding = true;
    for (const step of steps) await act(async () => step());
    holding = false;
    expect(waiting).toHaveLength(1);
    await act(async () => waiting[0](undefined));
    const names = [...document.querySelectorAll(".file-row")].map((row) => row.getAttribute("data-path"));
    expect(names).toEqual(shows ? [shows] : root.entries.map((e) => e.path));
    expect(screen.queryByText(/late-/)).toBeNull();
  });

  it("adds a further page of the folder still open", async () => {
    await openTab(() => false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /더 보기/ })));
    await screen.findByText("late-2.txt");
    expect([...document.querySelectorAll(".file-row")].map((row) => row.getAttribute("data-path"))).toEqual(["sub", "a.txt", "late-2.txt"]);
  });

  it("counts what a page left on the button at once, and a press straight after asks from that page's end", async () => {
    const asked: (number | null)[] = [];
    await openTab(() => false, asked);
    const more = () => screen.getByRole("button", { name: /더 보기/ }) as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(more());
      await vi.waitFor(() => expect(more().textContent).toBe("더 보기 · 597개 남음"));
      expect(more().disabled).toBe(false);
      fireEvent.click(more());
    });
    await screen.findByText("late-3.txt");
    expect(asked.slice(1)).toEqual([2, 3]);
    expect([...document.querySelectorAll(".file-row")].map((row) => row.getAttribute("data-path"))).toEqual(["sub", "a.txt", "late-2.txt", "late-3.txt"]);
    expect(more().textContent).toBe("더 보기 · 596개 남음");
  });

  it("counts the folder anew once it is listed again after a further page", async () => {
    await openTab(() => false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /더 보기/ })));
    await screen.findByText("late-2.txt");
    await act(async () => goHome());
    await vi.waitFor(() => expect(screen.queryByText("late-2.txt")).toBeNull());
    expect(screen.getByRole("button", { name: /더 보기/ }).textContent).toBe("더 보기 · 598개 남음");
  });
});


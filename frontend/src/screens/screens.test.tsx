// The server screens against a fake window bridge: what goes out to the back
// end and what the user sees back.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell, type Invoke } from "../test-shell";

const calls: [string, Record<string, unknown>][] = [];

async function withBridge(answer: (command: string, args: Record<string, unknown>) => unknown, open: ((options: unknown) => Promise<unknown>) | null = async () => null) {
  vi.resetModules();
  calls.length = 0;
  const invoke: Invoke = async (command, args) => {
    calls.push([command, args]);
    const value = answer(command, args);
    if (value instanceof Error) throw value.message;
    return value ?? null;
  };
  window.ovBridge = fakeWindowShell(invoke, open ?? undefined);
}

const names = () => calls.map(([c]) => c);

function server(extra: Record<string, unknown> = {}) {
  return { id: "s1", name: "야생", status: "stopped", core: "Paper", version: "1.21.1", path: "/srv/s1", port: 25565, maxMemoryMib: 4096, minMemoryMib: 2048, jvmArgs: "", javaPath: "java", ...extra };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.ovBridge;
});

describe("create screen", () => {
  it("sends a Velocity server with version latest, no name, the EULA and equal memory", async () => {
    await withBridge((c) => (c === "suggest_server_name" ? "서버 2" : c === "create_instance" ? { id: "new" } : null));
    const { CreateSheet } = await import("../create/CreateSheet");
    render(<CreateSheet onClose={() => {}} />);
    for (const core of ["Vanilla", "Paper", "Purpur", "Folia", "Fabric", "Forge", "NeoForge", "Velocity", "Pumpkin", "모드팩"]) screen.getByText(core);
    fireEvent.click(screen.getByText("Velocity"));
    screen.getByText("최신 안정 버전 · 프록시는 버전을 고르지 않아요.");
    screen.getByText("사용 조건");
    fireEvent.click(screen.getByRole("button", { name: "생성" }));
    await waitFor(() => expect(names()).toContain("create_instance"));
    const [, args] = calls.find(([c]) => c === "create_instance")!;
    expect(args.input).toMatchObject({ core: "Velocity", version: "latest", name: "", eulaAccepted: true, maxMemoryMib: 4096, minMemoryMib: 4096 });
    expect(names()).not.toContain("list_core_versions");
  });

  it("starts from the default memory of the main window's settings record", async () => {
    await withBridge((c) => (c === "create_instance" ? { id: "new" } : null));
    const { appSettings } = await import("../settings/appSettings");
    appSettings.set((s) => ({ ...s, defaultMemoryMib: 6144 }));
    const { CreateSheet } = await import("../create/CreateSheet");
    render(<CreateSheet onClose={() => {}} />);
    fireEvent.click(screen.getByText("Velocity"));
    fireEvent.click(screen.getByRole("button", { name: "생성" }));
    await waitFor(() => expect(names()).toContain("create_instance"));
    expect(calls.find(([c]) => c === "create_instance")![1].input).toMatchObject({ maxMemoryMib: 6144, minMemoryMib: 6144 });
  });

  it("falls back to the eight versions, and shows 24 of 30 builds with the rest behind a button", async () => {
    const builds = Array.from({ length: 30 }, (_, i) => ({ id: String(130 - i), label: `#${130 - i}`, channel: i === 0 ? "BETA" : "", stable: i > 0, when: "" }));
    await withBridge((c) => (c === "list_core_versions" ? [] : c === "list_core_builds" ? builds : null));
    const { CreateSheet } = await import("../create/CreateSheet");
    render(<CreateSheet onClose={() => {}} />);
    fireEvent.click(screen.getByText("Paper"));
    await screen.findByText("더 보기 (6)");
    expect(screen.getAllByRole("radio", { name: /^1\.\d+/ })).toHaveLength(8);
    expect(calls.find(([c]) => c === "list_core_builds")![1]).toEqual({ core: "Paper", version: "1.21.4" });
    expect(screen.getByRole("radio", { name: /#129/ }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByText("더 보기 (6)"));
    expect(screen.queryByText(/더 보기/)).toBeNull();
    expect(screen.getAllByRole("radio", { name: /^#/ })).toHaveLength(30);
  });

  it("the toast reads a download of 50 of 200 as 25%", async () => {
    await withBridge(() => null);
    const { CreateToast } = await import("../create/CreateToast");
    const { startCreation, onServerDownload } = await import("../create/creation");
    render(<CreateToast />);
    act(() => startCreation({ operationId: "op", title: null, core: "Paper", version: "1.21.4", progress: { stage: "resolving" } }));
    screen.getByText("준비 중");
    act(() => onServerDownload({ stage: "downloading", core: "Paper", version: "1.21.4", received: 50, total: 200 }));
    screen.getByText("25%");
    screen.getByText("Paper 1.21.4 · 서버 파일 다운로드 중");
  });
});

describe("launch settings", () => {
  it("shows the heading and the command line, and writes nothing when opened", async () => {
    vi.useFakeTimers();
    await withBridge(() => null);
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    render(<LaunchSettings server={server()} />);
    screen.getByText("2.0 ~ 4.0 GB");
    screen.getByText("java -Xms2048M -Xmx4096M -jar server.jar nogui");
    await act(async () => vi.advanceTimersByTime(2000));
    expect(names()).not.toContain("update_launch_settings");
  });

  it("an SSH server lists the host's Java, and a typed path becomes its Java", async () => {
    let answer: unknown = new Error("SSH 서버에 붙을 수 없어요.");
    await withBridge((c) => (c === "list_remote_javas" ? answer : c === "required_java" ? 21 : null));
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    const { notices } = await import("../shell/notices");
    const { dialog } = await import("../shell/dialogs");
    render(<LaunchSettings server={server({ remoteHost: "host-1" })} />);
    await waitFor(() => expect(notices.get().error).toBe("SSH 서버에 붙을 수 없어요."));
    expect(names()).not.toContain("list_java_runtimes");
    answer = [{ path: "/usr/bin/java", major: 17, source: "PATH 기본", managed: false }, { path: "/opt/jdk-21/bin/java", major: 21, source: "/opt", managed: false }];
    fireEvent.click(screen.getByRole("button", { name: "다시 찾기" }));
    await screen.findByText(/자동으로 씀: Java 17/);
    screen.getByText(/이 Java는 낮아요/);
    screen.getByRole("option", { name: "java — 자동 (우분투 PATH의 java)" });
    fireEvent.click(screen.getByRole("button", { name: "경로 직접 입력" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("SSH 서버의 Java 경로"));
    dialog.get()!.resolve("  /opt/jdk-21/bin/java ");
    await screen.findByText(/고른 것: Java 21/);
  });

  it("saves 600 ms after the last change, and not while the server runs", async () => {
    vi.useFakeTimers();
    await withBridge(() => null);
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    const view = render(<LaunchSettings server={server()} />);
    const field = screen.getByPlaceholderText(/비워두면 기본 명령어/);
    fireEvent.change(field, { target: { value: "-Da=1" } });
    await act(async () => vi.advanceTimersByTime(300));
    fireEvent.change(field, { target: { value: " -Da=2 " } });
    await act(async () => vi.advanceTimersByTime(599));
    expect(names()).not.toContain("update_launch_settings");
    await act(async () => vi.advanceTimersByTime(10));
    expect(calls.filter(([c]) => c === "update_launch_settings").map(([, a]) => a.input)).toEqual([
      { id: "s1", maxMemoryMib: 4096, minMemoryMib: 2048, jvmArgs: "-Da=2", javaPath: "java" },
    ]);
    calls.length = 0;
    view.rerender(<LaunchSettings server={server({ status: "running" })} />);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(names()).not.toContain("update_launch_settings");
  });
});

describe("start file", () => {
  it("is a .sh run with bash here: the body and the empty list say so, and nothing is set", async () => {
    await withBridge((c) => (c === "list_start_scripts" ? [] : null));
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    render(<LaunchSettings server={server()} />);
    fireEvent.click(screen.getByRole("radio", { name: "시작 파일" }));
    await screen.findByText("서버 폴더 맨 위에 .sh 파일이 없어요.");
    screen.getByText("서버 폴더의 .sh 파일을 bash로 그대로 돌려요. 파일 안의 java·메모리 설정이 그대로 쓰여요.");
    expect(names()).not.toContain("set_start_script");
  });
});

describe("Java runtimes", () => {
  const runtime = { path: "/data/java/temurin-21/bin/java", major: 21, source: "Drovank이 받은 것", managed: true };
  const saved = () => calls.filter(([c]) => c === "update_launch_settings").map(([, a]) => (a.input as { javaPath: string }).javaPath);
  /** The launch settings drawn, "Java 설치" pressed, and its version choice open. */
  async function openInstall() {
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    const { dialog } = await import("../shell/dialogs");
    const { notices } = await import("../shell/notices");
    render(<LaunchSettings server={server()} />);
    fireEvent.click(screen.getByRole("button", { name: "Java 설치" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("설치하고 싶은 Java의 버전을 선택해주세요"));
    return { ask: dialog.get()!, notices };
  }

  it("installs the version the server needs, shows the download, and takes and saves its path", async () => {
    let finish: (value: unknown) => void = () => {};
    let listed: unknown[] = [];
    await withBridge((c) => (c === "required_java" ? 16 : c === "download_java" ? new Promise((ok) => (finish = ok)) : c === "list_java_runtimes" ? listed : null));
    const { ask, notices } = await openInstall();
    expect(ask.choices!.map((c) => c.label)).toEqual(["Java 8", "Java 11", "Java 17", "Java 21", "Java 25"]);
    // no Java 16 is offered: the next one up is
    expect(ask.value).toBe("17");
    ask.resolve("21");
    await waitFor(() => expect(calls.find(([c]) => c === "download_java")?.[1]).toEqual({ major: 21 }));
    expect((screen.getByRole("button", { name: "다운로드 중…" }) as HTMLButtonElement).disabled).toBe(true);
    listed = [runtime];
    await act(async () => finish(runtime));
    await waitFor(() => expect(notices.get().text).toBe("Java 21을 받아서 이 서버에 물렸어요."));
    expect((screen.getByRole("combobox", { name: "Java 실행 파일" }) as HTMLSelectElement).value).toBe(runtime.path);
    screen.getByRole("button", { name: "Java 설치" });
    await waitFor(() => expect(saved()).toEqual([runtime.path]), { timeout: 2000 });
  });

  it("a failed download shows its text and leaves the path", async () => {
    await withBridge((c) => (c === "required_java" ? 21 : c === "download_java" ? new Error("Java 21 런타임을 찾을 수 없어요.") : null));
    const { ask, notices } = await openInstall();
    expect(ask.value).toBe("21");
    ask.resolve("21");
    await waitFor(() => expect(notices.get().error).toBe("Java 21 런타임을 찾을 수 없어요."));
    screen.getByRole("button", { name: "Java 설치" });
    await new Promise((ok) => setTimeout(ok, 700));
    expect(saved()).toEqual([]);
  });

  it.each([
    ["the window's chooser", true],
    ["no chooser, as in a browser", false],
  ])("a picked java program becomes the path: %s", async (_, chooser) => {
    const opened: unknown[] = [];
    const pick = async (options: unknown) => {
      opened.push(options);
      return "/opt/jdk-25/bin/java";
    };
    await withBridge(() => null, chooser ? pick : null);
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    render(<LaunchSettings server={server()} />);
    const button = screen.queryByRole("button", { name: "직접 선택" });
    if (!chooser) return expect(button).toBeNull();
    fireEvent.click(button!);
    await screen.findByRole("option", { name: "/opt/jdk-25/bin/java — 직접 선택" });
    // no extension here: the filter takes the program by its whole name
    expect(opened).toEqual([
      { title: "java 실행 파일 선택", filters: [{ name: "Java 실행 파일", names: ["java"] }], directory: false, multiple: false },
    ]);
    await waitFor(() => expect(saved()).toEqual(["/opt/jdk-25/bin/java"]), { timeout: 2000 });
  });

  it("a java chooser that fails shows its error and leaves the path", async () => {
    await withBridge(() => null, async () => {
      throw "이미 파일 고르기 창이 열려 있어요.";
    });
    const { LaunchSettings } = await import("../launch/LaunchSettings");
    const { notices } = await import("../shell/notices");
    render(<LaunchSettings server={server()} />);
    fireEvent.click(screen.getByRole("button", { name: "직접 선택" }));
    await waitFor(() => expect(notices.get().error).toBe("이미 파일 고르기 창이 열려 있어요."));
    await new Promise((ok) => setTimeout(ok, 700));
    expect(saved()).toEqual([]);
  });

  it("the settings list the downloaded ones only, and removal asks, says what went and lists again", async () => {
    let listed = [runtime, { path: "/usr/bin/java", major: 17, source: "PATH", managed: false }];
    await withBridge((c) => {
      if (c === "list_java_runtimes") return listed;
      if (c === "remove_java_runtime") {
        listed = listed.slice(1);
        return "Java 21을 지웠어요.";
      }
      return null;
    });
    const { SettingsScreen } = await import("../settings/SettingsScreen");
    const { dialog } = await import("../shell/dialogs");
    const { notices } = await import("../shell/notices");
    render(<SettingsScreen />);
    await screen.findByText(runtime.path);
    expect(screen.queryByText("/usr/bin/java")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "제거" }));
    await waitFor(() => expect(dialog.get()?.title).toBe("Java 21을 제거할까요?"));
    expect(dialog.get()!.danger).toBe(true);
    dialog.get()!.resolve("yes");
    await waitFor(() => expect(notices.get().text).toBe("Java 21을 지웠어요."));
    expect(calls.find(([c]) => c === "remove_java_runtime")![1]).toEqual({ path: runtime.path });
    await screen.findByText(/아직 받아 둔 Java가 없어요/);
  });
});

describe("properties", () => {
  const rows = [
    { key: "motd", value: "Hi", kind: "text", options: [], min: null, max: null, common: true },
    { key: "view-distance", value: "10", kind: "number", options: [], min: 2, max: 32, common: true },
    { key: "rcon.password", value: "hunter2", kind: "text", options: [], min: null, max: null, common: false },
    { key: "my-flag", value: "x", kind: "text", options: [], min: null, max: null, common: false },
  ];

  it("puts secrets in password fields, unknown keys under 고급, and keeps edits after a refusal", async () => {
    await withBridge((c) => (c === "read_server_properties" ? rows : c === "save_server_properties" ? new Error("view-distance는 32 이하여야 해요.") : null));
    const { PropertiesTab } = await import("../properties/PropertiesTab");
    const { notices } = await import("../shell/notices");
    const { container } = render(<PropertiesTab server={server()} />);
    await screen.findByText("서버 소개 문구");
    expect((screen.getByLabelText("RCON 비밀번호") as HTMLInputElement).type).toBe("password");
    fireEvent.click(container.querySelector("#props-고급 .group-head")!);
    const unknown = container.querySelector('[data-key="my-flag"]')!;
    expect(unknown.closest("section")!.id).toBe("props-고급");
    expect(unknown.textContent).toContain("이름 없음");
    fireEvent.change(screen.getByLabelText("RCON 비밀번호"), { target: { value: "s3cret" } });
    fireEvent.change(screen.getByLabelText("시야 거리"), { target: { value: "64" } });
    screen.getByText("변경된 항목 2개");
    expect(container.querySelector("[data-tip*=s3cret]")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(notices.get().error).toBe("view-distance는 32 이하여야 해요."));
    expect((screen.getByLabelText("시야 거리") as HTMLInputElement).value).toBe("64");
    screen.getByText("변경된 항목 2개");
  });

  it("checks every row before the save and marks each refused one with its reason", async () => {
    const numbers = [
      ...rows,
      { key: "server-port", value: "25565", kind: "number", options: [], min: 1, max: 65535, common: true },
      { key: "max-players", value: "20", kind: "number", options: [], min: 1, max: 10000, common: true },
    ];
    await withBridge((c) => (c === "read_server_properties" ? numbers : null));
    const { PropertiesTab } = await import("../properties/PropertiesTab");
    const { notices } = await import("../shell/notices");
    const { container } = render(<PropertiesTab server={server()} />);
    await screen.findByText("서버 소개 문구");
    const field = (key: string) => container.querySelector(`[data-key="${key}"] input`) as HTMLInputElement;
    const mark = (key: string) => container.querySelector(`[data-key="${key}"] .field-error`)?.textContent ?? null;
    fireEvent.change(field("server-port"), { target: { value: "99999" } });
    fireEvent.change(field("max-players"), { target: { value: "-5" } });
    fireEvent.change(field("view-distance"), { target: { value: "12" } });
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(mark("server-port")).toBe("server-port는 65535 이하여야 해요."));
    expect(mark("max-players")).toBe("max-players는 1 이상이어야 해요.");
    expect(mark("view-distance")).toBeNull();
    expect(field("server-port").getAttribute("aria-invalid")).toBe("true");
    expect(notices.get().error).toBe("server-port는 65535 이하여야 해요.");
    expect(names()).not.toContain("save_server_properties");
    // a mended row loses its mark; the save goes out once nothing is refused
    fireEvent.change(field("server-port"), { target: { value: "25570" } });
    expect(mark("server-port")).toBeNull();
    expect(mark("max-players")).toBe("max-players는 1 이상이어야 해요.");
    fireEvent.change(field("max-players"), { target: { value: "30" } });
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(names()).toContain("save_server_properties"));
    expect(calls.find(([c]) => c === "save_server_properties")![1].properties).toEqual(
      expect.arrayContaining([{ key: "server-port", value: "25570" }, { key: "max-players", value: "30" }]),
    );
  });

  it.each([
    [{ kind: "number", value: "abc", min: 1, max: 10 }, "k에는 숫자만 입력할 수 있어요. 지금 값: abc"],
    [{ kind: "number", value: " +7 ", min: 1, max: 10 }, null],
    [{ kind: "number", value: "99999999999999999999", min: null, max: null }, "k에는 숫자만 입력할 수 있어요. 지금 값: 99999999999999999999"],
    [{ kind: "toggle", value: "yes" }, "k는 true 또는 false만 입력할 수 있어요."],
    [{ kind: "choice", value: "hard", options: ["easy", "normal"] }, "k에는 easy, normal 중 하나만 입력할 수 있어요."],
    [{ kind: "text", value: "a\nb" }, "k에는 줄 바꿈을 입력할 수 없어요."],
  ])("a %o row is refused as the back end would: %s", async (row, text) => {
    const { rowRefusal } = await import("../properties/rows");
    expect(rowRefusal({ key: "k", options: [], min: null, max: null, common: false, ...row } as never)).toBe(text);
  });

  it("the icon card sets the picked picture, shares it with the list, deletes it, and hides while searching", async () => {
    const PICTURE = "data:image/png;base64,iVBORw0KGgo=";
    await withBridge((c) => (c === "read_server_properties" ? rows : c === "get_server_icon" ? null : c === "set_server_icon" ? PICTURE : null));
    const picked: unknown[] = [];
    window.ovBridge = fakeWindowShell(window.ovBridge!.invoke, async (options) => (picked.push(options), "/home/me/pic.webp"));
    const { PropertiesTab } = await import("../properties/PropertiesTab");
    const { serverIcons, askMissingIcons } = await import("../servers/icons");
    const { notices } = await import("../shell/notices");
    askMissingIcons(["s1", "s1"]);
    await waitFor(() => expect(serverIcons.get()).toEqual({ s1: "" }));
    askMissingIcons(["s1"]);
    expect(names().filter((c) => c === "get_server_icon")).toHaveLength(1);
    const { container } = render(<PropertiesTab server={server()} />);
    await screen.findByText("서버 아이콘");
    expect(container.querySelector(".props-toc")!.textContent).toContain("일반 2");
    expect(screen.queryByRole("button", { name: "삭제" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "사진 선택" }));
    await waitFor(() => expect(notices.get().text).toBe("서버 아이콘을 바꿨어요! 64x64로 맞춰 저장했어요."));
    expect(picked).toMatchObject([{ title: "서버 아이콘으로 쓸 사진 선택", filters: [{ name: "사진", extensions: ["png", "jpg", "jpeg", "webp"] }] }]);
    expect(calls.find(([c]) => c === "set_server_icon")![1]).toEqual({ id: "s1", source: "/home/me/pic.webp" });
    expect(serverIcons.get().s1).toBe(PICTURE);
    expect(container.querySelector(".icon-card img")!.getAttribute("src")).toBe(PICTURE);
    fireEvent.click(screen.getByRole("button", { name: "삭제" }));
    await waitFor(() => expect(notices.get().text).toBe("서버 아이콘을 삭제했어요."));
    expect(serverIcons.get().s1).toBe("");
    fireEvent.change(screen.getByPlaceholderText("설정 찾기 — 이름·원래 이름·설명"), { target: { value: "rcon" } });
    expect(screen.queryByText("서버 아이콘")).toBeNull();
  });
});

describe("tasks", () => {
  it("keeps the editor open with the back end's refusal", async () => {
    await withBridge((c) => (c === "list_tasks" ? [] : c === "save_task" ? new Error("명령어를 보낼 서버를 선택해주세요.") : null));
    const { TasksScreen } = await import("./TasksScreen");
    const { notices } = await import("../shell/notices");
    render(<TasksScreen />);
    fireEvent.click(screen.getAllByRole("button", { name: "작업 추가" })[0]);
    fireEvent.change(screen.getByPlaceholderText("예: 새벽에 자동 저장"), { target: { value: "저장" } });
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    // the refusal stands by the server field, inside the editor, and not in the corner
    const said = await screen.findByRole("alert");
    expect(said.textContent).toBe("명령어를 보낼 서버를 선택해주세요.");
    expect(said.closest("form.task-editor")).not.toBeNull();
    const server = screen.getByRole("combobox", { name: "어느 서버에" });
    expect(server.getAttribute("aria-invalid")).toBe("true");
    expect(server.getAttribute("aria-describedby")).toBe(said.id);
    expect(screen.getByPlaceholderText("예: 새벽에 자동 저장").getAttribute("aria-invalid")).toBeNull();
    expect(notices.get().error).toBeNull();
    expect(calls.find(([c]) => c === "save_task")![1].task).toMatchObject({ name: "저장", kind: "command", serverId: "", schedule: "interval", intervalMinutes: 60 });
    expect((screen.getByPlaceholderText("예: 새벽에 자동 저장") as HTMLInputElement).value).toBe("저장");
    // closing the editor takes the refusal with it
    fireEvent.click(screen.getByRole("button", { name: "취소" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("puts a refusal about no one field above the editor's buttons, and takes a field's away once it is edited", async () => {
    let refusal = "작업 이름을 적어주세요.";
    await withBridge((c) => (c === "list_tasks" ? [] : c === "save_task" ? new Error(refusal) : null));
    const { TasksScreen } = await import("./TasksScreen");
    render(<TasksScreen />);
    fireEvent.click(screen.getAllByRole("button", { name: "작업 추가" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    const name = screen.getByPlaceholderText("예: 새벽에 자동 저장");
    await waitFor(() => expect(name.getAttribute("aria-invalid")).toBe("true"));
    fireEvent.change(name, { target: { value: "새벽" } });
    expect(name.getAttribute("aria-invalid")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    refusal = "작업 목록을 저장할 수 없어요: disk full";
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    const said = await screen.findByRole("alert");
    expect(said.textContent).toBe(refusal);
    expect(said.nextElementSibling?.className).toBe("dialog-buttons");
  });

  it("an answer of its 30-second round that is no list shows no task and breaks nothing", async () => {
    const task = { id: "a", name: "새벽 점검", serverId: "", kind: "notify", command: "", message: "점검", schedule: "interval", intervalMinutes: 60, dailyTime: "04:00", enabled: true, lastRunAt: 0 };
    await withBridge(() => null);
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    try {
      const { TasksScreen } = await import("./TasksScreen");
      const { taskList } = await import("./lists");
      taskList.set([task] as never);
      render(<TasksScreen />);
      screen.getByText("새벽 점검");
      await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
      expect(names()).toContain("list_tasks");
      expect(taskList.get()).toEqual([]);
      screen.getByText("아직 작업이 없어요.");
    } finally {
      focus.mockRestore();
    }
  });

  it("shows each task's next run: a daily one saved after its time at that time tomorrow, a new interval one soon", async () => {
    const saved = new Date(2024, 5, 1, 9, 54).getTime() / 1000;
    const base = { serverId: "", kind: "notify", command: "", message: "점검", intervalMinutes: 60, dailyTime: "04:00", enabled: true };
    const tasks = [
      { ...base, id: "a", name: "새벽 점검", schedule: "daily", lastRunAt: saved },
      { ...base, id: "b", name: "자주 점검", schedule: "interval", lastRunAt: 0 },
      { ...base, id: "c", name: "꺼 둔 점검", schedule: "interval", lastRunAt: 0, enabled: false },
    ];
    await withBridge((c) => (c === "list_tasks" ? tasks : null));
    vi.useFakeTimers({ now: (saved + 60) * 1000, toFake: ["Date"] });
    const { TasksScreen } = await import("./TasksScreen");
    const { taskList } = await import("./lists");
    const { formatDateTime } = await import("../i18n/runtime");
    taskList.set(tasks as never);
    const { container } = render(<TasksScreen />);
    const line = (name: string) => [...container.querySelectorAll(".screen-row")].find((r) => r.textContent!.includes(name))!.querySelector("small")!.textContent;
    expect(line("새벽 점검")).toBe(`점검 · 매일 04:00 · 다음: ${formatDateTime(new Date(2024, 5, 2, 4, 0).getTime() / 1000)}`);
    expect(line("자주 점검")).toBe("점검 · 60분마다 · 곧 해요");
    expect(line("꺼 둔 점검")).toBe("점검 · 60분마다");
  });
});

describe("sidebar screens before their first answer", () => {
  it.each([
    ["tasks", "list_tasks", "아직 작업이 없어요."],
    ["Java processes", "list_java_processes", "지금 돌고 있는 Java가 없어요."],
  ] as const)("%s say they are loading, then that there is nothing", async (_, command, empty) => {
    let answer: (value: unknown) => void = () => {};
    await withBridge((c) => (c === command ? new Promise((done) => (answer = done)) : null));
    const { TasksScreen } = await import("./TasksScreen");
    const { JavaScreen } = await import("./JavaScreen");
    const { reloadJava } = await import("./lists");
    render(command === "list_tasks" ? <TasksScreen /> : <JavaScreen />);
    // the Java list is the sidebar's, asked as the screen opens
    if (command === "list_java_processes") void reloadJava();
    await waitFor(() => expect(names()).toContain(command));
    screen.getByText("불러오는 중…");
    expect(screen.queryByText(empty)).toBeNull();
    await act(async () => answer([]));
    await screen.findByText(empty);
    expect(screen.queryByText("불러오는 중…")).toBeNull();
  });
});

describe("trend chart", () => {
  it("waits with one sample and draws an SVG with two, the low TPS stretch in the threshold style", async () => {
    await withBridge(() => null);
    const { TrendChart } = await import("../monitor/TrendChart");
    const view = render(<TrendChart label="TPS" unit="" maximum={20} threshold={18} digits={1} samples={[{ at: 0, value: 19.5 }]} />);
    screen.getByText("잠시 뒤부터 그래프가 그려져요. 몇 초 간격으로 값을 모아요.");
    view.rerender(<TrendChart label="TPS" unit="" maximum={20} threshold={18} digits={1} samples={[{ at: 0, value: 19.5 }, { at: 120, value: 12 }]} />);
    expect(view.container.querySelector("svg")?.getAttribute("aria-label")).toBe("TPS 최근 추이");
    expect(view.container.querySelectorAll("path.line.threshold")).toHaveLength(1);
    screen.getByText("최근 2회 · 2분");
  });

  it("names the newest reading in its head, as the figures above do, without drawing its line anew", async () => {
    await withBridge(() => null);
    const { TrendChart } = await import("../monitor/TrendChart");
    const samples = [{ at: 100, value: 0 }, { at: 120, value: 0 }, { at: 145, value: 0 }];
    const view = render(<TrendChart label="CPU" unit="%" maximum={100} digits={0} samples={samples} now={{ value: 0.3, text: "0.3%" }} />);
    const head = () => view.container.querySelector("figcaption")!.textContent;
    expect(head()).toBe("CPU 0.3% 평균 0% · 최고 0%");
    screen.getByText("최근 3회 · 45초");
    const line = view.container.querySelector("path.line")!;
    view.rerender(<TrendChart label="CPU" unit="%" maximum={100} digits={0} samples={[...samples]} now={{ value: 1.6, text: "1.6%" }} />);
    expect(head()).toBe("CPU 1.6% 평균 0% · 최고 2%");
    expect(view.container.querySelector("path.line")).toBe(line);
    // samples of one second say no span
    view.rerender(<TrendChart label="CPU" unit="%" maximum={100} digits={0} samples={[{ at: 100, value: 0 }, { at: 100, value: 1 }]} now={{ value: 1.6, text: "1.6%" }} />);
    expect(view.container.querySelector(".chart-scale span:nth-child(2)")!.textContent).toBe("최근 2회");
    // with no figure shown the head is the samples' own
    view.rerender(<TrendChart label="CPU" unit="%" maximum={100} digits={0} samples={samples} />);
    expect(head()).toBe("CPU 0% 평균 0% · 최고 0%");
  });
});

// Browser mode of the bridge against a mocked web server.
import { describe, expect, it, vi } from "vitest";
import { createWebBridge, createWindowBridge, downloadBase64, EVENTS_MISSED, followCursor, type SessionStore, type WindowBridge } from "./bridge";

type Reply = { status?: number; body?: unknown; raw?: string };

function server(replies: (url: string, init?: RequestInit) => Reply | Promise<Reply>) {
  const calls: { url: string; init?: RequestInit }[] = [];
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    const r = await replies(url, init);
    const text = r.raw ?? JSON.stringify(r.body ?? {});
    return new Response(text, { status: r.status ?? 200 });
  });
  return { fetch: fetch as unknown as typeof globalThis.fetch, calls };
}

function memorySession(token = ""): SessionStore & { value: string } {
  return {
    value: token,
    get() {
      return this.value;
    },
    set(t) {
      this.value = t;
    },
  };
}

const header = (init: RequestInit | undefined, name: string) => new Headers(init?.headers).get(name);

describe("browser mode calls", () => {
  it("posts the arguments with the session and resolves with the bare value", async () => {
    const web = server(() => ({ body: { value: { ok: 1 } } }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("tok") });
    await expect(bridge.call("rename_instance", { input: { id: "a", name: "b" } })).resolves.toEqual({ ok: 1 });
    const { url, init } = web.calls[0];
    expect(url).toBe("/api/rename_instance");
    expect(init?.method).toBe("POST");
    expect(header(init, "x-qd-session")).toBe("tok");
    expect(header(init, "content-type")).toBe("application/json");
    expect(init?.body).toBe('{"input":{"id":"a","name":"b"}}');
  });

  it("sends {} for a command without arguments and resolves undefined without a value", async () => {
    const web = server(() => ({ body: {} }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession() });
    await expect(bridge.call("list_instances")).resolves.toBeUndefined();
    expect(web.calls[0].init?.body).toBe("{}");
  });

  it.each([
    ["a refusal of the gate arrives with 200", { status: 200, body: { error: "관리자만 할 수 있어요." } }, "관리자만 할 수 있어요."],
    ["503 with its own text", { status: 503, body: { error: "바빠요" } }, "바빠요"],
    ["503 without text", { status: 503, raw: "busy" }, "앱이 잠깐 바빠요. 다른 일이 끝나면 다시 해주세요."],
    ["401", { status: 401, raw: "" }, "로그인이 풀렸어요. 다시 로그인해주세요."],
    ["403", { status: 403, body: {} }, "이 서버를 다룰 권한이 없어요."],
    ["other status", { status: 500, raw: "<html>" }, "list_instances를 부를 수 없어요. (500)"],
  ])("rejects with a text: %s", async (_, reply, text) => {
    const web = server(() => reply);
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession() });
    await expect(bridge.call("list_instances")).rejects.toBe(text);
  });

  it("a network failure rejects with a text, not an Error", async () => {
    const fetch = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    }) as unknown as typeof globalThis.fetch;
    const bridge = createWebBridge({ fetch, session: memorySession() });
    const error = await bridge.call("app_version").catch((e: unknown) => e);
    expect(typeof error).toBe("string");
    expect(error).toContain("Failed to fetch");
  });
});

describe("browser mode events", () => {
  it("long-polls from 0, follows the cursor, also below the one sent after a restart, and backs off on failures", async () => {
    const waits: number[] = [];
    const seen: unknown[] = [];
    let step = 0;
    let finish!: () => void;
    const done = new Promise<void>((r) => (finish = r));
    const web = server(async (url) => {
      step++;
      if (step === 1) return { body: { at: 5, events: [{ event: "server-status", payload: { a: 1 } }, { event: "other", payload: 0 }] } };
      if (step === 2) return { status: 500, raw: "" };
      if (step === 3) return { status: 502, raw: "" };
      // the program restarted: this answer holds what its new run queued since the page asked
      if (step === 4) return { body: { at: 2, events: [{ event: "server-status", payload: { b: 2 } }] } };
      finish();
      return new Promise<Reply>(() => {}); // hold the last poll open
      void url;
    });
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("t"), sleep: async (ms) => void waits.push(ms) });
    const first = vi.fn((p: unknown) => seen.push(["first", p]));
    const second = vi.fn((p: unknown) => seen.push(["second", p]));
    await bridge.listen("server-status", first);
    const off = await bridge.listen("server-status", second);
    await done;
    off();
    expect(web.calls.map((c) => c.url)).toEqual([
      "/api-events?after=0",
      "/api-events?after=5",
      "/api-events?after=5",
      "/api-events?after=5",
      "/api-events?after=2",
    ]);
    expect(header(web.calls[0].init, "x-qd-session")).toBe("t");
    expect(web.calls[0].init?.cache).toBe("no-store");
    expect(waits).toEqual([500, 1000]);
    expect(seen).toEqual([
      ["first", { a: 1 }], ["second", { a: 1 }], ["first", { b: 2 }], ["second", { b: 2 }],
    ]);
  });

  it("after a restart: tells of the refusal once, backs off, and a new sign-in resumes at once with the new run's first event", async () => {
    const waits: number[] = [];
    const heard: string[] = [];
    let step = 0;
    let finish!: () => void;
    const done = new Promise<void>((r) => (finish = r));
    const web = server(async (url, init) => {
      if (url === "/login") return { body: { session: "new" } };
      step++;
      if (step === 1) return { body: { at: 9, events: [] } };
      // the program restarted: the old session is unknown until the page signs in again
      if (header(init, "x-qd-session") === "old") return { status: 401, body: { error: "로그인이 풀렸어요. 다시 로그인해주세요." } };
      if (url === "/api-events?after=9") return { body: { at: 1, events: [{ event: "server-status", payload: "first" }] } };
      finish();
      return new Promise<Reply>(() => {});
    });
    const session = memorySession("old");
    let bridge!: ReturnType<typeof createWebBridge>;
    // the third wait would last for ever: only the new sign-in ends it
    const sleep = (ms: number) => {
      waits.push(ms);
      if (waits.length < 3) return Promise.resolve();
      void bridge.login("owner", "pw");
      return new Promise<void>(() => {});
    };
    bridge = createWebBridge({ fetch: web.fetch, session, sleep });
    bridge.onSignedOut(() => heard.push("signed out"));
    await bridge.listen("server-status", (p) => heard.push(String(p)));
    await done;
    expect(heard).toEqual(["signed out", "first"]);
    expect(waits).toEqual([500, 1000, 1500]);
    expect(web.calls.map((c) => c.url).filter((u) => u.startsWith("/api-events"))).toEqual([
      "/api-events?after=0", "/api-events?after=9", "/api-events?after=9", "/api-events?after=9",
      "/api-events?after=9", "/api-events?after=1",
    ]);
  });

  it("tells the page it missed events and reads on from the answer's cursor", async () => {
    const heard: string[] = [];
    let step = 0;
    let finish!: () => void;
    const done = new Promise<void>((r) => (finish = r));
    const web = server(async () => {
      step++;
      if (step === 1) return { body: { at: 3, events: [] } };
      if (step === 2) return { body: { at: 4100, events: [], missed: true } };
      if (step === 3) return { body: { at: 4101, events: [{ event: "log:batch", payload: ["next"] }] } };
      finish();
      return new Promise<Reply>(() => {});
    });
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("t") });
    await bridge.listen(EVENTS_MISSED, () => heard.push("missed"));
    await bridge.listen("log:batch", (p) => heard.push(String(p)));
    await done;
    expect(heard).toEqual(["missed", "next"]);
    expect(web.calls.map((c) => c.url)).toEqual(["/api-events?after=0", "/api-events?after=3", "/api-events?after=4100", "/api-events?after=4101"]);
  });

  it("moves the cursor to the answer's, also below the one sent after a restart", () => {
    expect([
      followCursor(0, 0), followCursor(0, 4), followCursor(4, 4), followCursor(4, 9), followCursor(9, 3), followCursor(9, 0), followCursor(7, undefined),
    ]).toEqual([0, 4, 4, 9, 3, 0, 7]);
  });
});

describe("login, session and uploads", () => {
  it("stores the session after a login and sends it from then on", async () => {
    const session = memorySession();
    const web = server((url) => (url === "/login" ? { body: { session: "new" } } : { body: { value: 1 } }));
    const bridge = createWebBridge({ fetch: web.fetch, session });
    await expect(bridge.login("kim", " pw ")).resolves.toBe("");
    expect(web.calls[0].init?.body).toBe('{"name":"kim","password":" pw "}');
    expect(session.value).toBe("new");
    await bridge.call("app_version");
    expect(header(web.calls[1].init, "x-qd-session")).toBe("new");
  });

  it("shows the server's refusal as it comes", async () => {
    const web = server(() => ({ status: 403, body: { error: "앱에서 계정을 먼저 만들어주세요." } }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession() });
    await expect(bridge.login("a", "b")).resolves.toBe("앱에서 계정을 먼저 만들어주세요.");
  });

  it.each([
    [200, true],
    [401, false],
  ])("whoami %i means logged in: %s", async (status, alive) => {
    const web = server(() => ({ status, body: {} }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("x") });
    await expect(bridge.checkLogin()).resolves.toBe(alive);
    expect(web.calls[0].url).toBe("/whoami");
  });

  it.each([
    [200, { name: "keeper", role: "매니저" }, "매니저"],
    [200, { name: "owner", role: "관리자" }, "관리자"],
    [200, { name: "odd", role: 7 }, ""],
    [401, { error: "로그인해주세요." }, ""],
  ])("whoami %i with %j leaves the role %j", async (status, body, role) => {
    const web = server(() => ({ status, body }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("x") });
    await bridge.checkLogin();
    expect(bridge.role).toBe(role);
  });

  it("uploads the raw bytes under the file's encoded name", async () => {
    const web = server(() => ({ body: { value: "stored-1" } }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession("s") });
    const file = new File(["abc"], "내 서버.jar");
    await expect(bridge.uploadFile(file)).resolves.toBe("stored-1");
    expect(web.calls[0].url).toBe(`/upload?name=${encodeURIComponent("내 서버.jar")}`);
    expect(header(web.calls[0].init, "content-type")).toBe("application/octet-stream");
  });

  it("a failed upload names the file when the server gives no text", async () => {
    const web = server(() => ({ status: 500, raw: "x" }));
    const bridge = createWebBridge({ fetch: web.fetch, session: memorySession() });
    await expect(bridge.uploadFile(new File(["a"], "a.jar"))).rejects.toBe("a.jar를 올리지 못했어요.");
  });
});

describe("window mode", () => {
  it("passes calls to the shell and keeps its error text a string", async () => {
    const shell = {
      invoke: vi.fn(async (command: string) => {
        if (command === "bad") throw new Error("서버를 찾을 수 없어요.");
        return 7;
      }),
      listen: vi.fn(),
      window: {},
    } as unknown as WindowBridge;
    const bridge = createWindowBridge(shell);
    await expect(bridge.call("good")).resolves.toBe(7);
    expect(shell.invoke).toHaveBeenCalledWith("good", {});
    await expect(bridge.call("bad")).rejects.toBe("서버를 찾을 수 없어요.");
  });
});

describe("a download handed to the browser", () => {
  it.each([
    ["without a type, as plain bytes", undefined, "application/octet-stream"],
    ["with the type it was given", "application/zip", "application/zip"],
  ])("%s, under its name, its address let go 10 s later", (_what, type, expected) => {
    vi.useFakeTimers();
    const made: Blob[] = [];
    const revoked: string[] = [];
    const clicked: string[] = [];
    const create = vi.fn((blob: Blob) => (made.push(blob), "blob:one"));
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: (u: string) => revoked.push(u) });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(`${this.download} ${this.href}`);
    });
    try {
      downloadBase64("pack.mrpack", btoa("PK\u0003\u0004"), type);
      expect(clicked).toEqual(["pack.mrpack blob:one"]);
      expect(made[0].type).toBe(expected);
      expect(made[0].size).toBe(4);
      vi.advanceTimersByTime(9_999);
      expect(revoked).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(revoked).toEqual(["blob:one"]);
    } finally {
      click.mockRestore();
      vi.useRealTimers();
    }
  });
});

describe("window calls made together", () => {
  it("go in one message and come back to each caller; one alone, or none made together, goes as it is", async () => {
    vi.resetModules();
    const sent: unknown[] = [];
    const { fakeWindowShell } = await import("./test-shell");
    window.ovBridge = {
      ...fakeWindowShell(async (command) => (sent.push(command), `${command}.`)),
      invokeAll: async (calls: [string, Record<string, unknown>][]) => {
        sent.push(calls);
        return calls.map(([command]) => (command === "bad" ? { err: "안 돼요." } : { ok: `${command}!` }));
      },
    };
    try {
      const { call, together } = await import("./bridge");
      const [a, bad, inner] = together(() => [call("a", { id: 1 }), call("bad"), together(() => call("c"))]);
      await expect(a).resolves.toBe("a!");
      await expect(bad).rejects.toBe("안 돼요.");
      await expect(inner).resolves.toBe("c!");
      expect(sent).toEqual([[["a", { id: 1 }], ["bad", {}], ["c", {}]]]);
      sent.length = 0;
      await expect(together(() => call("d"))).resolves.toBe("d.");
      await expect(call("e")).resolves.toBe("e.");
      expect(together(() => 7)).toBe(7);
      expect(sent).toEqual(["d", "e"]);
    } finally {
      delete window.ovBridge;
    }
  });

  it("all fail with the message's failure", async () => {
    vi.resetModules();
    const { fakeWindowShell } = await import("./test-shell");
    window.ovBridge = { ...fakeWindowShell(async () => null), invokeAll: async () => Promise.reject("응답을 읽을 수 없어요.") };
    try {
      const { call, together } = await import("./bridge");
      const both = together(() => [call("a"), call("b")]);
      for (const p of both) await expect(p).rejects.toBe("응답을 읽을 수 없어요.");
    } finally {
      delete window.ovBridge;
    }
  });
});

describe("standing rounds of the window", () => {
  it("write down the calls without making them, and end even when ended before the window took them", async () => {
    vi.resetModules();
    const made: string[] = [];
    const ended: number[] = [];
    let took: (() => void) | null = null;
    const { fakeWindowShell } = await import("./test-shell");
    window.ovBridge = {
      ...fakeWindowShell(async (command) => (made.push(command), null)),
      round: (_calls, ms) => new Promise((resolve) => (took = () => resolve(() => ended.push(ms)))),
    };
    try {
      const { call, callsOf, standingRound, standingRounds } = await import("./bridge");
      expect(standingRounds).toBe(true);
      const calls = callsOf(() => [call("a", { id: "x" }), call("b")]);
      expect(calls).toEqual([["a", { id: "x" }], ["b", {}]]);
      expect(made).toEqual([]);
      const heard: unknown[] = [];
      const end = standingRound(calls, 1000, {}, (answers) => heard.push(answers))!;
      end();
      took!();
      await vi.waitFor(() => expect(ended).toEqual([1000]));
    } finally {
      delete window.ovBridge;
    }
  });
});

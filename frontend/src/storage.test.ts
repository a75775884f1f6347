// Keys of the product's former name move to their new form at start; a
// browser that refuses its storage outright still gets every default.
import { afterEach, describe, expect, it } from "vitest";
import { sessionStorageStore } from "./bridge";
import { chooseStartLanguage } from "./i18n/runtime";
import { migrateLegacyKeys, readKey, writeKey } from "./storage";
import { applyTheme, readStoredTheme } from "./theme/theme";
import { storedChoices } from "./transfer/model";

afterEach(() => localStorage.clear());

describe("former keys", () => {
  it("move over unless the new key already holds a value; the build name's keys stay", () => {
    localStorage.setItem("vaskelduf-sftp-left", "ssh:h1");
    localStorage.setItem("vaskelduf-claude-mode", "terminal");
    localStorage.setItem("drovank-claude-mode", "chat");
    localStorage.setItem("ostrivelkane-theme", "light");
    migrateLegacyKeys();
    expect(localStorage.getItem("drovank-sftp-left")).toBe("ssh:h1");
    expect(localStorage.getItem("drovank-claude-mode")).toBe("chat");
    expect(localStorage.getItem("vaskelduf-sftp-left")).toBeNull();
    expect(localStorage.getItem("vaskelduf-claude-mode")).toBeNull();
    expect(localStorage.getItem("ostrivelkane-theme")).toBe("light");
  });

  it("ends silently on a storage that refuses", () => {
    const refusing = { get length(): number { throw new Error("denied"); } } as unknown as Storage;
    expect(() => migrateLegacyKeys(refusing)).not.toThrow();
  });
});

describe("a browser that will not hand out its storage", () => {
  const kinds = ["localStorage", "sessionStorage"] as const;
  const saved = kinds.map((kind) => [kind, Object.getOwnPropertyDescriptor(globalThis, kind)] as const);
  afterEach(() => {
    for (const [kind, descriptor] of saved) if (descriptor) Object.defineProperty(globalThis, kind, descriptor);
  });
  const refuse = () => {
    for (const kind of kinds) {
      Object.defineProperty(globalThis, kind, { configurable: true, get() { throw new DOMException("The document is sandboxed", "SecurityError"); } });
    }
  };

  it.each<[string, () => unknown, unknown]>([
    ["a stored key", () => readKey("ostrivelkane-rail"), null],
    ["the theme", () => readStoredTheme(), "dark"],
    ["the start language", () => chooseStartLanguage(), "ko"],
    ["the web session", () => sessionStorageStore().get(), ""],
    ["the transfer panes", () => storedChoices([{ id: "local", label: "", short: "", side: { kind: "local" } }]), { left: "local", right: "" }],
  ])("reads %s as its default", (_what, read, expected) => {
    refuse();
    expect(read()).toEqual(expected);
  });

  it("skips the writes, copies nothing and still applies the chosen theme", () => {
    refuse();
    expect(() => {
      writeKey("ostrivelkane-rail", "compact");
      migrateLegacyKeys();
      applyTheme("light");
    }).not.toThrow();
    expect(document.documentElement.dataset.theme).toBe("light");
  });
});

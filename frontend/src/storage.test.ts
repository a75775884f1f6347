// Keys of the product's former name move to their new form at start.
import { afterEach, describe, expect, it } from "vitest";
import { migrateLegacyKeys } from "./storage";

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

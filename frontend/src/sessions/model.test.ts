import { describe, expect, it } from "vitest";
import type { PanelHostView, SshHostView } from "../bindings";
import {
  canSaveSsh, changeSshDraft, editPanelDraft, editSshDraft, missingPermissions, newPanelDraft, newSshDraft, panelFormReady, panelKeyMissing,
  panelKeys, pickerPath, pickerUp, portOf, sshRecord,
} from "./model";

const stored: SshHostView = {
  id: "host-1", name: "", address: "10.0.0.5", port: 2222, username: "me", auth: "", keyPath: "/k", fingerprint: "SHA256:abc", root: "/srv", hasSecret: true,
};

describe("SSH working copy", () => {
  it("starts a new host with a base-36 id, port 22, password and nothing confirmed", () => {
    const d = newSshDraft(1_700_000_000_000);
    expect(d).toMatchObject({ id: "host-" + (1_700_000_000_000).toString(36), port: 22, auth: "password", fingerprint: "", existing: false });
  });

  it("edits a stored host with an empty secret and key auth when none was stored", () => {
    expect(editSshDraft(stored)).toMatchObject({ id: "host-1", auth: "key", secret: "", existing: true, fingerprint: "SHA256:abc" });
  });

  it("saving needs address, user name and a fingerprint; a new address or port asks for the key again", () => {
    const d = { ...newSshDraft(), address: "10.0.0.5", username: "me" };
    expect(canSaveSsh(d)).toBe(false);
    const confirmed = changeSshDraft(d, { fingerprint: "SHA256:x" });
    expect(canSaveSsh(confirmed)).toBe(true);
    expect(canSaveSsh(changeSshDraft(confirmed, { name: "box", secret: "s" }))).toBe(true);
    expect(canSaveSsh(changeSshDraft(confirmed, { address: "10.0.0.6" }))).toBe(false);
    expect(canSaveSsh(changeSshDraft(confirmed, { port: 2200 }))).toBe(false);
    expect(canSaveSsh(changeSshDraft(confirmed, { port: 22 }))).toBe(true);
  });

  it("sends trimmed fields, the address as the name when it is empty, and never the secret", () => {
    const record = sshRecord({ ...editSshDraft(stored), address: " 10.0.0.5 ", username: " me ", root: " /srv ", secret: "pw" });
    expect(record).toEqual({ id: "host-1", name: "10.0.0.5", address: "10.0.0.5", port: 2222, username: "me", auth: "key", keyPath: "/k", fingerprint: "SHA256:abc", root: "/srv" });
  });

  it.each([["", 22], ["0", 22], ["2222", 2222], ["70000", 22]])("port %s becomes %i", (text, port) => expect(portOf(text)).toBe(port));

  it("the folder picker shows the parent of the first entry for the home folder and goes up by segments", () => {
    expect(pickerPath("", [{ path: "/home/me/a" }])).toBe("/home/me");
    expect(pickerPath("", [])).toBe("");
    expect(pickerPath("/srv", [{ path: "/srv/x" }])).toBe("/srv");
    expect(pickerUp("/home/me")).toBe("/home");
    expect(pickerUp("/home")).toBe("/");
    expect(pickerUp("/")).toBeNull();
    expect(pickerUp("")).toBeNull();
  });
});

describe("panel working copy", () => {
  const view = (role: "user" | "admin", hasKey: boolean, hasAppKey: boolean): PanelHostView => ({ id: "panel-1", name: "p", url: "http://p", role, hidden: [], hasKey, hasAppKey });

  it.each([
    ["a new user host without an account key", { ...newPanelDraft(), url: "http://p" }, false],
    ["a new user host with an account key", { ...newPanelDraft(), url: "http://p", key: "k" }, true],
    ["a new admin host with only an account key", { ...newPanelDraft(), url: "http://p", role: "admin", key: "k" }, false],
    ["a new admin host with an Application key", { ...newPanelDraft(), url: "http://p", role: "admin", appKey: "a" }, true],
    ["an existing host with empty key fields", editPanelDraft(view("admin", false, true)), true],
    ["any host without an address", { ...editPanelDraft(view("user", true, false)), url: " " }, false],
  ] as const)("%s can be tested and saved: %s", (_name, draft, ready) => {
    expect(panelFormReady(draft)).toBe(ready);
  });

  it("sends empty keys as null and the Application key only for admin", () => {
    expect(panelKeys({ ...newPanelDraft(), key: "  ", appKey: "a" })).toEqual({ key: null, appKey: null });
    expect(panelKeys({ ...newPanelDraft(), role: "admin", key: " k ", appKey: " a " })).toEqual({ key: "k", appKey: "a" });
  });

  it("marks the key the role needs as missing", () => {
    expect(panelKeyMissing(view("admin", true, false))).toBe(true);
    expect(panelKeyMissing(view("user", false, true))).toBe(true);
    expect(panelKeyMissing(view("user", true, false))).toBe(false);
  });

  it("names the missing permissions in order, and nothing for an empty list", () => {
    expect(missingPermissions([])).toBeNull();
    expect(missingPermissions(["control.console", "file.read", "backup.read"])).toEqual(["켜기", "정지", "파일 저장"]);
    expect(missingPermissions(["control.console", "control.start", "control.stop", "file.read", "file.update", "backup.read"])).toEqual([]);
  });
});

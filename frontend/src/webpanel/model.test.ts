// The web panel's derived values and the playit status line.
import { describe, expect, it } from "vitest";
import type { Status } from "../bindings";
import { addressHost, EMPTY_PANEL, playitLine, portEntry, qrText, wayOf } from "./model";

describe("web panel values", () => {
  it.each([
    ["http://192.168.0.5:25566/", "192.168.0.5"],
    ["https://pc.local:8080", "pc.local"],
    ["", "?"],
    ["http://:25566/", "?"],
  ])("the address host of %j is %j", (address, host) => expect(addressHost(address)).toBe(host));

  it("draws the tunnel's address only once it is on and known", () => {
    const lan = { ...EMPTY_PANEL, address: "http://192.168.0.5:25566/" };
    expect(qrText(lan)).toBe(lan.address);
    expect(qrText({ ...lan, tunnel: true })).toBe(lan.address);
    expect(qrText({ ...lan, tunnel: false, tunnelAddress: "https://a.trycloudflare.com" })).toBe(lan.address);
    expect(qrText({ ...lan, tunnel: true, tunnelAddress: "https://a.trycloudflare.com" })).toBe("https://a.trycloudflare.com");
  });

  // a low port is the back end's to refuse: the entry keeps it
  it.each([
    ["25570", 25570],
    ["1024", 1024],
    ["65535", 65535],
    ["80", 80],
    ["1", 1],
    ["", 25566],
    ["  ", 25566],
    ["0", 25566],
    ["-5", 25566],
    ["65536", 25566],
    ["3.5", 25566],
    ["abc", 25566],
  ])("the port entry %j gives %d", (text, port) => expect(portEntry(text)).toBe(port));

  it("takes the way out from the stored wishes", () => {
    expect([wayOf({ wantOutside: false, direct: false }), wayOf({ wantOutside: true, direct: false }), wayOf({ wantOutside: false, direct: true })]).toEqual(["none", "tunnel", "direct"]);
  });
});

describe("playit status line", () => {
  const base: Status = { hasSecret: false, running: false, claim: null, tunnels: [], error: "" };
  const tunnel = { id: "t1", name: "mc", localPort: 25565, address: "a.joinmc.link", disabled: false };
  it.each<[string, Status | null, number, unknown]>([
    ["nothing loaded", null, 25565, { text: "loading" }],
    ["no account", base, 25565, { text: "hint" }],
    ["waiting claim", { ...base, claim: { url: "https://x/claim", state: "waiting", error: "" } }, 25565, { text: "waiting" }],
    ["rejected claim", { ...base, claim: { url: "", state: "rejected", error: "" } }, 25565, { text: "rejected" }],
    ["expired claim", { ...base, claim: { url: "", state: "expired", error: "" } }, 25565, { text: "expired" }],
    ["failed claim", { ...base, claim: { url: "", state: "error", error: "boom" } }, 25565, { text: "failed", error: "boom" }],
    ["linked, open, running", { ...base, hasSecret: true, running: true, tunnels: [tunnel] }, 25565, { text: "linked" }],
    ["linked, open, agent down", { ...base, hasSecret: true, tunnels: [tunnel] }, 25565, { text: "asleep" }],
    ["switched off in the dashboard", { ...base, hasSecret: true, running: true, tunnels: [{ ...tunnel, disabled: true }] }, 25565, { text: "disabled" }],
    ["another server's tunnel only", { ...base, hasSecret: true, running: true, tunnels: [tunnel] }, 25570, { text: "closed" }],
  ])("%s", (_name, state, port, line) => expect(playitLine(state, port)).toEqual(line));
});

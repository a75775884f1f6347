// A manager's browser loses the administrators' commands from every table, and
// every browser those that only the window runs.
import { describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "./test-shell";

describe("withholding the administrators' commands", () => {
  it("takes them out of the main and the content tables and leaves the rest", async () => {
    vi.resetModules();
    const { adminCommands } = await import("./bindings");
    const { api, withholdAdminCommands } = await import("./api");
    const { contentApi } = await import("./content/api");
    expect(api.duplicateInstance).toBeTypeOf("function");
    expect(contentApi.restoreBackup).toBeTypeOf("function");
    withholdAdminCommands();
    for (const table of [api, contentApi] as Record<string, unknown>[])
      for (const name of adminCommands) if (name in table) expect(table[name], name).toBeUndefined();
    expect(api.duplicateInstance).toBeUndefined();
    expect(api.createInstance).toBeUndefined();
    expect(contentApi.restoreBackup).toBeUndefined();
    // what a manager may run on its own server stays
    expect(api.renameInstance).toBeTypeOf("function");
    expect(api.startInstance).toBeTypeOf("function");
    expect(contentApi.createBackup).toBeTypeOf("function");
  });
});

describe("what only the window runs", () => {
  const tablesOf = async () => {
    const [{ api }, { contentApi }, { panelApi }, { placesApi }] = await Promise.all([import("./api"), import("./content/api"), import("./panel/model"), import("./places/places")]);
    return [api, contentApi, panelApi, placesApi] as Record<string, unknown>[];
  };

  it.each([
    ["a browser", false],
    ["the window", true],
  ])("%s: the tables hold a window-only command exactly when the page is the window's", async (_case, inWindow) => {
    vi.resetModules();
    if (inWindow) window.ovBridge = fakeWindowShell(async () => null);
    try {
      const { windowOnlyCommands } = await import("./bindings");
      const tables = await tablesOf();
      const held = windowOnlyCommands.filter((name) => tables.some((table) => name in table));
      // the screens ask the tables for these: playit's link, the panel's tabs, the folder, the hosts
      for (const name of ["playitClaim", "playitForget", "panelCall", "panelStartup", "openServerFolder", "setServersRoot", "scanRemoteServers", "syncPanelServers"])
        expect(held, name).toContain(name);
      for (const name of held)
        expect(tables.some((table) => typeof table[name] === "function"), name).toBe(inWindow);
      // what the web API runs stays in either
      expect(tables[0].playitExpose).toBeTypeOf("function");
      expect(tables[0].startInstance).toBeTypeOf("function");
    } finally {
      delete window.ovBridge;
    }
  });
});

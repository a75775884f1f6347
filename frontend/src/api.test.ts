// A manager's browser loses the administrators' commands from every table.
import { describe, expect, it, vi } from "vitest";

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

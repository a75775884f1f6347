// The console's RCON mode: a server the application did not start still takes
// commands over RCON when its server.properties allows it. The mode is decided
// when the palette opens a server's console, and holds until the next time.
import type { RconStatus } from "../bindings";
import { api } from "../api";
import type { ServerRow } from "../servers/state";
import { createStore, useStore } from "../store";
import type { ConsoleRow } from "./lines";
import { consoleLineStore } from "./store";

/** The server whose console sends over RCON, or null. */
export const rconServer = createStore<string | null>(null);

let asked = 0;

/** Decides the mode for the console the palette opens; off on any failure. */
export async function decideRconMode(server: ServerRow): Promise<void> {
  const ask = ++asked;
  rconServer.set(null);
  if (!api.getRconStatus) return;
  try {
    const status: RconStatus = await api.getRconStatus(server.id);
    // a later opening has decided meanwhile
    if (ask !== asked) return;
    if (status.enabled && status.hasPassword && server.status !== "running") rconServer.set(server.id);
  } catch {
    // no RCON: the console sends as it always does
  }
}

/** The rows an RCON exchange leaves in the console: the command, then each reply line. */
export function rconRows(serverId: string, command: string, reply: string): ConsoleRow[] {
  const row = (line: string, stream: string): ConsoleRow => ({ serverId, line, stream, noise: false, ansi: "" });
  const lines = reply.trim() ? reply.replace(/\n$/, "").split("\n").map((line) => row(line, "stdout")) : [];
  return [row(command, "input"), ...lines];
}

const overRcon = (chosen: string | null, serverId: string) => chosen === serverId && Boolean(api.sendRconCommand);

/** Whether a command to this server goes over RCON. */
export function sendsOverRcon(serverId: string): boolean {
  return overRcon(rconServer.get(), serverId);
}

/** The same, for a screen that redraws when the mode changes. */
export function useRconMode(serverId: string): boolean {
  return overRcon(useStore(rconServer), serverId);
}

/**
 * The console's one way to send a command: over RCON in RCON mode, the reply
 * added to the console here; else to the process, whose answer comes back as
 * console lines by itself.
 */
export async function sendServerCommand(serverId: string, command: string): Promise<void> {
  if (!sendsOverRcon(serverId)) {
    await api.sendConsoleCommand!(serverId, command);
    return;
  }
  const reply: string = await api.sendRconCommand!(serverId, command);
  consoleLineStore.append(rconRows(serverId, command, reply));
}

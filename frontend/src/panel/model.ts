// The panel's answers as the screens read them, and the requests they send,
// all through the pass-through command.
import { method, methods } from "../api";
import { translate } from "../i18n/runtime";

/** The panel's commands: the window's alone, so a browser has none of them. */
export const panelApi = methods({
  panelCall: method("panelCall"),
  panelStartup: method("panelStartup"),
  setPanelVariable: method("setPanelVariable"),
});

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Json = any;

export type PanelRequest = (method: string, path: string, body?: unknown) => Promise<Json>;

/** One host's requests; an empty answer or "null" reads as nothing. */
export function panelRequest(hostId: string): PanelRequest {
  return async (method, path, body) => {
    const text = await panelApi.panelCall!(hostId, method, path, body === undefined ? null : JSON.stringify(body));
    if (!text || text.trim() === "" || text.trim() === "null") return null;
    return JSON.parse(text);
  };
}

export function serverBasePath(server: { panelDaemon?: string; panelServer?: string }): string {
  return `/api/client/servers/${server.panelDaemon || "elytra"}/${server.panelServer ?? ""}`;
}

/** A list answer's rows: each element's attributes, or the element itself. */
export function rowsOf(answer: Json): Json[] {
  const data = answer?.data;
  if (!Array.isArray(data)) return [];
  return data.map((e) => (e && typeof e === "object" && "attributes" in e ? e.attributes : e));
}

export const PAGE_LIMIT = 50;

/** Every page of a list, at most fifty of them, whatever the panel says it has. */
export async function pageThrough(request: PanelRequest, path: string): Promise<Json[]> {
  const joiner = path.includes("?") ? "&" : "?";
  const rows: Json[] = [];
  for (let page = 1; page <= PAGE_LIMIT; page++) {
    const answer = await request("GET", `${path}${joiner}per_page=100&page=${page}`);
    const found = rowsOf(answer);
    rows.push(...found);
    const total = Number(answer?.meta?.pagination?.total_pages ?? 1);
    if (found.length === 0 || page >= total) break;
  }
  return rows;
}

/** Panel time texts as seconds since the epoch, 0 when unreadable. */
export function panelSeconds(text: unknown): number {
  if (typeof text !== "string" || !text) return 0;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : 0;
}

/** A figure the panel may leave out: absent, empty or not a number reads as "—". */
export function figureText(value: unknown): string {
  if (value === null || value === undefined || value === "") return "—";
  if (typeof value === "number" && !Number.isFinite(value)) return "—";
  return String(value);
}

/** A named thing by its name, else "#" and its id, else "—". */
export function nameOrId(name: unknown, id: unknown): string {
  if (typeof name === "string" && name !== "") return name;
  return figureText(id) === "—" ? "—" : `#${id}`;
}

/** A size in MB: from 1024 up in GB with one decimal; a missing size is "—". */
export function sizeText(mb: number | null | undefined): string {
  if (mb === null || mb === undefined || (mb as unknown) === "") return "—";
  const value = Number(mb);
  if (!Number.isFinite(value)) return "—";
  return value >= 1024 ? `${(value / 1024).toFixed(1)} GB` : `${value} MB`;
}

/** A CPU limit: 0 is no limit ("∞%"); a missing one is "—". */
export function cpuText(cpu: unknown): string {
  if (cpu === null || cpu === undefined || cpu === "") return "—";
  const value = Number(cpu);
  if (!Number.isFinite(value)) return "—";
  return value === 0 ? "∞%" : `${value}%`;
}

export interface Meter {
  fill: number;
  heat: "" | "warm" | "hot";
  text: string;
}

/** Used against the over-allocated capacity; the text names the node's own size. */
export function nodeMeter(used: number, size: number, overallocate: number): Meter {
  const capacity = size * (overallocate > 0 ? 1 + overallocate / 100 : 1);
  const fill = capacity > 0 ? Math.min(1, used / capacity) : 0;
  return { fill, heat: fill > 0.9 ? "hot" : fill > 0.7 ? "warm" : "", text: `${sizeText(used)} / ${sizeText(size)}` };
}

/** The typed confirmation: the trimmed answer must be the name exactly. */
export function nameConfirmed(answer: string | null, name: string): boolean | null {
  if (answer === null) return null;
  return answer.trim() === name;
}

export const LIMIT_FIELDS = ["memory", "disk", "cpu", "swap", "io", "databases", "allocations", "backups"] as const;
export type LimitField = (typeof LIMIT_FIELDS)[number];
export type LimitsForm = Record<LimitField, string>;

export function limitsForm(server: Json): LimitsForm {
  const limits = server?.limits ?? {};
  const features = server?.feature_limits ?? {};
  const text = (v: unknown, fallback: number) => String(v ?? fallback);
  return {
    memory: text(limits.memory, 0),
    disk: text(limits.disk, 0),
    cpu: text(limits.cpu, 0),
    swap: text(limits.swap, 0),
    io: text(limits.io, 500),
    databases: text(features.databases, 0),
    allocations: text(features.allocations, 0),
    backups: text(features.backups, 0),
  };
}

const number = (text: string) => {
  const n = Number(text.trim());
  return text.trim() !== "" && Number.isFinite(n) ? n : 0;
};

/** Which of an admin row's actions its figures allow: a row the panel sent without them offers none that would guess. */
export interface AdminRowActions {
  /** the build figures to start from and the allocation the panel wants back */
  limits: boolean;
  /** whether it is suspended now, which says which way the button goes */
  suspend: boolean;
  /** a name to ask about (and, for delete, to have typed) */
  reinstall: boolean;
  remove: boolean;
}

export function adminRowActions(server: Json): AdminRowActions {
  const limits = server?.limits;
  const figure = (v: unknown) => typeof v === "number" && Number.isFinite(v);
  const named = typeof server?.name === "string" && server.name.trim() !== "";
  return {
    limits: Boolean(limits && typeof limits === "object" && ["memory", "disk", "cpu"].every((k) => figure(limits[k])) && figure(server?.allocation)),
    suspend: typeof server?.suspended === "boolean" && named,
    reinstall: named,
    remove: named,
  };
}

/** The build body, or the refusal when memory, disk or CPU was left empty: 0 means no limit, a blank must not. */
export function limitsBody(server: Json, form: LimitsForm): { body: Json } | { error: string } {
  if ([form.memory, form.disk, form.cpu].some((v) => v.trim() === "")) {
    return { error: translate("비워 둔 칸이 있어요. 제한 없음은 0으로 적어주세요.") };
  }
  return {
    body: {
      allocation: server?.allocation,
      memory: number(form.memory),
      swap: number(form.swap),
      disk: number(form.disk),
      io: Math.min(1000, Math.max(10, number(form.io))),
      cpu: number(form.cpu),
      threads: server?.limits?.threads ?? null,
      feature_limits: { databases: number(form.databases), allocations: number(form.allocations), backups: number(form.backups) },
    },
  };
}

/** Ports typed as "25565, 25600-25610": each part trimmed, empty parts dropped, ranges kept whole. */
export function portParts(text: string): string[] {
  return text.split(",").map((p) => p.trim()).filter(Boolean);
}

export interface UserForm {
  id?: number;
  username: string;
  email: string;
  first_name: string;
  last_name: string;
  password: string;
  root_admin: boolean;
}

export function userBody(form: UserForm): Json {
  return {
    email: form.email,
    username: form.username,
    first_name: form.first_name || form.username,
    last_name: form.last_name || form.username,
    root_admin: form.root_admin,
    ...(form.password ? { password: form.password } : {}),
  };
}

/** A made key is whole only with its secret; without it nothing is worth copying. */
export function madeKey(answer: Json): string | null {
  const id = answer?.attributes?.identifier;
  const secret = answer?.meta?.secret_token;
  if (typeof id !== "string" || typeof secret !== "string" || !secret) return null;
  return id + secret;
}

/** The activity row's detail: actor, address and plain properties. */
export function activityDetail(entry: Json): string {
  const parts: string[] = [entry?.relationships?.actor?.attributes?.username ?? "", entry?.ip ?? ""];
  for (const [key, value] of Object.entries(entry?.properties ?? {})) {
    if (typeof value === "string" || typeof value === "number") parts.push(`${key}=${value}`);
  }
  return parts.filter((p) => p !== "").join(" · ");
}

/** The image whose label ends in the highest number (none counts as 0); the panel's first wins a tie. */
export function highestImage(images: Record<string, string>): string {
  let best = "";
  let bestNumber = -1;
  for (const [label, image] of Object.entries(images)) {
    const numbers = label.match(/\d+/g);
    const n = numbers ? Number(numbers[numbers.length - 1]) : 0;
    if (n > bestNumber) [best, bestNumber] = [image, n];
  }
  return best;
}

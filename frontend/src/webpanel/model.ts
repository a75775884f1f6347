// What the web panel sheet and the playit controls derive from the back end's
// state: the defaults before the first answer, the address host shown in the
// port-forwarding texts, the QR code's text and the playit status line.
import type { Status, Tunnel, WebPanelView } from "../bindings";

export const DEFAULT_PORT = 25566;

export const EMPTY_PANEL: WebPanelView = {
  on: false,
  port: DEFAULT_PORT,
  key: "",
  address: "",
  tunnel: false,
  tunnelAddress: "",
  wantOutside: false,
  accounts: 0,
  viewers: 0,
  direct: false,
};

export type Way = "none" | "tunnel" | "direct";

/** The stored wishes pick the way out; the tunnel wins if both were ever set. */
export function wayOf(view: Pick<WebPanelView, "wantOutside" | "direct">): Way {
  return view.wantOutside ? "tunnel" : view.direct ? "direct" : "none";
}

/** "http://192.168.0.5:25566/" gives "192.168.0.5"; nothing left gives "?". */
export function addressHost(address: string): string {
  const host = address.replace(/^https?:\/\//i, "").replace(/:\d+\/?$/, "");
  return host || "?";
}

/** The tunnel's address once it is on and known, else the address at home. */
export function qrText(view: WebPanelView): string {
  return view.tunnel && view.tunnelAddress ? view.tunnelAddress : view.address;
}

/**
 * An entry of the port field; only an empty or impossible one falls back to
 * the default. A low port passes, so the back end's refusal of it shows
 * instead of a quiet start elsewhere.
 */
export function portEntry(text: string): number {
  const n = Number(text);
  return text.trim() !== "" && Number.isInteger(n) && n >= 1 && n <= 65535 ? n : DEFAULT_PORT;
}

/** The tunnel that serves a server: the one whose local port is the server's. */
export function serverTunnel(state: Status | null, port: number): Tunnel | undefined {
  return state?.tunnels.find((t) => t.localPort === port);
}

export type PlayitLine =
  | { text: "loading" | "disabled" | "linked" | "asleep" | "closed" | "waiting" | "rejected" | "expired" | "hint" }
  | { text: "failed"; error: string };

/** The status line of the playit card, decided in the order the owner needs it. */
export function playitLine(state: Status | null, port: number): PlayitLine {
  if (!state) return { text: "loading" };
  if (state.hasSecret) {
    const tunnel = serverTunnel(state, port);
    if (!tunnel) return { text: "closed" };
    if (tunnel.disabled) return { text: "disabled" };
    return { text: state.running ? "linked" : "asleep" };
  }
  switch (state.claim?.state) {
    case "waiting":
      return { text: "waiting" };
    case "rejected":
      return { text: "rejected" };
    case "expired":
      return { text: "expired" };
    case "error":
      return { text: "failed", error: state.claim.error };
    default:
      return { text: "hint" };
  }
}

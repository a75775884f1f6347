// A stand-in for the window's shell in unit tests: the commands go to
// `invoke`, the native open dialog to `open` when given, and a close request
// to the registered close handler as the real window does.
import type { Handler, WindowBridge } from "./bridge";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface FakeShell extends WindowBridge {
  /** The page's close handler, once it registered one. */
  closeHandler(): Handler | null;
}

export function fakeWindowShell(invoke: Invoke, open?: (options: unknown) => Promise<unknown>, close: () => Promise<unknown> = async () => null): FakeShell {
  let requested: Handler | null = null;
  const never = () => Promise.resolve(null);
  return {
    invoke,
    listen: () => Promise.resolve(() => {}),
    window: {
      minimize: never,
      toggleMaximize: never,
      isMaximized: never,
      close,
      requestClose: async () => {
        if (requested) requested(null);
        else await close();
        return null;
      },
      startDragging: never,
      onCloseRequested: (handler: Handler) => {
        requested = handler;
        return Promise.resolve(() => {
          requested = null;
        });
      },
      onResized: () => Promise.resolve(() => {}),
    },
    ...(open ? { dialog: { open } } : {}),
    closeHandler: () => requested,
  };
}

/**
 * The shell's event channel for tests: every handler registered for an event
 * hears it, in order, until it unsubscribes.
 */
export function eventChannel() {
  const handlers = new Map<string, Handler[]>();
  return {
    listen: (event: string, handler: Handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return Promise.resolve(() => void handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler)));
    },
    emit: (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload)),
  };
}

/** The stand-in shell with the last handler the page registered for each event. */
export function listeningShell(invoke: Invoke): { shell: FakeShell; handlers: Map<string, Handler> } {
  const handlers = new Map<string, Handler>();
  const shell: FakeShell = {
    ...fakeWindowShell(invoke),
    listen: (event: string, handler: Handler) => {
      handlers.set(event, handler);
      return Promise.resolve(() => {});
    },
  };
  return { shell, handlers };
}

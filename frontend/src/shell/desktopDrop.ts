// Files dragged from the desktop over the window: the window's own drag events
// drive a hover while a screen that takes drops is shown; a drop hands over
// the dropped paths. Browsers use the page's drag events instead.
import { useEffect, useRef, useState } from "react";
import { listen, windowMode } from "../bridge";

/** The window's drag events while `active`: each hover (over false once it leaves) and each drop, with their payloads. */
export function useWindowDrag(active: boolean, hover: (over: boolean, payload?: unknown) => void, drop: (payload: unknown) => void): void {
  const handlers = useRef({ hover, drop });
  handlers.current = { hover, drop };
  useEffect(() => {
    if (!windowMode || !active) return;
    const offs = [
      listen("drag-enter", (payload) => handlers.current.hover(true, payload)),
      listen("drag-over", (payload) => handlers.current.hover(true, payload)),
      listen("drag-leave", () => handlers.current.hover(false)),
      listen("drag-drop", (payload) => {
        handlers.current.hover(false);
        handlers.current.drop(payload);
      }),
    ];
    return () => {
      handlers.current.hover(false);
      for (const off of offs) void off.then((f) => f());
    };
  }, [active]);
}

/** The paths a drop carries. */
export function droppedPaths(payload: unknown): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.map(String) : [];
}

export function useDesktopDrop(active: boolean, onDrop: (paths: string[]) => void): boolean {
  const [over, setOver] = useState(false);
  useWindowDrag(active, setOver, (payload) => {
    const paths = droppedPaths(payload);
    if (paths.length) onDrop(paths);
  });
  return over;
}

// Files dragged from the desktop over the window: the window's own drag events
// drive a hover flag while a tab that takes drops is shown; a drop hands over
// the dropped paths. Browsers use the page's drag events instead.
import { useEffect, useRef, useState } from "react";
import { listen, windowMode } from "../bridge";

export function useDesktopDrop(active: boolean, onDrop: (paths: string[]) => void): boolean {
  const [over, setOver] = useState(false);
  const dropRef = useRef(onDrop);
  dropRef.current = onDrop;
  useEffect(() => {
    if (!windowMode || !active) return;
    const offs = [
      listen("drag-enter", () => setOver(true)),
      listen("drag-over", () => setOver(true)),
      listen("drag-leave", () => setOver(false)),
      listen("drag-drop", (payload) => {
        setOver(false);
        const paths = (payload as { paths?: unknown } | null)?.paths;
        if (Array.isArray(paths) && paths.length) dropRef.current(paths.map(String));
      }),
    ];
    return () => {
      setOver(false);
      for (const off of offs) void off.then((f) => f());
    };
  }, [active]);
  return over;
}

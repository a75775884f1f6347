// Periodic refreshes run at their base interval while the window is active,
// four times slower while visible without focus, and not at all while hidden.
import { useEffect, useRef, useState } from "react";

export type Visibility = "active" | "blurred" | "hidden";

export function currentVisibility(): Visibility {
  if (document.hidden) return "hidden";
  return document.hasFocus() ? "active" : "blurred";
}

export function scaledInterval(base: number, visibility: Visibility): number | null {
  if (visibility === "hidden") return null;
  return visibility === "blurred" ? base * 4 : base;
}

export function useVisibility(): Visibility {
  const [visibility, setVisibility] = useState<Visibility>(() => currentVisibility());
  useEffect(() => {
    const update = () => setVisibility(currentVisibility());
    document.addEventListener("visibilitychange", update);
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    return () => {
      document.removeEventListener("visibilitychange", update);
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
    };
  }, []);
  return visibility;
}

export function useVisibilityInterval(run: () => unknown, base: number, enabled: boolean): void {
  const visibility = useVisibility();
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    const ms = scaledInterval(base, visibility);
    if (!enabled || ms === null) return;
    const timer = setInterval(() => void latest.current(), ms);
    return () => clearInterval(timer);
  }, [base, visibility, enabled]);
}

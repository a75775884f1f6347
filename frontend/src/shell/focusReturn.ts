// A dialog opened without a trigger of its own gives the focus back to what
// held it when the dialog opened, so a keyboard user stays where they were.
import { useCallback, useRef } from "react";

export function useFocusReturn(): (event: Event) => void {
  const opener = useRef(document.activeElement);
  return useCallback((event: Event) => {
    event.preventDefault();
    const target = opener.current as HTMLElement | null;
    if (target?.isConnected) target.focus?.();
  }, []);
}

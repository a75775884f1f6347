// Reordering the home screen's cards by dragging: the list moves at once under
// the pointer, and the whole order is stored when the card is let go.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { api } from "../api";
import { errorText } from "../bridge";
import { fullReload, holdListPolls, serverList } from "../servers/state";
import { showError } from "../shell/notices";

/** How far the pointer must travel before a press becomes a drag. */
export const DRAG_START_PX = 5;

/** The list with `dragged` taken out and put in at the index `target` had. */
export function moveOnto<T extends { id: string }>(list: readonly T[], dragged: string, target: string): T[] {
  const from = list.findIndex((s) => s.id === dragged);
  const to = list.findIndex((s) => s.id === target);
  if (from < 0 || to < 0 || from === to) return [...list];
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

interface Press {
  id: string;
  x: number;
  y: number;
  offsetX: number;
  offsetY: number;
  left: number;
  width: number;
  className: string;
  markup: string;
  ghost: HTMLElement | null;
}

async function storeOrder(): Promise<void> {
  try {
    await api.reorderInstances?.(serverList.get().servers.map((s) => s.id));
  } catch (error) {
    // the reload clears the error notice, so the reason comes after it
    await fullReload();
    showError(errorText(error));
  } finally {
    holdListPolls(false);
  }
}

export interface CardDrag {
  dragging: string | null;
  press(event: ReactPointerEvent<HTMLElement>, id: string): void;
  /** False for the click that ends a drag, so the card does not open. */
  clickAllowed(): boolean;
}

export function useCardDrag(enabled: boolean): CardDrag {
  const pressed = useRef<Press | null>(null);
  const swallowClick = useRef(false);
  const [dragging, setDragging] = useState<string | null>(null);

  const press = useCallback(
    (event: ReactPointerEvent<HTMLElement>, id: string) => {
      if (!enabled || event.button !== 0) return;
      if ((event.target as Element).closest("button, a, input, label")) return;
      const card = event.currentTarget;
      const box = card.getBoundingClientRect();
      pressed.current = {
        id,
        x: event.clientX,
        y: event.clientY,
        offsetX: event.clientX - box.left,
        offsetY: event.clientY - box.top,
        left: box.left,
        width: box.width,
        className: card.className,
        markup: card.innerHTML,
        ghost: null,
      };
    },
    [enabled],
  );

  useEffect(() => {
    const place = (p: Press, e: PointerEvent) => {
      if (!p.ghost) return;
      p.ghost.style.left = `${e.clientX - p.offsetX}px`;
      p.ghost.style.top = `${e.clientY - p.offsetY}px`;
    };
    const move = (e: PointerEvent) => {
      const p = pressed.current;
      if (!p) return;
      if (!p.ghost) {
        if (Math.abs(e.clientX - p.x) < DRAG_START_PX && Math.abs(e.clientY - p.y) < DRAG_START_PX) return;
        const ghost = document.createElement("div");
        ghost.className = `${p.className} drag-ghost`;
        ghost.innerHTML = p.markup;
        ghost.setAttribute("aria-hidden", "true");
        ghost.style.width = `${p.width}px`;
        ghost.style.left = `${p.left}px`;
        document.body.appendChild(ghost);
        p.ghost = ghost;
        holdListPolls(true);
        setDragging(p.id);
      }
      place(p, e);
      const under = document.elementFromPoint?.(e.clientX, e.clientY)?.closest<HTMLElement>(".server-card[data-server-id]");
      const target = under?.dataset.serverId;
      if (target && target !== p.id) serverList.set((s) => ({ ...s, servers: moveOnto(s.servers, p.id, target) }));
    };
    const release = () => {
      const p = pressed.current;
      pressed.current = null;
      if (!p?.ghost) return;
      p.ghost.remove();
      setDragging(null);
      swallowClick.current = true;
      setTimeout(() => {
        swallowClick.current = false;
      }, 0);
      void storeOrder();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      if (pressed.current?.ghost) {
        pressed.current.ghost.remove();
        holdListPolls(false);
      }
      pressed.current = null;
    };
  }, []);

  const clickAllowed = useCallback(() => !swallowClick.current, []);
  return { dragging, press, clickAllowed };
}

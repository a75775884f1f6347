// One tooltip layer for every element with a data-tip attribute.
import { useEffect, useRef, useState } from "react";

interface Tip {
  text: string;
  left: number;
  top: number;
}

export function Tooltips() {
  const [tip, setTip] = useState<Tip | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const pending = useRef<{ el: Element; timer: ReturnType<typeof setTimeout> } | null>(null);
  const [anchor, setAnchor] = useState<Element | null>(null);

  useEffect(() => {
    const hide = () => {
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = null;
      setAnchor(null);
      setTip(null);
    };
    const over = (e: MouseEvent) => {
      const el = (e.target as Element | null)?.closest?.("[data-tip]") ?? null;
      if (pending.current?.el === el || (el && el === anchor)) return;
      hide();
      if (!el || !el.getAttribute("data-tip")) return;
      pending.current = { el, timer: setTimeout(() => setAnchor(el), 350) };
    };
    window.addEventListener("mouseover", over);
    window.addEventListener("mousedown", hide, true);
    window.addEventListener("scroll", hide, true);
    window.addEventListener("blur", hide);
    return () => {
      window.removeEventListener("mouseover", over);
      window.removeEventListener("mousedown", hide, true);
      window.removeEventListener("scroll", hide, true);
      window.removeEventListener("blur", hide);
    };
  }, [anchor]);

  useEffect(() => {
    if (!anchor) return;
    const r = anchor.getBoundingClientRect();
    setTip({ text: anchor.getAttribute("data-tip") ?? "", left: r.left + r.width / 2, top: r.top });
  }, [anchor]);

  useEffect(() => {
    const el = box.current;
    if (!el || !tip || !anchor) return;
    const r = anchor.getBoundingClientRect();
    const b = el.getBoundingClientRect();
    let top = r.top - 9 - b.height;
    if (top < 8) top = r.bottom + 9;
    top = Math.min(top, window.innerHeight - 8 - b.height);
    let left = r.left + r.width / 2 - b.width / 2;
    left = Math.max(8, Math.min(left, window.innerWidth - 8 - b.width));
    el.style.transform = `translate(${Math.round(left)}px, ${Math.round(top)}px)`;
    el.style.visibility = "visible";
  }, [tip, anchor]);

  if (!tip) return null;
  return (
    <div ref={box} className="tooltip" role="tooltip" style={{ visibility: "hidden" }}>
      {tip.text}
    </div>
  );
}

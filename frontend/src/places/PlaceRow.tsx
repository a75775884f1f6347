// The home screen's place row: a tab per place with its server count and a
// marker under the chosen one; in the window, the session manager's buttons.
import { useLayoutEffect, useRef, useState } from "react";
import { Cloud, Laptop, Plug, Plus, Settings } from "lucide-react";
import { useNavigation } from "../app/navigation";
import { windowMode } from "../bridge";
import { translate } from "../i18n/runtime";
import { selectedPlace, type PlaceTab } from "./places";
import "./places.css";

const ICONS = { local: Laptop, ssh: Plug, panel: Cloud } as const;

export function PlaceRow({ tabs, selected }: { tabs: PlaceTab[]; selected: string }) {
  const nav = useNavigation();
  const row = useRef<HTMLDivElement>(null);
  const [marker, setMarker] = useState<{ left: number; width: number } | null>(null);
  const key = tabs.map((t) => `${t.id}:${t.label}:${t.count}`).join("|");
  useLayoutEffect(() => {
    const button = [...(row.current?.querySelectorAll<HTMLElement>("[data-place]") ?? [])].find((b) => b.dataset.place === selected);
    setMarker(button ? { left: button.offsetLeft, width: button.offsetWidth } : null);
  }, [selected, key]);
  if (tabs.length === 0 && !windowMode) return null;
  const anySsh = tabs.some((t) => t.kind === "ssh");
  return (
    <div className="place-row">
      {tabs.length > 0 && (
        <div className="place-tabs" role="tablist" ref={row}>
          {tabs.map((t) => {
            const Icon = ICONS[t.kind];
            return (
              <button key={t.id} type="button" role="tab" data-place={t.id} aria-selected={t.id === selected}
                className={`place-tab${t.id === selected ? " on" : ""}`} onClick={() => selectedPlace.set(t.id)}>
                <Icon size={14} aria-hidden="true" />
                <span>{t.label}</span>
                <span className="count">{t.count}</span>
              </button>
            );
          })}
          {marker && <span className="place-marker" style={{ left: marker.left, width: marker.width }} />}
        </div>
      )}
      {windowMode && (
        <div className="place-actions">
          <button type="button" className="btn small" onClick={() => nav.openSessions("ssh", true)}>
            <Plus size={14} /> {translate("새 세션 추가")}
          </button>
          {tabs.length > 0 && (
            <button type="button" className="icon-button" aria-label={translate("세션 관리")} data-tip={translate("세션 관리")}
              onClick={() => nav.openSessions(anySsh ? "ssh" : "panel", false)}>
              <Settings size={16} />
            </button>
          )}
        </div>
      )}
    </div>
  );
}

// The world map page, loaded on first use: bounds give the start view, tiles
// come from the back end's renderer, pins show players and bookmarks.
import { ArrowLeft, Moon, Sun } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type WheelEvent } from "react";
import type { Bookmark } from "../../bindings";
import { errorText } from "../../bridge";
import { translate } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { clearError, showError, showNotice } from "../../shell/notices";
import { contentApi } from "../api";
import { heads, useLiveState } from "../live";
import { realmOfWorld } from "../players/names";
import { clampZoom, glideStep, mapStart, wheelZoom } from "./model";

const TILE = 128;
const MAX_IN_FLIGHT = 6;

interface Pin {
  key: string;
  x: number;
  z: number;
  label: string;
  head?: string;
  online?: boolean;
  mark?: boolean;
  tip?: string;
}

/** Which realm a player spot's dimension key belongs to. */
function realmOfDimension(key: string): string {
  if (key.endsWith("the_nether")) return "nether";
  if (key.endsWith("the_end")) return "end";
  return "overworld";
}

function tileLevel(z: number): number {
  return clampZoom(Math.floor(z + 0.000001));
}

/** The pins as drawn: one that was shown before glides to its new place, a new one appears at its own. */
function useGlidingPins(pins: Pin[]): Pin[] {
  const shown = useRef(new Map<string, { x: number; z: number }>());
  const latest = useRef(pins);
  latest.current = pins;
  const [, setFrame] = useState(0);
  const places = pins.map((p) => `${p.key}@${p.x},${p.z}`).join("|");
  useEffect(() => {
    const targets = latest.current;
    shown.current = new Map(targets.map((p) => [p.key, shown.current.get(p.key) ?? { x: p.x, z: p.z }]));
    let handle = 0;
    const step = () => {
      let moving = false;
      for (const p of targets) {
        const next = glideStep(shown.current.get(p.key)!, p);
        shown.current.set(p.key, next);
        if (next.x !== p.x || next.z !== p.z) moving = true;
      }
      setFrame((n) => n + 1);
      if (moving) handle = requestAnimationFrame(step);
    };
    handle = requestAnimationFrame(step);
    return () => cancelAnimationFrame(handle);
  }, [places]);
  return pins.map((p) => {
    const at = shown.current.get(p.key);
    return at ? { ...p, x: at.x, z: at.z } : p;
  });
}

function MapView({ id, realm, start, pins: wanted, cave, night }: {
  id: string; realm: string; start: { x: number; z: number; level: number }; pins: Pin[]; cave: boolean; night: boolean;
}) {
  const box = useRef<HTMLDivElement>(null);
  const pins = useGlidingPins(wanted);
  const [size, setSize] = useState({ w: 900, h: 600 });
  const [view, setView] = useState({ z: start.level, x: start.x, y: start.z });
  const target = useRef<number | null>(null);
  const anchor = useRef({ px: 0, py: 0 });
  const [pictures, setPictures] = useState<Record<string, { url: string; final: boolean }>>({});
  const [pointer, setPointer] = useState<{ x: number; z: number } | null>(null);
  const flight = useRef(new Set<string>());
  const retryAt = useRef(new Map<string, number>());
  const [tick, setTick] = useState(0);
  const mode = `${night ? "n" : "d"}${cave ? "c" : ""}`;

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setSize({ w: el.clientWidth, h: el.clientHeight }));
    observer.observe(el);
    const timer = setInterval(() => setTick((t) => t + 1), 1000);
    return () => (observer.disconnect(), clearInterval(timer));
  }, []);

  const scale = 2 ** view.z;
  const level = tileLevel(view.z);
  const span = TILE * 2 ** level;

  // wanted tiles, nearest to the centre first
  useEffect(() => {
    const cx = view.x + (size.w * scale) / 2;
    const cz = view.y + (size.h * scale) / 2;
    const wanted: { key: string; tx: number; tz: number; d: number }[] = [];
    for (let tx = Math.floor(view.x / span); tx * span < view.x + size.w * scale; tx++) {
      for (let tz = Math.floor(view.y / span); tz * span < view.y + size.h * scale; tz++) {
        const key = `${mode}/${level}/${tx}/${tz}`;
        wanted.push({ key, tx, tz, d: Math.hypot(tx * span + span / 2 - cx, tz * span + span / 2 - cz) });
      }
    }
    wanted.sort((a, b) => a.d - b.d);
    const now = Date.now();
    for (const w of wanted) {
      if (flight.current.size >= MAX_IN_FLIGHT) break;
      if (pictures[w.key]?.final || flight.current.has(w.key) || (retryAt.current.get(w.key) ?? 0) > now) continue;
      flight.current.add(w.key);
      const asked = realm === "overworld" && cave ? "overworld-cave" : realm;
      contentApi.renderMapTile!(id, asked, level, w.tx, w.tz, night).then(
        (answer: string) => {
          const partial = answer.startsWith("partial:");
          if (partial) retryAt.current.set(w.key, Date.now() + 2500);
          setPictures((p) => ({ ...p, [w.key]: { url: partial ? answer.slice(8) : answer, final: !partial } }));
        },
        () => retryAt.current.set(w.key, Date.now() + 3000),
      ).finally(() => {
        flight.current.delete(w.key);
        setTick((t) => t + 1);
      });
    }
  }, [view, size, level, span, scale, mode, pictures, tick, id, realm, cave, night]);

  // a running zoom moves 22 % of the way each frame
  useEffect(() => {
    if (target.current === null) return;
    const handle = requestAnimationFrame(() => {
      const goal = target.current;
      if (goal === null) return;
      setView((v) => {
        const next = Math.abs(goal - v.z) < 0.004 ? goal : v.z + (goal - v.z) * 0.22;
        if (next === goal) target.current = null;
        const { px, py } = anchor.current;
        const bx = v.x + px * 2 ** v.z;
        const bz = v.y + py * 2 ** v.z;
        return { z: next, x: bx - px * 2 ** next, y: bz - py * 2 ** next };
      });
    });
    return () => cancelAnimationFrame(handle);
  }, [view]);

  const zoomTo = (z: number, px: number, py: number) => {
    target.current = clampZoom(z);
    anchor.current = { px, py };
    setView((v) => ({ ...v }));
  };
  // the pointer's place from the inside of the stage's border, where tiles and pins are placed from
  const offsetOf = (e: { clientX: number; clientY: number }) => {
    const el = box.current!;
    const r = el.getBoundingClientRect();
    return { px: e.clientX - r.left - el.clientLeft, py: e.clientY - r.top - el.clientTop };
  };
  const onWheel = (e: WheelEvent) => {
    const { px, py } = offsetOf(e);
    zoomTo(wheelZoom(target.current ?? view.z, e.deltaY, e.deltaMode), px, py);
  };

  const drag = useRef<{ x: number; y: number; moved: number } | null>(null);
  const blockAt = (e: { clientX: number; clientY: number }) => {
    const { px, py } = offsetOf(e);
    return { x: Math.floor(view.x + px * scale), z: Math.floor(view.y + py * scale) };
  };
  const down = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { x: e.clientX, y: e.clientY, moved: 0 };
    (e.target as Element).setPointerCapture?.(e.pointerId);
  };
  const move = (e: ReactPointerEvent) => {
    setPointer(blockAt(e));
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    d.moved += Math.abs(dx) + Math.abs(dy);
    d.x = e.clientX;
    d.y = e.clientY;
    setView((v) => ({ ...v, x: v.x - dx * scale, y: v.y - dy * scale }));
  };
  const up = (e: ReactPointerEvent) => {
    const d = drag.current;
    drag.current = null;
    if (d && d.moved <= 4) {
      const b = blockAt(e);
      showNotice(`X ${b.x}, Z ${b.z}`);
    }
  };

  const drawn = Object.entries(pictures)
    .map(([key, p]) => {
      const [m, l, tx, tz] = key.split("/");
      return { key, m, l: Number(l), tx: Number(tx), tz: Number(tz), url: p.url };
    })
    .filter((t) => t.m === mode && Math.abs(t.l - level) <= 3)
    .sort((a, b) => Math.abs(b.l - level) - Math.abs(a.l - level) || a.l - b.l);

  const per = scale >= 1 ? translate("한 점에 {0}블록", [Math.round(scale * 10) / 10]) : translate("한 블록에 {0}점", [Math.round(10 / scale) / 10]);
  return (
    <div className="map-view">
      <div className="map-stage" ref={box} onWheel={onWheel} onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerLeave={() => setPointer(null)}>
        {drawn.map((t) => {
          const tileSpan = TILE * 2 ** t.l;
          const left = (t.tx * tileSpan - view.x) / scale;
          const top = (t.tz * tileSpan - view.y) / scale;
          const px = tileSpan / scale + 0.5;
          if (left > size.w || top > size.h || left + px < 0 || top + px < 0) return null;
          return <img key={t.key} src={t.url} alt="" draggable={false} className="map-tile" style={{ left, top, width: px, height: px }} />;
        })}
        {pins.map((p) => {
          const left = (p.x - view.x) / scale;
          const top = (p.z - view.y) / scale;
          if (left < -60 || top < -60 || left > size.w + 60 || top > size.h + 60) return null;
          return (
            <div key={p.key} className={`map-pin${p.mark ? " mark" : ""}`} style={{ left, top }} data-tip={p.tip}>
              {p.mark ? <span className="dot" /> : (
                <span className={`face ${p.online ? "online" : "offline"}`} data-tip={p.online ? translate("지금 접속 중") : translate("접속 중이 아님")}>
                  {p.head && <img src={p.head} alt="" />}
                </span>
              )}
              <small>{p.label}</small>
            </div>
          );
        })}
      </div>
      <div className="map-bar">
        <span className="mono">{pointer ? `X ${pointer.x}   Z ${pointer.z}` : translate("지도 위에 커서를 올려 보세요")}</span>
        <span className="spacer" />
        <span className="muted">{per}</span>
        <button type="button" className="icon-button" aria-label={translate("작게")} data-tip={translate("작게")} onClick={() => zoomTo(Math.round(view.z) + 1, size.w / 2, size.h / 2)}>−</button>
        <button type="button" className="icon-button" aria-label={translate("크게")} data-tip={translate("크게")} onClick={() => zoomTo(Math.round(view.z) - 1, size.w / 2, size.h / 2)}>＋</button>
      </div>
    </div>
  );
}

export default function MapPage({ server, realm, bookmarks, onBack }: { server: ServerRow; realm: string; bookmarks: Bookmark[]; onBack(): void }) {
  const id = server.id;
  const [loading, setLoading] = useState(true);
  const [start, setStart] = useState<{ x: number; z: number; level: number } | null>(null);
  const [caveState, setCave] = useState<"none" | "off" | "on">("none");
  const [night, setNight] = useState(false);
  const [spots, setSpots] = useState<{ name: string; uuid: string; dimension: string; x: number; z: number }[]>([]);
  const [, setHeadSerial] = useState(0);
  const live = useLiveState(id);

  useEffect(() => {
    let alive = true;
    contentApi.listPlayerSpots?.(id).then((found: typeof spots) => {
      if (!alive) return;
      setSpots(found ?? []);
      const uuids = (found ?? []).map((s) => s.uuid).filter((u) => u.length === 36);
      if (uuids.length) contentApi.getPlayerHeads?.(uuids).then((map) => {
        for (const [k, v] of Object.entries(map)) heads.byId.set(k, v);
        setHeadSerial((n) => n + 1);
      }, () => {});
    }, () => {});
    clearError();
    setCave("none");
    if (realm === "overworld") contentApi.worldMapBounds?.(id, "overworld-cave").then(() => alive && setCave("off"), () => {});
    contentApi.worldMapBounds!(id, realm).then(
      (bounds) => alive && setStart(mapStart(bounds as number[])),
      (error: unknown) => showError(errorText(error)),
    ).finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [id, realm]);

  // names without a head picture are asked once
  useEffect(() => {
    const names = (live?.players ?? []).map((p) => p.name).filter((n) => !heads.byName.has(n));
    if (!names.length || !contentApi.getHeadsByName) return;
    for (const n of names) heads.byName.set(n, "");
    contentApi.getHeadsByName(names).then((map) => {
      for (const [k, v] of Object.entries(map)) heads.byName.set(k, v);
      setHeadSerial((n) => n + 1);
    }, () => {});
  }, [live]);

  const onlineNames = new Set((live?.players ?? []).map((p) => p.name));
  const pins: Pin[] = [
    ...(live?.players ?? []).filter((p) => realmOfWorld(p.world ?? "") === realm)
      .map((p) => ({ key: `p-${p.name}`, x: p.x, z: p.z, label: p.name, head: heads.byName.get(p.name) || undefined, online: true })),
    ...bookmarks.filter((b) => b.dimension === realm).map((b) => ({ key: `mark-${b.id}`, x: b.x, z: b.z, label: b.name, mark: true })),
    ...spots.filter((s) => realmOfDimension(s.dimension) === realm && !onlineNames.has(s.name))
      .map((s) => ({ key: `away-${s.uuid}`, x: s.x, z: s.z, label: s.name, head: heads.byId.get(s.uuid) || undefined, online: false,
        tip: translate("{0} · 접속 중이 아니에요. 마지막으로 있던 자리예요.", [s.name]) })),
  ];

  return (
    <div className="content-tab map-page">
      <div className="content-head">
        <button type="button" className="btn" onClick={onBack}><ArrowLeft size={14} /> {translate("돌아가기")}</button>
        <span className="spacer" />
        <button type="button" className="btn small" onClick={() => setNight((n) => !n)}>{night ? <Moon size={13} /> : <Sun size={13} />} {night ? translate("밤") : translate("낮")}</button>
        {caveState !== "none" && (
          <button type="button" className={`btn small${caveState === "on" ? " primary" : ""}`} data-tip={translate("높이 32 아래 동굴 바닥을 봐요")} onClick={() => setCave((c) => (c === "on" ? "off" : "on"))}>{translate("동굴")}</button>
        )}
      </div>
      {loading ? (
        <div className="content-empty"><span>{translate("지도를 그리는 중이에요.")}</span><div className="bar"><span className="bar-fill indeterminate" /></div></div>
      ) : start ? (
        <MapView id={id} realm={realm} start={start} pins={pins} cave={caveState === "on"} night={night} />
      ) : (
        <p className="content-empty">{translate("이 차원은 아직 생성해지지 않았어요.")}</p>
      )}
    </div>
  );
}

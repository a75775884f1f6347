// The one way console and log lines are drawn: filtered, grouped into error
// blocks, virtualised, following the newest line unless the user scrolls away.
// Every line is drawn as text; nothing from a server becomes markup.
import { memo, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type CSSProperties } from "react";
import { AlertTriangle, ArrowDown, SquareTerminal } from "lucide-react";
import { translate } from "../i18n/runtime";
import { hasStyle, parseAnsiSegments, type Segment, type SegmentStyle } from "./ansi";
import { usePlayerHead } from "./heads";
import {
  chatOf,
  compactLogPrefix,
  filterRows,
  blockHeight,
  groupItems,
  itemAt,
  itemRange,
  keepHeight,
  playerCommandOf,
  rowIsStack,
  rowLevel,
  tailStart,
  type ConsoleItems,
  type DrawnRow,
  type ItemHeights,
  type LevelFilter,
} from "./lines";
import { SparsePlaces, useRowWindow } from "./rowWindow";

const segmentCache = new WeakMap<DrawnRow, Segment[]>();

function segmentsOf(row: DrawnRow): Segment[] {
  let found = segmentCache.get(row);
  if (!found) {
    found = parseAnsiSegments(compactLogPrefix(row.ansi || row.line));
    segmentCache.set(row, found);
  }
  return found;
}

function cssOf(style: SegmentStyle): CSSProperties | undefined {
  if (!hasStyle(style)) return undefined;
  const lines = [style.underline && "underline", style.strike && "line-through"].filter(Boolean).join(" ");
  return {
    color: style.color,
    background: style.background,
    fontWeight: style.bold ? 600 : undefined,
    opacity: style.dim ? 0.65 : undefined,
    fontStyle: style.italic ? "italic" : undefined,
    textDecoration: lines || undefined,
  };
}

function Avatar({ name }: { name: string }) {
  const head = usePlayerHead(name);
  if (head) return <img className="console-avatar" src={head} alt="" width={16} height={16} />;
  return (
    <span className="console-avatar" aria-hidden="true">
      {name.slice(0, 1).toUpperCase()}
    </span>
  );
}

/** Where a drawn row of a long list stands, and the ref that measures it. */
export interface RowPlace {
  index: number;
  start: number;
  measure: (el: HTMLElement | null) => void | (() => void);
}

// A row of a long list stands in its place itself: a wrapper more a row costs
// the browser's styling and laying out of every row drawn.
function placed(className: string, place: RowPlace | undefined) {
  if (!place) return { className };
  return { className: `console-item ${className}`, "data-index": place.index, ref: place.measure, style: { transform: `translateY(${place.start}px)` } };
}

const samePlace = (a: RowPlace | undefined, b: RowPlace | undefined) =>
  a === b || (!!a && !!b && a.index === b.index && a.start === b.start && a.measure === b.measure);

/** One console row, as its kind draws it. */
export const ConsoleLine = memo(function ConsoleLine({ row, place }: { row: DrawnRow; place?: RowPlace }) {
  if (row.stream === "input") {
    const command = row.line.startsWith("/") ? row.line : `/${row.line}`;
    return (
      <div {...placed("console-cmd mine", place)}>
        <SquareTerminal size={13} aria-hidden="true" />
        <span className="console-who">{translate("내 명령")}</span>
        <code>{command}</code>
      </div>
    );
  }
  const chat = chatOf(row.line);
  if (chat) {
    return (
      <div {...placed("console-chat", place)}>
        <Avatar name={chat.name} />
        <span className="console-who">{chat.name}</span>
        <span className="console-bubble">{chat.message}</span>
      </div>
    );
  }
  const command = playerCommandOf(row.line);
  if (command) {
    return (
      <div {...placed("console-cmd", place)}>
        <Avatar name={command.name} />
        <span className="console-who">{command.name}</span>
        <code>{command.command}</code>
      </div>
    );
  }
  const segments = segmentsOf(row);
  const coloured = segments.some((s) => hasStyle(s.style));
  const level = coloured
    ? ""
    : (rowLevel(row) ?? (row.stream === "stderr" || rowIsStack(row) ? "error" : "info"));
  // a line of one plain piece is its own text: a span more a row costs the browser's styling of every row drawn
  return (
    <div {...placed(`console-line raw${level ? ` ${level}` : ""}`, place)}>
      {!coloured && segments.length === 1
        ? segments[0].text
        : segments.map((s, i) => (
            <span key={i} style={cssOf(s.style)}>
              {s.text}
            </span>
          ))}
    </div>
  );
}, (a, b) => a.row === b.row && samePlace(a.place, b.place));

function ErrorBlock({ rows }: { rows: readonly DrawnRow[] }) {
  return (
    <div className="console-error-block" role="group">
      <div className="console-error-head">
        <AlertTriangle size={14} aria-hidden="true" />
        {translate("오류가 발생했어요!")}
      </div>
      {rows.map((row, i) => (
        <ConsoleLine key={i} row={row} />
      ))}
    </div>
  );
}

// Heights as the stylesheet draws them: a one-line row, and an error block's
// frame and heading around its rows. Measuring a drawn item that matches its
// estimate moves nothing; one that does not shifts every item after it.
const HEIGHTS: ItemHeights = { row: 21.375, blockFrame: 41.375, blockRow: 21.375 };
const estimateOf = (items: ConsoleItems, i: number) => {
  const { from, to, block } = itemRange(items, i);
  return block ? blockHeight(HEIGHTS, to - from) : items.rowHeight;
};

// A long list drawn for the first time, at its newest line, groups only the
// rows its first screen can reach and the rest in the next task: a long log
// shows before each of its rows is read. Every item is a row high at least,
// so 500 rows stand over 10,000 pixels high, more than any screen. That first
// screen draws no row past the view's edge: those come with the whole
// grouping. A list already drawn is grouped whole, so that one change never
// redraws it twice.
const FIRST_ROWS = 500;
const OVERSCAN = 12;
const DEFER_BEYOND = 10_000;

export interface ConsoleOutputProps {
  rows: readonly DrawnRow[];
  /** For rows changed in place: a new number with every change. */
  version?: number;
  search: string;
  level: LevelFilter;
  emptyText?: string;
  /** The view's name for assistive technology; the console's by default. */
  label?: string;
}

export function ConsoleOutput({ rows, version, search, level, emptyText, label }: ConsoleOutputProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const touching = useRef(false);
  const frame = useRef(0);
  const [showJump, setShowJump] = useState(false);
  const drewRows = useRef(false);
  const partial = useRef<ConsoleItems | null>(null);
  const [wholeAsked, groupWhole] = useReducer((n: number) => n + 1, 0);
  const shown = useMemo(() => filterRows(rows, search, level), [rows, version, search, level]);
  const items = useMemo(() => {
    const first = !drewRows.current && following.current && shown.length > DEFER_BEYOND;
    return groupItems(shown, HEIGHTS, first ? tailStart(shown, FIRST_ROWS) : 0);
  }, [shown, version, wholeAsked]);
  const places = useMemo(() => new SparsePlaces(items.count, items.rowHeight, items.odd, items.oddSizes), [items]);
  // the whole grouping of a list drawn from its tail differs from it above the view only
  const completes = partial.current !== null && partial.current.rows === items.rows && items.groupedFrom === 0;
  useEffect(() => {
    drewRows.current = items.count > 0;
    partial.current = items.groupedFrom > 0 ? items : null;
    if (!partial.current) return;
    const rest = setTimeout(groupWhole, 0);
    return () => clearTimeout(rest);
  }, [items]);

  // An empty list holds no place; the first rows it gets are drawn where it
  // then stands: at the newest line while following, not at the oldest ones
  // to be replaced a frame later.
  const view = useRowWindow(places, scroller, items.groupedFrom > 0 ? 0 : OVERSCAN, () => following.current, (i, size) =>
    keepHeight(items.rows[itemRange(items, i).from], size === estimateOf(items, i) ? undefined : size), completes);

  const follow = () => {
    cancelAnimationFrame(frame.current);
    const step = () => {
      const el = scroller.current;
      if (!el || !following.current) return;
      const bottom = el.scrollHeight - el.clientHeight;
      const gap = bottom - el.scrollTop;
      if (gap <= 1) return;
      if (touching.current && gap >= 60 && gap <= 2 * el.clientHeight) return;
      if (gap > 2 * el.clientHeight) el.scrollTop = bottom;
      else el.scrollTop += Math.max(1, gap * 0.35);
      frame.current = requestAnimationFrame(step);
    };
    frame.current = requestAnimationFrame(step);
  };

  // a newly drawn list starts at the bottom
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);

  const totalSize = view.total;
  useEffect(() => {
    if (following.current) follow();
  }, [items, totalSize]);

  useEffect(() => {
    const el = scroller.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => following.current && follow());
    observer.observe(el);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame.current);
    };
  }, []);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    const distance = el.scrollHeight - el.clientHeight - el.scrollTop;
    if (distance <= 60) {
      following.current = true;
      touching.current = false;
      setShowJump(false);
    } else if (touching.current) {
      following.current = false;
      setShowJump(true);
    }
  };
  const touch = () => {
    touching.current = true;
  };

  // the empty list's box stands where the list will: its height tells the first rows how many to draw
  if (items.count === 0 && !emptyText && rows.length === 0) return <div ref={scroller} className="console-output empty" />;
  return (
    <div className="console-output-wrap">
      <div
        ref={scroller}
        className="console-output"
        onScroll={onScroll}
        onWheel={touch}
        onTouchMove={touch}
        onPointerDown={touch}
        onKeyDown={touch}
        role="log"
        aria-label={label ?? translate("콘솔 출력")}
        // the keyboard scrolls it too
        tabIndex={0}
      >
        {items.count === 0 && emptyText ? (
          <div className="console-empty">{emptyText}</div>
        ) : (
          <div style={{ height: totalSize, position: "relative", width: "100%" }}>
            {view.drawn.map(({ index, start }) => {
              const item = itemAt(items, index);
              if (item.kind === "row") return <ConsoleLine key={item.key} row={item.row} place={{ index, start, measure: view.measure }} />;
              // a block's margin stands outside its own box: the wrapper's height holds it
              return (
                <div key={item.key} data-index={index} ref={view.measure} className="console-item" style={{ transform: `translateY(${start}px)` }}>
                  <ErrorBlock rows={item.rows} />
                </div>
              );
            })}
          </div>
        )}
      </div>
      {showJump && (
        <button
          type="button"
          className="console-jump icon-button"
          data-tip={translate("최신 로그로")}
          aria-label={translate("최신 로그로")}
          onClick={() => {
            following.current = true;
            touching.current = false;
            setShowJump(false);
            follow();
          }}
        >
          <ArrowDown size={16} />
        </button>
      )}
    </div>
  );
}

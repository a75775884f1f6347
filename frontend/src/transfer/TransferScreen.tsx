// The two-pane transfer screen: each pane a small file manager over one place,
// transfers between them as jobs with live progress.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import {
  Archive, ChevronDown, ChevronUp, Cloud, Eye, EyeOff, File, FileImage, FileText, Folder, FolderPlus, Monitor, Package, Pencil, Plug,
  RefreshCw, Search, SquareTerminal, X,
} from "lucide-react";
import type { FileRow, Listing, Side } from "../bindings";
import { commands } from "../bindings";
import { errorText, listen } from "../bridge";
import { droppedPaths, useWindowDrag } from "../shell/desktopDrop";
import { formatRelativeTime, msg, translate } from "../i18n/runtime";
import { byteSize } from "../servers/status";
import "./transfer.css";
import { confirm, prompt } from "../shell/dialogs";
import { showError, showNotice } from "../shell/notices";
import { readKey, writeKey } from "../storage";
import { useEvenRowWindow } from "../console/rowWindow";
import { useRowSlots } from "../shell/rowSlots";
import {
  DRIVES, NO_SELECTION, PANE_KEYS, applyProgress, childPath, countOrName, crumbs, iconOf, jobLabel, moveSelection, newJob, newJobId,
  groupDrops, nextSort, placesOf, pressRow, selectAllToggle, shownRows, storeChoices, storedChoices, toggleRow, transferSummary, upPath,
  type IconKind, type Job, type Place, type Progress, type Selection, type Sort,
} from "./model";

interface PaneHandle {
  side: Side;
  path: string;
  selected: string[];
  relist(): void;
}

interface Drag {
  from: "left" | "right";
  names: string[];
  x: number;
  y: number;
  over: "left" | "right" | null;
}

export function TransferScreen({ hosts, panelServers, onQuietScan }: {
  hosts: readonly { id: string; name: string }[];
  panelServers: readonly { id: string; name: string }[];
  onQuietScan?(hostId: string): void;
}) {
  const places = useMemo(() => placesOf(hosts, panelServers), [hosts, panelServers]);
  const [choice, setChoice] = useState(() => storedChoices(places));
  useEffect(() => setChoice(storedChoices(places)), [places]);
  const [jobs, setJobs] = useState<Job[]>([]);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;
  const panes = useRef<Record<"left" | "right", PaneHandle | null>>({ left: null, right: null });
  const reloads = useRef(new Map<string, () => void>());

  useEffect(() => {
    const off = listen("sftp-progress", (payload) => {
      const p = payload as Progress;
      if (!p || typeof p.job !== "string") return;
      if (p.stage === "done" || p.stage === "cancelled") {
        reloads.current.get(p.job)?.();
        if (p.note) showError(translate(p.note));
      }
      setJobs((list) => list.map((j) => (j.id === p.job ? applyProgress(j, p, Date.now()) : j)));
    });
    return () => void off.then((f) => f());
  }, []);

  const choose = (which: "left" | "right", id: string) => {
    const next = { ...choice, [which]: id };
    setChoice(next);
    storeChoices(next.left, next.right);
  };

  const transfer = useCallback(async (from: Side, fromDir: string, names: string[], to: Side, toDir: string, reload: () => void) => {
    if (names.length === 0) return;
    const id = newJobId();
    reloads.current.set(id, reload);
    setJobs((list) => [newJob(id, jobLabel(from, to, names), Date.now()), ...list]);
    try {
      const result = await commands.sftpTransfer(id, from, fromDir, names, to, toDir);
      showNotice(transferSummary(result));
      if (to.kind === "ssh" && to.host_id && result.sent > 0) onQuietScan?.(to.host_id);
      if (result.errors.length > 0) showError(result.errors.join("\n"));
    } catch (error) {
      showError(errorText(error));
    } finally {
      reload();
      setJobs((list) => list.map((j) => (j.id === id ? { ...j, finished: true } : j)));
    }
  }, [onQuietScan]);

  // files dragged from the desktop: only a pane on a remote place takes them;
  // the window gives positions in physical pixels
  const [explorerOver, setExplorerOver] = useState<"left" | "right" | null>(null);
  const paneUnder = (payload: unknown) => {
    const at = (payload as { position?: { x?: number; y?: number } } | null)?.position;
    if (typeof at?.x !== "number" || typeof at.y !== "number") return null;
    const ratio = window.devicePixelRatio || 1;
    const el = document.elementFromPoint(at.x / ratio, at.y / ratio)?.closest<HTMLElement>("[data-pane]");
    const which = el?.dataset.pane as "left" | "right" | undefined;
    return which ? panes.current[which] && { which, pane: panes.current[which] } : null;
  };
  useWindowDrag(true, (over, payload) => {
    const under = over ? paneUnder(payload) : null;
    setExplorerOver(under && under.pane.side.kind !== "local" ? under.which : null);
  }, (payload) => {
    const pane = paneUnder(payload)?.pane;
    if (!pane || pane.side.kind === "local") {
      showError(translate("탐색기에서 끌어온 파일은 SSH·패널 서버 칸에 놓아주세요."));
      return;
    }
    const { side, path, relist } = pane;
    void (async () => {
      for (const group of groupDrops(droppedPaths(payload))) {
        await transfer({ kind: "local" }, group.dir, group.names, side, path, relist);
      }
    })();
  });

  const send = (from: "left" | "right", names?: string[]) => {
    const a = panes.current[from];
    const b = panes.current[from === "left" ? "right" : "left"];
    if (!a || !b) return;
    const both = () => { a.relist(); b.relist(); };
    void transfer(a.side, a.path, names ?? a.selected, b.side, b.path, both);
  };

  // a row drag follows the pointer over the whole screen
  useEffect(() => {
    if (!drag) return;
    const paneAt = (x: number, y: number) => {
      const el = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-pane]");
      return (el?.dataset.pane as "left" | "right" | undefined) ?? null;
    };
    const move = (e: PointerEvent) => setDrag((d) => d && { ...d, x: e.clientX, y: e.clientY, over: paneAt(e.clientX, e.clientY) });
    const up = (e: PointerEvent) => {
      const target = paneAt(e.clientX, e.clientY);
      const d = dragRef.current;
      if (d && target && target !== d.from) send(d.from, d.names);
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  }, [drag !== null]);

  if (places.length < 2) {
    return (
      <div className="transfer-screen">
        <div className="empty-state">
          <Plug size={36} />
          <h2>{translate("연결할 곳이 없어요")}</h2>
          <p>{translate("서버 목록 위의 새 세션 추가에서 SSH 연결이나 Fenwarobisk 패널을 등록해주세요. 패널 서버는 목록에 들어온 것이 여기 나와요.")}</p>
        </div>
      </div>
    );
  }

  const left = places.find((p) => p.id === choice.left) ?? places[0];
  const right = places.find((p) => p.id === choice.right) ?? places[1];
  const unfinished = jobs.filter((j) => !j.finished).length;

  return (
    <div className="transfer-screen">
      <header className="transfer-head">
        <h1>SFTP</h1>
        <p>{translate("칸마다 위에서 로컬이나 서버를 골라요. 파일을 고르면 칸 아래 단추로 반대쪽에 보내고, 끌어다 놓아도 돼요.")}</p>
      </header>
      <div className="transfer-panes">
        {(["left", "right"] as const).map((which) => {
          const place = which === "left" ? left : right;
          const other = which === "left" ? right : left;
          return (
            <Pane
              key={`${which}-${place.id}`}
              which={which}
              place={place}
              places={places}
              otherShort={other.short}
              dropTarget={(drag !== null && drag.from !== which && drag.over === which) || explorerOver === which}
              onChoose={(id) => choose(which, id)}
              onHandle={(h) => (panes.current[which] = h)}
              onSend={() => send(which)}
              onDragStart={(names, x, y) => setDrag({ from: which, names, x, y, over: which })}
            />
          );
        })}
      </div>
      {drag && (
        <div className="drag-ghost" style={{ left: drag.x + 14, top: drag.y + 10 }}>
          <File size={14} /> {countOrName(drag.names)}
        </div>
      )}
      {jobs.length > 0 && (
        <section className="transfer-jobs">
          <div className="jobs-head">
            <strong>{translate("전송")}</strong>
            {unfinished > 0 && <span>{translate("{0}개 진행 중", [unfinished])}</span>}
            {jobs.some((j) => j.finished) && (
              <button type="button" className="btn small" onClick={() => setJobs((l) => l.filter((j) => !j.finished))}>
                {translate("끝난 것 지우기")}
              </button>
            )}
          </div>
          {jobs.map((j) => <JobRow key={j.id} job={j} />)}
        </section>
      )}
    </div>
  );
}

function JobRow({ job }: { job: Job }) {
  const state = job.finished ? (job.cancelled ? msg("취소됨") : job.failures.length > 0 ? msg("일부 실패") : msg("끝남")) : null;
  const ratio = job.total > 0 ? Math.min(1, job.sent / job.total) : job.finished ? 1 : 0;
  return (
    <div className={`job${job.failures.length > 0 ? " bad" : ""}${job.finished ? " done" : ""}`} data-job={job.id}>
      <div className="job-line">
        <strong>{job.label}</strong>
        {job.count > 0 && <span>{` ${job.index} / ${job.count}`}</span>}
        {!job.finished && job.speed > 0 && <span>{` · ${byteSize(Math.round(job.speed))}/s`}</span>}
        {job.skipped > 0 && <span>{` · ${translate("건너뜀 {0}", [job.skipped])}`}</span>}
        <span className="grow" />
        {state ? (
          <span className="job-state">{translate(state)}</span>
        ) : (
          <button type="button" className="btn small" onClick={() => void commands.sftpCancel(job.id).catch((e) => showError(errorText(e)))}>
            <X size={12} /> {translate("취소")}
          </button>
        )}
      </div>
      <div className="job-bar"><span style={{ width: `${ratio * 100}%` }} /></div>
      <small className="job-file">
        {job.file ? `${job.file} · ${byteSize(job.sent)}${job.total > 0 ? ` / ${byteSize(job.total)}` : ""}` : translate("준비하는 중…")}
      </small>
      {job.failures.map((f, i) => <small key={i} className="job-failure">{f}</small>)}
    </div>
  );
}

const PANE_ROW_PX = 30;
// rows drawn beyond the visible ones on each side: a long list scrolled fast
// builds every row of a frame anew, so few extra rows keep each frame short
const PANE_OVERSCAN = 2;
const PANE_HEAD_PX = 31;

const ROW_ICONS: Record<IconKind, typeof File> = {
  folder: Folder, image: FileImage, archive: Archive, package: Package, terminal: SquareTerminal, list: FileText, file: File,
};

function Pane({ which, place, places, otherShort, dropTarget, onChoose, onHandle, onSend, onDragStart }: {
  which: "left" | "right";
  place: Place;
  places: readonly Place[];
  otherShort: string;
  dropTarget: boolean;
  onChoose(id: string): void;
  onHandle(h: PaneHandle): void;
  onSend(): void;
  onDragStart(names: string[], x: number, y: number): void;
}) {
  const side = place.side;
  const [listing, setListing] = useState<Listing | null>(null);
  const [loading, setLoading] = useState(false);
  const [sel, setSel] = useState<Selection>(NO_SELECTION);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<Sort>({ key: "name", descending: false });
  const [editing, setEditing] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(() => readKey(PANE_KEYS.hidden) === "1");
  const listRef = useRef<HTMLDivElement>(null);
  const crumbsRef = useRef<HTMLDivElement>(null);
  const armed = useRef<{ x: number; y: number; index: number } | null>(null);

  const path = listing?.path ?? "";
  const atDrives = side.kind === "local" && path === DRIVES;

  // only the newest listing is shown: the first one of a slow host may answer
  // after the folder typed since
  const asked = useRef(0);
  // the folder the pane is on or going to: a reload asked by a transfer that
  // ends late lists this, never the folder the transfer began in
  const wanted = useRef("");
  const shown = useRef("");
  const list = useCallback(async (to: string) => {
    const mine = ++asked.current;
    wanted.current = to;
    setLoading(true);
    try {
      const next = await commands.sftpList(side, to);
      if (mine !== asked.current) return;
      wanted.current = shown.current = next.path;
      setListing(next);
      setSearch("");
      setSel(NO_SELECTION);
    } catch (error) {
      if (mine !== asked.current) return;
      wanted.current = shown.current;
      showError(errorText(error));
    } finally {
      if (mine === asked.current) setLoading(false);
    }
  }, [side.kind, side.host_id, side.instance_id]);

  useEffect(() => {
    shown.current = "";
    void list("");
  }, [list]);
  const latestList = useRef(list);
  latestList.current = list;
  // also right for a pane that has changed places since the reload was handed out
  const relist = useCallback(() => void latestList.current(wanted.current), []);

  // the path's end in sight; read once per path, since reading a width lays
  // the page out at once and a scrolled frame draws this pane again
  useLayoutEffect(() => {
    const el = crumbsRef.current;
    if (el) el.scrollLeft = el.scrollWidth;
  }, [path, editing]);

  const rows = useMemo(() => shownRows(listing?.entries ?? [], search, showHidden, sort), [listing, search, showHidden, sort]);
  // the row in sight below the head row, the list moved as little as it takes
  const bringIntoView = (index: number) => {
    const el = listRef.current;
    if (!el) return;
    const top = index * PANE_ROW_PX;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (PANE_HEAD_PX + top + PANE_ROW_PX > el.scrollTop + el.clientHeight) el.scrollTop = PANE_HEAD_PX + top + PANE_ROW_PX - el.clientHeight;
  };
  // a scrolled frame draws this pane again: nothing here walks the whole list then
  const hiddenCount = useMemo(() => (showHidden ? 0 : (listing?.entries ?? []).filter((e) => e.name.startsWith(".")).length), [listing, showHidden]);
  const selected = useMemo(() => (sel.names.size === 0 ? [] : rows.filter((r) => sel.names.has(r.name))), [rows, sel]);
  onHandle({ side, path, selected: selected.map((r) => r.name), relist });

  const open = (row: FileRow) => row.directory && void list(childPath(side, path, row.name));
  const up = upPath(side, listing?.parent);

  const makeDir = async () => {
    const name = await prompt(translate("새 폴더"), translate("이름"), "", translate("만들기"));
    if (!name) return;
    try {
      await commands.sftpMakeDir(side, path, name);
      relist();
    } catch (error) {
      showError(errorText(error));
    }
  };

  const rename = async () => {
    if (selected.length !== 1) return;
    const from = selected[0].name;
    const to = await prompt(translate("이름 변경"), translate("새 이름"), from, translate("바꾸기"));
    if (!to || to === from) return;
    try {
      await commands.sftpRename(side, path, from, to);
      relist();
    } catch (error) {
      showError(errorText(error));
    }
  };

  const remove = async () => {
    if (selected.length === 0 || atDrives) return;
    const names = selected.map((r) => r.name);
    const what = names.length === 1 ? names[0] : translate("{0}개", [names.length]);
    const ok = await confirm(translate("정말 지울까요?"), translate("{0}을(를) 지워요. 이 칸에는 휴지통이 없어 되돌릴 수 없어요.", [what]), translate("삭제"), true);
    if (!ok) return;
    try {
      await commands.sftpDelete(side, path, names);
      showNotice(translate("지웠어요."));
    } catch (error) {
      showError(errorText(error));
    }
    relist();
  };

  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest("input")) return;
    if (e.key === "Backspace" && up !== null) void list(up);
    else if (e.key === "Enter" && selected.length === 1 && selected[0].directory) open(selected[0]);
    else if (e.key === "Delete") void remove();
    else if (e.key === "F2") void rename();
    else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "a") setSel({ names: new Set(rows.map((r) => r.name)), anchor: sel.anchor });
    else if (e.key === "Escape") setSel(NO_SELECTION);
    else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      const next = moveSelection(sel, rows, e.key === "ArrowDown" ? 1 : -1);
      setSel(next);
      bringIntoView(next.anchor ?? 0);
    } else return;
    e.preventDefault();
  };

  const onRowDown = (e: ReactPointerEvent, index: number) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("input")) return;
    armed.current = { x: e.clientX, y: e.clientY, index };
  };
  const onRowMove = (e: ReactPointerEvent) => {
    const a = armed.current;
    if (!a || Math.abs(e.clientX - a.x) + Math.abs(e.clientY - a.y) < 6) return;
    armed.current = null;
    const row = rows[a.index];
    if (!row) return;
    let names = selected.map((r) => r.name);
    if (!sel.names.has(row.name)) {
      names = [row.name];
      setSel({ names: new Set(names), anchor: a.index });
    }
    onDragStart(names, e.clientX, e.clientY);
  };

  const rowActions = useRef<RowActions>(null!);
  rowActions.current = {
    down: onRowDown,
    move: onRowMove,
    up: () => (armed.current = null),
    press: (index, e) => !(e.target as HTMLElement).closest("input") && setSel(pressRow(sel, rows, index, { toggle: e.ctrlKey || e.metaKey, range: e.shiftKey })),
    toggle: (index) => setSel(toggleRow(sel, rows, index)),
    open: (index) => open(rows[index]),
  };

  const PlaceIcon = side.kind === "local" ? Monitor : side.kind === "ssh" ? Plug : Cloud;
  const selectedBytes = selected.filter((r) => !r.directory).reduce((n, r) => n + r.sizeBytes, 0);
  const allSelected = rows.length > 0 && selected.length === rows.length;
  const path_crumbs = crumbs(side, path);
  const sortHead = (key: Sort["key"], label: string) => (
    <button type="button" className={`sort-head${sort.key === key ? " active" : ""}`} onClick={() => setSort(nextSort(sort, key))}>
      {translate(label)}
      {sort.key === key && (sort.descending ? <ChevronDown size={12} /> : <ChevronUp size={12} />)}
    </button>
  );

  return (
    <section className={`pane${dropTarget ? " drop-target" : ""}`} data-pane={which}>
      <div className="pane-head">
        <PlaceIcon size={16} />
        <select className="pane-place" value={place.id} onChange={(e) => onChoose(e.target.value)} aria-label={place.label}>
          {places.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
        </select>
        <label className="pane-search">
          <Search size={14} />
          <input
            value={search}
            placeholder={translate("이 폴더에서 찾기")}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => e.key === "Escape" && setSearch("")}
          />
          {search && (
            <button type="button" className="icon-button" aria-label={translate("지우기")} onClick={() => setSearch("")}><X size={12} /></button>
          )}
        </label>
        <button
          type="button"
          className="icon-button"
          data-tip={showHidden ? translate("숨김 파일 감추기") : translate("숨김 파일 보기")}
          aria-label={showHidden ? translate("숨김 파일 감추기") : translate("숨김 파일 보기")}
          onClick={() => {
            writeKey(PANE_KEYS.hidden, showHidden ? "0" : "1");
            setShowHidden(!showHidden);
          }}
        >
          {showHidden ? <EyeOff size={16} /> : <Eye size={16} />}
        </button>
        <button type="button" className="icon-button" data-tip={translate("새로고침")} aria-label={translate("새로고침")} onClick={relist}><RefreshCw size={16} /></button>
        <button type="button" className="icon-button" data-tip={translate("새 폴더")} aria-label={translate("새 폴더")} disabled={atDrives} onClick={() => void makeDir()}><FolderPlus size={16} /></button>
      </div>
      <div className="pane-path">
        <button type="button" className="icon-button" aria-label={translate("위로 (Backspace)")} data-tip={translate("위로 (Backspace)")} disabled={up === null || loading} onClick={() => up !== null && void list(up)}>
          <ChevronUp size={16} />
        </button>
        {editing !== null ? (
          <input
            className="path-field"
            autoFocus
            value={editing}
            onFocus={(e) => e.target.select()}
            onChange={(e) => setEditing(e.target.value)}
            onBlur={() => setEditing(null)}
            onKeyDown={(e) => {
              if (e.key === "Enter") { void list(editing); setEditing(null); }
              else if (e.key === "Escape") setEditing(null);
            }}
          />
        ) : (
          <div className="crumbs" ref={crumbsRef} onClick={(e) => e.target === e.currentTarget && setEditing(path)}>
            {path_crumbs.map((c, i) =>
              i === path_crumbs.length - 1 ? <span key={i} className="crumb last">{c.label}</span> : (
                <button key={i} type="button" className="crumb" onClick={() => void list(c.path)}>{c.label}</button>
              ),
            )}
            <button type="button" className="icon-button" aria-label={translate("눌러서 경로 치기")} data-tip={translate("눌러서 경로 치기")} onClick={() => setEditing(path)}>
              <Pencil size={12} />
            </button>
          </div>
        )}
      </div>
      <div className="pane-list" tabIndex={0} ref={listRef} onKeyDown={onKey} onClick={(e) => e.target === e.currentTarget && setSel(NO_SELECTION)}>
        {rows.length > 0 ? (
          <>
            <div className="pane-row head">
              <input type="checkbox" aria-label={translate("모두 고르기")} checked={allSelected} onChange={() => setSel(selectAllToggle(sel, rows))} />
              {sortHead("name", msg("이름"))}
              {sortHead("size", msg("크기"))}
              {sortHead("time", msg("수정일"))}
            </div>
            <PaneRows rows={rows} names={sel.names} list={listRef} actions={rowActions} />
          </>
        ) : listing === null && loading ? (
          <div className="pane-empty">{translate("여는 중…")}</div>
        ) : (
          <div className="pane-empty">
            <span>
              {dropTarget ? translate("여기에 놓으면 옮겨요")
                : search ? translate("‘{0}’와(과) 맞는 것이 없어요", [search])
                : hiddenCount > 0 ? translate("숨김 파일만 있어요")
                : translate("비어 있어요")}
            </span>
            {!dropTarget && !search && (
              <small>{side.kind === "local" ? translate("다른 칸에서 끌어다 놓으면 받아요") : translate("다른 칸이나 탐색기에서 끌어다 놓으면 올려요")}</small>
            )}
          </div>
        )}
      </div>
      <div className="pane-foot">
        {selected.length > 0 ? (
          <>
            <span>
              <strong>{translate("{0}개 고름", [selected.length])}</strong>
              {selectedBytes > 0 && ` · ${byteSize(selectedBytes)}`}
            </span>
            <span className="grow" />
            <button type="button" className="btn small" onClick={() => setSel(NO_SELECTION)}>{translate("선택 해제 (Esc)")}</button>
            <button type="button" className="btn small" disabled={selected.length !== 1} onClick={() => void rename()}>{translate("이름 변경 (F2)")}</button>
            <button type="button" className="btn small danger" disabled={atDrives} onClick={() => void remove()}>{translate("삭제 (Delete)")}</button>
            <button type="button" className="btn small primary" onClick={onSend}>{translate("{0}(으)로 보내기", [otherShort])}</button>
          </>
        ) : (
          <>
            <span>
              {translate("{0}개 항목", [rows.length])}
              {hiddenCount > 0 && ` · ${translate("숨김 {0}개", [hiddenCount])}`}
            </span>
            <span className="grow" />
            <small>{translate("두 번 눌러 열기 · 끌어서 반대쪽에 놓기")}</small>
          </>
        )}
      </div>
    </section>
  );
}

interface RowActions {
  down(e: ReactPointerEvent, index: number): void;
  move(e: ReactPointerEvent): void;
  up(): void;
  press(index: number, e: ReactMouseEvent): void;
  toggle(index: number): void;
  open(index: number): void;
}

// One row of a pane in a slot whose elements the rows scrolling by share; drawn
// again only when its row, place or mark changes.
// The rows in sight of a folder of thousands of entries, which begin under
// the head row (the overscan covers it); a scroll draws only these again.
const PaneRows = memo(function PaneRows({ rows, names, list, actions }: {
  rows: readonly FileRow[];
  names: ReadonlySet<string>;
  list: RefObject<HTMLDivElement | null>;
  actions: { current: RowActions };
}) {
  const view = useEvenRowWindow(rows.length, PANE_ROW_PX, list, PANE_OVERSCAN);
  const slots = useRowSlots(view.drawn.map((item) => item.index));
  return (
    <div className="pane-rows" style={{ height: view.total }}>
      {view.drawn.map((item) => (
        <PaneRow key={slots.get(item.index)} row={rows[item.index]} index={item.index} top={item.start}
          selected={names.has(rows[item.index].name)} actions={actions} />
      ))}
    </div>
  );
});

const PaneRow = memo(function PaneRow({ row, index, top, selected, actions }: {
  row: FileRow;
  index: number;
  top: number;
  selected: boolean;
  actions: { current: RowActions };
}) {
  const Icon = ROW_ICONS[iconOf(row)];
  return (
    <div
      data-row={row.name}
      className={`pane-row${selected ? " selected" : ""}`}
      style={{ top }}
      onPointerDown={(e) => actions.current.down(e, index)}
      onPointerMove={(e) => actions.current.move(e)}
      onPointerUp={() => actions.current.up()}
      onClick={(e) => actions.current.press(index, e)}
      onDoubleClick={() => actions.current.open(index)}
    >
      <input type="checkbox" checked={selected} onChange={() => actions.current.toggle(index)} aria-label={row.name} />
      <span className="row-name"><Icon size={15} /> {row.name}</span>
      <span className="row-size">{row.directory ? "" : byteSize(row.sizeBytes)}</span>
      <span className="row-time">{row.modifiedAt ? formatRelativeTime(row.modifiedAt) : ""}</span>
    </div>
  );
});

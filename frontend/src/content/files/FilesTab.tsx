// The files tab: one folder level at a time in pages, with picking, sorting,
// the usual file actions, and editor tabs for text files and pictures.
import {
  Archive, ArrowUpDown, File, FileText, Folder, FolderOpen, Home, Image as ImageIcon, List, Plus, RefreshCw, SquareTerminal, Trash2, X,
} from "lucide-react";
import { memo, startTransition, useCallback, useEffect, useId, useMemo, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent, type ReactElement } from "react";
import { flushSync } from "react-dom";
import type { BrowseEntry } from "../../bindings";
import { chooseFiles, downloadBase64, errorText, saveNativeFile, windowMode, windowShell } from "../../bridge";
import { translate } from "../../i18n/runtime";
import type { ServerRow } from "../../servers/state";
import { byteSize, isLocal } from "../../servers/status";
import { confirm, prompt } from "../../shell/dialogs";
import { busy, clearError, orShownError, showError, showNotice } from "../../shell/notices";
import { uploadOrShowError } from "../../shell/uploads";
import { useEvenRowWindow } from "../../console/rowWindow";
import { useRowSlots } from "../../shell/rowSlots";
import { contentApi } from "../api";
import { useChangesElsewhere } from "../changes";
import { useTabHistory } from "../../app/tabHistory";
import { useDesktopDrop } from "../../shell/desktopDrop";
import { LoadingLine } from "../../shell/Loading";
import { useDragPick } from "../dragPick";
import { When } from "../format";
import { RowMenu, type MenuEntry } from "../RowMenu";
import { CodeEditor, type CursorFacts } from "./CodeEditor";
import { ImageView } from "./ImageView";
import {
  appendPage, atOrUnder, baseName, shownName, canOpen, canSort, closeTabs, entryKind, filterEntries, isDirty, isPicture, languageOf, lineEnds,
  nextSort, NO_TABS, openTab, parentOf, renameTabs, sortEntries, UNCOUNTED, zipName, type EntryKind, type OpenFile, type Sort, type Tabs,
} from "./model";
import { TrashDialog } from "./TrashDialog";

const ROW_HEIGHT = 47;
const kindIcon = (Icon: typeof File, kind: EntryKind) => <Icon size={16} className={`kind kind-${kind}`} />;
// one element for each kind: a row that comes to show another entry of the
// same kind (a sort, a scroll) keeps its icon as drawn
const KIND_ICONS: Record<EntryKind, ReactElement> = {
  folder: kindIcon(Folder, "folder"), archive: kindIcon(Archive, "archive"), console: kindIcon(SquareTerminal, "console"),
  image: kindIcon(ImageIcon, "image"), file: kindIcon(FileText, "file"), list: kindIcon(List, "list"),
};

function KindIcon({ entry }: { entry: BrowseEntry }) {
  return KIND_ICONS[entryKind(entry)];
}

function sizeText(entry: BrowseEntry): string {
  if (entry.isDir) return entry.itemCount === UNCOUNTED ? "—" : translate("{0}개", [entry.itemCount]);
  return byteSize(entry.sizeBytes);
}

function openTip(entry: BrowseEntry): string {
  if (entry.isDir) return translate("열기");
  if (entry.editable) return translate("고치기");
  if (isPicture(entry.name)) return translate("보기");
  return translate("글자로 된 파일이 아니라 앱에서 열 수 없어요. 다운로드는 돼요.");
}

function languageName(path: string): string {
  const language = languageOf(path);
  return language === "plain" ? translate("일반 텍스트") : language;
}

// the back end's page of a folder listing
const FIRST_PAGE = 500;

export function FilesTab({ server }: { server: ServerRow }) {
  const id = server.id;
  const tabsId = useId();
  const [entries, setEntries] = useState<BrowseEntry[]>([]);
  // until the first listing answers, the list says it is loading, not that the folder is empty
  const [answered, setAnswered] = useState(false);
  const [total, setTotal] = useState(0);
  const [browsePath, setBrowsePath] = useState("");
  const [filter, setFilter] = useState("");
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [sort, setSort] = useState<Sort>({ by: "name", descending: false });
  const [tabs, setTabs] = useState<Tabs>(NO_TABS);
  const [editorKey, setEditorKey] = useState(0);
  const [cursor, setCursor] = useState<CursorFacts>({ line: 1, column: 1, selected: 0, lines: 1 });
  const [codeFocused, setCodeFocused] = useState(false);
  // the open file's name shown whole in its crumb, asked for by a tap
  const [wholeName, setWholeName] = useState(false);
  const [dropHover, setDropHover] = useState(false);
  const [trashOpen, setTrashOpen] = useState(false);
  const closeTrash = useCallback(() => setTrashOpen(false), []);
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;
  const where = useRef({ browsePath, active: tabs.active });
  where.current = { browsePath, active: tabs.active };

  // each listing asked for takes a number: a reply for a listing the user has
  // since left (another folder, a refresh) is dropped, and so is a further
  // page of it, which would land in the new list
  const listing = useRef(0);
  // the rows of the listing shown, a further page's included as soon as it
  // lands: the next page asks from their end while React may still be
  // drawing the one before
  const listed = useRef<BrowseEntry[]>([]);
  // `quiet`: a look after a change made elsewhere, which keeps the filter and says no failure
  const browse = useCallback(async (path: string, quiet = false): Promise<boolean> => {
    if (!quiet) clearError();
    const asked = ++listing.current;
    try {
      const page = await contentApi.browseServerFiles!(id, path, null, null);
      if (asked !== listing.current) return false;
      setAnswered(true);
      listed.current = page.entries;
      setEntries(page.entries);
      setTotal(page.total);
      setBrowsePath(path);
      if (!quiet) setFilter("");
      const here = new Set(page.entries.map((e) => e.path));
      setPicked((old) => new Set([...old].filter((p) => here.has(p))));
      return true;
    } catch (error) {
      if (asked === listing.current) {
        setAnswered(true);
        if (!quiet) showError(errorText(error));
      }
      return false;
    }
  }, [id]);
  const refresh = useCallback(() => browse(where.current.browsePath), [browse]);
  // what an agent, a browser or the host by hand puts in the folder shows while it is open;
  // a folder whose further pages were loaded is left as it is until the user asks
  useChangesElsewhere(id, "files", browsePath, Boolean(contentApi.browseServerFiles), () => {
    if (listed.current.length <= FIRST_PAGE) void browse(where.current.browsePath, true);
  });

  // the history browses back to a folder and reopens its file, or shows the list
  const loaded = useRef(false);
  const atMove = useTabHistory("files", id, { path: browsePath, file: tabs.active }, async (detail) => {
    const path = detail.path ?? "";
    if ((path !== where.current.browsePath || !loaded.current) && !(await browse(path))) return;
    loaded.current = true;
    if (detail.file) await openFile(detail.file);
    else setTabs((t) => (t.active ? { ...t, active: null } : t));
  });

  useEffect(() => {
    setFilter("");
    setPicked(new Set());
    if (atMove) return;
    setTabs(NO_TABS);
    loaded.current = true;
    void browse("");
  }, [browse]);

  // A further page frees the button at once, with what is left (`landed`),
  // and its rows are drawn in a task of their own, while the next page the
  // user asks for is already on its way. The last page draws all at once.
  const loadMore = async (landed: (left: number) => void) => {
    const asked = listing.current;
    try {
      const page = await contentApi.browseServerFiles!(id, browsePath, listed.current.length, null);
      if (asked !== listing.current) return;
      const next = appendPage(listed.current, page.entries);
      listed.current = next;
      const show = () => {
        setEntries(next);
        setTotal(page.total);
      };
      const left = page.total - next.length;
      if (left > 0) {
        flushSync(() => landed(left));
        startTransition(show);
        return;
      }
      // in the reply's own task: left to React's next task, the whole folder
      // waited a few ms more before it could be sorted
      flushSync(() => {
        show();
        landed(0);
      });
    } catch (error) {
      if (asked === listing.current) showError(errorText(error));
    }
  };

  const sortable = canSort(entries.length, total);
  const shown = useMemo(() => {
    const filtered = filterEntries(entries, filter);
    return sortable ? sortEntries(filtered, sort) : filtered;
  }, [entries, filter, sort, sortable]);

  // ---- editor tabs ----
  const openFile = async (path: string) => {
    const current = tabsRef.current;
    if (current.active === path) return;
    if (current.files[path]) {
      setTabs({ ...current, active: path });
      setEditorKey((k) => k + 1);
      return;
    }
    clearError();
    let file: OpenFile;
    try {
      if (isPicture(path)) file = { content: "", saved: "", image: await contentApi.readServerImage!(id, path) };
      else {
        const text = await contentApi.readEditableFile!(id, path);
        file = { content: text, saved: text, image: null };
      }
    } catch (error) {
      showError(errorText(error));
      return;
    }
    setTabs((t) => openTab(t, path, file));
    setEditorKey((k) => k + 1);
  };

  const closeTab = async (path: string) => {
    const file = tabsRef.current.files[path];
    if (isDirty(file) && !(await confirm(translate("저장하지 않고 닫을까요?"), translate("{0}에서 고친 것이 사라져요.", [baseName(path)]), translate("닫기"), true))) return;
    const wasActive = tabsRef.current.active === path;
    setTabs((t) => closeTabs(t, (p) => p === path));
    if (wasActive) setEditorKey((k) => k + 1);
  };

  const closeAll = async () => {
    const dirty = tabsRef.current.order.filter((p) => isDirty(tabsRef.current.files[p]));
    if (dirty.length && !(await confirm(translate("저장하지 않고 나갈까요?"), translate("{0}에서 고친 것이 사라져요.", [dirty.map(baseName).join(", ")]), translate("나가기"), true))) return;
    setTabs(NO_TABS);
  };

  const setContent = (text: string) => {
    setTabs((t) => (t.active ? { ...t, files: { ...t.files, [t.active]: { ...t.files[t.active], content: text } } } : t));
  };

  const save = async () => {
    const { active, files } = tabsRef.current;
    if (!active || !contentApi.saveEditableFile) return;
    const file = files[active];
    if (!file || file.image !== null) return;
    const sent = file.content;
    // a file changed elsewhere since it was read is never written over with what was read before:
    // the user is told, and may read it again
    const now: string | null = contentApi.readEditableFile ? await contentApi.readEditableFile(id, active).catch(() => null) : null;
    if (now !== null && now !== file.saved) {
      if (await confirm(translate("{0}이(가) 다른 곳에서 바뀌었어요", [baseName(active)]), translate("연 뒤에 다른 곳에서 이 파일을 바꿨어요. 저장하면 그 내용을 덮어쓰게 되니 저장하지 않았어요. 새로 읽으면 여기서 고친 것은 사라져요."), translate("새로 읽기"), true))
      {
        setTabs((t) => (t.files[active] ? { ...t, files: { ...t.files, [active]: { ...t.files[active], content: now, saved: now } } } : t));
        setEditorKey((k) => k + 1);
      }
      return;
    }
    const ok = await busy(() => contentApi.saveEditableFile!(id, active, sent), translate("파일을 저장했어요!"));
    if (!ok) return;
    setTabs((t) => (t.files[active] ? { ...t, files: { ...t.files, [active]: { ...t.files[active], saved: sent } } } : t));
    void refresh();
  };

  const revert = () => {
    const { active, files } = tabsRef.current;
    if (!active) return;
    setTabs((t) => ({ ...t, files: { ...t.files, [active]: { ...files[active], content: files[active].saved } } }));
    setEditorKey((k) => k + 1);
  };

  // ---- actions ----
  const newFile = async () => {
    const name = await prompt(translate("새 파일"), translate("파일 이름 (예: config.yml)"), "", translate("생성"));
    if (!name || !contentApi.createServerFile) return;
    let created = "";
    const ok = await busy(async () => (created = await contentApi.createServerFile!(id, browsePath, name)), translate("{0}을(를) 만들었어요.", [name]));
    if (!ok) return;
    await refresh();
    setTabs((t) => openTab(t, created, { content: "", saved: "", image: null }));
    setEditorKey((k) => k + 1);
  };

  const newFolder = async () => {
    const name = await prompt(translate("새 폴더"), translate("폴더 이름"), "", translate("생성"));
    if (!name || !contentApi.createServerFolder) return;
    if (await busy(() => contentApi.createServerFolder!(id, browsePath, name), translate("폴더를 생성했어요."))) await refresh();
  };

  const rename = async (entry: BrowseEntry) => {
    const name = await prompt(translate("이름 변경"), translate("새 이름"), entry.name, translate("files.rename.confirm"));
    if (!name || name === entry.name.trim() || !contentApi.renameServerPath) return;
    let moved = "";
    const ok = await busy(async () => (moved = await contentApi.renameServerPath!(id, entry.path, name)), translate("이름을 변경했어요."));
    if (!ok) return;
    setTabs((t) => renameTabs(t, entry.path, moved));
    await refresh();
  };

  const removeOne = async (entry: BrowseEntry) => {
    const body = entry.isDir
      ? translate("폴더와 그 안에 든 것이 모두 앱 보관 폴더로 옮겨져요. 서버 폴더에서는 사라져요.")
      : translate("바로 지우지 않고 앱 보관 폴더로 옮겨요. 서버 폴더에서는 사라져요.");
    if (!(await confirm(translate("{0}을(를) 삭제할까요?", [entry.name]), body, translate("삭제"), true))) return;
    const ok = await busy(() => contentApi.trashServerPath!(id, entry.path), translate("{0}을(를) 삭제했어요.", [entry.name]));
    if (!ok) return;
    setTabs((t) => closeTabs(t, (p) => atOrUnder(p, entry.path)));
    setEditorKey((k) => k + 1);
    await refresh();
  };

  const removePicked = async () => {
    const paths = [...picked];
    if (!paths.length) return;
    if (!(await confirm(translate("{0}개를 삭제할까요?", [paths.length]), translate("바로 지우지 않고 앱 보관 폴더로 옮겨요. 서버 폴더에서는 사라져요."), translate("삭제"), true))) return;
    clearError();
    const gone: string[] = [];
    for (const path of paths) {
      try {
        await contentApi.trashServerPath!(id, path);
        gone.push(path);
      } catch (error) {
        showError(errorText(error));
      }
    }
    showNotice(translate("{0}개를 삭제했어요.", [gone.length]));
    setPicked(new Set());
    // a tab under a removed folder could otherwise save into a folder that is gone
    setTabs((t) => closeTabs(t, (p) => gone.some((g) => atOrUnder(p, g))));
    setEditorKey((k) => k + 1);
    await refresh();
  };

  const folderName = browsePath ? baseName(browsePath) : server.name;

  const zip = async (paths: string[]) => {
    if (!paths.length || !contentApi.zipServerPaths) return;
    const name = await prompt(translate("압축하기"), translate("zip 이름"), zipName(paths, folderName), translate("압축하기"));
    if (!name) return;
    let made = "";
    const ok = await busy(async () => (made = await contentApi.zipServerPaths!(id, paths, name)));
    if (!ok) return;
    showNotice(translate("{0}(으)로 압축했어요.", [made]));
    setPicked(new Set());
    await refresh();
  };

  const unzip = async (entry: BrowseEntry) => {
    let folder = "";
    const ok = await busy(async () => (folder = await contentApi.unzipServerPath!(id, entry.path)));
    if (!ok) return;
    showNotice(translate("{0}에 풀었어요.", [folder]));
    await refresh();
  };

  const download = async (entry: BrowseEntry) => {
    if (windowMode) {
      const to = await orShownError(saveNativeFile({ title: translate("다른 곳에 저장"), defaultPath: entry.name }));
      if (!to) return;
      await busy(() => contentApi.copyServerFileOut!(id, entry.path, to), translate("{0}을(를) 저장했어요.", [entry.name]));
      return;
    }
    if (!contentApi.readServerFileDownload) return;
    let handed: { name: string; data: string } | null = null;
    const ok = await busy(async () => (handed = await contentApi.readServerFileDownload!(id, entry.path)));
    if (!ok || !handed) return;
    const { name, data } = handed as { name: string; data: string };
    downloadBase64(name, data);
    showNotice(translate("{0}을(를) 내려받았어요.", [name]));
  };

  const addFromBrowser = async (files: File[], folder: string) => {
    if (!files.length || !contentApi.addServerUploads) return;
    const values = await uploadOrShowError(files);
    if (!values) return;
    if (await busy(() => contentApi.addServerUploads!(id, folder, values), translate("파일을 추가했어요."))) {
      if (where.current.browsePath === folder) await refresh();
    }
  };

  /** The merge question: null when the user backs out. */
  const askMerge = async (sources: string[]): Promise<boolean | null> => {
    let names: string[];
    try {
      names = (await contentApi.foldersInTheWay?.(id, where.current.browsePath, sources)) ?? [];
    } catch (error) {
      showError(errorText(error));
      return null;
    }
    if (!names.length) return false;
    const merge = await confirm(
      translate("{0} 폴더가 이미 있어요. 합칠까요?", [names.join(", ")]),
      translate("안의 파일을 그대로 부어 넣어요. 같은 이름의 파일은 새것으로 갈아 끼우고, 넣는 쪽에 없는 파일은 그 자리에 그대로 남아요."),
      translate("합치기"),
    );
    return merge ? true : null;
  };

  const uploadFiles = async () => {
    const shell = windowShell();
    if (windowMode && shell?.dialog) {
      const chosen = await shell.dialog.open({ title: translate("파일 추가"), multiple: true });
      const sources = (Array.isArray(chosen) ? chosen : chosen ? [chosen] : []).map(String);
      if (!sources.length || !contentApi.addServerFiles) return;
      if (await busy(() => contentApi.addServerFiles!(id, browsePath, sources, false), translate("파일을 추가했어요."))) await refresh();
      return;
    }
    await addFromBrowser(await chooseFiles("", true), browsePath);
  };

  const uploadFolders = async () => {
    const shell = windowShell();
    if (!shell?.dialog || !contentApi.addServerFolders) return;
    const chosen = await shell.dialog.open({ title: translate("폴더 추가"), multiple: true, directory: true });
    const sources = (Array.isArray(chosen) ? chosen : chosen ? [chosen] : []).map(String);
    if (!sources.length) return;
    const merge = await askMerge(sources);
    if (merge === null) return;
    await busy(() => contentApi.addServerFolders!(id, browsePath, sources, merge),
      merge ? translate("폴더를 합쳤어요.") : translate("폴더를 넣었어요."), translate("폴더를 넣는 중이에요…"));
    await refresh();
  };

  // desktop drops ask about folders in the way, then land in the folder shown
  const addDropped = async (sources: string[]) => {
    if (!contentApi.addServerFiles) return;
    const merge = await askMerge(sources);
    if (merge === null) return;
    const folder = where.current.browsePath;
    if (await busy(() => contentApi.addServerFiles!(id, folder, sources, merge), translate("파일을 추가했어요."))) await refresh();
  };
  const desktopOver = useDesktopDrop(!tabs.active && Boolean(contentApi.addServerFiles), (paths) => void addDropped(paths));

  // browser drops land in the folder shown when they land, and only while the list shows
  const onDragOver = (e: DragEvent) => {
    if (windowMode || where.current.active || !e.dataTransfer.types.includes("Files")) return;
    e.preventDefault();
    setDropHover(true);
  };
  const onDrop = (e: DragEvent) => {
    setDropHover(false);
    if (windowMode || where.current.active) return;
    e.preventDefault();
    void addFromBrowser(Array.from(e.dataTransfer.files), where.current.browsePath);
  };

  // ---- picking by dragging over rows ----
  const shownKeys = useMemo(() => shown.map((e) => e.path), [shown]);
  const dragPick = useDragPick(shownKeys, picked, setPicked, { near: 24, step: 12 });

  const togglePick = (path: string) => setPicked((old) => {
    const next = new Set(old);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    return next;
  });

  const listRef = useRef<HTMLDivElement | null>(null);
  // the rows learn of the list element once it is in the page: coming back from
  // the editor draws both at once, before a ref to it would be set
  const [listElement, setListElement] = useState<HTMLDivElement | null>(null);
  const attachList = useCallback((element: HTMLDivElement | null) => {
    listRef.current = element;
    setListElement(element);
  }, []);
  // a new order or another folder starts at the top
  useEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [sort, browsePath]);
  const onListMove = (e: ReactPointerEvent) => dragPick.move(listRef.current, e);

  const allShownPicked = shown.length > 0 && shown.every((e) => picked.has(e.path));
  const openEntry = (entry: BrowseEntry) => (entry.isDir ? void browse(entry.path) : void openFile(entry.path));

  // the rows reach the tab's current handlers through one ref, so that a row is
  // drawn again only when its own entry, place or pick changes
  const rowActions = useRef<FileRowActions>(null!);
  rowActions.current = {
    down: (index, e) => dragPick.down(index, e),
    enter: (index) => dragPick.enter(index),
    swallowed: () => dragPick.swallowed(),
    toggle: togglePick,
    open: openEntry,
    rename: (entry) => void rename(entry),
    download: (entry) => void download(entry),
    zip: (entry) => void zip([entry.path]),
    unzip: (entry) => void unzip(entry),
    remove: (entry) => void removeOne(entry),
  };

  const headerActions = useRef<FileHeaderActions>(null!);
  headerActions.current = {
    pickAll: (on) => setPicked(on ? new Set([...picked, ...shown.map((s) => s.path)]) : new Set()),
    sortBy: (by) => setSort(nextSort(sort, by)),
  };

  // the path bar reaches the tab's current handlers through one ref, so that a
  // further page of a long folder does not draw it again
  const barActions = useRef<PathBarActions>(null!);
  barActions.current = {
    browse: (path) => void browse(path),
    refresh: () => void refresh(),
    trash: contentApi.listServerTrash ? () => setTrashOpen(true) : null,
    add: [
      contentApi.createServerFile && { label: translate("새 파일"), run: () => void newFile() },
      contentApi.createServerFolder && { label: translate("새 폴더"), run: () => void newFolder() },
      (contentApi.addServerUploads || contentApi.addServerFiles) && { label: translate("파일 업로드"), run: () => void uploadFiles() },
      windowMode && contentApi.addServerFolders && { label: translate("폴더 업로드"), run: () => void uploadFolders() },
      windowMode && contentApi.openServerFolder && { label: translate("탐색기에서 열기"), run: () => void busy(() => contentApi.openServerFolder!(id, browsePath || null)) },
    ],
  };

  const active = tabs.active;
  useEffect(() => setWholeName(false), [active]);
  const activeFile = active ? tabs.files[active] : undefined;

  if (active && activeFile) {
    const explorer = sortEntries(entries, { by: "name", descending: false });
    return (
      <div className="content-tab files-tab editor-mode">
        <aside className="file-explorer" aria-label={translate("탐색기")}>
          <div className="explorer-head">
            <strong>{translate("탐색기")}</strong>
            {contentApi.createServerFile && (
              <button type="button" className="icon-button" aria-label={translate("새 파일")} data-tip={translate("새 파일")} onClick={() => void newFile()}><Plus size={15} /></button>
            )}
            <button type="button" className="icon-button" aria-label={translate("새로고침")} data-tip={translate("새로고침")} onClick={() => void refresh()}><RefreshCw size={14} /></button>
          </div>
          <div className="explorer-folder" data-tip={`/${browsePath}`}><FolderOpen size={14} /> {folderName}</div>
          {browsePath && <button type="button" className="explorer-row" onClick={() => void browse(parentOf(browsePath))}>..</button>}
          {explorer.map((entry) => (
            <button key={entry.path} type="button" className={`explorer-row${tabs.active === entry.path ? " active" : ""}`} disabled={!canOpen(entry)} onClick={() => openEntry(entry)}>
              <KindIcon entry={entry} /> <span className="name">{entry.name}</span>
              {isDirty(tabs.files[entry.path]) && <span className="dirty-dot" aria-label={translate("저장 안 됨")} data-tip={translate("저장 안 됨")} />}
            </button>
          ))}
        </aside>
        <section className="editor-pane">
          <div className="editor-tabs">
            {/* the tablist holds the tabs alone; each tab's close button sits beside it */}
            <div role="tablist" aria-label={translate("열린 파일")} aria-owns={tabs.order.map((_, i) => `${tabsId}-${i}`).join(" ")} />
            <div className="editor-tab-strip">
              {tabs.order.map((path, i) => (
                <div key={path} data-path={path} data-tip={path} onAuxClick={(e) => e.button === 1 && void closeTab(path)}
                  className={`editor-tab${path === active ? " active" : ""}${isDirty(tabs.files[path]) ? " dirty" : ""}`}>
                  <button type="button" role="tab" id={`${tabsId}-${i}`} aria-selected={path === active} className="editor-tab-open" onClick={() => void openFile(path)}>
                    {tabs.files[path]?.image !== null ? <ImageIcon size={13} /> : <FileText size={13} />}
                    <span>{baseName(path)}</span>
                  </button>
                  <button type="button" className="tab-close" aria-label={translate("닫기")} onClick={() => void closeTab(path)}><X size={12} /></button>
                </div>
              ))}
            </div>
            <button type="button" className="btn small back-to-list" onClick={() => void closeAll()}>{translate("모두 닫고 목록으로")}</button>
          </div>
          <nav className="crumbs file-crumbs" aria-label={translate("파일 위치")}>
            {active.split("/").map((part, i, all) => (i < all.length - 1
              ? <button key={i} type="button" className="crumb" onClick={() => void browse(all.slice(0, i + 1).join("/"))}>{shownName(part)}</button>
              : (
                // a name too long for the line ends in an ellipsis; a tap shows it whole
                <button key={i} type="button" className={`crumb current${wholeName ? " whole" : ""}`} aria-current="page" aria-expanded={wholeName}
                  data-tip={active} onClick={() => setWholeName((w) => !w)}>
                  {shownName(part)}
                </button>
              )))}
          </nav>
          <div className="editor-body">
            {activeFile.image !== null ? (
              <ImageView key={active} id={id} path={active} image={activeFile.image} />
            ) : (
              <CodeEditor key={`${active}#${editorKey}`} path={active} label={translate("{0} 내용", [baseName(active)])} initial={activeFile.content} language={languageOf(active)}
                onChange={setContent} onCursor={setCursor} onSave={() => void save()} onFocus={setCodeFocused} />
            )}
          </div>
          <footer className="editor-status">
            {activeFile.image !== null ? (
              <span>{translate("그림 보기")}</span>
            ) : (
              <>
                {isDirty(activeFile) ? (
                  <>
                    <span className="unsaved">{translate("저장하지 않은 변경")}</span>
                    <button type="button" className="btn small" onClick={revert}>{translate("되돌리기")}</button>
                    <button type="button" className="btn small primary" onClick={() => void save()}>{translate("저장")} <kbd>Ctrl+S</kbd></button>
                  </>
                ) : (
                  <span className="saved">{translate("저장됨")}</span>
                )}
                {codeFocused && <span className="leave-hint">{translate("Esc 다음 Tab으로 편집기에서 나가요")}</span>}
                <span className="spacer" />
                <span>{translate("줄 {0}, 열 {1}", [cursor.line, cursor.column])}{cursor.selected > 0 ? ` (${translate("{0}자 선택", [cursor.selected])})` : ""}</span>
                <span>{translate("{0}줄", [cursor.lines])}</span>
                <span>UTF-8</span>
                <span className="line-ends">{lineEnds(activeFile.content)}</span>
                <span>{languageName(active)}</span>
              </>
            )}
          </footer>
        </section>
      </div>
    );
  }

  return (
    <div className="content-tab files-tab" onDragOver={onDragOver} onDragLeave={() => setDropHover(false)} onDrop={onDrop}>
      <PathBar name={server.name} browsePath={browsePath} total={answered ? total : null} filter={filter} onFilter={setFilter} actions={barActions} />
      {server.status !== "stopped" && (
        <p className="banner info">{translate("서버가 켜져 있어요. 고친 파일은 다음 시작에 읽히고, 서버가 쓰고 있는 파일(월드·jar)은 옮기거나 지우지 못할 수 있어요.")}</p>
      )}
      <FileHeader allPicked={allShownPicked} sort={sort} sortable={sortable} actions={headerActions} />
      {picked.size > 0 && (
        <div className="pick-bar" role="toolbar" aria-label={translate("선택한 파일")}>
          <span>{translate("{0}개 선택", [picked.size])}</span>
          {contentApi.zipServerPaths && <button type="button" className="btn small" onClick={() => void zip([...picked])}>{translate("압축하기")}</button>}
          <button type="button" className="btn small danger" onClick={() => void removePicked()}>{translate("삭제")}</button>
          <button type="button" className="btn small" onClick={() => setPicked(new Set())}>{translate("선택 해제")}</button>
        </div>
      )}
      <div className="file-list" ref={attachList} onPointerMove={onListMove}>
        {!answered ? (
          <LoadingLine className="content-empty" />
        ) : shown.length === 0 ? (
          <p className="content-empty">{translate("이 폴더는 비어 있어요.")}</p>
        ) : (
          <FileRows shown={shown} picked={picked} list={listElement} actions={rowActions} />
        )}
        {entries.length < total && <MoreButton left={total - entries.length} more={loadMore} />}
      </div>
      {(dropHover || desktopOver) && (
        <div className="drop-veil">
          <strong>{translate("여기에 놓으면 이 폴더에 넣어요")}</strong>
          <span className="mono">{browsePath ? `/${browsePath}` : server.name}</span>
        </div>
      )}
      {trashOpen && <TrashDialog id={id} remote={!isLocal(server)} onClose={closeTrash} onRestored={() => void refresh()} />}
    </div>
  );
}

interface PathBarActions {
  browse(path: string): void;
  refresh(): void;
  trash: (() => void) | null;
  add: (MenuEntry | false | undefined)[];
}

// The folder's path, count, filter and actions above the list.
const PathBar = memo(function PathBar({ name, browsePath, total, filter, onFilter, actions }: {
  name: string;
  browsePath: string;
  total: number | null;
  filter: string;
  onFilter(text: string): void;
  actions: { current: PathBarActions };
}) {
  const act = () => actions.current;
  const crumbs = browsePath ? browsePath.split("/") : [];
  // each entry runs the tab's handler of the moment it is chosen
  const add = act().add.map((entry, i) => entry && { ...entry, run: () => (act().add[i] as MenuEntry).run() });
  return (
    <div className="path-bar">
      <button type="button" className="icon-button" aria-label={translate("서버 폴더로")} data-tip={translate("서버 폴더로")} onClick={() => act().browse("")}><Home size={15} /></button>
      <nav className="crumbs">
        <button type="button" className="crumb" onClick={() => act().browse("")}>{name}</button>
        {crumbs.map((part, i) => (
          <button key={i} type="button" className="crumb" onClick={() => act().browse(crumbs.slice(0, i + 1).join("/"))}>{shownName(part)}</button>
        ))}
      </nav>
      <span className="muted total">{total === null ? "" : translate("{0}개", [total])}</span>
      <input className="filter" value={filter} placeholder={translate("이 폴더에서 찾기")} aria-label={translate("이 폴더에서 찾기")} onChange={(e) => onFilter(e.target.value)} />
      <span data-tip={translate("새 파일·새 폴더·파일 업로드")}>
        <RowMenu label={translate("새 파일·새 폴더·파일 업로드")} entries={add} icon={<Plus size={16} />} />
      </span>
      {act().trash && (
        <button type="button" className="icon-button" aria-label={translate("휴지통")} data-tip={translate("휴지통 — 지운 파일을 복원하거나 정말 지웁니다")} onClick={() => act().trash?.()}><Trash2 size={15} /></button>
      )}
      <button type="button" className="icon-button" aria-label={translate("새로고침")} data-tip={translate("새로고침")} onClick={() => act().refresh()}><RefreshCw size={14} /></button>
    </div>
  );
});

interface FileHeaderActions {
  pickAll(on: boolean): void;
  sortBy(by: Sort["by"]): void;
}

// The pick-all box and the sort buttons; through one ref for its handlers,
// so that a further page of a long folder does not draw it again
const FileHeader = memo(function FileHeader({ allPicked, sort, sortable, actions }: {
  allPicked: boolean;
  sort: Sort;
  sortable: boolean;
  actions: { current: FileHeaderActions };
}) {
  return (
    <div className="file-header">
      <label className="check">
        <input type="checkbox" checked={allPicked} aria-label={translate("보이는 것 모두 선택")}
          onChange={(e) => actions.current.pickAll(e.target.checked)} />
      </label>
      {(["name", "size", "date"] as const).map((by) => (
        <button key={by} type="button" className={`sort sort-${by}${sort.by === by ? " on" : ""}`} disabled={!sortable}
          data-tip={sortable ? translate("이 칸으로 정렬해요.") : translate("아직 다 받지 않았어요. 목록 끝의 더 보기를 눌러주세요.")}
          onClick={() => actions.current.sortBy(by)}>
          {by === "name" ? translate("이름") : by === "size" ? translate("크기") : translate("수정일")}
          {sort.by === by && <ArrowUpDown size={12} className={sort.descending ? "down" : "up"} />}
        </button>
      ))}
    </div>
  );
});

// "더 보기" keeps its own pressed state, so that a press draws the button
// again and not the whole tab around a folder of thousands of entries
function MoreButton({ left, more }: { left: number; more: (landed: (left: number) => void) => Promise<void> }) {
  const [asking, setAsking] = useState(false);
  // what the page that landed left, until the tab has drawn its rows and
  // counts the same itself
  const [landedLeft, setLandedLeft] = useState<{ before: number; left: number } | null>(null);
  // forgotten once the tab counts anew, or a later listing of the same count would show it
  if (landedLeft && landedLeft.before !== left) setLandedLeft(null);
  const shown = landedLeft?.before === left ? landedLeft.left : left;
  const press = async () => {
    if (asking) return;
    setAsking(true);
    let freed = false;
    const free = (after?: number) => {
      freed = true;
      setAsking(false);
      if (after !== undefined) setLandedLeft({ before: left, left: after });
    };
    try {
      await more(free);
    } finally {
      // a page that failed or was dropped freed nothing
      if (!freed) flushSync(() => free());
    }
  };
  return (
    <button type="button" className="btn more" disabled={asking} onClick={() => void press()}>
      {translate("더 보기 · {0}개 남음", [shown])}
    </button>
  );
}

interface FileRowActions {
  down(index: number, e: ReactPointerEvent): void;
  enter(index: number): void;
  swallowed(): boolean;
  toggle(path: string): void;
  open(entry: BrowseEntry): void;
  rename(entry: BrowseEntry): void;
  download(entry: BrowseEntry): void;
  zip(entry: BrowseEntry): void;
  unzip(entry: BrowseEntry): void;
  remove(entry: BrowseEntry): void;
}

// The rows in sight of a long folder; a scroll draws only this list again, and
// of its rows only those that came into sight.
const FileRows = memo(function FileRows({ shown, picked, list, actions }: {
  shown: readonly BrowseEntry[];
  picked: ReadonlySet<string>;
  list: HTMLDivElement | null;
  actions: { current: FileRowActions };
}) {
  const scroller = useMemo(() => ({ current: list }), [list]);
  // rows of one height: a further page adds rows without measuring those
  // before; each row beyond sight is laid out, painted and layered every frame
  const view = useEvenRowWindow(shown.length, ROW_HEIGHT, scroller, 5);
  const slots = useRowSlots(view.drawn.map((item) => item.index));
  // the rows hang from a box that never changes, and the list's length is an
  // empty strip beside them: a further page then lays out and paints nothing
  // in sight, where a box that grew was painted again whole with every row on it
  return (
    <>
      <div className="file-rows">
        {view.drawn.map((item) => (
          <FileRow key={slots.get(item.index)} entry={shown[item.index]} index={item.index} start={item.start}
            picked={picked.has(shown[item.index].path)} actions={actions} />
        ))}
      </div>
      <div className="file-extent" style={{ height: view.total }} />
    </>
  );
});

const FileRow = memo(function FileRow({ entry, index, start, picked, actions }: {
  entry: BrowseEntry;
  index: number;
  start: number;
  picked: boolean;
  actions: { current: FileRowActions };
}) {
  const openable = canOpen(entry);
  const act = () => actions.current;
  return (
    <div className={`file-row${picked ? " picked" : ""}${openable ? "" : " locked"}`} data-path={entry.path}
      style={{ top: start, height: ROW_HEIGHT }}
      onPointerDown={(e) => act().down(index, e)} onPointerEnter={() => act().enter(index)}>
      <input type="checkbox" checked={picked} aria-label={translate("{0} 선택", [entry.name])}
        onClick={(e) => act().swallowed() && e.preventDefault()} onChange={() => act().toggle(entry.path)} />
      <button type="button" className="file-open" disabled={!openable} data-tip={openTip(entry)}
        onClick={() => !act().swallowed() && act().open(entry)}>
        <KindIcon entry={entry} />
        <span className="name">{entry.name}</span>
        <span className="size mono">{sizeText(entry)}</span>
        <span className="time"><When at={entry.modifiedAt} /></span>
      </button>
      <RowMenu owner={entry.path} label={translate("{0} 메뉴", [entry.name])} entries={[
        contentApi.renameServerPath && { label: translate("이름 변경"), run: () => act().rename(entry) },
        !entry.isDir && (windowMode ? contentApi.copyServerFileOut : contentApi.readServerFileDownload) && { label: translate("다운로드"), run: () => act().download(entry) },
        contentApi.zipServerPaths && { label: translate("압축하기"), run: () => act().zip(entry) },
        !entry.isDir && entry.name.toLowerCase().endsWith(".zip") && contentApi.unzipServerPath && { label: translate("압축 풀기"), run: () => act().unzip(entry) },
        contentApi.trashServerPath && { label: translate("삭제"), danger: true, run: () => act().remove(entry) },
      ]} />
    </div>
  );
});

// The main window: title bar, sidebar, workspace (home or server view), the
// sheets over it, the palette, the shared dialog, the notices and the close
// guard. It owns the start-up load, the event subscriptions and the polls.
import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { api } from "../api";
import { errorText, EVENTS_MISSED, listen, standingRounds, windowMode, windowShell, type Unsubscribe } from "../bridge";
import { decideRconMode } from "../console/rcon";
import { consoleLineStore } from "../console/store";
import { mendConsole, reloadConsole } from "../console/reload";
import { oneAtATime } from "../oneAtATime";
import type { ConsoleRow } from "../console/lines";
import { canImport, ImportSheet, onArchiveImport } from "../create/ImportSheet";
import { onServerDownload } from "../create/creation";
import { Home } from "../home/Home";
import { checkWatches, serversHoldingWindow, startOrStop, type Finding } from "../servers/actions";
import { CloseGuardDialog } from "../servers/CloseGuard";
import { PrecheckSheet } from "../servers/PrecheckSheet";
import { canListServers, fullReload, listOnlyReload, serverList, standServerList, type ServerRow } from "../servers/state";
import { followServerIcons } from "../servers/icons";
import { onRemoteUpload } from "../create/UploadToast";
import { isLive, isLocal } from "../servers/status";
import { onServerAlert, onServerLag } from "../shell/desktopAlerts";
import { DialogHost } from "../shell/DialogHost";
import { installDragScroll } from "../shell/dragScroll";
import { installJobTray, onAddonDownload, onJavaDownload } from "../shell/jobs";
import { givingWay } from "../shell/giveWay";
import { lazyPart } from "../shell/lazyPart";
import { ScreenLoading } from "../shell/Loading";
import { fetchFirstTabs, ServerView } from "../view/ServerView";
import { NoticeStack } from "../shell/NoticeStack";
import { setReloadAll, showError } from "../shell/notices";
import { Palette } from "../shell/Palette";
import { Sidebar } from "../shell/Sidebar";
import { TitleBar } from "../shell/TitleBar";
import { Tooltips } from "../shell/Tooltips";
import { scaledInterval, useVisibility, useVisibilityInterval } from "../shell/visibility";
import { KEYS, readKey, writeKey } from "../storage";
import { useStore } from "../store";
import { fontsAfterThisScreen } from "../styles/fonts";
import { followSystemTheme } from "../theme/theme";
import { useRemotePlaces } from "../transfer/places";
import { reloadPanelHosts } from "../places/places";
import { reloadJava, reloadSideLists, standJavaList } from "../screens/lists";
import { startUpdateChecks } from "../settings/update";
import { addedEntry, historyPosition, NavigationContext, recordView, tabNoter, useArrivals, type History, type Navigation, type Sheet, type TabDetail, type TabId, type View } from "./navigation";

const HOME: View = { page: "home", server: null, tab: "overview" };

// the screens besides the home screen come when first shown; the server
// screen's code follows the first screen, to be in before a server is opened
const CreateSheet = lazyPart(() => import("../create/CreateSheet"), (m) => m.CreateSheet);
const SessionManager = lazyPart(() => import("../sessions/SessionManager"), (m) => m.SessionManager);
const TransferScreen = lazyPart(() => import("../transfer/TransferScreen"), (m) => m.TransferScreen);
const PanelAdmin = lazyPart(() => import("../panel/PanelAdmin"), (m) => m.PanelAdmin);
const JavaScreen = lazyPart(() => import("../screens/JavaScreen"), (m) => m.JavaScreen);
const TasksScreen = lazyPart(() => import("../screens/TasksScreen"), (m) => m.TasksScreen);
const TrashScreen = lazyPart(() => import("../screens/TrashScreen"), (m) => m.TrashScreen);
const WebPanelSheet = lazyPart(() => import("../webpanel/WebPanelSheet"), (m) => m.WebPanelSheet);
const SettingsScreen = lazyPart(() => import("../settings/SettingsScreen"), (m) => m.SettingsScreen);

export function MainWindow() {
  const list = useStore(serverList);
  const [view, setView] = useState<View>(HOME);
  const [history, setHistory] = useState<History>({ entries: [HOME], index: 0, moving: false });
  const { arrival, arrive, latest: latestArrival } = useArrivals();
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [sheetChoice, setSheetChoice] = useState(0);
  const [sessionsAt, setSessionsAt] = useState<{ side: "ssh" | "panel"; adding: boolean }>({ side: "ssh", adding: false });
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [compact, setCompact] = useState(() => readKey(KEYS.rail) === "compact");
  const [findings, setFindings] = useState<{ server: ServerRow; findings: Finding[] } | null>(null);
  const [guard, setGuard] = useState<ServerRow[] | null>(null);
  const serversRef = useRef(list.servers);
  serversRef.current = list.servers;

  const current = view.page === "instance" ? list.servers.find((s) => s.id === view.server) : undefined;

  // ---- start-up: the first loads, the events, the job tray ------------------
  useEffect(() => {
    installJobTray();
    const stopIcons = followServerIcons();
    const reloadEverything = () => Promise.all([fullReload(), reloadSideLists()]).then(() => {});
    setReloadAll(reloadEverything);
    void reloadSideLists();
    void reloadJava();
    let tries = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const load = async () => {
      await fullReload();
      if (tries === 0) {
        fontsAfterThisScreen();
        // the code a server's screen opens on comes while the list shows
        // (a file that does not come is said when the screen is opened)
        void fetchFirstTabs();
      }
      if (canListServers && serverList.get().servers.length === 0 && tries++ < 4) timer = setTimeout(load, 1200);
    };
    void load();
    // events were lost on their way: what the page shows is read anew, the
    // consoles from what the program keeps
    const catchUp = oneAtATime(() => Promise.all([reloadEverything(), ...consoleLineStore.ids().map((id) => reloadConsole(id))]));
    const offs: Promise<Unsubscribe>[] = [
      listen(EVENTS_MISSED, () => void catchUp()),
      listen("server-status", () => void reloadEverything()),
      listen("log:batch", (rows) => {
        if (!Array.isArray(rows)) return;
        for (const id of consoleLineStore.append(rows as ConsoleRow[])) void mendConsole(id);
      }),
      listen("addon-download", onAddonDownload),
      listen("java-download", onJavaDownload),
      listen("archive-import", onArchiveImport),
      listen("remote-upload", onRemoteUpload),
      listen("server-download", onServerDownload),
      listen("server-alert", onServerAlert),
      listen("server-lag", onServerLag),
    ];
    // rows held when the screen comes back (signed in again, perhaps to a
    // program started anew, whose lines are numbered afresh) are read anew
    for (const id of consoleLineStore.ids()) void mendConsole(id);
    return () => {
      clearTimeout(timer);
      stopIcons();
      for (const off of offs) void off.then((f) => f());
    };
  }, []);

  useEffect(() => checkWatches(list.servers), [list.servers]);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => installDragScroll(), []);
  // the updater belongs to the window; browsers have none
  useEffect(() => (windowMode ? startUpdateChecks() : undefined), []);

  // the list follows servers that change by themselves
  const watching = list.servers.some((s) => isLive(s) || s.checking || !isLocal(s));
  // the window runs the polls itself where it can, and tells only of changes
  const visibility = useVisibility();
  const listEvery = scaledInterval(1500, visibility);
  useEffect(() => (watching && listEvery !== null ? (standServerList(listEvery) ?? undefined) : undefined), [watching, listEvery]);
  useVisibilityInterval(listOnlyReload, 1500, watching && !standingRounds);
  const javaEvery = scaledInterval(15_000, visibility);
  const javaShown = sheet === "java";
  useEffect(() => (javaEvery !== null ? (standJavaList(javaEvery, javaShown) ?? undefined) : undefined), [javaEvery, javaShown]);
  // (a round while a screen the user opened comes lets it pass)
  useVisibilityInterval(() => givingWay() || reloadJava(), 15_000, Boolean(api.listJavaProcesses) && !standingRounds);

  // ---- navigation -------------------------------------------------------------
  const loadConsole = useCallback((id: string) => {
    reloadConsole(id).catch((error: unknown) => showError(errorText(error)));
  }, []);

  const openServer = useCallback(
    (id: string, options?: { console?: boolean; tab?: TabId; detail?: TabDetail }) => {
      const server = serversRef.current.find((s) => s.id === id);
      if (!server) return;
      setSheet(null);
      loadConsole(id);
      if (options?.console) void decideRconMode(server);
      const tab = options?.tab ?? (options?.console || isLive(server) ? "console" : "overview");
      setView({ page: "instance", server: id, tab, detail: options?.detail });
    },
    [loadConsole],
  );

  const goHome = useCallback(() => setView(HOME), []);
  const remote = useRemotePlaces(list.servers);
  const openTransfers = useCallback(() => {
    void remote.reloadHosts();
    setSheet(null);
    setView({ page: "sftp", server: null, tab: "overview" });
  }, [remote.reloadHosts]);

  const openPanelAdmin = useCallback(() => {
    void reloadPanelHosts();
    setSheet(null);
    setView({ page: "panel", server: null, tab: "overview" });
  }, []);
  const openSessions = useCallback((side: "ssh" | "panel" = "ssh", adding = false) => {
    setSessionsAt({ side, adding });
    setSheet("sessions");
  }, []);

  const scrollToCard = useCallback((id: string) => {
    setView(HOME);
    requestAnimationFrame(() => document.querySelector(`[data-server-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: "nearest" }));
  }, []);

  const historyRef = useRef(history);
  historyRef.current = history;
  // the browser's own first entry is the home page, so its back button can return there
  useLayoutEffect(() => {
    if (!windowMode) window.history.replaceState({ at: 0 }, "");
  }, []);
  // A view's entry is made as the view is put on the page, before it can be
  // seen: a back pressed on a view just shown then leaves that view.
  useLayoutEffect(() => {
    const h = historyRef.current;
    const next = recordView(h, view);
    if (next === h) return;
    // a new entry after going back has as many entries as before: compare entries, not counts
    if (!windowMode && addedEntry(h, next)) window.history.pushState({ at: historyPosition(next) }, "");
    historyRef.current = next;
    setHistory(next);
  }, [view]);
  const move = useCallback(
    (delta: number) => {
      const h = historyRef.current;
      const target = h.entries[h.index + delta];
      if (!target) return;
      setHistory({ ...h, index: h.index + delta, moving: true });
      arrive();
      const server = target.server ? serversRef.current.find((s) => s.id === target.server) : undefined;
      if (target.page === "sftp") openTransfers();
      else if (target.page === "panel") openPanelAdmin();
      else if (target.page === "home" || !server) setView(HOME);
      else if (view.server === server.id) setView(target);
      else openServer(server.id, { tab: target.tab, detail: target.detail });
    },
    [arrive, openServer, openTransfers, openPanelAdmin, view.server],
  );

  // a running server's overview turns into its console; a stopped console back
  // into the overview, while a crashed server's console stays with its last lines
  const lastStatus = useRef<{ id: string; status: string } | null>(null);
  useEffect(() => {
    if (!current) return;
    const before = lastStatus.current?.id === current.id ? lastStatus.current.status : null;
    lastStatus.current = { id: current.id, status: current.status };
    const changed = before !== null && before !== current.status;
    if (view.tab === "overview" && isLive(current)) setView((v) => ({ ...v, tab: "console" }));
    else if (changed && view.tab === "console" && current.status === "stopped") setView((v) => ({ ...v, tab: "overview" }));
  }, [current?.id, current?.status]);

  // ---- keys, mouse thumb buttons, browser history -----------------------------
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    const swallow = (e: MouseEvent) => {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    };
    const thumb = (e: MouseEvent) => {
      if (e.button === 3) move(-1);
      else if (e.button === 4) move(1);
    };
    const pop = (e: PopStateEvent) => {
      const at = (e.state as { at?: number } | null)?.at;
      if (typeof at === "number") move(at - historyPosition(historyRef.current));
    };
    window.addEventListener("keydown", onKey);
    if (windowMode) {
      window.addEventListener("mousedown", swallow);
      window.addEventListener("mouseup", thumb);
    } else {
      window.addEventListener("popstate", pop);
    }
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", swallow);
      window.removeEventListener("mouseup", thumb);
      window.removeEventListener("popstate", pop);
    };
  }, [move]);

  // ---- the close guard ----------------------------------------------------------
  useEffect(() => {
    const shell = windowShell();
    if (!shell) return;
    const off = shell.window.onCloseRequested(() => {
      const holding = serversHoldingWindow(serversRef.current);
      if (holding.length > 0) setGuard(holding);
      else void shell.window.close();
    });
    return () => void off.then((f) => f(), () => {});
  }, []);

  const nav: Navigation = useMemo(
    () => ({
      view,
      openServer,
      goHome,
      openTransfers,
      openPanelAdmin,
      openSessions,
      selectTab: (tab) => setView((v) => (v.tab === tab ? v : { ...v, tab, detail: undefined })),
      noteTab: tabNoter(latestArrival, setView),
      arrival,
      sheet,
      openSheet: (next) => {
        if (next === "sessions") setSessionsAt({ side: "ssh", adding: false });
        setSheet(next);
        setSheetChoice((n) => n + 1);
      },
      sheetChoice,
      openPalette: () => setPaletteOpen(true),
      scrollToCard,
    }),
    [view, arrival, latestArrival, sheet, sheetChoice, openServer, goHome, openTransfers, openPanelAdmin, openSessions, scrollToCard],
  );

  const viewNow = useRef(view);
  viewNow.current = view;
  const runHooks = useMemo(
    () => ({
      showFindings: (server: ServerRow, found: Finding[]) => {
        setFindings({ server, findings: found });
        setSheet("precheck");
      },
      onStart: (server: ServerRow) => {
        // the server's state can show it running before the start's own
        // answer comes: a tab opened meanwhile is where the owner went, and
        // the late answer leaves them there
        const pressedOn = viewNow.current.tab;
        return () => setView((v) => (v.page === "instance" && v.server === server.id && v.tab === pressedOn ? { ...v, tab: "console" } : v));
      },
    }),
    [],
  );

  // the sidebar's own screens take the workspace over, each from its top
  const panelSheet =
    sheet === "tasks" ? <TasksScreen />
    : sheet === "trash" ? <TrashScreen onRestored={(id) => { setSheet(null); scrollToCard(id); }} />
    : sheet === "java" ? <JavaScreen />
    : sheet === "webpanel" && windowMode ? <WebPanelSheet />
    // an administrator's browser has the settings the web may change
    : sheet === "settings" && api.setAppSettings ? <SettingsScreen />
    : null;
  const workspace = useRef<HTMLElement>(null);
  const panelShown = panelSheet ? sheet : null;
  const serverShown = !panelSheet && !(windowMode && (view.page === "sftp" || view.page === "panel")) && Boolean(current);
  useEffect(() => {
    if (workspace.current) workspace.current.scrollTop = 0;
  }, [panelShown]);

  const toggleCompact = () => {
    setCompact((c) => {
      writeKey(KEYS.rail, c ? "wide" : "compact");
      return !c;
    });
  };

  return (
    <NavigationContext.Provider value={nav}>
      <div className={`app${compact ? " compact" : ""}`} data-ready={list.firstLoad ? undefined : "home"}>
        <Tooltips />
        <TitleBar canBack={history.index > 0} canForward={history.index < history.entries.length - 1} onMove={move} />
        <div className="app-body">
          <Sidebar compact={compact} onToggleCompact={toggleCompact} current={current} transfers={windowMode && remote.any} />
          <main className="workspace" ref={workspace}>
            {/* a screen's code comes when it is first shown: a sign says so at
                once (the server view draws its own) */}
            <Suspense fallback={serverShown ? null : <ScreenLoading />}>
            {panelSheet ?? (view.page === "sftp" && windowMode ? (
              <TransferScreen hosts={remote.hosts} panelServers={remote.panelServers} onQuietScan={remote.quietScan} />
            ) : view.page === "panel" && windowMode ? (
              <PanelAdmin />
            ) : current ? (
              <ServerView key={current.id} server={current} tab={view.tab} runHooks={runHooks} />
            ) : (
              <Home runHooks={runHooks} covered={sheet === "sessions"} />
            ))}
            </Suspense>
          </main>
        </div>
        <Suspense fallback={null}>
        {sheet === "create" && canListServers && <CreateSheet onClose={() => setSheet(null)} />}
        {sheet === "import" && canImport && <ImportSheet onClose={() => setSheet(null)} />}
        {sheet === "precheck" && findings && (
          <PrecheckSheet
            findings={findings.findings}
            onClose={() => setSheet(null)}
            onStartAnyway={() => {
              setSheet(null);
              void startOrStop(findings.server, runHooks, true);
            }}
          />
        )}
        {sheet === "sessions" && windowMode && (
          <SessionManager
            side={sessionsAt.side}
            adding={sessionsAt.adding}
            onClose={() => setSheet(null)}
            callbacks={{ afterImport: () => void fullReload(), afterSshChange: () => void remote.reloadHosts(), afterPanelChange: () => void Promise.all([fullReload(), remote.reloadHosts()]) }}
          />
        )}
        </Suspense>
        {paletteOpen && <Palette onClose={() => setPaletteOpen(false)} runHooks={runHooks} />}
        <DialogHost />
        <NoticeStack />
        {guard && (
          <CloseGuardDialog
            servers={guard}
            onClose={() => setGuard(null)}
            onStopAndClose={() => {
              setGuard(null);
              void windowShell()?.window.close();
            }}
          />
        )}
      </div>
    </NavigationContext.Provider>
  );
}

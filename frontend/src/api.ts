// The client table's methods that screens use, each present only once the back
// end registers its command (the generated bindings grow with the command
// table). A screen draws an element only when its method is here, so a
// command that lands later switches its elements on without a change here,
// and what only the window runs is never offered in a browser.
import { adminCommands, commands, windowOnlyCommands } from "./bindings";
import { windowMode } from "./bridge";

type Table = typeof commands;
// Until a command lands its method is absent at run time; its type then only
// lets the guarded code compile, and becomes the real signature afterwards.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type NotYet = ((...args: any[]) => Promise<never>) | undefined;
type Method<K extends string> = K extends keyof Table ? Table[K] | undefined : NotYet;

// the web API refuses these to every browser
const notOnTheWeb = new Set<string>(windowMode ? [] : windowOnlyCommands);

export function method<K extends string>(name: K): Method<K> {
  const found = notOnTheWeb.has(name) ? undefined : (commands as unknown as Record<string, unknown>)[name];
  return (typeof found === "function" ? found.bind(commands) : undefined) as Method<K>;
}

// every table built of these methods, for withholding
const tables: Record<string, unknown>[] = [];

/** A table of methods keyed by their commands' names. */
export function methods<T extends Record<string, unknown>>(table: T): T {
  tables.push(table);
  return table;
}

/**
 * A browser signed in as a manager: the administrators' commands leave every
 * table, and with them each element that offers one, as the gate would refuse
 * them anyway. Called before the main screen is drawn.
 */
export function withholdAdminCommands(): void {
  const names = new Set<string>(adminCommands);
  for (const table of tables) for (const name of Object.keys(table)) if (names.has(name)) table[name] = undefined;
}

export const api = methods({
  // server list and registry
  listInstances: method("listInstances"),
  listTrashInstances: method("listTrashInstances"),
  listTasks: method("listTasks"),
  suggestServerName: method("suggestServerName"),
  getAppSettings: method("getAppSettings"),
  renameInstance: method("renameInstance"),
  duplicateInstance: method("duplicateInstance"),
  trashInstance: method("trashInstance"),
  reorderInstances: method("reorderInstances"),
  importInstance: method("importInstance"),
  importInstanceArchive: method("importInstanceArchive"),
  createInstanceFromJar: method("createInstanceFromJar"),
  stashUpload: method("stashUpload"),
  openServerFolder: method("openServerFolder"),
  // creating from a core or a modpack
  listCoreVersions: method("listCoreVersions"),
  listCoreBuilds: method("listCoreBuilds"),
  createInstance: method("createInstance"),
  cancelCreateDownload: method("cancelCreateDownload"),
  searchModpacks: method("searchModpacks"),
  createFromModpack: method("createFromModpack"),
  // the modpack sheet of a server
  previewMrpack: method("previewMrpack"),
  previewCfpack: method("previewCfpack"),
  downloadModpack: method("downloadModpack"),
  importMrpack: method("importMrpack"),
  importCfpack: method("importCfpack"),
  exportMrpack: method("exportMrpack"),
  exportMrpackDownload: method("exportMrpackDownload"),
  // launch settings and the core
  updateLaunchSettings: method("updateLaunchSettings"),
  setCustomCommand: method("setCustomCommand"),
  setStartScript: method("setStartScript"),
  listStartScripts: method("listStartScripts"),
  setStartWithApp: method("setStartWithApp"),
  setCrashRestart: method("setCrashRestart"),
  systemMemoryMib: method("systemMemoryMib"),
  requiredJava: method("requiredJava"),
  downloadJava: method("downloadJava"),
  listJavaRuntimes: method("listJavaRuntimes"),
  listRemoteJavas: method("listRemoteJavas"),
  checkCoreBuild: method("checkCoreBuild"),
  upgradeInstance: method("upgradeInstance"),
  listUpgradeHistory: method("listUpgradeHistory"),
  rollbackLastUpgrade: method("rollbackLastUpgrade"),
  // properties and the icon
  readServerProperties: method("readServerProperties"),
  saveServerProperties: method("saveServerProperties"),
  listAutomationHistory: method("listAutomationHistory"),
  getServerIcon: method("getServerIcon"),
  setServerIcon: method("setServerIcon"),
  setServerIconUpload: method("setServerIconUpload"),
  clearServerIcon: method("clearServerIcon"),
  // monitor
  getTpsSnapshot: method("getTpsSnapshot"),
  getResourceHistory: method("getResourceHistory"),
  readLive: method("readLive"),
  diagnoseLag: method("diagnoseLag"),
  addonStatus: method("addonStatus"),
  installAddon: method("installAddon"),
  removeAddon: method("removeAddon"),
  perfHistory: method("perfHistory"),
  listEventDays: method("listEventDays"),
  installModrinth: method("installModrinth"),
  // logs
  listLogFiles: method("listLogFiles"),
  listLogEntries: method("listLogEntries"),
  listCrashReports: method("listCrashReports"),
  summarizeLogs: method("summarizeLogs"),
  readLogTimeline: method("readLogTimeline"),
  listAuditEntries: method("listAuditEntries"),
  previewShareLog: method("previewShareLog"),
  shareLog: method("shareLog"),
  // tasks, removed servers, Java processes
  saveTask: method("saveTask"),
  deleteTask: method("deleteTask"),
  runTaskNow: method("runTaskNow"),
  restoreTrashInstance: method("restoreTrashInstance"),
  purgeTrashInstance: method("purgeTrashInstance"),
  emptyTrash: method("emptyTrash"),
  killJavaProcess: method("killJavaProcess"),
  // power and console
  precheckInstance: method("precheckInstance"),
  startInstance: method("startInstance"),
  stopInstance: method("stopInstance"),
  restartInstance: method("restartInstance"),
  forceStopInstance: method("forceStopInstance"),
  getConsoleLogs: method("getConsoleLogs"),
  sendConsoleCommand: method("sendConsoleCommand"),
  sendRconCommand: method("sendRconCommand"),
  getRconStatus: method("getRconStatus"),
  serverCommands: method("serverCommands"),
  getResourceSnapshot: method("getResourceSnapshot"),
  getServerPing: method("getServerPing"),
  listJavaProcesses: method("listJavaProcesses"),
  // remote places
  testPanelHost: method("testPanelHost"),
  // the web panel, its accounts and playit
  webPanelState: method("webPanelState"),
  setWebPanel: method("setWebPanel"),
  setWebTunnel: method("setWebTunnel"),
  setWebDirect: method("setWebDirect"),
  listWebAccounts: method("listWebAccounts"),
  saveWebAccount: method("saveWebAccount"),
  deleteWebAccount: method("deleteWebAccount"),
  playitState: method("playitState"),
  playitClaim: method("playitClaim"),
  playitExpose: method("playitExpose"),
  playitUnexpose: method("playitUnexpose"),
  playitForget: method("playitForget"),
  // app settings and the update
  setAppSettings: method("setAppSettings"),
  getServersRoot: method("getServersRoot"),
  setServersRoot: method("setServersRoot"),
  resetServersRoot: method("resetServersRoot"),
  removeJavaRuntime: method("removeJavaRuntime"),
  appVersion: method("appVersion"),
  openNotices: method("openNotices"),
  stopServersForUpdate: method("stopServersForUpdate"),
  exportSettings: method("exportSettings"),
  importSettings: method("importSettings"),
});

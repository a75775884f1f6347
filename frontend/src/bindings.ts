// 만들어지는 파일입니다 — 손으로 고치지 마세요. `npm run bindings:check`가 이 파일이 백엔드와 같은지 지켜요.
// Written by `ostrivelkane --export-bindings`.

import { call } from "./bridge";

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key in string]: JsonValue };

export const commands = {
  listInstances(): Promise<InstanceView[]> {
    return call("list_instances");
  },
  reorderInstances(ids: string[]): Promise<null> {
    return call("reorder_instances", { ids });
  },
  /**
   * 이미 있는 서버 폴더를 등록해요. 기본으로는 폴더를 그 자리에 두고 경로만 기록해요: 파일은 하나도 옮기지 않아요. copy를 주면 폴더를 앱의 서버 위치로 복사하고 그 복사본을 등록해요. 원래 폴더는 절대 건드리지 않아요. 다른 무언가가 쓰던 폴더를 옮겨 버리면 되돌릴 수 없기 때문이에요.
   */
  importInstance(folder: string, copy: boolean | null): Promise<InstanceView> {
    return call("import_instance", { folder, copy });
  },
  importInstanceArchive(archivePath: string, into: string | null): Promise<InstanceView> {
    return call("import_instance_archive", { archivePath, into });
  },
  suggestServerName(): Promise<string> {
    return call("suggest_server_name");
  },
  renameInstance(input: RenameInstanceInput): Promise<InstanceView> {
    return call("rename_instance", { input });
  },
  duplicateInstance(id: string): Promise<InstanceView> {
    return call("duplicate_instance", { id });
  },
  trashInstance(id: string): Promise<null> {
    return call("trash_instance", { id });
  },
  listTrashInstances(): Promise<TrashEntry[]> {
    return call("list_trash_instances");
  },
  /**
   * 지금 서버가 저장되는 위치를 알려줘요.
   */
  getServersRoot(): Promise<string> {
    return call("get_servers_root");
  },
  /**
   * 이 컴퓨터에 깔린 Java를 모두 찾아 줍니다.
   */
  listJavaRuntimes(): Promise<JavaRuntime[]> {
    return call("list_java_runtimes");
  },
  /**
   * 설치된 모드를 Modrinth에서 찾아 정식 이름과 그림을 받아 와요. 목록은 jar만 읽고 먼저 보여 주고, 이것은 나중에 덧붙여요. 인터넷이 없으면 빈 목록이 오고 화면은 jar에서 읽은 것을 그대로 둬요.
   */
  enrichAddons(id: string): Promise<AddonCard[]> {
    return call("enrich_addons", { id });
  },
  /**
   * 실행 중인 Java 프로세스를 모아 줍니다. 앱을 업데이트하면 서버는 그대로 돌고 앱만 다시 켜질 수 있어서, 그렇게 남은 프로세스를 찾아 끝낼 수 있도록 있는 명령이에요.
   */
  listJavaProcesses(): Promise<JavaProcess[]> {
    return call("list_java_processes");
  },
  /**
   * 목록의 한 줄이 가리키는 프로세스를 곧바로 끝내요. 남은 서버를 정리할 때 써요. 그 줄의 pid와 startTime을 함께 보내야 해요: 그 프로세스가 그새 끝나 번호를 다른 프로그램이 받았으면 아무것도 끝내지 않아요.
   */
  killJavaProcess(pid: number, startTime: number): Promise<null> {
    return call("kill_java_process", { pid, startTime });
  },
  /**
   * Reads `server-icon.png` of the server folder in a form the screen can show; it is the icon that the Minecraft server list shows. No value when the server has no icon.
   */
  getServerIcon(id: string): Promise<string | null> {
    return call("get_server_icon", { id });
  },
  /**
   * Puts the chosen picture in as the server icon. Minecraft reads only a 64x64 PNG, so any picture is fitted to that size.
   */
  setServerIcon(id: string, source: string): Promise<string> {
    return call("set_server_icon", { id, source });
  },
  /**
   * Deletes the server icon; the default picture comes back.
   */
  clearServerIcon(id: string): Promise<null> {
    return call("clear_server_icon", { id });
  },
  /**
   * 고른 코어가 실제로 만들 수 있는 Minecraft 버전만 돌려줘요.
   */
  listCoreVersions(core: string): Promise<string[]> {
    return call("list_core_versions", { core });
  },
  /**
   * 이 코어가 이 Minecraft 버전에 내놓은 빌드들이에요. 빈 목록이면 고를 것이 없다는 뜻이에요(Vanilla와 Pumpkin은 버전이 곧 빌드예요).
   */
  listCoreBuilds(core: string, version: string): Promise<CoreBuild[]> {
    return call("list_core_builds", { core, version });
  },
  /**
   * 이 서버가 코어의 낡은 빌드로 돌고 있는지 알려 줘요. 업그레이드 화면은 Minecraft 버전만 비교하는데, Paper 같은 코어는 `1.21.4` 한 버전 안에서도 빌드를 수백 개 내놓고 그 안에 고친 것(보안 수정도)이 들어 있어요. 빌드 목록은 서버를 만들 때만 쓰였어요. 앱은 새 빌드가 있다고 알리기만 하고 스스로 바꿔 끼우지 않아요. 사용자가 정해요.
   */
  checkCoreBuild(id: string): Promise<CoreBuildNews> {
    return call("check_core_build", { id });
  },
  webPanelState(): Promise<WebPanelView> {
    return call("web_panel_state");
  },
  /**
   * 웹 화면을 켜거나 꺼요. 켠 것은 설정에 적혀서 다음에 앱을 열 때도 켜져요.
   */
  setWebPanel(on: boolean, port: number): Promise<WebPanelView> {
    return call("set_web_panel", { on, port });
  },
  /**
   * 집 밖에서도 웹 화면에 닿게 하는 터널을 켜거나 꺼요. 터널은 웹 화면으로 가는 길일 뿐이라 웹 화면을 먼저 켜야 해요.
   */
  setWebTunnel(on: boolean): Promise<WebPanelView> {
    return call("set_web_tunnel", { on });
  },
  /**
   * 공유기의 포트 포워딩으로 밖에서 쓴다는 것을 적어 둬요. 포트를 열지는 않아요. 웹 화면은 이미 0.0.0.0에서 듣고 있어서 공유기 규칙 하나면 돼요. 화면은 이 값으로 빨간 띠(암호화 없음)와 안내를 그려요. 창에서만 쓰고 웹 허용 목록에는 없어요.
   */
  setWebDirect(on: boolean): Promise<WebPanelView> {
    return call("set_web_direct", { on });
  },
  listWebAccounts(): Promise<WebAccountView[]> {
    return call("list_web_accounts");
  },
  /**
   * 계정을 만들거나 고쳐요. 비밀번호를 비워 두면 저장된 것을 그대로 써서 권한만 바꿀 때 다시 칠 필요가 없어요. 새 계정에는 비밀번호가 있어야 해요.
   */
  saveWebAccount(name: string, password: string, role: string, servers: string[]): Promise<null> {
    return call("save_web_account", { name, password, role, servers });
  },
  /**
   * 계정을 지워요.
   */
  deleteWebAccount(name: string): Promise<null> {
    return call("delete_web_account", { name });
  },
  /**
   * Uses a picture uploaded from the browser as the server icon.
   */
  setServerIconUpload(id: string, name: string, data: string): Promise<string> {
    return call("set_server_icon_upload", { id, name, data });
  },
  /**
   * 브라우저가 올린 jar를 서버 코어가 읽는 mods나 plugins 폴더에 넣어요. 올린 파일은 끝나면 치워요.
   */
  addAddonUpload(id: string, files: UploadFile[]): Promise<AddonAddResult> {
    return call("add_addon_upload", { id, files });
  },
  /**
   * 브라우저에서 올린 파일을 잠시 두고 그 자리를 알려줘요. 모드팩은 두 번 보게 돼요(먼저 내용을 미리 보고 그다음 가져와요). 그래서 한 번 올리고 그 자리를 두 번 써서 100MB를 두 번 보내지 않아요. 둔 파일은 올린 계정만 써요. 미리 보기 뒤에 늘 가져오기가 오지는 않아서, 한 시간 동안 아무도 쓰지 않은 파일은 지우고, 앱이 시작할 때도 치워요.
   */
  stashUpload(name: string, data: string): Promise<string> {
    return call("stash_upload", { name, data });
  },
  /**
   * Maps item ids such as `minecraft:netherite_sword` to their display names. Ids that are not found are left out of the map (items added by mods are not covered); the caller shows those ids as they are.
   */
  itemNames(version: string, ids: string[]): Promise<{ [key in string]: string }> {
    return call("item_names", { version, ids });
  },
  /**
   * 이 서버가 아는 명령어를 콘솔 자동 완성에 쓰도록 알려 줘요. 애드온이 서버가 켜질 때 한 번 적어 둔 것을 읽기만 해요. 애드온이 없거나 한 번도 켜지 않은 서버는 빈 목록이고, 그때 화면은 앱에 든 목록을 써요.
   */
  serverCommands(id: string): Promise<CommandBook> {
    return call("server_commands", { id });
  },
  /**
   * 서버를 켜기 전에 켜지지 못하게 할 만한 것을 미리 살펴봐요. 시작을 막지는 않아요: 화면은 찾은 것을 보여 주고 그래도 켤 수 있어요. 여기서 알려 준 것이 실제로는 괜찮을 수도 있어요.
   */
  precheckInstance(id: string): Promise<Finding[]> {
    return call("precheck_instance", { id });
  },
  /**
   * SSH 호스트에 깔린 Java들이에요. SSH 서버의 개요에서 Java 칸은 이 목록을 써요. 이 컴퓨터의 Java 경로는 호스트에 없으니까요.
   */
  listRemoteJavas(id: string): Promise<JavaRuntime[]> {
    return call("list_remote_javas", { id });
  },
  /**
   * 서버 폴더 전체를 백업 하나로 묶어요.
   */
  createBackup(id: string, note: string): Promise<BackupFile> {
    return call("create_backup", { id, note });
  },
  /**
   * 지금까지 만든 백업이에요. 새것부터 보여 줘요.
   */
  listBackups(id: string): Promise<BackupFile[]> {
    return call("list_backups", { id });
  },
  /**
   * 백업을 되돌려요. 서버는 꺼져 있어야 해요. 되돌리기 전에 지금 상태도 백업으로 묶어 두어서, 잘못 골랐을 때 다시 돌아올 수 있어요.
   */
  restoreBackup(id: string, fileName: string): Promise<BackupFile> {
    return call("restore_backup", { id, fileName });
  },
  /**
   * 백업 하나를 지워요.
   */
  deleteBackup(id: string, fileName: string): Promise<null> {
    return call("delete_backup", { id, fileName });
  },
  /**
   * 이 서버가 어느 Java를 쓰는지 알려 줍니다. 이 판단은 이곳 한 군데에서만 해요: 화면 쪽에 두었던 사본이 낡아서 26.2를 1.x 버전으로 읽고 Paper 26.2 서버에 Java 8이라고 답한 적이 있어요.
   */
  requiredJava(id: string): Promise<number> {
    return call("required_java", { id });
  },
  /**
   * Adoptium에서 원하는 버전의 Java를 내려받아 앱 폴더에 둡니다.
   * 이미 받아 둔 것이 있으면 그대로 씁니다.
   */
  downloadJava(major: number): Promise<JavaRuntime> {
    return call("download_java", { major });
  },
  /**
   * 앱이 받아 둔 Java 하나를 지웁니다.
   *
   * 앱 폴더 안의 런타임만 지워요(`java::remove_runtime`). 사람이 고른 시스템 Java를 지우면 다른 프로그램까지 망가질 수 있어요.
   *
   * 지운 Java를 가리키던 서버는 자동 Java로 돌아가요. 그러지 않으면 낡은 경로가 남아 다음 시작이 까닭 없이 Java를 찾지 못했다며 실패해요.
   */
  removeJavaRuntime(path: string): Promise<string> {
    return call("remove_java_runtime", { path });
  },
  /**
   * Item pictures for the inventory view, as `data:` addresses. Items that cannot be drawn are left out (the screen shows a question mark; items added by mods are not in the Minecraft jar). The first call downloads the 28 MB client jar, so the screen does not wait for this call and fills the pictures in when they arrive.
   */
  itemIcons(version: string, ids: string[]): Promise<{ [key in string]: string }> {
    return call("item_icons", { version, ids });
  },
  listTasks(): Promise<Task[]> {
    return call("list_tasks");
  },
  /**
   * 작업을 만들거나 고쳐요. 같은 id가 있으면 덮어써요.
   */
  saveTask(task: Task): Promise<Task[]> {
    return call("save_task", { task });
  },
  deleteTask(id: string): Promise<Task[]> {
    return call("delete_task", { id });
  },
  /**
   * 일정을 기다리지 않고 작업을 지금 한 번 해요.
   */
  runTaskNow(id: string): Promise<string> {
    return call("run_task_now", { id });
  },
  getAppSettings(): Promise<AppSettings> {
    return call("get_app_settings");
  },
  setAppSettings(settings: AppSettings): Promise<AppSettings> {
    return call("set_app_settings", { settings });
  },
  /**
   * 앞으로 만드는 서버를 둘 위치를 바꿔요. 이미 만든 서버는 그 자리에 그대로 있어요. 서버마다 자기 경로를 기억하니 옮기지 않아도 계속 잘 돌아가요.
   */
  setServersRoot(folder: string): Promise<string> {
    return call("set_servers_root", { folder });
  },
  /**
   * 새 서버를 둘 위치를 기본값으로 되돌려요.
   */
  resetServersRoot(): Promise<string> {
    return call("reset_servers_root");
  },
  restoreTrashInstance(id: string): Promise<InstanceView> {
    return call("restore_trash_instance", { id });
  },
  /**
   * 휴지통의 서버 하나를 영영 지워요.
   */
  purgeTrashInstance(id: string): Promise<TrashEntry[]> {
    return call("purge_trash_instance", { id });
  },
  /**
   * 휴지통을 모두 비워요.
   */
  emptyTrash(): Promise<number> {
    return call("empty_trash");
  },
  createInstance(input: CreateInstanceInput): Promise<InstanceView> {
    return call("create_instance", { input });
  },
  /**
   * 이미 가진 코어 jar로 서버를 만들어요. 아무것도 내려받지 않고, 고른 파일을 새 폴더로 복사한 뒤 파일 이름과 jar 안의 정보로 코어 종류와 버전을 최대한 알아내요.
   */
  createInstanceFromJar(jarPath: string): Promise<InstanceView> {
    return call("create_instance_from_jar", { jarPath });
  },
  cancelCreateDownload(operationId: string): Promise<null> {
    return call("cancel_create_download", { operationId });
  },
  updateLaunchSettings(input: LaunchSettingsInput): Promise<InstanceView> {
    return call("update_launch_settings", { input });
  },
  /**
   * 직접 쓴 시작 명령을 저장해요. 비우면 자동 명령으로 돌아가요. 이 명령은 웹 허용 목록에 들어가면 안 돼요: 인자가 어떤 허용 목록도 거치지 않으니, 웹의 관리자가 이 컴퓨터에서 낯선 코드를 돌리게 할 수 있어요.
   */
  setCustomCommand(id: string, command: string): Promise<null> {
    return call("set_custom_command", { id, command });
  },
  /**
   * 시작 파일을 정해요. 비우면 시작 파일을 쓰지 않아요. 정하면 직접 쓴 시작 명령은 지워져요: 둘 중 하나만 쓰이니까요. set_custom_command와 같은 까닭으로 웹 허용 목록에 없어요. 고르는 사람이 이 컴퓨터 앞에 있으니 파일의 지금 내용을 믿고 기록해요.
   */
  setStartScript(id: string, script: string): Promise<null> {
    return call("set_start_script", { id, script });
  },
  /**
   * 서버 폴더 맨 위에 있는 시작 파일 후보예요: .sh 파일이에요. 패널 서버에는 없어요.
   */
  listStartScripts(id: string): Promise<string[]> {
    return call("list_start_scripts", { id });
  },
  /**
   * 서버 폴더를 파일 관리자로 열어요. 상위 폴더에서 서버 폴더를 골라 보여 주는 대신 폴더 안을 열어요. 창에서만 의미가 있어서 웹 허용 목록에 없어요.
   */
  openServerFolder(id: string, inside: string | null): Promise<null> {
    return call("open_server_folder", { id, inside });
  },
  /**
   * 앱 설정에 적힌 앱의 버전이에요. 설정의 정보 줄에 보여요.
   */
  appVersion(): Promise<string> {
    return call("app_version");
  },
  /**
   * 앱에 쓰인 오픈소스 구성 요소와 그 라이선스 전문을 담은 텍스트 파일을 기본 편집기로 열어요. 앱의 리소스에 들어 있고, 프로젝트의 고지 스크립트가 만들어요. 글꼴 세 가지가 SIL Open Font License를 따르는데, 그 사본을 함께 전해야 하고 설정의 정보 줄에서 열 수 있어야 고지가 제 역할을 해요. 창에서만 쓸 수 있고 웹 허용 목록에는 없어요.
   */
  openNotices(): Promise<null> {
    return call("open_notices");
  },
  startInstance(id: string): Promise<null> {
    return call("start_instance", { id });
  },
  /**
   * 서버를 안전하게 멈췄다가 다시 켜요: stop을 보내고 프로세스가 정말 끝날 때까지 기다린 뒤에야 켜요. 곧바로 켜면 포트가 아직 잡혀 있어서 실패하니까요. SSH 서버에도 돼요: 이 컴퓨터의 프로세스 표만 보면 언제나 꺼져 있다고 나올 서버예요.
   */
  restartInstance(id: string): Promise<null> {
    return call("restart_instance", { id });
  },
  /**
   * 서버를 멈춰요. 다 켜지기 전에 누르면 stop을 곧바로 보내지 않고 다 켜진 뒤에 보내요. 결과가 같으니 화면은 어느 쪽이든 멈추는 중으로 보여 줘요.
   */
  stopInstance(id: string): Promise<null> {
    return call("stop_instance", { id });
  },
  /**
   * 서버 프로세스를 곧바로 끊어요. stop 명령이 듣지 않을 때만 쓰세요: 월드를 저장하지 않아서 마지막 작업을 잃을 수 있어요. SSH 서버에도 돼요: 세션을 닫고 Java 프로세스를 번호로 끊어요. 다시 시작이 시간을 넘기면 이 명령을 알려 줘요.
   */
  forceStopInstance(id: string): Promise<null> {
    return call("force_stop_instance", { id });
  },
  /**
   * 앱이 켠 서버를 모두 멈추고 다 꺼질 때까지 기다려요. 정한 시간(25초) 안에 꺼지지 않은 서버는 프로세스 트리째 끊어서 주인 없는 서버가 남지 않게 해요. 업데이트 바로 전에 불러요: 업데이트 뒤 다시 켜지는 앱은 평소 종료를 거치지 않는데, 같은 일은 원래 거기서 해요. 그래서 화면은 기다리는 규칙을 따로 갖지 않아요.
   */
  stopServersForUpdate(): Promise<number> {
    return call("stop_servers_for_update");
  },
  /**
   * 앱과 함께 이 서버를 켤지 정해요.
   */
  setStartWithApp(id: string, on: boolean): Promise<null> {
    return call("set_start_with_app", { id, on });
  },
  /**
   * 크래시로 꺼졌을 때 서버를 다시 켤지 정해요.
   */
  setCrashRestart(id: string, on: boolean): Promise<null> {
    return call("set_crash_restart", { id, on });
  },
  sendConsoleCommand(id: string, command: string): Promise<null> {
    return call("send_console_command", { id, command });
  },
  getConsoleLogs(id: string): Promise<ServerLogEvent[]> {
    return call("get_console_logs", { id });
  },
  /**
   * 로그 파일 하나의 줄을 종류와 검색어로 걸러 돌려줘요. 파일 이름을 받으니 latest.log뿐 아니라 목록에 있는 어느 로그든 읽을 수 있고, 압축된 지난 로그(.gz)도 읽어요. 실행 중인 서버에서 지금 들어오는 줄은 파일이 latest.log일 때만 덧붙여요: 지금 로그에 속한 줄이니까요.
   */
  listLogEntries(id: string, query: string, level: string, fileName: string): Promise<ParsedLogEntry[]> {
    return call("list_log_entries", { id, query, level, fileName });
  },
  listAuditEntries(id: string): Promise<AuditEntry[]> {
    return call("list_audit_entries", { id });
  },
  readServerProperties(id: string): Promise<PropertyInfo[]> {
    return call("read_server_properties", { id });
  },
  saveServerProperties(id: string, properties: PropertyEntry[]): Promise<null> {
    return call("save_server_properties", { id, properties });
  },
  /**
   * 파일 탐색기처럼 서버 폴더 안의 한 곳을 열고 한 단계씩 내려가요: 한 단계만 읽고 한 페이지만 돌려줘요. offset부터 limit개이고, 브라우저의 고정된 페이지 크기가 limit의 기본값이자 최댓값이에요. 폴더 안의 항목 수는 돌려주는 페이지에 있는 폴더만 세요.
   */
  browseServerFiles(id: string, path: string, offset: number | null, limit: number | null): Promise<BrowsePage> {
    return call("browse_server_files", { id, path, offset, limit });
  },
  /**
   * 파일이나 폴더의 이름을 바꿔요.
   */
  renameServerPath(id: string, path: string, newName: string): Promise<string> {
    return call("rename_server_path", { id, path, newName });
  },
  /**
   * 파일이나 폴더를 지우는 대신 앱의 휴지통으로 옮겨요. 잘못 누른 것을 되돌릴 수 있게요. 자리는 애드온을 지울 때와 같은 앱 데이터 폴더의 `server-data/<id>/trash`예요.
   */
  trashServerPath(id: string, path: string): Promise<null> {
    return call("trash_server_path", { id, path });
  },
  /**
   * 휴지통에 든 것들: 이 컴퓨터의 서버는 `server-data/<id>/trash`, SSH 서버는 서버 폴더 안의 `.ostrivelkane-trash`예요.
   */
  listServerTrash(id: string): Promise<TrashFile[]> {
    return call("list_server_trash", { id });
  },
  /**
   * 휴지통의 것 하나를 원래 자리로 되돌리고 그 자리를 돌려줘요.
   */
  restoreServerTrash(id: string, stored: string): Promise<string> {
    return call("restore_server_trash", { id, stored });
  },
  /**
   * 휴지통에 든 것 하나를 **정말 지웁니다.** 돌아올 자리가 없어 화면이 한 번 묻습니다.
   */
  deleteServerTrash(id: string, stored: string): Promise<null> {
    return call("delete_server_trash", { id, stored });
  },
  /**
   * 휴지통을 모두 비우고 지운 개수를 돌려줘요.
   */
  emptyServerTrash(id: string): Promise<number> {
    return call("empty_server_trash", { id });
  },
  /**
   * 지금 폴더 안에 새 폴더를 만듭니다. 만든 자리를 돌려줍니다.
   */
  createServerFolder(id: string, path: string, name: string): Promise<string> {
    return call("create_server_folder", { id, path, name });
  },
  /**
   * 지금 폴더 안에 빈 글 파일을 만들고 만든 자리를 돌려줘요. 화면은 곧바로 편집기로 열어요. 글 파일만 만들어요: .jar나 .png처럼 편집기가 열 수 없는 확장자는 거절해요. 빈 jar가 폴더에 남으면 서버가 시작하며 읽다가 실패하거든요.
   */
  createServerFile(id: string, path: string, name: string): Promise<string> {
    return call("create_server_file", { id, path, name });
  },
  /**
   * 고른 파일을 지금 폴더에 복사해요. 이름이 하나라도 이미 있으면 아무것도 넣지 않아요: 덮어쓰면 되돌릴 수 없거든요. 고른 것에 폴더가 섞여도 받아요: 끌어 놓기와 파일 고르기가 모두 이 명령으로 와서, 여기서 폴더를 떼어 폴더를 통째로 넣는 단계에 넘겨요.
   */
  addServerFiles(id: string, path: string, sources: string[], merge: boolean): Promise<number> {
    return call("add_server_files", { id, path, sources, merge });
  },
  /**
   * 폴더를 통째로 이름과 안의 구조 그대로 넣어요(`plugins`에 넣은 `MyPack`은 `plugins/MyPack`이 돼요). 이름이 이미 있으면 아무것도 넣지 않아요. `merge`가 참이면 안의 것을 합쳐요: 화면은 `folders_in_the_way`로 묻고 사용자가 고른 뒤에만 켜요. 이 컴퓨터의 폴더 경로를 받아서 창에서만 써요.
   */
  addServerFolders(id: string, path: string, sources: string[], merge: boolean): Promise<number> {
    return call("add_server_folders", { id, path, sources, merge });
  },
  /**
   * 넣을 폴더 가운데 대상에 이미 있는 것의 이름이에요. 화면은 넣기 전에 한 번 묻고, 이름이 나오면 합칠지 확인받은 뒤 `merge`를 켜고 다시 불러요. 오류 글을 뜯어볼 필요가 없게요. 폴더가 아닌 것은 세지 않아요. 창에서만 써요.
   */
  foldersInTheWay(id: string, path: string, sources: string[]): Promise<string[]> {
    return call("folders_in_the_way", { id, path, sources });
  },
  /**
   * 브라우저가 올린 파일(`/upload`가 돌려준 표)을 지금 폴더에 넣고 치워요. 표만 받고 경로는 받지 않아요: 경로를 받으면 웹의 매니저가 이 컴퓨터의 아무 파일이나 서버 폴더로 끌어와 내려받을 수 있거든요.
   */
  addServerUploads(id: string, path: string, uploads: string[]): Promise<number> {
    return call("add_server_uploads", { id, path, uploads });
  },
  /**
   * 고른 파일과 폴더를 같은 폴더에 zip 하나로 묶고 그 자리를 돌려줘요. 이름이 겹치면 "-2", "-3"을 붙여요. 읽기만 해서 서버가 켜져 있어도 돼요: 읽을 수 없는 파일은 백업처럼 건너뛰고, 만드는 zip은 자기 안에 넣지 않아요.
   */
  zipServerPaths(id: string, paths: string[], name: string): Promise<string> {
    return call("zip_server_paths", { id, paths, name });
  },
  /**
   * zip 하나를 그 자리에 풀고 푼 폴더의 이름(zip 이름에서 확장자를 뺀 것)을 돌려줘요. 압축 폭탄과 링크는 압축 검사가 막아요.
   */
  unzipServerPath(id: string, path: string): Promise<string> {
    return call("unzip_server_path", { id, path });
  },
  readServerFileDownload(id: string, path: string): Promise<Handed> {
    return call("read_server_file_download", { id, path });
  },
  /**
   * 파일 하나를 서버 폴더 밖의 자리로 복사해요. 창에서만 뜻이 있어 웹 허용 목록에 없어요: 브라우저는 자리를 고를 수 없거든요.
   */
  copyServerFileOut(id: string, path: string, to: string): Promise<null> {
    return call("copy_server_file_out", { id, path, to });
  },
  readEditableFile(id: string, path: string): Promise<string> {
    return call("read_editable_file", { id, path });
  },
  /**
   * 그림 하나를 data: URL로 돌려줘요. 보기만 하고 아무것도 저장하지 않아요. 파일 대신 URL을 넘기는 까닭은 화면이 창과 웹 패널에서 같은 코드를 쓰는데, 웹 패널에서는 이 컴퓨터의 파일 경로가 아무 뜻이 없어서예요. 선은 4MB에 그어요: base64는 3분의 1쯤 커지고, 더 큰 그림을 통째로 읽으면 앱이 멈칫하며, 서버 폴더의 그림은 대개 수십 KB예요.
   */
  readServerImage(id: string, path: string): Promise<string> {
    return call("read_server_image", { id, path });
  },
  /**
   * 그림 옆에 그림 이름으로 놓인 .mcmeta 파일을 읽어요. 없으면 아무것도 돌려주지 않아요. read_server_image와 따로 둔 명령이에요: 그 결과는 서버 아이콘과 파일 탐색기가 함께 쓰지만, 이것은 파일 탐색기만 써요.
   */
  readTextureAnimation(id: string, path: string): Promise<TextureAnimation | null> {
    return call("read_texture_animation", { id, path });
  },
  /**
   * 서버가 켜져 있어도 저장할 수 있어요: 서버는 글 파일을 잠그지 않고, 대개 다음 시작 때 읽어요. 화면은 띠로 그렇게 알려요.
   */
  saveEditableFile(id: string, path: string, content: string): Promise<null> {
    return call("save_editable_file", { id, path, content });
  },
  /**
   * The worlds of this server with their dimensions. Where a dimension lies differs by core (table below); the only place that knows these places is the world map's region lookup (`region_dir`), which the map already used and which the list asks too, so that this knowledge lives in one place only.
   *
   * | Core | Nether folder |
   * |---|---|
   * | Paper, Purpur, Folia | `world_nether/DIM-1`, a sibling of the world folder |
   * | vanilla, Forge, NeoForge, Fabric | `world/DIM-1`, inside the world folder |
   * | 26.x | `world/dimensions/minecraft/the_nether` |
   */
  listWorlds(id: string): Promise<WorldEntry[]> {
    return call("list_worlds", { id });
  },
  getResourceSnapshot(id: string): Promise<ResourceSnapshot> {
    return call("get_resource_snapshot", { id });
  },
  /**
   * 이 컴퓨터의 전체 메모리(MiB). 개요의 메모리 칸이 서버의 메모리를 이것과 견주어 보여 줘요(예: 이 컴퓨터 32GB 가운데 4GB).
   */
  systemMemoryMib(): Promise<number> {
    return call("system_memory_mib");
  },
  /**
   * 이미 읽어 둔 마지막 TPS 값이에요. 앱이 스스로 콘솔에 명령을 넣으면 안 되니 여기서 `tps` 명령을 보내지 않아요. TPS는 이벤트 애드온이 알려 주고, 애드온이 없으면 누군가 콘솔에 `tps`를 쳤을 때 읽은 값만 남아요.
   */
  getTpsSnapshot(id: string): Promise<TpsSnapshot | null> {
    return call("get_tps_snapshot", { id });
  },
  /**
   * 기록 애드온을 이 서버에 넣을 수 있는지, 넣었다면 어느 빌드인지, 새 빌드가 있는지를 한 번에 알려줘요. 넣을 수 없으면 까닭을 완성된 문장으로 줘요: 화면이 같은 판단을 되풀이하지 않게요.
   */
  addonStatus(id: string): Promise<AddonStatus> {
    return call("addon_status", { id });
  },
  /**
   * 앱에 담긴 기록 애드온 빌드를 서버의 plugins나 mods 폴더에 복사해요. 사용자 컴퓨터에서 만드는 것은 없어요: 빌드는 설치할 때 이미 함께 들어 있어요.
   */
  installAddon(id: string): Promise<AddonStatus> {
    return call("install_addon", { id });
  },
  /**
   * 손으로 고른 jar를 서버의 plugins나 mods 폴더에 넣어요. 끌어 놓기와 파일 고르기가 모두 여기로 와요: 두 길로 나누면 한쪽에만 잘못이 숨어들거든요. 폴더는 코어가 정해요: 모드 서버의 plugins에 넣은 jar는 읽히지 않아 아무 일도 없던 것처럼 보여요.
   */
  addAddonFiles(id: string, paths: string[]): Promise<AddonAddResult> {
    return call("add_addon_files", { id, paths });
  },
  /**
   * 기록 애드온 파일만 지우고 지금까지 기록한 파일은 그대로 둬요.
   */
  removeAddon(id: string): Promise<AddonStatus> {
    return call("remove_addon", { id });
  },
  /**
   * Draws the map in tiles, each drawn once and then reused: dragging draws only the tiles newly in view, and coming back reuses the tiles drawn before. The scale `z` is a power of two only, since arbitrary scales would make every tile different and nothing could be cached; the screen stretches to fill the scales between. `z` 0 is one block per pixel, 2 is four blocks per pixel, -2 is four pixels per block.
   */
  renderMapTile(id: string, realm: string | null, z: number, tx: number, ty: number, night: boolean | null): Promise<string> {
    return call("render_map_tile", { id, realm, z, tx, ty, night });
  },
  /**
   * Where the drawn land of this world begins and ends, that is what the map shows when it is first opened. Only the tile names that the add-on wrote are looked at; as the command is called each time the map opens, it also clears that server's old tile cache, so that places the add-on has drawn since show when the map is opened again.
   */
  worldMapBounds(id: string, realm: string | null): Promise<JsonValue> {
    return call("world_map_bounds", { id, realm });
  },
  /**
   * 성능 기록이 있는 날짜, 최근 것부터. 모니터의 지난 그래프에 써요.
   */
  listEventDays(id: string): Promise<string[]> {
    return call("list_event_days", { id });
  },
  /**
   * 하루치 성능 기록. 모니터의 지난 그래프에 써요. 지금만 알려 주고 서버와 함께 멈추는 `live.json`과 달리, 플러그인이 1분마다 이벤트 기록에 덧붙인 것이라 앱이 꺼져 있던 때의 렉도 나중에 살펴볼 수 있어요. 날짜를 비우면 가장 최근 날짜예요.
   */
  perfHistory(id: string, day: string): Promise<GameEvent[]> {
    return call("perf_history", { id, day });
  },
  readLive(id: string): Promise<LiveState | null> {
    return call("read_live", { id });
  },
  /**
   * 서버가 왜 무거운지 짚어 줘요(렉 진단). 판단은 렉 진단이 하고, 이 명령은 그 재료를 모아요: 애드온의 지금 상태, 메모리 설정, 이 컴퓨터의 RAM, 서버 프로세스의 CPU, server.properties의 시야·시뮬레이션 거리, 오늘의 성능 기록. 모두 이미 손에 있는 것이라 서버에 새로 묻는 것은 없어요.
   */
  diagnoseLag(id: string): Promise<LagDiagnosis> {
    return call("diagnose_lag", { id });
  },
  getServerPing(id: string): Promise<PingSnapshot> {
    return call("get_server_ping", { id });
  },
  listPlayers(id: string): Promise<PlayerEntry[]> {
    return call("list_players", { id });
  },
  listPlayerActivity(id: string): Promise<PlayerActivityEntry[]> {
    return call("list_player_activity", { id });
  },
  togglePlayerAccess(input: PlayerAccessInput): Promise<PlayerAccessResult> {
    return call("toggle_player_access", { input });
  },
  installModrinth(id: string, projectId: string, projectType: string, versionId: string | null): Promise<null> {
    return call("install_modrinth", { id, projectId, projectType, versionId });
  },
  /**
   * 이 모드가 낸 버전을 모두 가져와요. 다른 버전으로 바꿀 때 써요.
   */
  listAddonVersions(id: string, projectId: string, projectType: string): Promise<AddonVersion[]> {
    return call("list_addon_versions", { id, projectId, projectType });
  },
  /**
   * Modrinth 프로젝트 하나의 페이지를 가져와요. 본문은 걸러 낸 HTML이에요. 구성원은 따로 묻고, 그 요청이 실패해도 나머지는 돌려줘요.
   */
  modrinthProjectDetail(projectId: string): Promise<ProjectDetail> {
    return call("modrinth_project_detail", { projectId });
  },
  /**
   * 모드팩이 받을 파일마다 경로, 어느 쪽에서 쓰는지, 받을 주소 수를 보여 줘요. 아무것도 쓰지 않아요.
   */
  previewMrpack(path: string): Promise<MrpackFileEntry[]> {
    return call("preview_mrpack", { path });
  },
  /**
   * Modrinth에서 모드팩을 찾아요. 서버는 받지 않아요: 팩이 요구하는 버전과 로더는 받은 뒤 화면이 서버와 견줘요. server_side로 거르지도 않아요: 거의 모든 모드팩이 unsupported나 unknown으로 적혀 있어 목록이 비어 버려요.
   */
  searchModpacks(query: string, page: number | null): Promise<CatalogPage> {
    return call("search_modpacks", { query, page });
  },
  /**
   * 고른 모드팩의 가장 새 `.mrpack`을 받고 어디 두었는지 알려줘요. 받기만 해요: 그다음은 고른 파일과 같은 길(`preview_mrpack`, `import_mrpack`)이에요.
   */
  downloadModpack(projectId: string): Promise<string> {
    return call("download_modpack", { projectId });
  },
  /**
   * CurseForge 모드팩 zip 안을 봅니다. 파일을 건드리지 않습니다.
   */
  previewCfpack(path: string): Promise<Pack> {
    return call("preview_cfpack", { path });
  },
  /**
   * CurseForge 모드팩의 설정 묶음을 서버에 풀고, 받을 목록을 남깁니다.
   *
   * **모드 파일은 받지 않습니다.** 까닭은 [`cfpack`] 맨 위에 적어 두었습니다.
   */
  importCfpack(id: string, path: string): Promise<CfImportResult> {
    return call("import_cfpack", { id, path });
  },
  /**
   * `.mrpack`을 서버에 넣습니다.
   *
   * **SSH 서버는 이 컴퓨터가 받고**(인터넷이 여기가 빠르고 해시를 여기서 맞춤) 빈 폴더에
   * 모은 뒤 SFTP로 올립니다. 모드 설치(2026-09-24)와 같은 길입니다.
   */
  importMrpack(input: MrpackImportInput): Promise<number> {
    return call("import_mrpack", { input });
  },
  /**
   * 서버에 든 모드와 플러그인을 jar 안에 적힌 이름, 버전, 그림과 함께 돌려줘요. 인터넷에는 묻지 않아요.
   */
  scanAddons(id: string): Promise<AddonEntry[]> {
    return call("scan_addons", { id });
  },
  /**
   * 애드온 하나를 파일 이름을 바꿔 끄거나 켜고, 이제 목록에 보일 이름을 돌려줘요.
   */
  toggleAddon(id: string, fileName: string, kind: string): Promise<string> {
    return call("toggle_addon", { id, fileName, kind });
  },
  /**
   * 애드온 하나를 지우는 대신 서버의 휴지통으로 옮겨요. 휴지통에서 되돌릴 수 있어요.
   */
  deleteAddon(id: string, fileName: string, kind: string): Promise<null> {
    return call("delete_addon", { id, fileName, kind });
  },
  upgradeInstance(input: UpgradeInput): Promise<UpgradeHistoryEntry> {
    return call("upgrade_instance", { input });
  },
  listUpgradeHistory(id: string): Promise<UpgradeHistoryEntry[]> {
    return call("list_upgrade_history", { id });
  },
  rollbackLastUpgrade(id: string): Promise<UpgradeHistoryEntry> {
    return call("rollback_last_upgrade", { id });
  },
  listAutomationHistory(id: string): Promise<AutomationHistoryEntry[]> {
    return call("list_automation_history", { id });
  },
  getResourceHistory(id: string): Promise<ResourceSample[]> {
    return call("get_resource_history", { id });
  },
  /**
   * RCON으로 명령을 보내고 서버의 답을 그대로 전해요. 앱이 직접 켜지 않은 서버에도 돼요.
   */
  sendRconCommand(id: string, command: string): Promise<string> {
    return call("send_rcon_command", { id, command });
  },
  getRconStatus(id: string): Promise<RconStatus> {
    return call("get_rcon_status", { id });
  },
  /**
   * Reads a player's save file and returns position, health, experience and inventory.
   */
  readPlayerNbt(id: string, uuid: string): Promise<PlayerSnapshot> {
    return call("read_player_nbt", { id, uuid });
  },
  /**
   * Collects where each player known to the server was last, so that the map can also mark players who are not online (online players are reported by the add-on every second; players who left remain only in the server's save files). A player without a save file (never joined, or not yet left) is simply left out.
   */
  listPlayerSpots(id: string): Promise<PlayerSpot[]> {
    return call("list_player_spots", { id });
  },
  readWorldSettings(id: string, world: string): Promise<WorldSettings> {
    return call("read_world_settings", { id, world });
  },
  /**
   * Edits "level.dat", always through the stopped-server check, an automatic backup and a record of the hash of the file as it was before the edit.
   */
  saveWorldSettings(input: WorldSettingsInput): Promise<null> {
    return call("save_world_settings", { input });
  },
  lookupMojangProfile(name: string): Promise<MojangProfile> {
    return call("lookup_mojang_profile", { name });
  },
  /**
   * Fetches the head icons of several UUIDs at once; heads already in the cache use no network.
   */
  getPlayerHeads(uuids: string[]): Promise<{ [key in string]: string }> {
    return call("get_player_heads", { uuids });
  },
  /**
   * Finds head icons by player name; a player not found is left out. Online players are known by name only (the add-on's "live.json" holds names only), hence a command apart from `get_player_heads`; found heads stay cached for seven days so that the same player is not asked for again each time.
   */
  getHeadsByName(names: string[]): Promise<{ [key in string]: string }> {
    return call("get_heads_by_name", { names });
  },
  listCrashReports(id: string): Promise<CrashReport[]> {
    return call("list_crash_reports", { id });
  },
  /**
   * Modrinth에서만 찾아요. `versions`는 결과가 하나라도 지원해야 할 마인크래프트 버전들이에요: 없으면 이 서버의 버전, 빈 목록이면 버전을 따지지 않아요. `loader`가 비어 있으면 이 서버의 코어를, "all"이면 로더를 따지지 않아요.
   */
  searchAddonCatalog(id: string, query: string, page: number | null, categories: string[] | null, environment: string | null, versions: string[] | null, loader: string | null): Promise<CatalogPage> {
    return call("search_addon_catalog", { id, query, page, categories, environment, versions, loader });
  },
  /**
   * 설치된 모드·플러그인을 훑고, 어떤 프로젝트인지 알아내고, 충돌을 찾아요.
   */
  inspectAddons(id: string): Promise<AddonReport> {
    return call("inspect_addons", { id });
  },
  /**
   * 설치된 것 중 새 버전이 나온 것을 찾아요.
   */
  checkAddonUpdates(id: string): Promise<AddonUpdate[]> {
    return call("check_addon_updates", { id });
  },
  /**
   * 업데이트를 적용해요. 이전 jar는 되돌릴 수 있게 보관해요.
   */
  applyAddonUpdates(id: string, fileNames: string[]): Promise<AddonUpdateResult> {
    return call("apply_addon_updates", { id, fileNames });
  },
  /**
   * 다음 시작을 기다리는 것들이에요.
   */
  listPendingAddons(id: string): Promise<Waiting[]> {
    return call("list_pending_addons", { id });
  },
  /**
   * 기다리는 것 하나를 물러요.
   */
  cancelPendingAddon(id: string, entryId: string): Promise<null> {
    return call("cancel_pending_addon", { id, entryId });
  },
  /**
   * 되돌릴 수 있는 이전 jar 목록이에요.
   */
  listAddonRollbacks(id: string): Promise<AddonRollbackEntry[]> {
    return call("list_addon_rollbacks", { id });
  },
  /**
   * 보관해 둔 이전 jar로 되돌려요.
   */
  rollbackAddonUpdate(id: string, storedName: string): Promise<string> {
    return call("rollback_addon_update", { id, storedName });
  },
  /**
   * 설치 전에 함께 필요한 것이 무엇인지 미리 봐요.
   */
  planAddonInstall(id: string, projectId: string, installed: string[] | null): Promise<InstallPlan> {
    return call("plan_addon_install", { id, projectId, installed });
  },
  /**
   * 본체와, 사용자가 고른 의존성만 함께 설치해요. `dependencies`는 화면이 `plan_addon_install`의 보고에서 고른 프로젝트 id들이에요. 여기서 스스로 더하는 것은 없어요: 대화 상자에서 사용자가 끈 것을 몰래 더하면 고른 뜻이 없어지거든요.
   */
  installAddonWithDependencies(id: string, projectId: string, dependencies: string[], installed: string[] | null): Promise<number> {
    return call("install_addon_with_dependencies", { id, projectId, dependencies, installed });
  },
  listLogFiles(id: string): Promise<LogFile[]> {
    return call("list_log_files", { id });
  },
  shareLog(id: string, fileName: string): Promise<string> {
    return call("share_log", { id, fileName });
  },
  previewShareLog(id: string, fileName: string): Promise<SharePreview> {
    return call("preview_share_log", { id, fileName });
  },
  readLogTimeline(id: string, fileName: string, kind: string): Promise<TimelineEvent[]> {
    return call("read_log_timeline", { id, fileName, kind });
  },
  /**
   * 로그 파일마다 하루치 통계를 내요.
   */
  summarizeLogs(id: string): Promise<DailySummary[]> {
    return call("summarize_logs", { id });
  },
  listBookmarks(id: string): Promise<Bookmark[]> {
    return call("list_bookmarks", { id });
  },
  saveBookmark(input: BookmarkInput): Promise<Bookmark> {
    return call("save_bookmark", { input });
  },
  deleteBookmark(id: string): Promise<null> {
    return call("delete_bookmark", { id });
  },
  /**
   * 설치된 모드를 `.mrpack`으로 내보냅니다.
   *
   * Modrinth에서 찾은 모드는 내려받기 주소로 적고, 못 찾은 모드는 파일째 넣습니다.
   */
  exportMrpack(id: string, target: string): Promise<number> {
    return call("export_mrpack", { id, target });
  },
  /**
   * 모드팩을 만들어 브라우저에 건네요. 브라우저에는 저장 자리를 묻는 창이 없어서 잠깐 만들어 통째로 건네고, 만든 파일은 지워요.
   */
  exportMrpackDownload(id: string): Promise<Handed> {
    return call("export_mrpack_download", { id });
  },
  /**
   * 앱 설정을 파일 하나로 내보내요. 서버 파일이나 비밀 값은 담기지 않아요.
   */
  exportSettings(target: string): Promise<number> {
    return call("export_settings", { target });
  },
  /**
   * 내보낸 설정을 되살려요. 폴더가 실제로 있는 서버만 등록해요.
   */
  importSettings(source: string): Promise<ImportSummary> {
    return call("import_settings", { source });
  },
  /**
   * The registered panels; of each key only its presence is sent. The command is not on the web allow list (for the same reason as the SSH commands): a manager logged in on the web must not be able to register another panel or change keys.
   */
  listPanelHosts(): Promise<PanelHostView[]> {
    return call("list_panel_hosts");
  },
  /**
   * Adds or edits a panel. An absent `key` leaves the stored key unchanged, so an empty field sent by the screen does not erase it.
   */
  savePanelHost(host: PanelHost, key: string | null, appKey: string | null): Promise<null> {
    return call("save_panel_host", { host, key, appKey });
  },
  deletePanelHost(id: string): Promise<number> {
    return call("delete_panel_host", { id });
  },
  /**
   * Tries the address with the keys once and saves nothing: it is the connection test of the registration dialog. While an existing panel is edited (`host_id` given), a key field left empty is filled with the stored key, since keys are never shown again and would otherwise have to be pasted anew for every test.
   */
  testPanelHost(url: string, key: string | null, appKey: string | null, role: "user" | "admin", hostId: string | null): Promise<PanelProbe> {
    return call("test_panel_host", { url, key, appKey, role, hostId });
  },
  /**
   * The choices for creating a server (owners, eggs, nodes); only for panels registered as administrator.
   */
  panelCreateOptions(hostId: string): Promise<PanelCreateOptions> {
    return call("panel_create_options", { hostId });
  },
  /**
   * Synchronises right away; the screen calls it when the app starts and when the panel tab opens, while the five-minute cycle runs on its own.
   */
  syncPanelServers(): Promise<PanelSync> {
    return call("sync_panel_servers");
  },
  /**
   * Takes a hidden panel server (one removed from the list) back into the list.
   */
  panelUnhide(hostId: string, identifier: string): Promise<PanelSync> {
    return call("panel_unhide", { hostId, identifier });
  },
  /**
   * The pass-through to the panel API (the admin tab and the panel tab inside a server), guarded by `panel::Api::call`; it must not be put on the web allow list. Body and answer travel as JSON text, because describing an untyped JSON value made the bindings export recurse without end and overflow its stack; the screen parses the answer text as JSON.
   */
  panelCall(hostId: string, method: string, path: string, body: string | null): Promise<string> {
    return call("panel_call", { hostId, method, path, body });
  },
  /**
   * The listing of one side of the two-pane file tab; the command is not on the web allow list.
   */
  sftpList(side: Side, path: string): Promise<Listing> {
    return call("sftp_list", { side, path });
  },
  /**
   * 서버 하나의 Claude 에이전트 터미널이에요. 이 터미널의 명령 다섯은 웹 허용 목록에 하나도 없어요: 이 컴퓨터에서 프로그램을 돌리니까요.
   */
  claudeInfo(server: string): Promise<ClaudeInfo> {
    return call("claude_info", { server });
  },
  claudeOpen(server: string, fresh: boolean, cols: number, rows: number): Promise<string> {
    return call("claude_open", { server, fresh, cols, rows });
  },
  claudeWrite(id: string, data: string): Promise<null> {
    return call("claude_write", { id, data });
  },
  claudeResize(id: string, cols: number, rows: number): Promise<null> {
    return call("claude_resize", { id, cols, rows });
  },
  claudeBacklog(id: string): Promise<string> {
    return call("claude_backlog", { id });
  },
  claudeClose(id: string): Promise<void> {
    return call("claude_close", { id });
  },
  /**
   * 대화 칸이 보는 것: 이 서버에 살아 있는 대화와 아직 답하지 않은 허락 묻기들이에요. 웹 허용 목록에 없어요.
   */
  claudeChatState(server: string): Promise<ChatState> {
    return call("claude_chat_state", { server });
  },
  /**
   * "claude -p"를 stream-json 출력으로 띄워 대화를 시작해요. 나오는 줄은 `claude-chat` 이벤트로 와요.
   */
  claudeChatOpen(server: string, fresh: boolean, mode: string, model: string): Promise<string> {
    return call("claude_chat_open", { server, fresh, mode, model });
  },
  /**
   * 말을 보내요. `content`는 그냥 글이거나 내용 조각 목록의 JSON 글이에요.
   */
  claudeChatSend(id: string, content: string): Promise<null> {
    return call("claude_chat_send", { id, content });
  },
  /**
   * 허락 묻기에 답해요. 오가는 JSON은 글로 담아요.
   */
  claudeChatAnswer(id: string, requestId: string, allow: boolean, input: string | null, permissions: string | null, message: string | null): Promise<null> {
    return call("claude_chat_answer", { id, requestId, allow, input, permissions, message });
  },
  /**
   * 쓰고 있는 답을 멈춰요.
   */
  claudeChatInterrupt(id: string): Promise<null> {
    return call("claude_chat_interrupt", { id });
  },
  /**
   * 대화의 허락 방식을 바꿔요: "default", "acceptEdits", "bypassPermissions".
   */
  claudeChatMode(id: string, mode: string): Promise<null> {
    return call("claude_chat_mode", { id, mode });
  },
  /**
   * 대화의 모델을 바꿔요. 비우면 기본 모델이에요.
   */
  claudeChatModel(id: string, model: string): Promise<null> {
    return call("claude_chat_model", { id, model });
  },
  /**
   * 마지막 대화 기록(가장 최근 세션)의 줄들이에요.
   */
  claudeChatHistory(server: string): Promise<string[]> {
    return call("claude_chat_history", { server });
  },
  /**
   * 대화를 끝내요.
   */
  claudeChatClose(id: string): Promise<void> {
    return call("claude_chat_close", { id });
  },
  /**
   * 이 서버의 에이전트 폴더(사용자 문서 폴더의 Drovank 폴더 안, 서버 이름의 폴더)를 파일 관리자로 열어요.
   */
  claudeOpenFolder(server: string): Promise<null> {
    return call("claude_open_folder", { server });
  },
  claudeAccounts(server: string): Promise<ClaudeAccounts> {
    return call("claude_accounts", { server });
  },
  /**
   * 이 컴퓨터의 파일들을 대화에 붙여요(끌어다 놓기·클립 단추). 폴더는 거절해요. 돌려주는 것은 작업 폴더 기준 상대 경로들이에요.
   */
  claudeAttachPaths(server: string, paths: string[]): Promise<string[]> {
    return call("claude_attach_paths", { server, paths });
  },
  /**
   * 경로가 없는 붙여 넣은 파일을 대화에 붙여요. `data`는 base64예요.
   */
  claudeAttachBytes(server: string, name: string, data: string): Promise<string> {
    return call("claude_attach_bytes", { server, name, data });
  },
  claudeAccountAdd(name: string): Promise<string> {
    return call("claude_account_add", { name });
  },
  claudeAccountRename(id: string, name: string): Promise<null> {
    return call("claude_account_rename", { id, name });
  },
  /**
   * 계정을 지워요. 그 계정으로 돌고 있는 세션은 끝내지 않아요. 다음에 열 때 기본 계정으로 돌아가요.
   */
  claudeAccountRemove(id: string): Promise<null> {
    return call("claude_account_remove", { id });
  },
  /**
   * 이 서버가 쓰는 계정을 바꿔요. 돌고 있는 세션은 끝나고, 다음에 열면 새 계정으로 같은 대화를 이어가요.
   */
  claudeAccountUse(server: string, id: string): Promise<null> {
    return call("claude_account_use", { server, id });
  },
  sftpMakeDir(side: Side, dir: string, name: string): Promise<null> {
    return call("sftp_make_dir", { side, dir, name });
  },
  sftpRename(side: Side, dir: string, from: string, to: string): Promise<null> {
    return call("sftp_rename", { side, dir, from, to });
  },
  sftpDelete(side: Side, dir: string, names: string[]): Promise<null> {
    return call("sftp_delete", { side, dir, names });
  },
  /**
   * Moves the chosen items; progress arrives as the `sftp-progress` event, and at the end the call returns a summary.
   */
  sftpTransfer(job: string, from: Side, fromDir: string, names: string[], to: Side, toDir: string): Promise<TransferResult> {
    return call("sftp_transfer", { job, from, fromDir, names, to, toDir });
  },
  sftpCancel(job: string): Promise<void> {
    return call("sftp_cancel", { job });
  },
  /**
   * A panel server's start variables and its actual start command; the overview shows them in place of the Java and memory fields.
   */
  panelStartup(id: string): Promise<PanelStartup> {
    return call("panel_startup", { id });
  },
  /**
   * Changes one start variable; the panel accepts only the variables that the egg leaves open, and the change applies from the next start.
   */
  setPanelVariable(id: string, env: string, value: string): Promise<null> {
    return call("set_panel_variable", { id, env, value });
  },
  /**
   * The free address:port allocations on that node.
   */
  panelFreeAllocations(hostId: string, node: number): Promise<PanelAllocation[]> {
    return call("panel_free_allocations", { hostId, node });
  },
  /**
   * Creates a new server on the panel and returns the new server's short id; not on the web allow list, since adding servers to a panel must not be opened to a web manager.
   */
  panelCreateServer(hostId: string, server: PanelNewServer): Promise<string> {
    return call("panel_create_server", { hostId, server });
  },
  /**
   * 등록된 SSH 호스트들이에요. 비밀은 보내지 않고 저장돼 있는지만 알려요. 웹 허용 목록에 없어요: 웹의 매니저가 다른 컴퓨터를 등록하거나 비밀을 바꾸면 안 되니까요.
   */
  listSshHosts(): Promise<SshHostView[]> {
    return call("list_ssh_hosts");
  },
  /**
   * SSH로 닿는 컴퓨터의 폴더를 보여 줘요(폴더 고르기). path가 비면 홈 폴더에서 시작해요.
   */
  browseRemoteDir(hostId: string, path: string): Promise<RemoteEntry[]> {
    return call("browse_remote_dir", { hostId, path });
  },
  /**
   * 서버 위치 바로 아래에서 서버 폴더를 찾기만 해요. 등록은 화면이 import_remote_instance로 하나씩 해요.
   */
  scanRemoteServers(hostId: string): Promise<FoundFolder[]> {
    return call("scan_remote_servers", { hostId });
  },
  /**
   * SSH 호스트의 폴더를 서버 목록에 올려요. 파일은 옮기지 않고 경로만 적어요.
   */
  importRemoteInstance(hostId: string, folder: string): Promise<InstanceView> {
    return call("import_remote_instance", { hostId, folder });
  },
  /**
   * zip 하나를 SSH 호스트로 올려 새 서버로 등록해요. 호스트가 풀고, 서버는 서버 위치 아래에 주어진 이름(없으면 zip 이름)으로 들어가요. 앱에서만 돼요.
   */
  importRemoteArchive(hostId: string, archivePath: string, name: string | null): Promise<InstanceView> {
    return call("import_remote_archive", { hostId, archivePath, name });
  },
  /**
   * 이 컴퓨터의 서버를 통째로(월드와 모드까지) SSH 호스트로 복사해요. 백업처럼 묶어 보내고 호스트에서 풀어요. 이 컴퓨터의 서버는 그대로예요.
   */
  uploadInstanceToHost(id: string, hostId: string): Promise<InstanceView> {
    return call("upload_instance_to_host", { id, hostId });
  },
  /**
   * 등록하기 전에 호스트 키 지문만 가져와요. 사용자 이름도 비밀번호도 보내지 않아요. 화면은 이 지문을 보여 주고, 사람이 호스트에서 "ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"로 같은지 확인해요.
   */
  probeSshHost(address: string, port: number): Promise<HostKey> {
    return call("probe_ssh_host", { address, port });
  },
  /**
   * SSH 호스트를 등록하거나 고쳐요. secret을 빼면(null) 저장된 비밀을 그대로 두고, 빈 글이면 지워요.
   */
  saveSshHost(host: SshHost, secret: string | null): Promise<null> {
    return call("save_ssh_host", { host, secret });
  },
  /**
   * 호스트의 서버 위치를 알려 줘요. 정해지지 않았으면 홈 폴더 아래에 drovank 폴더를 만들어 서버 위치로 삼아요(새 연결을 저장한 바로 뒤에 불러요).
   */
  ensureSshRoot(hostId: string): Promise<string> {
    return call("ensure_ssh_root", { hostId });
  },
  /**
   * 등록을 지우고, 저장된 비밀과 열어 둔 연결도 지워요. 그 호스트의 서버들은 목록에서만 빠지고 파일은 호스트에 그대로 있어요. 목록에서 뺀 서버 수를 돌려줘요.
   */
  deleteSshHost(id: string): Promise<number> {
    return call("delete_ssh_host", { id });
  },
  /**
   * 정말 접속해서 무엇이 있는지 둘러봐요. 읽기만 해요.
   */
  testSshHost(id: string): Promise<BoxInfo> {
    return call("test_ssh_host", { id });
  },
  /**
   * playit(마인크래프트 포트를 밖에 여는 것)의 지금 상태입니다. 비밀 키는 없습니다.
   */
  playitState(): Promise<Status> {
    return call("playit_state");
  },
  /**
   * playit 계정 연결을 시작합니다. 브라우저에서 열 주소를 돌려줍니다.
   *
   * 앱에서만 됩니다. 웹 허용 목록에 없습니다. 승인 링크를 여는 것은 이 컴퓨터 앞의 사람 몫이고, 밖에서 누가 자기 계정을 붙이면 안 되기 때문입니다.
   */
  playitClaim(): Promise<string> {
    return call("playit_claim");
  },
  /**
   * 서버 하나를 playit으로 밖에 엽니다.
   */
  playitExpose(id: string): Promise<Status> {
    return call("playit_expose", { id });
  },
  /**
   * 서버의 playit 터널을 지웁니다.
   */
  playitUnexpose(id: string): Promise<Status> {
    return call("playit_unexpose", { id });
  },
  /**
   * playit 계정 연결을 끊습니다. 앱에서만 됩니다.
   */
  playitForget(): Promise<Status> {
    return call("playit_forget");
  },
  /**
   * 모드팩 하나로 서버를 만들어요. 팩이 적은 코어와 버전으로 서버를 만들고 모드와 설정을 넣어요. 모드를 넣지 못하면 서버를 다시 지워요.
   */
  createFromModpack(input: ModpackCreateInput): Promise<InstanceView> {
    return call("create_from_modpack", { input });
  },
  /**
   * 열린 화면이 보여 주는 것이 다른 데서(에이전트, 브라우저, 호스트에서 손으로) 바뀌었는지를 다시 읽지 않고 알아보는 표시예요. what은 files(path 폴더, 비우면 서버 폴더), properties(설정 파일), backups(백업) 중 하나예요. 표시가 같으면 바뀐 것이 없어요: 폴더나 파일의 크기와 시각, 그리고 앱의 명령이 이 서버를 바꾼 횟수로 만들어요.
   */
  serverChangeStamp(id: string, what: string, path: string | null): Promise<string> {
    return call("server_change_stamp", { id, what, path });
  },
};

/** The commands that the web API runs only for administrators. */
export const adminCommands: readonly (keyof typeof commands)[] = [
  "reorderInstances",
  "duplicateInstance",
  "trashInstance",
  "killJavaProcess",
  "listWebAccounts",
  "saveWebAccount",
  "deleteWebAccount",
  "restoreBackup",
  "downloadJava",
  "removeJavaRuntime",
  "setAppSettings",
  "restoreTrashInstance",
  "purgeTrashInstance",
  "emptyTrash",
  "createInstance",
  "cancelCreateDownload",
  "upgradeInstance",
  "rollbackLastUpgrade",
  "createFromModpack",
];

/** The commands that only the window runs: the web API refuses them to every browser. */
export const windowOnlyCommands: readonly (keyof typeof commands)[] = [
  "importInstance",
  "importInstanceArchive",
  "setServerIcon",
  "webPanelState",
  "setWebPanel",
  "setWebTunnel",
  "setWebDirect",
  "setServersRoot",
  "resetServersRoot",
  "createInstanceFromJar",
  "setCustomCommand",
  "setStartScript",
  "listStartScripts",
  "openServerFolder",
  "openNotices",
  "stopServersForUpdate",
  "addServerFiles",
  "addServerFolders",
  "foldersInTheWay",
  "copyServerFileOut",
  "addAddonFiles",
  "getPlayerHeads",
  "getHeadsByName",
  "exportMrpack",
  "exportSettings",
  "importSettings",
  "listPanelHosts",
  "savePanelHost",
  "deletePanelHost",
  "testPanelHost",
  "panelCreateOptions",
  "syncPanelServers",
  "panelUnhide",
  "panelCall",
  "sftpList",
  "claudeInfo",
  "claudeOpen",
  "claudeWrite",
  "claudeResize",
  "claudeBacklog",
  "claudeClose",
  "claudeChatState",
  "claudeChatOpen",
  "claudeChatSend",
  "claudeChatAnswer",
  "claudeChatInterrupt",
  "claudeChatMode",
  "claudeChatModel",
  "claudeChatHistory",
  "claudeChatClose",
  "claudeOpenFolder",
  "claudeAccounts",
  "claudeAttachPaths",
  "claudeAttachBytes",
  "claudeAccountAdd",
  "claudeAccountRename",
  "claudeAccountRemove",
  "claudeAccountUse",
  "sftpMakeDir",
  "sftpRename",
  "sftpDelete",
  "sftpTransfer",
  "sftpCancel",
  "panelStartup",
  "setPanelVariable",
  "panelFreeAllocations",
  "panelCreateServer",
  "listSshHosts",
  "browseRemoteDir",
  "scanRemoteServers",
  "importRemoteInstance",
  "importRemoteArchive",
  "uploadInstanceToHost",
  "probeSshHost",
  "saveSshHost",
  "ensureSshRoot",
  "deleteSshHost",
  "testSshHost",
  "playitClaim",
  "playitForget",
];

/**
 * 웹 패널 계정 하나.
 */
export type Account = {
  /**
   * 로그인할 때 쓰는 이름.
   */
  name: string;
  /**
   * Argon2id로 만든 비밀번호 해시(PHC 문자열). 비밀번호 자체는 어디에도 저장하지 않아요.
   */
  hash: string;
  /**
   * "관리자" 또는 "매니저".
   */
  role: string;
  /**
   * 매니저가 맡은 서버 번호들. 관리자에게는 쓰이지 않아요.
   */
  servers: string[];
};

/**
 * 직접 넣은 파일의 결과. 화면은 "설치했어요"와 "재시작하면 적용돼요"를 다르게 말해야 하고, 다른 파일을 밀어낸 것은 새로 더한 것과 뜻이 달라서 세 목록을 따로 돌려줘요.
 */
export type AddonAddResult = {
  /**
   * 바로 들어간 파일.
   */
  added: string[];
  /**
   * 새 파일에 밀려난 예전 파일.
   */
  replaced: string[];
  /**
   * 서버가 켜져 있어 다음 시작을 기다리는 파일.
   */
  queued: string[];
};

/**
 * 모드 하나에 붙일 Modrinth 정보.
 */
export type AddonCard = {
  fileName: string;
  /**
   * Modrinth 프로젝트 id. 다른 버전으로 바꿔 넣을 때 필요해요.
   */
  projectId: string;
  title: string;
  iconUrl: string | null;
  /**
   * 이 서버와 맞는지 화면용 한국어로. 맞으면 빈 글자, 서버 쪽이 "unsupported"면 "클라이언트 전용", 그 밖에는 지원하는 것과 이 서버의 로더·버전 중 맞지 않는 것을 짧게 적어요.
   */
  compatibility: string;
  /**
   * 그대로 두면 서버에 문제가 되는지. 화면은 노랗게 칠해요. compatibility가 비어 있지 않을 때 true예요.
   */
  warn: boolean;
};

export type AddonConflict = {
  /**
   * 충돌의 종류. 검사는 "중복"을 써요.
   */
  kind: string;
  /**
   * 사용자에게 보일 문장.
   */
  message: string;
  /**
   * 관련된 파일 이름.
   */
  files: string[];
};

export type AddonEntry = {
  fileName: string;
  name: string;
  kind: string;
  enabled: boolean;
  metadata: string;
  compatibility: string;
  /**
   * jar 안에 적힌 버전.
   */
  version: string;
  /**
   * jar 안의 그림(data:image/png;base64,…). 없으면 null이에요.
   */
  icon: string | null;
};

export type AddonReport = {
  addons: InstalledAddon[];
  conflicts: AddonConflict[];
  /**
   * Modrinth에서 찾지 못한 파일 수. 이 파일들은 업데이트 확인에서 빠져요.
   */
  unknown: number;
  /**
   * 네트워크가 막혔는지. 그러면 Modrinth 조회 없이 이름만 읽고 넘어가요.
   */
  offline: boolean;
};

export type AddonRollbackEntry = {
  fileName: string;
  storedName: string;
  createdAt: number;
};

/**
 * 서버의 일을 기록하는 동반 애드온의 지금 상태.
 */
export type AddonStatus = {
  /**
   * 이 서버에 동반 애드온을 넣을 수 있는지. 코어가 받아야 하고(Paper 계열과 Pumpkin은 플러그인, NeoForge와 Fabric은 모드) 서버의 마인크래프트 버전에 맞는 빌드가 있어야 해요.
   */
  supported: boolean;
  /**
   * 넣을 수 없는 까닭. 넣을 수 있으면 빈 글자예요. 코어가 안 맞는 것과 버전이 안 맞는 것은 다른 일이라 백엔드가 문장을 만들어 보내요. 화면이 따로 판단하면 두 곳이 어긋나요.
   */
  reason: string;
  /**
   * 화면이 애드온을 부르는 이름: Paper 계열과 Pumpkin은 "플러그인", NeoForge와 Fabric은 "모드". 같은 일을 하지만 사용자가 아는 낱말로 불러야 엉뚱한 곳을 찾지 않아요.
   */
  kind: string;
  installed: boolean;
  installedVersion: number | null;
  latestVersion: number;
  /**
   * 앱에 든 버전이 설치된 것보다 새로운지.
   */
  needsUpdate: boolean;
  /**
   * 서버가 켜져 있는지. 켜져 있는 동안에는 jar를 건드릴 수 없어요.
   */
  running: boolean;
  /**
   * 애드온의 기록이 쌓이는 폴더. 화면에 보여 주려고 넘겨요.
   */
  folder: string;
};

export type AddonUpdate = {
  /**
   * 설치된 파일.
   */
  fileName: string;
  displayName: string;
  currentVersion: string;
  newVersion: string;
  /**
   * 새 파일의 이름.
   */
  newFileName: string;
  downloadUrl: string;
  /**
   * 새 파일의 SHA-512(16진수).
   */
  sha512: string;
};

/**
 * 사용자가 업데이트를 누른 뒤의 결과.
 */
export type AddonUpdateResult = {
  /**
   * 바로 들어간 업데이트 수.
   */
  applied: number;
  /**
   * 서버가 켜져 있어 다음 시작을 기다리는 업데이트 수.
   */
  queued: number;
};

/**
 * Modrinth 프로젝트가 낸 버전 하나.
 */
export type AddonVersion = {
  id: string;
  /**
   * 사람이 읽는 이름(예: 1.2.3+mc1.21). 없으면 "이름 없음"이에요.
   */
  name: string;
  /**
   * 배포 채널: "release", "beta" 또는 "alpha". 없으면 "release"예요.
   */
  channel: string;
  gameVersions: string[];
  loaders: string[];
  /**
   * 이 서버에 맞는지: 게임 버전에 서버의 마인크래프트 버전이, 로더에 서버의 로더가 들어 있어요.
   */
  fits: boolean;
  /**
   * 작성자가 적은 바뀐 점, 앞뒤 공백을 뺀 것. 없거나 비어 있으면 null이에요.
   */
  changelog: string | null;
  /**
   * 바뀐 점을 Markdown에서 HTML로 바꾸고 앱의 HTML 거르개로 거른 것. 없으면 null이에요.
   */
  changelogHtml: string | null;
  /**
   * 낸 날. 받은 ISO 8601 글자 그대로예요. 보기 좋게 만드는 것은 화면의 일이에요.
   */
  published: string;
  /**
   * 받은 횟수. 어느 버전이 널리 쓰이는지 보여 줘요.
   */
  downloads: number;
};

/**
 * 앱 설정 전체. 빠진 키는 기본값을 써요.
 */
export type AppSettings = {
  /**
   * 서버 파일을 저장하기 전에 이전 내용을 한 부 남겨요.
   */
  autoBackupOnSave: boolean;
  /**
   * 서버를 켜면 콘솔을 자동으로 열어요.
   */
  openConsoleOnStart: boolean;
  /**
   * 새 서버에 처음 주는 메모리(MiB).
   */
  defaultMemoryMib: number;
  /**
   * 백업을 며칠 동안 보관할지. 0이면 계속 보관해요.
   */
  keepBackupDays: number;
  /**
   * 서버마다 콘솔에 남겨 두는 줄 수.
   */
  consoleLineLimit: number;
  /**
   * 백업을 둘 폴더. 비어 있으면 서버 폴더 안(예전 위치)에 둬요.
   */
  backupRoot: string;
  /**
   * 예약·자동 백업에 월드만 담아요. 직접 누른 백업은 언제나 서버 전체를 담아요.
   */
  backupWorldsOnly: boolean;
  /**
   * 웹 패널을 켜요. 켜면 같은 네트워크의 다른 기기가 접속할 수 있어요.
   */
  webPanel: boolean;
  /**
   * 웹 패널의 TCP 포트.
   */
  webPanelPort: number;
  /**
   * 웹 패널을 터널로 인터넷에도 열어요.
   */
  webTunnel: boolean;
  /**
   * 공유기 포트 포워딩으로 밖에서 웹 패널을 쓰기로 했어요. 암호화가 없는 길이에요.
   */
  webDirect: boolean;
  /**
   * 웹 패널 계정들. 계정이 하나도 없으면 웹 패널은 보기만 할 수 있어요.
   */
  webAccounts: Account[];
};

export type AuditEntry = {
  id: string;
  serverId: string;
  category: string;
  action: string;
  detail: string;
  createdAt: number;
};

export type AutomationHistoryEntry = {
  serverId: string;
  action: string;
  detail: string;
  createdAt: number;
};

/**
 * 백업 하나입니다.
 */
export type BackupFile = {
  fileName: string;
  sizeMib: number;
  createdAt: number;
  /**
   * 왜 만든 백업인지입니다. `손으로`·`업그레이드 전`처럼 적습니다.
   */
  note: string;
  /**
   * 월드만 담은 백업인지입니다. 되돌려도 모드·설정은 지금 것 그대로입니다.
   */
  worldsOnly: boolean;
};

export type Bookmark = {
  id: string;
  serverId: string;
  name: string;
  dimension: string;
  x: number;
  y: number;
  z: number;
  note: string;
  createdAt: number;
};

export type BookmarkInput = {
  id?: string | null;
  serverId: string;
  name: string;
  dimension: string;
  x: number;
  y: number;
  z: number;
  note?: string;
};

/**
 * SSH 호스트를 한 번 둘러본 결과.
 */
export type BoxInfo = {
  /**
   * 시스템 이름(예: Ubuntu 26.04 LTS). 못 읽으면 커널 이름과 릴리스예요.
   */
  os: string;
  /**
   * Java 버전 줄. Java가 없으면 비어 있어요.
   */
  java: string;
  /**
   * screen이 깔려 있어요(서버를 켜고 끄고 콘솔에 입력하는 데 필요해요).
   */
  screen: boolean;
  /**
   * tmux가 깔려 있어요.
   */
  tmux: boolean;
  /**
   * 지금 돌고 있는 것으로 보이는 마인크래프트 서버들.
   */
  servers: FoundServer[];
  /**
   * SFTP를 열 수 없으면 그 까닭이에요(파일 작업이 안 돼요). 되면 비어 있어요.
   */
  sftpError: string;
  /**
   * 앱이 호스트에서 쓰는 도구 가운데 없는 것들("stat -c"처럼 옵션이 없는 것도). 다 있으면 비어 있어요.
   */
  missingTools: string[];
};

/**
 * 파일 목록의 한 줄에 보이는 항목 하나.
 */
export type BrowseEntry = {
  name: string;
  /**
   * 서버 폴더에서 본 상대 경로.
   */
  path: string;
  isDir: boolean;
  sizeBytes: number;
  /**
   * 이 앱에서 열어 고칠 수 있는 글 파일인지.
   */
  editable: boolean;
  /**
   * 마지막으로 바뀐 시각(1970년부터 초). 알 수 없으면 0이에요.
   */
  modifiedAt: number;
  /**
   * 폴더면 안에 든 항목 수, 파일이면 0. 한 단계만 세요. 더 깊이 세면 mods 폴더만 열어도 오래 걸려요.
   */
  itemCount: number;
};

/**
 * 파일 목록의 한 페이지. world/region처럼 항목이 수천 개인 폴더는 한 번에 보내지 않고 한 페이지에 최대 500개씩 보내요(browse_server_files의 페이지 크기이자 기본 limit). 화면은 total을 보고 다음 페이지를 권해요.
 */
export type BrowsePage = {
  entries: BrowseEntry[];
  /**
   * 폴더의 전체 항목 수. 숨은 항목은 세지 않아요.
   */
  total: number;
  /**
   * 이 페이지가 폴더 목록의 몇 번째부터인지.
   */
  offset: number;
};

export type CatalogHit = {
  /**
   * 결과가 온 곳. Modrinth 결과는 "Modrinth"예요.
   */
  source: string;
  projectId: string;
  title: string;
  /**
   * 짧은 설명. 없으면 빈 글자예요.
   */
  description: string;
  /**
   * 그곳에서의 종류(mod, plugin, modpack 등).
   */
  projectType: string;
  /**
   * 바로 설치할 수 있는지. false면 화면이 프로젝트 페이지로 안내해요.
   */
  installable: boolean;
  pageUrl: string;
  /**
   * 목록에 보일 그림. 없을 수 있어요.
   */
  iconUrl: string | null;
  author: string | null;
  downloads: number | null;
  follows: number | null;
  /**
   * 마지막 업데이트(초).
   */
  updatedAt: number | null;
  /**
   * 로더 이름. 분류 가운데 로더인 것만 남겨요.
   */
  loaders: string[];
  /**
   * 지원하는 마인크래프트 버전.
   */
  versions: string[];
};

/**
 * 한 페이지에 보일 검색 결과.
 */
export type CatalogPage = {
  hits: CatalogHit[];
  /**
   * 다음 페이지가 있을 수 있는지. 20개씩 묻고, 20개 이상 돌아왔을 때 true예요.
   */
  hasMore: boolean;
  page: number;
};

/**
 * CurseForge 모드팩을 넣은 뒤의 결과.
 */
export type CfImportResult = {
  /**
   * 풀어 넣은 설정 파일 수.
   */
  overrides: number;
  /**
   * 손으로 받아야 하는 모드 수.
   */
  left: number;
  /**
   * 그 모드 목록을 적은 곳: 받을 파일 주소와 mods 폴더에 넣으라는 말을 담은 "모드팩-직접-받을-목록.txt" 파일이에요.
   */
  listPath: string;
};

/**
 * 칸에 들어올 때 보는 지금 상태입니다.
 */
export type ChatState = {
  /**
   * 살아 있는 대화 id(없으면 빈 글).
   */
  id: string;
  /**
   * 아직 답하지 않은 허락 묻기들(JSON 글).
   */
  pending: string[];
};

/**
 * 계정 연결의 진행 상태입니다.
 */
export type Claim = {
  /**
   * 브라우저에서 열 주소입니다.
   */
  url: string;
  /**
   * `waiting` · `accepted` · `rejected` · `expired` · `error`
   */
  state: string;
  /**
   * 마지막 오류입니다. 비어 있으면 없는 것입니다.
   */
  error: string;
};

/**
 * 화면에 보여 줄 계정 하나.
 */
export type ClaudeAccount = {
  /**
   * 계정 id. 기본 계정은 "default"예요.
   */
  id: string;
  /**
   * 보여 줄 이름.
   */
  name: string;
  /**
   * 로그인해 둔 것이 있는지(`.credentials.json`).
   */
  loggedIn: boolean;
};

/**
 * Claude 계정들과 이 서버가 쓰는 계정.
 */
export type ClaudeAccounts = {
  /**
   * 기본 계정이 먼저, 그다음 더한 계정들.
   */
  accounts: ClaudeAccount[];
  /**
   * 이 서버가 쓰는 계정 id.
   */
  current: string;
};

/**
 * 한 서버의 Claude 칸이 처음 그릴 때 보는 것입니다.
 */
export type ClaudeInfo = {
  /**
   * 찾은 `claude`의 자리입니다. 없으면 빈 글.
   */
  path: string;
  /**
   * 이 서버의 에이전트 폴더입니다.
   */
  workspace: string;
  /**
   * 지금 살아 있는 이 서버의 세션입니다. 없으면 빈 글.
   */
  live: string;
  /**
   * 이어 갈 지난 대화가 있는지입니다.
   */
  history: boolean;
};

/**
 * 화면에 넘기는 명령 목록: 명령 트리가 있으면 트리, 없으면 예전의 한 줄 목록.
 */
export type CommandBook = {
  /**
   * 명령 트리(애드온 2부터). 비어 있으면 flat에 명령이 있어요.
   */
  nodes: CommandNode[];
  /**
   * 애드온 1이 쓰던 한 단계 목록. Paper 서버는 아직 이것을 줘요.
   */
  flat: ServerCommand[];
};

/**
 * 명령 트리의 노드 하나. 0번이 뿌리예요. 트리를 펼치지 않고 그대로 넘겨요: 자식은 번호로 가리키고, 뿌리로 돌아가는 길(execute 뒤처럼)은 redirect 번호 하나로 끝나요.
 */
export type CommandNode = {
  /**
   * "root", "literal" 또는 "argument".
   */
  kind: string;
  /**
   * 노드의 낱말. 뿌리에는 없어요. 화면은 argument 노드를 <이름>으로 보여요.
   */
  name: string | null;
  /**
   * 이 노드 뒤에 올 수 있는 노드들의 번호.
   */
  children: number[];
  /**
   * 여기서부터 해석을 이어 가는 노드 번호.
   */
  redirect: number | null;
  /**
   * 여기서 명령이 끝나도 되는지.
   */
  run: boolean;
  /**
   * 명령을 더한 쪽(Paper 서버에서만 알아요).
   */
  from: string | null;
};

/**
 * 코어가 한 마인크래프트 버전에 내놓은 빌드 하나예요. 마인크래프트 버전과는 달라요: Paper의 한 버전에도 빌드가 224개나 있고, 그중 몇은 아직 시험 중이에요. 막 고쳐진 빌드를 먼저 써 보거나 문제가 생겼을 때 이전 빌드로 돌아갈 수 있게 골라요. 예전에는 늘 가장 최신 안정 빌드만 받았어요.
 */
export type CoreBuild = {
  /**
   * 받을 때 쓰는 값이에요. Paper는 빌드 번호, Fabric은 로더 버전, Forge는 전체 Maven 버전이에요.
   */
  id: string;
  /**
   * 배포처가 보여 주는 그대로의 이름이에요.
   */
  label: string;
  /**
   * 배포처가 부르는 채널 이름이에요. 없으면 비어 있어요.
   */
  channel: string;
  /**
   * 시험 빌드가 아니에요.
   */
  stable: boolean;
  /**
   * 배포처가 적은 배포 시각이에요. 없으면 비어 있어요.
   */
  when: string;
};

/**
 * 이 서버 코어의 새 빌드가 나왔는지.
 */
export type CoreBuildNews = {
  /**
   * 지금 설치된 빌드. 비어 있으면 기록된 적이 없어요(빌드를 고를 수 있기 전에 만든 서버).
   */
  current: string;
  /**
   * 그 마인크래프트 버전의 가장 최신 안정 빌드.
   */
  newest: string;
  /**
   * 배포처가 그 빌드를 부르는 이름(예: "STABLE"). 없으면 비어 있어요.
   */
  channel: string;
  /**
   * 설치된 빌드보다 새 빌드가 있어요.
   */
  behind: boolean;
  /**
   * 설치된 빌드가 기록되지 않아 비교할 수 없었어요.
   */
  unknown: boolean;
};

export type CrashReport = {
  fileName: string;
  /**
   * 쓰인 시각(초).
   */
  createdAt: number;
  /**
   * 리포트가 스스로 적은 한 줄 원인.
   */
  description: string;
  /**
   * 맨 위 예외 글.
   */
  exception: string;
  /**
   * 의심되는 모드나 플러그인 이름, 확실한 것부터.
   */
  suspects: string[];
  /**
   * 보여 줄 리포트 앞부분.
   */
  excerpt: string;
};

export type CreateInstanceInput = {
  name: string;
  core: string;
  version: string;
  /**
   * 코어 자체의 빌드. 비워 두면 가장 최신 안정 빌드를 골라요.
   */
  coreBuild?: string;
  maxMemoryMib?: number;
  minMemoryMib?: number;
  eulaAccepted: boolean;
  operationId?: string;
};

export type DailySummary = {
  date: string;
  /**
   * 어느 파일에서 나온 요약인지입니다. 눌러서 그 파일을 열 수 있게 함께 냅니다. `date`는 보여 주는 이름이라 파일 이름과 다릅니다.
   */
  fileName: string;
  joins: number;
  chats: number;
  deaths: number;
  errors: number;
  uniquePlayers: number;
  busiestPlayer: string;
};

export type DependencyInfo = {
  projectId: string;
  title: string;
  /**
   * 목록에 보일 그림. 없을 수 있어요.
   */
  iconUrl: string | null;
  /**
   * 함께 들어갈 버전 번호(예: 7.0.3). 무엇이 들어오는지 화면이 보여 주도록 넘겨요.
   */
  versionName: string;
  /**
   * 꼭 필요한 의존성이면 true, 선택이면 false.
   */
  required: boolean;
  /**
   * 이미 설치돼 있으면 true. 그러면 다시 받지 않아요.
   */
  alreadyInstalled: boolean;
  /**
   * 받을 파일.
   */
  fileName: string;
  downloadUrl: string;
  /**
   * 파일의 SHA-512(16진수).
   */
  sha512: string;
};

/**
 * 서버 폴더의 파일로 알아낸 서버 정보.
 */
export type Detected = {
  /**
   * 알아낸 서버 코어.
   */
  core: string;
  /**
   * 마인크래프트 버전. 알아내지 못하면 비어 있어요.
   */
  version: string;
  /**
   * 서버 포트.
   */
  port: number;
  /**
   * 찾은 서버 jar의 파일 이름(경로 아님).
   */
  jar: string;
};

/**
 * 엔티티 종류 하나와 그 수.
 */
export type EntityKind = {
  /**
   * 게임이 부르는 엔티티 id. 예: minecraft:zombie
   */
  type: string;
  /**
   * 살아 있는 수.
   */
  count: number;
};

/**
 * 양쪽 창 폴더 목록의 한 줄.
 */
export type FileRow = {
  name: string;
  directory: boolean;
  /**
   * 크기(바이트).
   */
  sizeBytes: number;
  /**
   * 마지막으로 바뀐 시각(1970년부터 초).
   */
  modifiedAt: number;
};

/**
 * 잡아낸 문제 하나.
 */
export type Finding = {
  /**
   * "막힘"(고치지 않으면 서버가 켜지지 않아요) 또는 "주의"(켜지지만 무언가 잘못됐어요).
   */
  level: string;
  /**
   * 무엇이 잘못됐는지 한 줄.
   */
  title: string;
  /**
   * 어떻게 하면 되는지.
   */
  fix: string;
};

/**
 * 호스트의 서버 위치 아래에서 찾은 서버 하나.
 */
export type FoundFolder = {
  /**
   * 폴더 이름. 서버 이름으로도 써요.
   */
  name: string;
  /**
   * 호스트에서의 폴더 경로.
   */
  path: string;
  /**
   * 알아낸 서버 코어.
   */
  core: string;
  /**
   * 마인크래프트 버전. 알아내지 못하면 비어 있어요.
   */
  version: string;
  /**
   * 서버 포트.
   */
  port: number;
  /**
   * 찾은 서버 jar의 파일 이름(경로 아님).
   */
  jar: string;
};

/**
 * 호스트에서 돌고 있는 Java 서버 프로세스 하나.
 */
export type FoundServer = {
  /**
   * 프로세스 id.
   */
  pid: number;
  /**
   * 프로세스를 돌리는 계정.
   */
  user: string;
  /**
   * 서버 폴더(프로세스의 작업 폴더). 다른 계정 것이라 읽을 수 없으면 비어 있어요.
   */
  folder: string;
  /**
   * 프로세스의 명령줄.
   */
  command: string;
};

export type GalleryItem = {
  url: string;
  title: string | null;
  description: string | null;
  featured: boolean;
};

/**
 * 화면에 넘기는 이벤트 하나. 종류마다 채워지는 칸이 달라요(해당 없는 칸은 비어 있어요).
 */
export type GameEvent = {
  /**
   * 일어난 시각(1970년부터 ms). 시간대와 상관없어요.
   */
  at: number;
  /**
   * 무슨 일인지. "perf"는 애드온이 1분마다 남기는 성능 줄이에요.
   */
  kind: string;
  /**
   * 관련된 플레이어.
   */
  player?: string;
  /**
   * 관련된 월드.
   */
  world?: string;
  /**
   * 위치 x.
   */
  x?: number;
  /**
   * 위치 y.
   */
  y?: number;
  /**
   * 위치 z.
   */
  z?: number;
  /**
   * 그 1분의 초당 틱.
   */
  tps?: number;
  /**
   * 그 1분의 틱당 ms.
   */
  mspt?: number;
  /**
   * 사용 중인 힙(MiB).
   */
  memoryMib?: number;
  /**
   * 접속해 있던 사람 수. 렉의 원인을 짐작하는 데 써요.
   */
  players?: number;
  /**
   * 그때 불러온 청크 수.
   */
  chunks?: number;
  /**
   * 그때 살아 있던 엔티티 수. 언제부터 쌓였는지 지난 그래프에 보여요.
   */
  entities?: number;
  /**
   * placed와 broken을 세기 시작한 시각.
   */
  from?: number;
  /**
   * 놓은 블록과 그 수. 키는 게임이 쓰는 영어 블록 이름(예: STONE)이에요.
   */
  placed?: { [key in string]: number };
  /**
   * 부순 블록과 그 수. 키는 placed와 같아요.
   */
  broken?: { [key in string]: number };
};

export type GameRule = {
  name: string;
  value: string;
};

/**
 * 브라우저에 넘기는 파일 하나. data는 base64예요.
 */
export type Handed = {
  name: string;
  data: string;
};

/**
 * 등록하기 전에 보여 주는 호스트 키 지문.
 */
export type HostKey = {
  /**
   * 키 종류(예: ssh-ed25519).
   */
  algorithm: string;
  /**
   * "SHA256:"과 다이제스트. OpenSSH 도구가 찍는 꼴이라 호스트에서 직접 비교할 수 있어요.
   */
  fingerprint: string;
  /**
   * 이미 등록된 호스트인데 저장된 지문과 달라요.
   */
  changed: boolean;
};

/**
 * 엔티티가 몰린 청크 하나.
 */
export type Hotspot = {
  /**
   * 청크가 있는 월드.
   */
  world?: string;
  /**
   * 청크 좌표(블록 좌표 ÷ 16). 블록 좌표는 이 값 × 16이에요.
   */
  x: number;
  /**
   * 청크 좌표. x와 같아요.
   */
  z: number;
  /**
   * 그 청크의 엔티티 수.
   */
  count: number;
  /**
   * 그 청크에 가장 많은 엔티티 종류.
   */
  top?: string;
};

export type ImportSummary = {
  instances: number;
  bookmarks: number;
  skipped: number;
};

export type InstallPlan = {
  title: string;
  fileName: string;
  downloadUrl: string;
  sha512: string;
  /**
   * 함께 들어갈 애드온들.
   */
  dependencies: DependencyInfo[];
};

export type InstalledAddon = {
  fileName: string;
  /**
   * jar에 적힌 고유 이름. 중복은 이것으로 찾아요.
   */
  modId: string;
  displayName: string;
  version: string;
  enabled: boolean;
  /**
   * 파일의 SHA-512(16진수).
   */
  sha512: string;
  /**
   * Modrinth 프로젝트 id. Modrinth에서 찾은 파일에만 있어요.
   */
  projectId: string | null;
  /**
   * Modrinth 프로젝트 제목. Modrinth에서 찾은 파일에만 있어요.
   */
  projectTitle: string | null;
  /**
   * 파일이 지원하는 로더(neoforge, fabric 등).
   */
  loaders: string[];
  /**
   * 파일이 지원하는 게임 버전.
   */
  gameVersions: string[];
};

export type InstanceView = {
  id: string;
  name: string;
  path: string;
  core: string;
  version: string;
  launchMode: string;
  serverJar: string | null;
  javaPath: string;
  maxMemoryMib: number;
  /**
   * 시작할 때 잡는 메모리(-Xms, MiB). 예전 설정에는 없어서, 0이면 최대 메모리와 같게 봐요.
   */
  minMemoryMib: number;
  jvmArgs: string;
  port: number;
  sortOrder: number;
  /**
   * 앱을 켤 때 이 서버도 함께 켜요. 예전 설정 파일에는 이 키가 없어도 읽혀요.
   */
  startWithApp: boolean;
  /**
   * 크래시로 꺼지면 다시 켜요. 정지 버튼, 콘솔의 stop, 게임 안의 /stop은 정상 종료라 다시 켜지 않아요. 이 컴퓨터의 서버만 해당돼요.
   */
  crashRestart: boolean;
  /**
   * 설치된 코어 자체의 빌드. 마인크래프트 버전과는 달라요. 비어 있으면 가장 최신 안정 빌드예요.
   */
  coreBuild: string;
  createdAt: number;
  /**
   * 마지막으로 켠 시각. 0이면 한 번도 켜지 않았어요.
   */
  lastRunAt: number;
  /**
   * 직접 쓴 시작 명령. 비어 있으면 Java, 메모리, 인자로 만들어요. 첫 단어는 java여야 하고, 앱 창에서만 저장할 수 있어요.
   */
  customCommand: string;
  /**
   * 서버 폴더 맨 위의 시작 파일 이름(이 컴퓨터는 .bat/.cmd, SSH 서버는 .sh). 있으면 다른 시작 명령보다 먼저예요.
   */
  startScript: string;
  /**
   * 앱 창에서 마지막으로 켤 때 시작 파일의 SHA-256. 웹과 Claude 도구로 켤 때는 이 값과 같아야 해요.
   */
  startScriptHash: string;
  /**
   * 다른 컴퓨터의 서버면 그 SSH 호스트의 id. 비어 있으면 이 컴퓨터의 서버예요.
   */
  remoteHost: string;
  /**
   * 앱이 만들지 않은 폴더를 그 자리에 등록한 서버. 지우면 목록에서만 빼고 폴더는 그대로 둬요. 저장된 값은 믿지 않고 목록을 읽을 때마다 다시 정해요.
   */
  linked: boolean;
  /**
   * 패널 서버면 그 패널 호스트의 id. 이때 path는 "panel:"과 짧은 서버 id예요.
   */
  panelHost: string;
  /**
   * 패널의 짧은 서버 id.
   */
  panelServer: string;
  /**
   * "wings" 또는 "elytra". 노드마다 달라서 서버마다 기록해요.
   */
  panelDaemon: string;
  status: string;
  uptimeSeconds: number | null;
  /**
   * 크래시로 꺼졌을 때 그 이유(예: 종료 코드). 다른 상태에서는 null이에요.
   */
  crashReason: string | null;
  /**
   * 켜진 서버가 시작 완료 줄을 찍었어요. 그 전까지 화면은 시작 중으로 보여요.
   */
  ready: boolean;
  /**
   * SSH 서버를 아직 한 번도 물어보지 못했어요. 그동안 화면은 확인 중으로 보이고 시작 버튼을 막아요. 이 컴퓨터의 서버는 늘 false예요.
   */
  checking: boolean;
  /**
   * SSH 호스트에 지금 닿지 않아요. 화면은 꺼짐 대신 연결 끊김으로 보여요.
   */
  unreachable: boolean;
  /**
   * 켜져 있는 서버의 설정 파일이 지금 듣는 포트(port)와 다른 포트를 적고 있을 때 그 포트예요. 다음에 시작할 때 그 포트로 열려요. 그 밖에는 null이에요.
   */
  nextPort: number | null;
};

export type InventoryItem = {
  /**
   * 아이템 id.
   */
  id: string;
  /**
   * 개수.
   */
  count: number;
  /**
   * 인벤토리 칸.
   */
  slot: number;
};

/**
 * 지금 돌고 있는 Java 프로세스 하나.
 */
export type JavaProcess = {
  pid: number;
  /**
   * 명령줄에서 알아낸 이름. 이 앱의 서버면 그 서버의 이름이에요.
   */
  label: string;
  /**
   * 이름을 알아낸 근거: jar 이름이나 폴더.
   */
  detail: string | null;
  /**
   * 이 앱이 켠 서버면 그 서버의 id.
   */
  serverId: string | null;
  /**
   * 이 앱의 서버 폴더에서 돌지만 앱이 붙잡고 있지 않은 프로세스.
   */
  orphan: boolean;
  memoryMib: number;
  /**
   * 이 프로세스가 속한 등록 서버의 id: 앱이 켠 서버이거나, 그 서버 폴더에서 앱 없이 도는 프로세스. 매니저는 자기 서버의 것만 받아요.
   */
  belongsTo: string | null;
  /**
   * 프로세스가 시작된 때, 시스템이 세는 그대로예요. 번호는 프로세스가 끝나면 다른 프로그램이 다시 받을 수 있어서, 끝내기에는 번호와 함께 이 값을 보내요. 그 번호에 이 값으로 시작한 프로세스만 끝내요.
   */
  startTime: number;
};

/**
 * 컴퓨터에서 찾아낸 Java 하나입니다.
 */
export type JavaRuntime = {
  path: string;
  /**
   * 21, 17 같은 큰 번호입니다. SSH 서버의 Java 목록에서 0이면 그 Java가 버전을 읽을 수 있게 말하지 않았어요.
   */
  major: number;
  /**
   * 어디서 찾았는지 사람이 읽을 수 있게 적어 둡니다.
   */
  source: string;
  /**
   * **앱이 직접 받아 둔 것만 제거할 수 있습니다.** 남이 깐 Java를 우리가
   * 지우면 그 사람의 다른 프로그램까지 함께 망가집니다.
   */
  managed: boolean;
};

/**
 * 진단 결과.
 */
export type LagDiagnosis = {
  /**
   * 동반 애드온의 실시간 상태가 있었는지. 없으면 서버 밖에서 보이는 것(메모리 설정, CPU)만 살펴봤고 화면이 그렇게 알려요.
   */
  hasLive: boolean;
  /**
   * 지금 무거운지: TPS가 18.0보다 낮거나 MSPT가 50.0보다 높아요.
   */
  lagging: boolean;
  /**
   * 진단에 쓴 초당 틱.
   */
  tps: number | null;
  /**
   * 진단에 쓴 틱당 ms.
   */
  mspt: number | null;
  /**
   * 찾은 원인, level이 높은 것부터. lagging이 true인데 비어 있으면 서버 안에서는 원인을 찾지 못했다는 뜻이에요.
   */
  findings: LagFinding[];
  /**
   * spark 프로파일러를 쓸 수 있는지와 마지막 보고서. diagnose_lag가 서버 폴더를 보고 채워요.
   */
  spark: SparkInfo | null;
};

/**
 * 찾아낸 원인 하나. 화면은 kind로 문장을 만들어요.
 */
export type LagFinding = {
  /**
   * 찾은 것: "hotspot", "items", "one-kind", "entities", "entity-growth", "chunks", "view-distance", "simulation-distance", "heap", "machine-memory", "cpu" 또는 "aikar".
   */
  kind: string;
  /**
   * "high", "medium" 또는 "low".
   */
  level: string;
  /**
   * 문제의 크기(엔티티나 청크 수, 비율, 거리). 뜻은 kind마다 달라요.
   */
  value: number | null;
  /**
   * value와 견준 값(문턱이나 계산한 기대값). entity-growth에서는 이전 값이에요.
   */
  limit: number | null;
  /**
   * 가리키는 곳(붐비는 청크)의 월드.
   */
  world: string | null;
  /**
   * 그곳의 X. 청크가 아닌 블록 좌표라 그대로 텔레포트할 수 있어요.
   */
  x: number | null;
  /**
   * 그곳의 Z(블록 좌표).
   */
  z: number | null;
  /**
   * 덧붙임, 예를 들어 엔티티 종류(minecraft:item).
   */
  subject: string | null;
};

export type LaunchSettingsInput = {
  id: string;
  maxMemoryMib: number;
  minMemoryMib?: number;
  jvmArgs: string;
  /**
   * Java 실행 파일. 비었거나 "java"면 앱이 알아서 찾아요.
   */
  javaPath?: string;
};

/**
 * 한쪽 창의 폴더 하나.
 */
export type Listing = {
  /**
   * 목록을 만든 폴더.
   */
  path: string;
  /**
   * 한 단계 위 폴더. 더 위가 없으면 null이에요.
   */
  parent: string | null;
  entries: FileRow[];
};

/**
 * 지금 서버에 들어와 있는 사람 한 명.
 */
export type LivePlayer = {
  /**
   * 플레이어 이름.
   */
  name: string;
  /**
   * 지금 있는 월드.
   */
  world?: string;
  /**
   * 위치 x.
   */
  x: number;
  /**
   * 위치 y.
   */
  y: number;
  /**
   * 위치 z.
   */
  z: number;
  /**
   * 체력. 0~20이고 하트 열 칸이 20이에요.
   */
  health: number;
  /**
   * 배고픔 수치.
   */
  food: number;
  /**
   * 지연 시간(ms).
   */
  ping: number;
};

/**
 * 서버의 지금 상태.
 */
export type LiveState = {
  /**
   * 애드온이 이 상태를 만든 시각(1970년부터 ms). 너무 오래되면 서버가 꺼진 것으로 봐요.
   */
  at: number;
  /**
   * 초당 틱.
   */
  tps?: number;
  /**
   * 틱 하나에 걸리는 ms(20 TPS면 50ms).
   */
  mspt?: number;
  /**
   * 서버가 직접 잰 사용 중인 힙(MiB). 실제로 쓰는 힙만 세서 밖에서 보는 값보다 정확해요.
   */
  memoryMib?: number;
  /**
   * 힙의 상한(MiB).
   */
  maxMemoryMib?: number;
  /**
   * 불러온 청크 수.
   */
  chunks?: number;
  /**
   * 살아 있는 엔티티 수. 많을수록 서버가 무거워요.
   */
  entities?: number;
  /**
   * 종류별 엔티티 수, 많은 것부터. 애드온 15 이전에는 비어 있어요.
   */
  entityKinds: EntityKind[];
  /**
   * 엔티티가 몰린 청크, 많은 것부터. 몹 농장이나 쌓인 아이템이 여기 보여요.
   */
  hotspots: Hotspot[];
  /**
   * 월드마다의 청크와 엔티티 수.
   */
  worlds: LiveWorld[];
  /**
   * 접속 중인 플레이어.
   */
  players: LivePlayer[];
};

/**
 * 월드 하나의 청크와 엔티티 수.
 */
export type LiveWorld = {
  /**
   * 월드 이름.
   */
  name: string;
  /**
   * 이 월드에 불러온 청크 수.
   */
  chunks: number;
  /**
   * 이 월드의 엔티티 수.
   */
  entities: number;
};

export type LogFile = {
  fileName: string;
  sizeBytes: number;
  modifiedAt: number;
  compressed: boolean;
};

/**
 * 올리기 전에 가린 곳이 몇 군데인지.
 */
export type Masked = {
  ips: number;
  paths: number;
  secrets: number;
};

/**
 * 직접 받아야 하는 모드 하나.
 */
export type ModRef = {
  /**
   * CurseForge 프로젝트 id.
   */
  project: number;
  /**
   * CurseForge 파일 id.
   */
  file: number;
  /**
   * 팩이 꼭 필요로 하는지.
   */
  required: boolean;
  /**
   * 사람이 열어 모드를 받을 수 있는 CurseForge 프로젝트 페이지.
   */
  url: string;
};

export type ModpackCreateInput = {
  projectId: string;
  path?: string | null;
  operationId?: string;
  maxMemoryMib?: number;
};

export type MojangProfile = {
  /**
   * Mojang이 주는 플레이어 UUID.
   */
  uuid: string;
  /**
   * 플레이어 이름.
   */
  name: string;
  /**
   * 머리 그림(PNG data URL). 화면은 그대로 보여 줘요. 없으면 빈 글자예요.
   */
  head: string;
  /**
   * 가져온 시각(초). 7일(604800초) 넘게 지난 캐시는 없는 것으로 봐요.
   */
  fetchedAt: number;
};

export type MrpackFileEntry = {
  path: string;
  compatibility: string;
  downloadCount: number;
};

export type MrpackImportInput = {
  id: string;
  path: string;
  includeClientOnly: boolean;
};

/**
 * 팩이 요구하는 것과 담고 있는 것.
 */
export type Pack = {
  name: string;
  version: string;
  author: string;
  /**
   * 팩이 요구하는 마인크래프트 버전.
   */
  gameVersion: string;
  /**
   * "forge", "neoforge", "fabric", "quilt" 가운데 하나. 팩이 어느 것도 적지 않으면 빈 글자예요.
   */
  loader: string;
  loaderVersion: string;
  /**
   * 직접 받아야 하는 모드.
   */
  mods: ModRef[];
  /**
   * 팩의 "overrides/" 아래 파일 수.
   */
  overrideCount: number;
  /**
   * 팩의 "overrides/mods"에 이미 든 jar 수. 앱이 직접 넣어요.
   */
  bundledMods: number;
};

/**
 * 노드의 비어 있는 주소와 포트 하나.
 */
export type PanelAllocation = {
  /**
   * 패널에서의 할당 id. 서버를 만들 때 allocation에 넣어요.
   */
  id: number;
  /**
   * 주소.
   */
  ip: string;
  /**
   * 패널이 준 주소 별칭. 없으면 비어 있어요.
   */
  alias: string;
  /**
   * 포트.
   */
  port: number;
};

/**
 * 패널에 서버를 만들 때 고를 것들.
 */
export type PanelCreateOptions = {
  /**
   * 키 주인의 패널 사용자 id. 새 서버 주인의 기본 선택이에요.
   */
  me: number;
  users: PanelUser[];
  nodes: PanelNode[];
  eggs: PanelEgg[];
};

/**
 * 패널 에그(서버 종류) 하나.
 */
export type PanelEgg = {
  /**
   * 에그 id.
   */
  id: number;
  /**
   * 에그가 든 네스트 이름(예: "Minecraft"). 화면이 이것으로 묶어요.
   */
  nest: string;
  name: string;
  images: PanelImage[];
  /**
   * 에그의 시작 명령.
   */
  startup: string;
  variables: PanelEggVariable[];
};

/**
 * 에그의 시작 변수 하나.
 */
export type PanelEggVariable = {
  name: string;
  /**
   * 환경 변수 이름.
   */
  env: string;
  defaultValue: string;
  description: string;
};

/**
 * 등록된 게임 서버 패널. 키는 panel-secrets.json에 따로 둬요.
 */
export type PanelHost = {
  /**
   * 패널 id. 이 패널의 서버는 panelHost에 이 값을 적어요.
   */
  id: string;
  /**
   * 알아보기 쉬운 이름(예: "우리 패널").
   */
  name: string;
  /**
   * 패널의 기본 주소. 끝의 슬래시 없이 둬요.
   */
  url: string;
  /**
   * "admin"이면 패널의 서버를 모두 보고 새로 만들 수 있어요. 예전 파일에는 없어서 할 수 있는 것이 적은 "user"로 읽어요.
   */
  role: "user" | "admin";
  /**
   * 사용자가 목록에서 뺀 패널 서버들의 짧은 id. 자동 동기화가 다시 넣지 않아요.
   */
  hidden: string[];
};

/**
 * 화면에 보내는 패널 호스트. 키는 보내지 않고 있는지만 알려요.
 */
export type PanelHostView = {
  /**
   * 패널 id. 이 패널의 서버는 panelHost에 이 값을 적어요.
   */
  id: string;
  /**
   * 알아보기 쉬운 이름(예: "우리 패널").
   */
  name: string;
  /**
   * 패널의 기본 주소. 끝의 슬래시 없이 둬요.
   */
  url: string;
  /**
   * "admin"이면 패널의 서버를 모두 보고 새로 만들 수 있어요. 예전 파일에는 없어서 할 수 있는 것이 적은 "user"로 읽어요.
   */
  role: "user" | "admin";
  /**
   * 사용자가 목록에서 뺀 패널 서버들의 짧은 id. 자동 동기화가 다시 넣지 않아요.
   */
  hidden: string[];
  /**
   * 계정 API 키가 저장돼 있어요(켜기, 끄기, 콘솔에 필요해요).
   */
  hasKey: boolean;
  /**
   * Application API 키가 저장돼 있어요(관리자: 전체 서버 목록과 서버 만들기).
   */
  hasAppKey: boolean;
};

/**
 * 에그가 고를 수 있게 한 이미지 하나.
 */
export type PanelImage = {
  /**
   * 에그가 붙인 이미지 이름.
   */
  label: string;
  /**
   * 이미지 참조.
   */
  image: string;
};

/**
 * 패널에 만들 서버.
 */
export type PanelNewServer = {
  /**
   * 새 서버 이름.
   */
  name: string;
  /**
   * 주인의 패널 사용자 id.
   */
  owner: number;
  /**
   * 서버를 만들 에그 id.
   */
  egg: number;
  /**
   * 컨테이너 이미지. 에그의 이미지 중 하나예요.
   */
  dockerImage: string;
  /**
   * 시작 명령.
   */
  startup: string;
  /**
   * 시작 변수 값, 환경 변수 이름별.
   */
  environment: { [key in string]: string };
  /**
   * 메모리 한도(MiB).
   */
  memoryMib: number;
  /**
   * 디스크 한도(MiB).
   */
  diskMib: number;
  /**
   * CPU 한도, 코어 하나의 퍼센트. 100이면 한 코어, 0이면 제한 없음.
   */
  cpu: number;
  /**
   * 서버가 받을 할당(주소와 포트) id.
   */
  allocation: number;
};

/**
 * 패널 노드.
 */
export type PanelNode = {
  /**
   * 노드 id.
   */
  id: number;
  name: string;
};

/**
 * 등록하기 전에 패널을 한 번 두드려 본 결과.
 */
export type PanelProbe = {
  /**
   * 준 키로 닿는 서버들.
   */
  servers: PanelServer[];
  /**
   * 첫 서버의 데몬("wings" 또는 "elytra"). 노드마다 달라 한 패널에 섞일 수 있어서 참고로만 보여 주고, 실제로는 서버마다 확인해요.
   */
  daemon: string;
  /**
   * 첫 서버에서 그 사람이 할 수 있는 일. 호스팅 회사 패널은 파일이나 백업을 잠그기도 해서 미리 보여 줘요.
   */
  permissions: string[];
  /**
   * 계정 키 주인의 이름. 계정 키 없이 Application 키만 넣었으면 비어 있고 admin은 false예요.
   */
  username: string;
  admin: boolean;
  /**
   * 계정 키를 줬어요. 없으면 켜기, 끄기, 콘솔을 쓸 수 없다고 알려요.
   */
  accountKey: boolean;
};

/**
 * 패널에 보이는 서버 하나.
 */
export type PanelServer = {
  /**
   * 서버의 짧은 id(예: d3aac109). 패널 API 경로에 들어가요.
   */
  identifier: string;
  /**
   * 패널에서의 서버 이름.
   */
  name: string;
  /**
   * 서버가 도는 노드.
   */
  node: string;
  /**
   * "wings" 또는 "elytra". 패널 목록에는 없어서 가져올 때 채워요.
   */
  daemon: string;
  /**
   * 메모리 한도(MiB).
   */
  memoryLimitMib: number;
  /**
   * 기본 할당의 포트.
   */
  port: number;
  /**
   * 패널이 서버를 정지시켰어요.
   */
  suspended: boolean;
  /**
   * 키 주인의 서버예요. 초대받은 서버와 Application API로 본 서버는 false예요.
   */
  owner: boolean;
};

/**
 * 패널 서버의 시작 정보.
 */
export type PanelStartup = {
  /**
   * 변수를 채운 실제 시작 명령.
   */
  command: string;
  /**
   * 서버가 도는 컨테이너 이미지.
   */
  dockerImage: string;
  /**
   * 서버의 시작 변수들.
   */
  variables: PanelVariable[];
};

/**
 * 자동 동기화 한 번의 결과.
 */
export type PanelSync = {
  added: number;
  removed: number;
  /**
   * 물어보지 못한 패널들, "이름: 이유" 하나씩. 그 패널의 서버는 건드리지 않아요.
   */
  failed: string[];
};

/**
 * 패널 사용자(새 서버의 주인 후보).
 */
export type PanelUser = {
  /**
   * 패널 사용자 id.
   */
  id: number;
  username: string;
  email: string;
};

/**
 * 패널 서버의 시작 변수 하나.
 */
export type PanelVariable = {
  /**
   * 보여 줄 이름.
   */
  name: string;
  /**
   * 설명.
   */
  description: string;
  /**
   * 환경 변수 이름. set_panel_variable이 받는 env예요.
   */
  env: string;
  /**
   * 지금 값.
   */
  value: string;
  /**
   * 에그의 기본값.
   */
  defaultValue: string;
  /**
   * 바꿀 수 있어요. 패널은 바꿀 수 있는 변수만 받아요.
   */
  editable: boolean;
  /**
   * 패널이 주는 값 검사 규칙.
   */
  rules: string;
};

export type ParsedLogEntry = {
  line: string;
  level: string;
  event: string;
  source: string;
};

export type PingSnapshot = {
  online: number;
  max: number;
};

export type PlayerAccessInput = {
  id: string;
  name: string;
  uuid: string;
  action: string;
};

export type PlayerAccessResult = {
  /**
   * 서버가 켜져 있어서 콘솔 명령으로 바꿨는지.
   */
  viaConsole: boolean;
  /**
   * 권한을 줬으면(true) 또는 거뒀으면(false).
   */
  added: boolean;
};

export type PlayerActivityEntry = {
  name: string;
  sessions: number;
  lastSeenAt: number;
};

export type PlayerEntry = {
  name: string;
  uuid: string;
  whitelisted: boolean;
  operator: boolean;
  banned: boolean;
  source: string;
};

export type PlayerSnapshot = {
  uuid: string;
  /**
   * 저장된 차원(예: minecraft:overworld).
   */
  dimension: string;
  /**
   * 저장된 위치 x, y, z.
   */
  position: number[];
  /**
   * 체력.
   */
  health: number;
  /**
   * 배고픔 수치.
   */
  food: number;
  /**
   * 경험치 레벨.
   */
  experienceLevel: number;
  /**
   * 게임 모드: "서바이벌"(저장 파일에 없을 때도), "크리에이티브", "어드벤처", "관전", "알 수 없음".
   */
  gameMode: string;
  /**
   * 가지고 있는 아이템.
   */
  inventory: InventoryItem[];
  /**
   * 저장 파일을 마지막으로 바꾼 시각(초).
   */
  modifiedAt: number;
};

/**
 * 서버가 저장한 사람 한 명의 마지막 위치.
 */
export type PlayerSpot = {
  name: string;
  uuid: string;
  /**
   * 저장된 차원 키(예: "minecraft:overworld").
   */
  dimension: string;
  x: number;
  z: number;
  /**
   * 플레이어 저장 파일을 마지막으로 건드린 시각(초). 위치가 얼마나 오래됐는지 알려 줘요.
   */
  savedAt: number;
};

/**
 * Modrinth 프로젝트 한 곳의 페이지. 둘러보다가 카드를 누르면 열려요.
 */
export type ProjectDetail = {
  projectId: string;
  title: string;
  description: string;
  /**
   * Markdown으로 쓴 본문을 HTML로 바꾸고 앱의 HTML 거르개로 거른 것.
   */
  bodyHtml: string;
  iconUrl: string | null;
  gallery: GalleryItem[];
  categories: string[];
  loaders: string[];
  gameVersions: string[];
  downloads: number;
  followers: number;
  published: string;
  updated: string;
  license: string | null;
  sourceUrl: string | null;
  issuesUrl: string | null;
  wikiUrl: string | null;
  discordUrl: string | null;
  pageUrl: string;
  /**
   * 프로젝트 멤버들의 사용자 이름. 멤버 목록을 받지 못하면 비어 있어요.
   */
  team: string[];
  /**
   * Modrinth가 적은 게임 클라이언트 쪽 값: "required", "optional" 또는 "unsupported". 화면은 이 값과 serverSide로 서버에 넣어도 되는지 판단해요.
   */
  clientSide: string;
  serverSide: string;
};

export type PropertyEntry = {
  key: string;
  value: string;
};

export type PropertyInfo = {
  key: string;
  value: string;
  kind: "toggle" | "number" | "choice" | "text";
  /**
   * `Choice`일 때 고를 수 있는 값들입니다.
   */
  options: string[];
  min: number | null;
  max: number | null;
  /**
   * 잘 안 쓰는 항목은 뒤로 미룹니다.
   */
  common: boolean;
};

export type RconStatus = {
  enabled: boolean;
  port: number;
  /**
   * RCON 비밀번호가 있는지. 비밀번호가 비어 있으면 켜져 있어도 아무도 접속할 수 없어요.
   */
  hasPassword: boolean;
};

/**
 * SSH 호스트의 폴더 고르기 목록의 한 줄.
 */
export type RemoteEntry = {
  /**
   * 항목 이름.
   */
  name: string;
  /**
   * 호스트에서의 전체 경로.
   */
  path: string;
  /**
   * 폴더예요.
   */
  directory: boolean;
  /**
   * server.properties가 있어 서버 폴더로 보여요.
   */
  looksLikeServer: boolean;
};

export type RenameInstanceInput = {
  id: string;
  name: string;
};

export type ResourceSample = {
  at: number;
  cpuPercent: number;
  /**
   * 사용 중인 메모리(MiB). 동반 애드온이 알려 주는 Java 힙 값이에요. 아직 모를 때(애드온의 힙 값이 오기 전)는 null이고, 그래프는 그 점을 그리지 않고 건너뛰어요.
   */
  memoryMib: number | null;
  tps: number | null;
};

export type ResourceSnapshot = {
  cpuPercent: number;
  memoryMib: number;
  diskFreeMib: number;
  diskTotalMib: number;
};

/**
 * 서버가 아는 명령 하나. 콘솔 자동 완성에 써요.
 */
export type ServerCommand = {
  /**
   * 앞의 / 없는 명령 이름.
   */
  name: string;
  /**
   * 사용법 한 줄. 예: difficulty (peaceful|easy|normal|hard)
   */
  usage: string | null;
  /**
   * 명령을 더한 쪽(Paper 서버에서만 알아요).
   */
  from: string | null;
  /**
   * 이름 바로 뒤에 올 수 있는 낱말. <player>처럼 화면이 채울 수 없는 자리는 빠져요.
   */
  args: string[];
};

export type ServerInstance = {
  id: string;
  name: string;
  path: string;
  core: string;
  version: string;
  launchMode: string;
  serverJar: string | null;
  javaPath: string;
  maxMemoryMib: number;
  /**
   * 시작할 때 잡는 메모리(-Xms, MiB). 예전 설정에는 없어서, 0이면 최대 메모리와 같게 봐요.
   */
  minMemoryMib: number;
  jvmArgs: string;
  port: number;
  sortOrder: number;
  /**
   * 앱을 켤 때 이 서버도 함께 켜요. 예전 설정 파일에는 이 키가 없어도 읽혀요.
   */
  startWithApp: boolean;
  /**
   * 크래시로 꺼지면 다시 켜요. 정지 버튼, 콘솔의 stop, 게임 안의 /stop은 정상 종료라 다시 켜지 않아요. 이 컴퓨터의 서버만 해당돼요.
   */
  crashRestart: boolean;
  /**
   * 설치된 코어 자체의 빌드. 마인크래프트 버전과는 달라요. 비어 있으면 가장 최신 안정 빌드예요.
   */
  coreBuild: string;
  createdAt: number;
  /**
   * 마지막으로 켠 시각. 0이면 한 번도 켜지 않았어요.
   */
  lastRunAt: number;
  /**
   * 직접 쓴 시작 명령. 비어 있으면 Java, 메모리, 인자로 만들어요. 첫 단어는 java여야 하고, 앱 창에서만 저장할 수 있어요.
   */
  customCommand: string;
  /**
   * 서버 폴더 맨 위의 시작 파일 이름(이 컴퓨터는 .bat/.cmd, SSH 서버는 .sh). 있으면 다른 시작 명령보다 먼저예요.
   */
  startScript: string;
  /**
   * 앱 창에서 마지막으로 켤 때 시작 파일의 SHA-256. 웹과 Claude 도구로 켤 때는 이 값과 같아야 해요.
   */
  startScriptHash: string;
  /**
   * 다른 컴퓨터의 서버면 그 SSH 호스트의 id. 비어 있으면 이 컴퓨터의 서버예요.
   */
  remoteHost: string;
  /**
   * 앱이 만들지 않은 폴더를 그 자리에 등록한 서버. 지우면 목록에서만 빼고 폴더는 그대로 둬요. 저장된 값은 믿지 않고 목록을 읽을 때마다 다시 정해요.
   */
  linked: boolean;
  /**
   * 패널 서버면 그 패널 호스트의 id. 이때 path는 "panel:"과 짧은 서버 id예요.
   */
  panelHost: string;
  /**
   * 패널의 짧은 서버 id.
   */
  panelServer: string;
  /**
   * "wings" 또는 "elytra". 노드마다 달라서 서버마다 기록해요.
   */
  panelDaemon: string;
};

export type ServerLogEvent = {
  serverId: string;
  line: string;
  stream: string;
  /**
   * 오류처럼 보여도 넘겨도 되는 줄인지. 줄을 기록하는 이곳에서 한 번만 정하고, 알림과 콘솔 화면은 스스로 판단하지 않고 이 값을 따라요. 따로 판단하던 때는 한쪽만 고쳐져서 알림에서는 걸러진 줄이 콘솔에는 빨간 상자로 보였어요.
   */
  noise: boolean;
  /**
   * 서버가 찍은 그대로의 줄, 색 코드까지(없으면 빈 글자). 콘솔 화면은 내용과 색을 이것으로 그리고, line은 판단에 쓰는 벗긴 사본이에요.
   */
  ansi: string;
  /**
   * 이 서버 콘솔에서 이 줄의 자리. 앱이 켜진 뒤 이 서버의 첫 줄이 1이고 줄마다 1씩 커지며, 서버를 켤 때 콘솔이 비워져도 이어져요. 화면은 콘솔을 통째로 읽은 뒤 늦게 온 묶음에서 이미 가진 자리의 줄을 버리고, 자리가 건너뛰면 빠진 줄이 있으니 다시 읽어요. 0은 자리가 없는 줄이에요.
   */
  seq: number;
};

/**
 * 공유는 로그를 공개 로그 붙여넣기 서비스에 올리고 그 주소를 돌려줘요. 도움을 청하는 길이에요: 채팅에 붙인 로그 전체는 아무도 읽지 않지만, 그 서비스는 마인크래프트 로그를 알아보고 오류를 짚어 주니 주소 하나면 돼요. 올리면 로그가 인터넷에 공개되고 로그에는 플레이어 이름과 IP 주소가 있을 수 있으니 부르는 쪽은 꼭 먼저 사용자에게 물어야 해요. 이 기록은 올리기 전에 보여 주는 것: 줄 수, 가린 곳의 수, 가린 줄 몇 개예요.
 */
export type SharePreview = {
  lines: number;
  masked: Masked;
  /**
   * 가려진 줄 가운데 앞의 몇 줄. 무엇이 어떻게 바뀌는지 보여 줘요.
   */
  sample: string[];
};

/**
 * 두 창 옮기기에서 한쪽 창이 보는 곳: 이 컴퓨터, 등록한 SSH 호스트, 또는 게임 서버 패널의 서버.
 */
export type Side = {
  /**
   * "local", "ssh" 또는 "panel".
   */
  kind: "local" | "ssh" | "panel";
  /**
   * ssh일 때 등록한 SshHost의 id.
   */
  host_id?: string;
  /**
   * panel일 때 패널에 있는 ServerInstance의 id.
   */
  instance_id?: string;
};

/**
 * 이 서버에서 spark를 쓸 수 있는지.
 */
export type SparkInfo = {
  /**
   * 콘솔이 지금 spark 명령을 받는지.
   */
  available: boolean;
  /**
   * spark가 서버 소프트웨어에 들어 있어 더 넣을 것이 없는지(Paper, Purpur, Folia 1.21 이후).
   */
  bundled: boolean;
  /**
   * 없을 때 앱이 spark를 넣을 수 있는지(NeoForge와 Fabric, Modrinth 모드로).
   */
  installable: boolean;
  /**
   * 서버가 켜진 뒤 spark가 만든 마지막 보고서. 없으면 null이에요.
   */
  report: SparkReport | null;
};

export type SparkReport = {
  /**
   * spark 보고서 뷰어에서의 보고서 주소.
   */
  url: string;
  /**
   * 만든 시각(1970년부터 ms).
   */
  at: number;
};

/**
 * 등록된 SSH 호스트. 비밀은 ssh-secrets.json에 따로 둬요.
 */
export type SshHost = {
  /**
   * 호스트 id. 이 호스트의 서버는 remoteHost에 이 값을 적어요.
   */
  id: string;
  /**
   * 알아보기 쉬운 이름(예: "거실 우분투").
   */
  name: string;
  /**
   * 호스트 이름 또는 IP 주소.
   */
  address: string;
  /**
   * SSH 포트. 없으면 22예요.
   */
  port: number;
  /**
   * 로그인 이름.
   */
  username: string;
  /**
   * "key" 또는 "password". 정확히 "password"일 때만 비밀번호로 로그인하고, 나머지는 키 파일이에요.
   */
  auth: string;
  /**
   * 키로 로그인할 때 쓰는 개인 키 파일.
   */
  keyPath: string;
  /**
   * 등록할 때 사람이 확인한 호스트 키 지문("SHA256:" 꼴). 비어 있으면 확인하지 않은 호스트라 접속하지 않아요.
   */
  fingerprint: string;
  /**
   * 호스트에서 서버들이 있는 폴더. 그 안의 폴더 하나가 서버 하나예요. 비어 있으면 로그인 계정의 홈이에요.
   */
  root: string;
};

/**
 * 화면에 보내는 SSH 호스트. 비밀은 보내지 않고 있는지만 알려요.
 */
export type SshHostView = {
  /**
   * 호스트 id. 이 호스트의 서버는 remoteHost에 이 값을 적어요.
   */
  id: string;
  /**
   * 알아보기 쉬운 이름(예: "거실 우분투").
   */
  name: string;
  /**
   * 호스트 이름 또는 IP 주소.
   */
  address: string;
  /**
   * SSH 포트. 없으면 22예요.
   */
  port: number;
  /**
   * 로그인 이름.
   */
  username: string;
  /**
   * "key" 또는 "password". 정확히 "password"일 때만 비밀번호로 로그인하고, 나머지는 키 파일이에요.
   */
  auth: string;
  /**
   * 키로 로그인할 때 쓰는 개인 키 파일.
   */
  keyPath: string;
  /**
   * 등록할 때 사람이 확인한 호스트 키 지문("SHA256:" 꼴). 비어 있으면 확인하지 않은 호스트라 접속하지 않아요.
   */
  fingerprint: string;
  /**
   * 호스트에서 서버들이 있는 폴더. 그 안의 폴더 하나가 서버 하나예요. 비어 있으면 로그인 계정의 홈이에요.
   */
  root: string;
  /**
   * ssh-secrets.json에 이 호스트의 비밀이 저장돼 있어요.
   */
  hasSecret: boolean;
};

/**
 * 화면에 보여 줄 것 전부입니다. **비밀 키는 없습니다.**
 */
export type Status = {
  /**
   * 계정을 연결해 비밀 키가 있는지입니다.
   */
  hasSecret: boolean;
  /**
   * 데몬 프로세스가 살아 있는지입니다.
   */
  running: boolean;
  /**
   * 지금 진행 중인(또는 막 끝난) 계정 연결입니다.
   */
  claim: Claim | null;
  /**
   * 이 계정(에이전트)에 걸린 터널들입니다.
   */
  tunnels: Tunnel[];
  /**
   * 마지막 오류입니다. 비어 있으면 없는 것입니다.
   */
  error: string;
};

/**
 * 예약 작업 하나: 알림, 백업 또는 콘솔 명령을 몇 분마다 또는 매일 정한 시각에 해요.
 */
export type Task = {
  /**
   * 작업 id. 같은 id로 저장하면 그 작업을 바꿔요.
   */
  id: string;
  /**
   * 보여 줄 이름. 자동화 기록에 이 이름으로 남아요.
   */
  name: string;
  /**
   * 켜져 있으면 때가 됐을 때 실행해요. 키가 없으면 켜짐이에요.
   */
  enabled: boolean;
  /**
   * 작업이 다루는 서버. 알림 작업은 없어도 돼요.
   */
  serverId: string;
  /**
   * "command"(콘솔 명령), "notify"(알림) 또는 "backup"(백업).
   */
  kind: string;
  /**
   * command 작업이 보낼 콘솔 명령. 앞의 "/"는 빼도 돼요.
   */
  command: string;
  /**
   * notify 작업이 남길 글.
   */
  message: string;
  /**
   * "interval"(intervalMinutes분마다) 또는 "daily"(매일 dailyTime에).
   */
  schedule: string;
  /**
   * interval 작업의 실행 간격(분). 0이면 실행되지 않아요.
   */
  intervalMinutes: number;
  /**
   * daily 작업의 시각, 24시간제 "HH:MM".
   */
  dailyTime: string;
  /**
   * 마지막으로 실행한 시각(유닉스 초). 0이면 아직 없어요.
   */
  lastRunAt: number;
};

/**
 * 움직이는 텍스처가 어떻게 움직이는지, 리소스 팩의 ".mcmeta" 파일에 적힌 대로. 움직이는 텍스처는 프레임을 위에서 아래로 쌓은 그림 하나와 그 옆에 ".mcmeta"를 붙인 이름의 파일이에요. 프레임 크기와 넘기는 속도는 그 파일에만 있어서, 읽지 않으면 화면은 긴 띠 하나로만 보여 줄 수 있어요.
 */
export type TextureAnimation = {
  /**
   * 프레임마다 보여 주는 틱 수(1틱 = 50ms). 파일에 없으면 1이에요.
   */
  frametime: number;
  /**
   * 프레임 사이를 섞어 넘기는지(물과 용암이 써요).
   */
  interpolate: boolean;
  /**
   * 프레임 하나의 크기(height도 같아요). 0이면 파일에 없다는 뜻이고, 화면은 그림 너비만 한 정사각형으로 봐요.
   */
  width: number;
  height: number;
  /**
   * 프레임을 보여 주는 순서. 비어 있으면 위에서 아래로 차례대로예요.
   */
  frames: TextureFrame[];
};

export type TextureFrame = {
  /**
   * 띠에서 보일 프레임. 맨 위가 0이에요.
   */
  index: number;
  /**
   * 이 프레임만의 시간(틱). 0이면 애니메이션의 frametime을 써요.
   */
  time: number;
};

export type TimelineEvent = {
  /**
   * 로그에 적힌 시각입니다. `13:45:22` 형태 그대로 둡니다.
   */
  time: string;
  kind: string;
  player: string;
  text: string;
};

export type TpsSnapshot = {
  tps: number | null;
  mspt: number | null;
  updatedAt: number;
  /**
   * 애드온이 잰 사용 중인 Java 힙(MiB). 모니터의 메모리 그래프가 이 값을 그리고, 그래프 위 숫자 칸의 메모리 사용량과 같은 값이에요.
   */
  heapMib: number | null;
};

/**
 * 옮기기 작업의 요약.
 */
export type TransferResult = {
  /**
   * 옮긴 항목 수.
   */
  sent: number;
  /**
   * 건너뛴 항목 수.
   */
  skipped: number;
  /**
   * 실패한 항목 수.
   */
  failed: number;
  /**
   * 작업이 취소됐는지.
   */
  cancelled: boolean;
  /**
   * 앞의 다섯 실패의 까닭.
   */
  errors: string[];
};

export type TrashEntry = {
  id: string;
  name: string;
  originalPath: string;
  trashPath: string;
  deletedAt: number;
  /**
   * 지울 때의 서버 설정 전체. 복원하면 메모리, JVM 인자 같은 설정이 그대로 돌아와요.
   */
  instance: ServerInstance | null;
};

/**
 * 서버의 파일 칸에 있는 휴지통의 한 줄.
 */
export type TrashFile = {
  /**
   * 휴지통에 들어갈 때 붙은 이름: 버린 시각, 하이픈, 원래 이름. 복원과 삭제는 이 이름으로 항목을 가리켜요.
   */
  stored: string;
  /**
   * 사람이 읽는 이름.
   */
  name: string;
  /**
   * 원래 있던 곳(서버 폴더에서 본 상대 경로). 복원하면 그 자리로 돌아가요.
   */
  cameFrom: string;
  sizeBytes: number;
  /**
   * 버린 시각(초). stored 앞의 시각이에요.
   */
  at: number;
  directory: boolean;
};

/**
 * 터널 하나입니다. 어느 서버 것인지는 `local_port`로 짚습니다.
 */
export type Tunnel = {
  id: string;
  name: string;
  localPort: number;
  /**
   * 친구가 칠 주소입니다. 아직 배정 전이면 비어 있습니다.
   */
  address: string;
  /**
   * playit 쪽에서 꺼 둔 것입니다.
   */
  disabled: boolean;
};

export type UpgradeHistoryEntry = {
  serverId: string;
  fromVersion: string;
  toVersion: string;
  previousJar: string;
  createdAt: number;
};

export type UpgradeInput = {
  id: string;
  targetVersion: string;
  /**
   * 같은 버전 안에서 빌드만 바꿀 때 써요. 버전을 올릴 때는 비워요: 지금 빌드 번호는 새 버전에 없어요.
   */
  targetBuild?: string | null;
  /**
   * 서버 폴더 전체 백업을 건너뛰어요. 어느 쪽이든 바뀐 코어 파일은 upgrade 폴더에 남아 되돌릴 수 있어요.
   */
  skipBackup?: boolean;
};

/**
 * 브라우저에서 올린 파일 하나. 내용은 data에 base64로 오거나, /upload로 먼저 올린 파일이면 upload에 그 참조로 와요.
 */
export type UploadFile = {
  name: string;
  /**
   * 파일 내용(base64). upload를 쓰면 비워 둬요.
   */
  data: string;
  /**
   * /upload가 돌려준 참조. 큰 파일은 명령 하나에 담지 않고 먼저 올린 뒤 이것으로 가리켜요.
   */
  upload?: string;
};

/**
 * 서버가 켜져 있어 다음 시작 때 넣으려고 기다리는 애드온 파일.
 */
export type Waiting = {
  /**
   * 항목 id. 대기를 취소할 때 이 id로 가리켜요.
   */
  id: string;
  /**
   * 이 파일이 대신할 설치된 파일. 비어 있으면 새 파일이에요.
   */
  replaces: string;
  /**
   * 애드온 폴더에 넣을 때의 파일 이름.
   */
  fileName: string;
  /**
   * 사람에게 보여 줄 이름.
   */
  displayName: string;
  /**
   * 바뀌는 쪽 버전. 비어 있을 수 있어요.
   */
  fromVersion: string;
  /**
   * 들어오는 버전. 비어 있을 수 있어요.
   */
  toVersion: string;
  /**
   * 대기 폴더에 둔 파일 이름.
   */
  staged: string;
  /**
   * 대기에 넣은 시각(유닉스 초).
   */
  queuedAt: number;
  /**
   * "저장소"(Modrinth에서 받음) 또는 "직접 넣음".
   */
  source: string;
};

/**
 * 화면에 보이는 계정. 비밀번호 해시는 보내지 않아요.
 */
export type WebAccountView = {
  name: string;
  role: string;
  servers: string[];
};

/**
 * 휴대폰에서 쓰는 웹 화면의 지금 상태. 켜져 있으면 열 주소가 함께 와요.
 */
export type WebPanelView = {
  on: boolean;
  port: number;
  /**
   * 주소와 함께 쓰는 키. 패널이 꺼져 있으면 비어 있어요.
   */
  key: string;
  /**
   * 같은 네트워크의 다른 기기에서 열 주소.
   */
  address: string;
  /**
   * 집 밖에서 들어오게 하는 터널이 지금 돌고 있어요.
   */
  tunnel: boolean;
  /**
   * 터널로 열린 주소. 터널이 꺼져 있으면 비어 있어요.
   */
  tunnelAddress: string;
  /**
   * 지난번에 외부 공개를 켜 두었어요. 터널이 도는지와는 달라요: 패널이 꺼지면 터널도 꺼지지만, 다음에 켤 때 다시 묻지 않도록 이 선택을 기억해요.
   */
  wantOutside: boolean;
  /**
   * 웹 계정 수. 0이면 보기만 할 수 있어요.
   */
  accounts: number;
  /**
   * 지금 웹 패널을 보고 있는 브라우저 수예요. 열린 페이지는 이벤트를 쉬지 않고 물어서, 35초 안에 물은 세션만 세요. 패널이 꺼져 있으면 0이에요.
   */
  viewers: number;
  /**
   * 포트 포워딩으로 밖에서 쓰기로 한 선택(webDirect). 앱은 포트를 열지 않아요: 패널은 늘 0.0.0.0에서 듣기 때문에 공유기에서 포트를 넘기면 밖에서도 열려요.
   */
  direct: boolean;
};

export type WorldEntry = {
  name: string;
  sizeMib: number;
  modifiedAt: number;
  hasLevelData: boolean;
  /**
   * 차원: "overworld", "nether" 또는 "end". 폴더 이름으로 짐작하지 않아요. 이름 끝(world_nether)으로 짐작하면 Bukkit 계열만 맞고, NeoForge·Fabric·바닐라의 world/DIM-1은 모두 오버월드로 읽혔어요.
   */
  realm: string;
  /**
   * 지도를 열 때 쓰는 월드 폴더 이름. 월드에 딸린 차원이면 그 부모의 이름이에요.
   */
  world: string;
  /**
   * 딸린 차원이 월드 폴더 안에 있는지(바닐라·NeoForge·Fabric의 world/DIM-1). 그러면 크기가 이미 부모에 들어 있어 합칠 때 두 번 세면 안 돼요. Bukkit 계열의 world_nether 같은 옆 폴더는 false예요.
   */
  insideParent: boolean;
};

export type WorldSettings = {
  levelName: string;
  /**
   * 64비트 시드를 10진 글자로. 음수면 앞에 "-"가 붙어요.
   */
  seed: string;
  /**
   * 0(평화로움)~3(어려움).
   */
  difficulty: number;
  hardcore: boolean;
  /**
   * 월드 스폰 x, y, z.
   */
  spawn: number[];
  /**
   * level.dat의 LastPlayed 값 그대로.
   */
  lastPlayed: number;
  gameRules: GameRule[];
};

export type WorldSettingsInput = {
  id: string;
  world: string;
  difficulty?: number | null;
  hardcore?: boolean | null;
  spawn?: number[] | null;
  gameRules?: GameRule[];
};

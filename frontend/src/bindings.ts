// 만들어지는 파일입니다 — 손으로 고치지 마세요. `npm run bindings:check`가 이 파일이 백엔드와 같은지 지켜요.
// Written by `ostrivelkane --export-bindings`.

import { call } from "./bridge";

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key in string]: JsonValue };

export const commands = {
  /**
   * 지금 서버가 저장되는 위치를 알려줘요.
   */
  getServersRoot(): Promise<string> {
    return call("get_servers_root");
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
};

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
  servers?: string[];
};

/**
 * 앱 설정 전체. 빠진 키는 기본값을 써요.
 */
export type AppSettings = {
  /**
   * 서버 파일을 저장하기 전에 이전 내용을 한 부 남겨요.
   */
  autoBackupOnSave?: boolean;
  /**
   * 서버를 켜면 콘솔을 자동으로 열어요.
   */
  openConsoleOnStart?: boolean;
  /**
   * 새 서버에 처음 주는 메모리(MiB).
   */
  defaultMemoryMib?: number;
  /**
   * 백업을 며칠 동안 보관할지. 0이면 계속 보관해요.
   */
  keepBackupDays?: number;
  /**
   * 서버마다 콘솔에 남겨 두는 줄 수.
   */
  consoleLineLimit?: number;
  /**
   * 백업을 둘 폴더. 비어 있으면 서버 폴더 안(예전 위치)에 둬요.
   */
  backupRoot?: string;
  /**
   * 예약·자동 백업에 월드만 담아요. 직접 누른 백업은 언제나 서버 전체를 담아요.
   */
  backupWorldsOnly?: boolean;
  /**
   * 웹 패널을 켜요. 켜면 같은 네트워크의 다른 기기가 접속할 수 있어요.
   */
  webPanel?: boolean;
  /**
   * 웹 패널의 TCP 포트.
   */
  webPanelPort?: number;
  /**
   * 웹 패널을 터널로 인터넷에도 열어요.
   */
  webTunnel?: boolean;
  /**
   * 공유기 포트 포워딩으로 밖에서 웹 패널을 쓰기로 했어요. 암호화가 없는 길이에요.
   */
  webDirect?: boolean;
  /**
   * 웹 패널 계정들. 계정이 하나도 없으면 웹 패널은 보기만 할 수 있어요.
   */
  webAccounts?: Account[];
};

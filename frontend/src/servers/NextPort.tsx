// A running server listens on the port its file named as it started; a port
// changed in the file since is said as the one of its next start.
import { translate } from "../i18n/runtime";

export function NextPort({ server, chip = false }: { server: { nextPort?: number | null }; chip?: boolean }) {
  if (!server.nextPort) return null;
  return (
    <span className={`${chip ? "chip mono " : ""}next-port`} data-tip={translate("설정 파일의 포트가 바뀌었어요. 서버를 다시 시작하면 이 포트로 열려요.")}>
      {chip ? "" : " · "}{translate("다음 시작 :{0}", [server.nextPort])}
    </span>
  );
}

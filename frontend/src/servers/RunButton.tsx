// The start or stop button of a home card and of the server view's header.
import { Play, Square } from "lucide-react";
import { translate, translateNamed } from "../i18n/runtime";
import { startOrStop, type RunHooks } from "./actions";
import type { ServerRow } from "./state";

export function RunButton({ server, runHooks, disabled }: { server: ServerRow; runHooks: RunHooks; disabled: boolean }) {
  const running = server.status === "running";
  return (
    <button type="button" className={`run-button${running ? " stop" : ""}`} disabled={disabled} onClick={() => void startOrStop(server, runHooks)}>
      {running ? <Square size={14} /> : <Play size={14} />}
      <span>{running ? translateNamed("card.stop") : server.status === "stopping" ? translate("정지 중") : translateNamed("card.start")}</span>
    </button>
  );
}

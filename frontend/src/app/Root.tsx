// Window mode draws the main window at once; browser mode asks the server
// whether its session lives and shows the login card when it does not, and
// again when the event poll is refused for want of one.
import { useEffect, useState } from "react";
import { withholdAdminCommands } from "../api";
import { web, type WebBridge } from "../bridge";
import { CrashGuard } from "../shell/CrashGuard";
import { LoginCard } from "../shell/LoginCard";
import { MainWindow } from "./MainWindow";

type Login = "unknown" | "in" | "out";

const ADMINISTRATOR = "관리자";
let withheld = false;

/** Whether the session lives; a manager's screens then offer only what it may run. */
async function signedIn(browser: WebBridge): Promise<boolean> {
  if (!(await browser.checkLogin())) return false;
  if (browser.role === ADMINISTRATOR) {
    // the commands withheld from a former manager come back with a fresh page
    if (withheld) window.location.reload();
  } else if (!withheld) {
    withholdAdminCommands();
    withheld = true;
  }
  return true;
}

export function Root() {
  const browser = web();
  const [login, setLogin] = useState<Login>(browser ? "unknown" : "in");
  useEffect(() => {
    if (!browser) return;
    void signedIn(browser).then((alive) => setLogin(alive ? "in" : "out"));
    // a restarted program knows no session: sign in again and the events go on
    return browser.onSignedOut(() => setLogin("out"));
  }, [browser]);
  return (
    <CrashGuard>
      {login === "in" && <MainWindow />}
      {login === "out" && browser && <LoginCard bridge={browser} onDone={() => void signedIn(browser).then((alive) => setLogin(alive ? "in" : "out"))} />}
    </CrashGuard>
  );
}

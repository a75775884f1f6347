// The app, drawn once the page's entry found the session alive (or in the
// window); when the event poll is refused for want of a session later, the
// sign-in card takes its place until the user signs in again.
import { useEffect, useState } from "react";
import { withholdAdminCommands } from "../api";
import { web, type WebBridge } from "../bridge";
import { CrashGuard } from "../shell/CrashGuard";
import { LoginCard } from "../shell/LoginCard";
import { MainWindow } from "./MainWindow";

const ADMINISTRATOR = "관리자";
let withheld = false;

/** After a check found the session alive: a manager's screens offer only what it may run. */
export function settleRole(browser: WebBridge): void {
  if (browser.role === ADMINISTRATOR) {
    // the commands withheld from a former manager come back with a fresh page
    if (withheld) window.location.reload();
  } else if (!withheld) {
    withholdAdminCommands();
    withheld = true;
  }
}

/** Whether the session lives, its role settled. */
async function signedIn(browser: WebBridge): Promise<boolean> {
  if (!(await browser.checkLogin())) return false;
  settleRole(browser);
  return true;
}

export function Root() {
  const browser = web();
  const [signedOut, setSignedOut] = useState(false);
  // a restarted program knows no session: sign in again and the events go on
  useEffect(() => browser?.onSignedOut(() => setSignedOut(true)), [browser]);
  return (
    <CrashGuard>
      {!signedOut && <MainWindow />}
      {signedOut && browser && <LoginCard bridge={browser} onDone={() => void signedIn(browser).then((alive) => setSignedOut(!alive))} />}
    </CrashGuard>
  );
}

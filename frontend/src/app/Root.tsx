// Window mode draws the main window at once; browser mode asks the server
// whether its session lives and shows the login card when it does not, and
// again when the event poll is refused for want of one.
import { useEffect, useState } from "react";
import { web } from "../bridge";
import { CrashGuard } from "../shell/CrashGuard";
import { LoginCard } from "../shell/LoginCard";
import { MainWindow } from "./MainWindow";

type Login = "unknown" | "in" | "out";

export function Root() {
  const browser = web();
  const [login, setLogin] = useState<Login>(browser ? "unknown" : "in");
  useEffect(() => {
    if (!browser) return;
    void browser.checkLogin().then((alive) => setLogin(alive ? "in" : "out"));
    // a restarted program knows no session: sign in again and the events go on
    return browser.onSignedOut(() => setLogin("out"));
  }, [browser]);
  return (
    <CrashGuard>
      {login === "in" && <MainWindow />}
      {login === "out" && browser && <LoginCard bridge={browser} onDone={() => setLogin("in")} />}
    </CrashGuard>
  );
}

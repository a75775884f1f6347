// Browser mode's sign-in card inside the app, once a session ended: the same
// card the page's first script draws before the app has come.
import { useEffect, useRef } from "react";
import type { WebBridge } from "../bridge";
import { drawSignIn } from "./signIn";

export function LoginCard({ bridge, onDone }: { bridge: WebBridge; onDone: () => void }) {
  const host = useRef<HTMLDivElement>(null);
  const done = useRef(onDone);
  done.current = onDone;
  useEffect(() => drawSignIn(host.current!, bridge, () => done.current()), [bridge]);
  return <div ref={host} className="web-login-host" />;
}

// The app itself, loaded by the page's entry once it is to be drawn: in the
// window at once, in a browser once the session lives.
import { createRoot } from "react-dom/client";
import { web } from "../bridge";
import { Root, settleRole } from "./Root";

/** Draws the app into `root`; in a browser the session was just found alive. */
export function startApp(root: HTMLElement): void {
  const browser = web();
  if (browser) settleRole(browser);
  createRoot(root).render(<Root />);
}

// The page's entry: language, former keys, theme; then, in a browser, the
// session check and, without a session, the sign-in card, drawn by this small
// script alone while the app's own code comes (a phone on a slow link signs
// in within seconds); with a session, and in the window, the app at once.
import "./styles/fonts";
import "./styles/app.css";
import "./styles/shared.css";
import { web, type WebBridge } from "./bridge";
import { chooseStartLanguage, currentLanguage, loadDictionary } from "./i18n/runtime";
import { watchForNewerVersion } from "./shell/newerVersion";
import { drawSignIn } from "./shell/signIn";
import { migrateLegacyKeys } from "./storage";
import { applyTheme, readStoredTheme } from "./theme/theme";

chooseStartLanguage();
migrateLegacyKeys();
applyTheme(readStoredTheme());
watchForNewerVersion();

const root = document.getElementById("root")!;
// the loading sign index.html holds, shown again between a sign-in and the app
const loading = [...root.childNodes];
const app = () => import("./app/start");

async function begin(): Promise<void> {
  const browser = web();
  if (!browser) return open();
  // the card's words are the source texts in Korean; another language waits for its dictionary
  const [alive] = await Promise.all([browser.checkLogin(), currentLanguage() === "ko" ? null : loadDictionary()]);
  if (alive) return open();
  signIn(browser);
}

async function open(): Promise<void> {
  const [{ startApp }] = await Promise.all([app(), loadDictionary()]);
  startApp(root);
}

function signIn(browser: WebBridge): void {
  // the rest comes while the user types
  const coming = Promise.all([app(), loadDictionary()]);
  coming.catch(() => {});
  const remove = drawSignIn(root, browser, () => {
    remove();
    root.replaceChildren(...loading);
    // the role decides what the app offers: asked while the app's code comes
    // (code that cannot come is said by the note of a newer version, when that is why)
    Promise.all([browser.checkLogin(), coming]).then(([alive, [{ startApp }]]) => (alive ? startApp(root) : signIn(browser)), () => {});
  }, coming);
}

void begin();

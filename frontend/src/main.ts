// The page's entry: language, former keys, theme; then, in a browser, the
// session check and, without a session, the sign-in card, drawn by this small
// script alone while the app's own code comes (a phone on a slow link signs
// in within seconds); with a session, and in the window, the app at once.
// A file that does not come is said (a newer version, or a retry), never
// left as raw keys or the loading sign.
import "./styles/app.css";
import "./styles/shared.css";
import { web, type WebBridge } from "./bridge";
import { chooseStartLanguage, currentLanguage, loadDictionary } from "./i18n/runtime";
import { fileNotLoaded, watchForNewerVersion } from "./shell/newerVersion";
import { drawSignIn } from "./shell/signIn";
import { migrateLegacyKeys } from "./storage";
import { loadFonts } from "./styles/fonts";
import { applyTheme, readStoredTheme } from "./theme/theme";

chooseStartLanguage();
migrateLegacyKeys();
applyTheme(readStoredTheme());
watchForNewerVersion();

const root = document.getElementById("root")!;
// the loading sign index.html holds, shown again between a sign-in and the app
const loading = [...root.childNodes];
const app = () => import("./app/start");

type Start = Awaited<ReturnType<typeof app>>["startApp"];

/** The app's code and the language's words; null (and said) when a file of them did not come. */
function appAndWords(): Promise<Start | null> {
  return Promise.all([app().then((m) => m.startApp, () => null), loadDictionary()]).then(([start, words]) => {
    if (start && words) return start;
    void fileNotLoaded();
    return null;
  });
}

async function begin(): Promise<void> {
  const browser = web();
  // the window reads its fonts from the program at once; a browser once its first screen is in
  if (!browser) return loadFonts().then(open);
  // the card's words are the source texts in Korean; another language waits for its dictionary
  const [alive, words] = await Promise.all([browser.checkLogin(), currentLanguage() === "ko" || loadDictionary()]);
  if (alive) return open();
  if (!words) void fileNotLoaded();
  signIn(browser);
}

async function open(): Promise<void> {
  (await appAndWords())?.(root);
}

function signIn(browser: WebBridge): void {
  // the rest comes while the user types
  const coming = appAndWords();
  const remove = drawSignIn(root, browser, () => {
    remove();
    root.replaceChildren(...loading);
    // the role decides what the app offers: asked while the app's code comes
    void Promise.all([browser.checkLogin(), coming]).then(([alive, start]) => {
      if (!alive) signIn(browser);
      else start?.(root);
    });
  });
}

void begin();

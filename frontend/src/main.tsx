// The page's entry: language, former keys, theme and dictionary first, then
// the main screen's code, drawn inside the crash screen's guard.
import "./styles/fonts";
import "./styles/app.css";
import "./styles/shared.css";
import { chooseStartLanguage, loadDictionary } from "./i18n/runtime";
import { migrateLegacyKeys } from "./storage";
import { applyTheme, readStoredTheme } from "./theme/theme";

chooseStartLanguage();
migrateLegacyKeys();
applyTheme(readStoredTheme());

void loadDictionary().finally(async () => {
  const [{ createRoot }, { Root }] = await Promise.all([import("react-dom/client"), import("./app/Root")]);
  createRoot(document.getElementById("root")!).render(<Root />);
});

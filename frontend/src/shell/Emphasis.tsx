// A sentence with one part in bold, where each language places the part:
// "{0} 담아요." reads "{0}." in English, so no word or space is left over
// around the bold words in either language.
import { translate } from "../i18n/runtime";

const SLOT = "\u0000";

/** `sentence` is a translated text with the placeholder {0}; `bold` the translated part. */
export function Emphasis({ sentence, bold }: { sentence: string; bold: string }) {
  const [before, after = ""] = translate(sentence, [SLOT]).split(SLOT);
  return <>{before}<strong>{translate(bold)}</strong>{after}</>;
}

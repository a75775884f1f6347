// Dates and sizes as the content tabs show them.
import { perLanguage } from "../i18n/format";
import { currentLanguage, formatRelativeTime } from "../i18n/runtime";

const shortFormat = perLanguage((language) =>
  new Intl.DateTimeFormat(language, { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" }));

/** The short date and time of a moment in seconds, in the page's language. */
export function shortDateTime(seconds: number): string {
  if (!seconds) return "—";
  // one formatter per language: making one per row made scrolling a long folder stutter
  const format = shortFormat(currentLanguage());
  return format ? format.format(new Date(seconds * 1000)) : new Date(seconds * 1000).toISOString();
}

/** The relative time with the absolute one as its tooltip; "—" when unknown. */
export function When({ at }: { at: number }) {
  if (!at) return <span>—</span>;
  return <span data-tip={shortDateTime(at)}>{formatRelativeTime(at)}</span>;
}

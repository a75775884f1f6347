// Dates and sizes as the content tabs show them.
import { formatRelativeTime } from "../i18n/runtime";

let dateCache: { language: string; format: Intl.DateTimeFormat } | null = null;

/** The short date and time of a moment in seconds, in the page's language. */
export function shortDateTime(seconds: number): string {
  if (!seconds) return "—";
  const language = document.documentElement.lang || "ko";
  // one formatter per language: making one per row made scrolling a long folder stutter
  if (dateCache?.language !== language) {
    dateCache = { language, format: new Intl.DateTimeFormat(language, { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" }) };
  }
  return dateCache.format.format(new Date(seconds * 1000));
}

/** The relative time with the absolute one as its tooltip; "—" when unknown. */
export function When({ at }: { at: number }) {
  if (!at) return <span>—</span>;
  return <span data-tip={shortDateTime(at)}>{formatRelativeTime(at)}</span>;
}

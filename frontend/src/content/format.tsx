// Dates and sizes as the content tabs show them.
import { formatRelativeTime } from "../i18n/runtime";

/** The short date and time of a moment in seconds, in the page's language. */
export function shortDateTime(seconds: number): string {
  if (!seconds) return "—";
  return new Date(seconds * 1000).toLocaleString(document.documentElement.lang || "ko", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/** The relative time with the absolute one as its tooltip; "—" when unknown. */
export function When({ at }: { at: number }) {
  if (!at) return <span>—</span>;
  return <span data-tip={shortDateTime(at)}>{formatRelativeTime(at)}</span>;
}

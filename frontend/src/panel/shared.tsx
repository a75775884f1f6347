// Pieces the panel tabs and the administration page share: the loader with its
// placeholder, the action runner, copy buttons, badges and the activity list.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Copy } from "lucide-react";
import { errorText } from "../bridge";
import { formatRelativeTime, translate } from "../i18n/runtime";
import { shortDateTime } from "../content/format";
import { showError, showNotice } from "../shell/notices";
import { EmptyState } from "../shell/EmptyState";
import { History } from "lucide-react";
import { activityDetail, panelSeconds, type Json } from "./model";
import "./panel.css";
import { copyWithNotice } from "../shell/clipboard";

/**
 * Runs the reads; while they run the caller shows a placeholder. A failure
 * leaves the placeholder, or shows `failed` when given (a list reads as empty).
 */
export function useLoad<T>(read: () => Promise<T>, deps: readonly unknown[], failed?: T) {
  const [data, setData] = useState<T | null>(null);
  const [serial, setSerial] = useState(0);
  const reload = useCallback(() => setSerial((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    read().then(
      (value) => live && setData(value),
      (error) => {
        if (!live) return;
        showError(errorText(error));
        if (failed !== undefined) setData(failed);
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, serial]);
  return { data, reload, setData };
}

/** One request: its success text as notice, then the reload; a failure as the error notice. */
export async function runAction(request: () => Promise<unknown>, success: string | null, reload?: () => void): Promise<boolean> {
  try {
    await request();
    if (success) showNotice(success);
    reload?.();
    return true;
  } catch (error) {
    showError(errorText(error));
    return false;
  }
}

export function Placeholder({ height }: { height: number }) {
  return <div className="panel-placeholder" style={{ height }} aria-busy="true" />;
}

export function copyText(text: string) {
  void copyWithNotice(text, translate("복사했어요."));
}

export function CopyButton({ text }: { text: string }) {
  return (
    <button type="button" className="icon-button small" aria-label={translate("복사")} data-tip={translate("복사")} onClick={() => copyText(text)}>
      <Copy size={13} />
    </button>
  );
}

export function Badge({ tone = "", children }: { tone?: "" | "danger" | "warn" | "ok"; children: ReactNode }) {
  return <span className={`chip${tone ? ` ${tone === "warn" ? "accent" : tone}` : ""}`}>{children}</span>;
}

export function Banner({ tone = "info", children }: { tone?: "info" | "warn" | "danger"; children: ReactNode }) {
  return <div className={`panel-banner ${tone}`}>{children}</div>;
}

export function dateTime(text: unknown): string {
  const seconds = panelSeconds(text);
  return shortDateTime(seconds);
}

export function relative(text: unknown): string {
  const seconds = panelSeconds(text);
  return seconds ? formatRelativeTime(seconds) : "—";
}

export function ActivityList({ rows }: { rows: Json[] }) {
  if (rows.length === 0) return <EmptyState icon={History} title={translate("활동 기록이 없어요")} />;
  return (
    <ul className="panel-rows">
      {rows.map((entry, i) => (
        <li key={entry.id ?? i} className="panel-row">
          <div className="grow">
            <strong className="mono">{entry.event}</strong>
            <small>{activityDetail(entry)}</small>
          </div>
          <small data-tip={dateTime(entry.timestamp)}>{relative(entry.timestamp)}</small>
        </li>
      ))}
    </ul>
  );
}

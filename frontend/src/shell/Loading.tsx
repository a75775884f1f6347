// What a screen shows while its code or its first answer is on the way: that
// it is loading, never that it has nothing.
import { translate } from "../i18n/runtime";

/** In place of a screen, or of its body, whose code or first answer is still coming. */
export function ScreenLoading() {
  return (
    <div className="loading-view screen-loading" role="status" aria-busy="true">
      <p>{translate("불러오는 중…")}</p>
      <div className="bar waiting" aria-hidden="true"><span /></div>
    </div>
  );
}

/** In place of a list of a tab before its first answer; `className` is the list's own empty look. */
export function LoadingLine({ className = "muted" }: { className?: string }) {
  return <p className={className} role="status" aria-busy="true">{translate("불러오는 중…")}</p>;
}

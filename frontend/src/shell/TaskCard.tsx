// One card of the bottom-right stack for work in progress: an icon, a title,
// a detail line and a bar, determinate once a share is known.
import type { ComponentType } from "react";

export function TaskCard({ icon: Icon, title, detail, percent, showPercent = false, className = "", barClass = "" }: {
  icon: ComponentType<{ size?: number; "aria-hidden"?: boolean | "true" }>;
  title: string;
  detail: string;
  /** null: still unknown, the bar waits */
  percent: number | null;
  showPercent?: boolean;
  className?: string;
  /** extra classes of the bar */
  barClass?: string;
}) {
  return (
    <div className={`job-card${className ? ` ${className}` : ""}`}>
      <Icon size={16} aria-hidden="true" />
      <div className="job-text">
        <strong>{title}</strong>
        <small>{detail}</small>
        <div className="job-bar">
          <div className={`bar${percent === null ? " waiting" : ""}${barClass ? ` ${barClass}` : ""}`}>
            <span style={percent === null ? undefined : { width: `${percent}%` }} />
          </div>
          {showPercent && percent !== null && <span className="job-percent">{percent}%</span>}
        </div>
      </div>
    </div>
  );
}

// The empty state of a list: an icon, a title, a hint and an action.
import type { ComponentType, ReactNode } from "react";

export function EmptyState({ icon: Icon, title, hint, children }: {
  icon: ComponentType<{ size?: number; "aria-hidden"?: boolean | "true" }>;
  title: string;
  hint?: string;
  children?: ReactNode;
}) {
  return (
    <div className="empty-state">
      <Icon size={28} aria-hidden="true" />
      <strong>{title}</strong>
      {hint && <p className="muted">{hint}</p>}
      {children}
    </div>
  );
}

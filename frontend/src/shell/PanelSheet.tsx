// A sidebar screen: it takes the workspace over, right of the sidebar, and is
// left by choosing another sidebar entry, so it has no close button.
import { useId, type ReactNode } from "react";

export function PanelSheet({ title, className = "", children }: { title: string; className?: string; children: ReactNode }) {
  const heading = useId();
  return (
    <section className={`panel-sheet ${className}`} aria-labelledby={heading}>
      <h1 id={heading} className="sheet-title">{title}</h1>
      {children}
    </section>
  );
}

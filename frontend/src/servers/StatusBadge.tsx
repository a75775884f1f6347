import { translateNamed } from "../i18n/runtime";
import { displayStatus, type StatusFields } from "./status";

export function StatusDot({ server }: { server: StatusFields }) {
  return <span className={`status-dot status-${displayStatus(server).status}`} aria-hidden="true" />;
}

export function StatusBadge({ server }: { server: StatusFields }) {
  const look = displayStatus(server);
  return (
    <span className={`status-badge ${look.tone}`}>
      <span className={`status-dot status-${look.status}`} aria-hidden="true" />
      {translateNamed(look.label)}
    </span>
  );
}

// A server's picture: its own icon once one is known, else its core's mark.
import { useStore } from "../store";
import { CoreMark } from "./CoreMark";
import { serverIcons } from "./icons";

export function ServerLogo({ id, core, size = 22 }: { id: string; core: string; size?: number }) {
  const icon = useStore(serverIcons)[id];
  if (icon) return <img className="server-icon" src={icon} width={size} height={size} alt="" draggable={false} />;
  return <CoreMark core={core} size={size} />;
}

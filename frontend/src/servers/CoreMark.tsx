// The mark of a server's core: a line icon on a 24 x 24 grid.
import { Box, Leaf, Link2, Server } from "lucide-react";

export function CoreMark({ core, size = 22 }: { core: string; size?: number }) {
  const props = { size, strokeWidth: 1.6, "aria-hidden": true } as const;
  const mark = core === "Vanilla" ? <Box {...props} /> : core === "Folia" ? <Leaf {...props} /> : core === "BungeeCord" ? <Link2 {...props} /> : <Server {...props} />;
  return (
    <span className="core-mark" data-core={core}>
      {mark}
    </span>
  );
}

// A row's menu button with its entries, drawn in a portal over the list. The
// menu itself is built on the first press: a long list scrolled by would
// otherwise build one for every row that comes into sight.
import { MoreHorizontal } from "lucide-react";
import { DropdownMenu } from "radix-ui";
import { useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";

export interface MenuEntry {
  label: string;
  danger?: boolean;
  run(): void;
}

const OPENING_KEYS = ["Enter", " ", "ArrowDown"];
// one element: a row that comes to show another entry keeps its button's icon as drawn
const MORE_FACE = <MoreHorizontal size={16} />;

export function RowMenu({ label, entries, icon, owner = "" }: {
  label: string;
  entries: (MenuEntry | false | null | undefined | "")[];
  icon?: ReactNode;
  /** What the row shows: a row that comes to show another drops the menu it built, open or not. */
  owner?: string;
}) {
  // the row keeps its button as drawn, and a menu left open never acts on
  // what scrolled into its row
  const [builtFor, setBuiltFor] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  if (builtFor !== null && builtFor !== owner) {
    setBuiltFor(null);
    setOpen(false);
  }
  const face = icon ?? MORE_FACE;
  if (builtFor !== owner) {
    const build = () => {
      setBuiltFor(owner);
      setOpen(true);
    };
    const press = (e: PointerEvent) => {
      e.stopPropagation();
      if (e.button !== 0 || e.ctrlKey) return;
      e.preventDefault();
      build();
    };
    const key = (e: KeyboardEvent) => {
      if (!OPENING_KEYS.includes(e.key)) return;
      e.preventDefault();
      build();
    };
    return (
      <button type="button" className="icon-button row-menu" aria-label={label} aria-haspopup="menu" aria-expanded={false}
        onPointerDown={press} onKeyDown={key}>
        {face}
      </button>
    );
  }
  const shown = entries.filter((e): e is MenuEntry => Boolean(e));
  return (
    <DropdownMenu.Root modal={false} open={open} onOpenChange={setOpen}>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="icon-button row-menu" aria-label={label} onPointerDown={(e) => e.stopPropagation()}>
          {face}
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
          {shown.map((entry) => (
            <DropdownMenu.Item key={entry.label} className={`menu-item${entry.danger ? " danger" : ""}`} onSelect={() => entry.run()}>
              {entry.label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

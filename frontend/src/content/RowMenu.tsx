// A row's menu button with its entries, drawn in a portal over the list.
import { MoreHorizontal } from "lucide-react";
import { DropdownMenu } from "radix-ui";
import type { ReactNode } from "react";

export interface MenuEntry {
  label: string;
  danger?: boolean;
  run(): void;
}

export function RowMenu({ label, entries, icon }: { label: string; entries: (MenuEntry | false | null | undefined | "")[]; icon?: ReactNode }) {
  const shown = entries.filter((e): e is MenuEntry => Boolean(e));
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="icon-button row-menu" aria-label={label} onPointerDown={(e) => e.stopPropagation()}>
          {icon ?? <MoreHorizontal size={16} />}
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

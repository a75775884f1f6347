// A drop-down with a search field above it once the list is long: the field
// narrows the options, and the chosen one always stays among them.
import { useState } from "react";

export function SearchableSelect<T>({ label, items, value, onChange, keyOf, labelOf, tipOf, search, disabled, placeholder, className, selectClassName }: {
  label: string;
  items: T[];
  value: string;
  onChange(key: string): void;
  keyOf(item: T): string;
  labelOf(item: T): string;
  tipOf?(item: T): string;
  /** The search field's placeholder and name. */
  search: string;
  disabled?: boolean;
  /** Shown while there is nothing to choose. */
  placeholder?: string;
  className?: string;
  selectClassName?: string;
}) {
  const [filter, setFilter] = useState("");
  const wanted = filter.trim().toLowerCase();
  const shown = items.filter((i) => keyOf(i) === value || labelOf(i).toLowerCase().includes(wanted));
  return (
    <label className={className}>
      <span>{label}</span>
      {items.length > 8 && (
        <input type="search" className="select-search" placeholder={search} aria-label={search} value={filter} disabled={disabled}
          onChange={(e) => setFilter(e.target.value)} />
      )}
      <select className={selectClassName} aria-label={label} value={value} disabled={disabled || items.length === 0} onChange={(e) => onChange(e.target.value)}>
        {items.length === 0 && <option value="">{placeholder}</option>}
        {shown.map((i) => <option key={keyOf(i)} value={keyOf(i)} title={tipOf?.(i)}>{labelOf(i)}</option>)}
      </select>
    </label>
  );
}

// The application mark: a dark rounded square with three server units, the
// middle one lit with a green lamp.
export function AppMark({ size = 32 }: { size?: number }) {
  return (
    <svg className="app-mark" width={size} height={size} viewBox="0 0 128 128" aria-hidden="true">
      <rect x="5" y="5" width="118" height="118" rx="26" fill="#18181B" />
      <rect x="30" y="34" width="68" height="15" rx="5" fill="#96969C" />
      <rect x="30" y="56" width="68" height="15" rx="5" fill="#E8E8EA" />
      <circle cx="88" cy="63.5" r="3.6" fill="#46BD77" />
      <rect x="30" y="78" width="68" height="15" rx="5" fill="#96969C" />
    </svg>
  );
}

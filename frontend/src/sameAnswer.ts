// A poll asks the same thing again and again, and most answers are the same
// as the last: kept as the very values screens already hold, an equal answer
// draws nothing anew, and one changed row leaves the others as they were.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** Whether two values of JSON data are equal, looked at without making anything. */
export function sameData(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (!isPlainObject(a) || !isPlainObject(b)) return false;
  let keys = 0;
  for (const key in a) {
    if (!Object.hasOwn(a, key)) continue;
    if (!Object.hasOwn(b, key) || !sameData(a[key], b[key])) return false;
    keys++;
  }
  for (const key in b) if (Object.hasOwn(b, key)) keys--;
  return keys === 0;
}

/** `next`, with every part of it that equals the same part of `prev` (by index or key) being that part of `prev`. */
export function keepEqual<T>(prev: T, next: T): T {
  if (sameData(prev, next)) return prev;
  if (Array.isArray(prev) && Array.isArray(next))
    return next.map((item, i) => (i < prev.length ? keepEqual(prev[i], item) : item)) as T;
  if (isPlainObject(prev) && isPlainObject(next)) {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(next)) out[key] = Object.hasOwn(prev, key) ? keepEqual(prev[key], next[key]) : next[key];
    return out as T;
  }
  return next;
}

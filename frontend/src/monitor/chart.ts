// The trend chart's geometry: points in a 520 x 96 plot, the scale top, the
// summary figures of its head and the span its samples cover.

export const PLOT_WIDTH = 520;
export const PLOT_HEIGHT = 96;

export interface Sample {
  at: number;
  value: number | null | undefined;
}

export interface ChartShape {
  points: { x: number; y: number; value: number }[];
  top: number;
  last: number | null;
  average: number;
  highest: number;
  /** The samples the chart spans, gaps included, and the seconds from the first to the last. */
  count: number;
  seconds: number;
  thresholdY: number | null;
}

export function yOf(value: number, top: number): number {
  return PLOT_HEIGHT - (value / top) * 88 - 4;
}

const known = (s: Sample): s is Sample & { value: number } => typeof s.value === "number" && Number.isFinite(s.value);

/**
 * Drops gaps; null when fewer than two points remain (the chart waits). A
 * point stands where its sample stands among all the samples, so that the
 * charts of one server, drawn from the same samples, span the same time side
 * by side and say the same count and span, whatever gaps one of them has.
 */
export function chartShape(samples: readonly Sample[], maximum: number, threshold?: number): ChartShape | null {
  const n = samples.length;
  const kept = samples.flatMap((s, i) => (known(s) ? [{ i, value: s.value }] : []));
  if (kept.length < 2) return null;
  const values = kept.map((k) => k.value);
  const top = Math.max(maximum, ...values, 1);
  const points = kept.map(({ i, value }) => ({ x: (i * PLOT_WIDTH) / (n - 1), y: yOf(value, top), value }));
  return {
    points,
    top,
    last: values[values.length - 1],
    average: values.reduce((a, b) => a + b, 0) / values.length,
    highest: Math.max(...values),
    count: n,
    seconds: Math.max(0, samples[n - 1].at - samples[0].at),
    thresholdY: threshold === undefined ? null : yOf(threshold, top),
  };
}

/**
 * The head's figures with the newest reading, the one the figures above the
 * charts show: those follow every reading while the lines are drawn anew
 * every few seconds, so the head names that reading as its now and counts
 * it in its average and highest.
 */
export function headWith(shape: ChartShape, now: number | null | undefined): { last: number | null; average: number; highest: number } {
  if (typeof now !== "number" || !Number.isFinite(now)) return shape;
  const n = shape.points.length;
  return { last: now, average: (shape.average * n + now) / (n + 1), highest: Math.max(shape.highest, now) };
}

/** A span in the unit it reads best in: seconds under a minute, minutes under an hour, then hours. */
export function spanParts(seconds: number): { amount: number; unit: "s" | "min" | "h" } {
  if (seconds < 59.5) return { amount: Math.round(seconds), unit: "s" };
  if (seconds < 3570) return { amount: Math.round(seconds / 60), unit: "min" };
  return { amount: Math.round(seconds / 360) / 10, unit: "h" };
}

export function linePath(points: ChartShape["points"]): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(" ");
}

/** The area under the line, from the first point's x to the last one's. */
export function areaPath(points: ChartShape["points"]): string {
  const first = points[0].x.toFixed(1);
  const last = points[points.length - 1].x.toFixed(1);
  return `${linePath(points)} L${last},${PLOT_HEIGHT} L${first},${PLOT_HEIGHT} Z`;
}

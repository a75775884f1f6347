// The trend chart's geometry: points in a 520 x 96 plot, the scale top, and
// the summary figures of its head.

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
  minutes: number;
  thresholdY: number | null;
}

export function yOf(value: number, top: number): number {
  return PLOT_HEIGHT - (value / top) * 88 - 4;
}

/** Drops gaps; null when fewer than two points remain (the chart waits). */
export function chartShape(samples: readonly Sample[], maximum: number, threshold?: number): ChartShape | null {
  const kept = samples.filter((s): s is Sample & { value: number } => typeof s.value === "number" && Number.isFinite(s.value));
  if (kept.length < 2) return null;
  const values = kept.map((s) => s.value);
  const top = Math.max(maximum, ...values, 1);
  const n = kept.length;
  const points = kept.map((s, i) => ({ x: (i * PLOT_WIDTH) / (n - 1), y: yOf(s.value, top), value: s.value }));
  return {
    points,
    top,
    last: values[n - 1],
    average: values.reduce((a, b) => a + b, 0) / n,
    highest: Math.max(...values),
    minutes: Math.round((kept[n - 1].at - kept[0].at) / 60),
    thresholdY: threshold === undefined ? null : yOf(threshold, top),
  };
}

export function linePath(points: ChartShape["points"]): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(" ");
}

export function areaPath(points: ChartShape["points"]): string {
  return `${linePath(points)} L${PLOT_WIDTH},${PLOT_HEIGHT} L0,${PLOT_HEIGHT} Z`;
}

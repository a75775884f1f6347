// One trend chart: an SVG line over a 520 x 96 plot, drawn anew only when its
// samples change; stretches under the threshold drawn a second time. Its head
// may name the newest reading (`now`, as the figures above it write it), which
// comes more often than the samples.
import { memo, useId, useMemo } from "react";
import { msg, translate } from "../i18n/runtime";
import { areaPath, chartShape, headWith, linePath, PLOT_HEIGHT, PLOT_WIDTH, spanParts, yOf, type ChartShape, type Sample } from "./chart";

export interface Reading {
  value: number | null;
  text: string;
}

const SPAN = { s: msg("{0}초"), min: msg("{0}분"), h: msg("{0}시간") } as const;

function sameSamples(a: readonly Sample[], b: readonly Sample[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  const x = a[a.length - 1];
  const y = b[b.length - 1];
  return !x || (x.at === y.at && x.value === y.value && a[0].at === b[0].at);
}

const Plot = memo(function Plot({ shape, label }: { shape: ChartShape; label: string }) {
  const clip = useId();
  return (
    <svg viewBox={`0 0 ${PLOT_WIDTH} ${PLOT_HEIGHT}`} preserveAspectRatio="none" role="img" aria-label={translate("{0} 최근 추이", [label])}>
      {shape.thresholdY !== null && (
        <clipPath id={clip}><rect x="0" y={shape.thresholdY} width={PLOT_WIDTH} height={PLOT_HEIGHT - shape.thresholdY} /></clipPath>
      )}
      <line className="grid" x1="0" x2={PLOT_WIDTH} y1={yOf(shape.top / 2, shape.top)} y2={yOf(shape.top / 2, shape.top)} />
      <path className="area" d={areaPath(shape.points)} />
      <path className="line" d={linePath(shape.points)} />
      {shape.thresholdY !== null && <path className="line threshold" d={linePath(shape.points)} clipPath={`url(#${clip})`} />}
    </svg>
  );
});

export const TrendChart = memo(function TrendChart({ label, unit, maximum, threshold, digits, samples, now }: {
  label: string;
  unit: string;
  maximum: number;
  threshold?: number;
  digits: number;
  samples: readonly Sample[];
  now?: Reading;
}) {
  // the lines follow the samples alone: a new reading redraws the head, not the plot
  const shape = useMemo(() => chartShape(samples, maximum, threshold), [samples, maximum, threshold]);
  const fmt = (n: number) => `${n.toFixed(digits)}${unit}`;
  if (!shape) {
    const last = [...samples].reverse().find((s) => typeof s.value === "number");
    const shown = now ? now.text : last?.value != null ? fmt(last.value) : "—";
    return (
      <figure className="trend-chart waiting">
        <figcaption><strong>{label}</strong> <span className="mono">{shown}</span></figcaption>
        <p className="muted">{translate("잠시 뒤부터 그래프가 그려져요. 몇 초 간격으로 값을 모아요.")}</p>
      </figure>
    );
  }
  const head = headWith(shape, now?.value);
  const span = spanParts(shape.seconds);
  return (
    <figure className="trend-chart">
      <figcaption>
        <strong>{label}</strong> <span className="mono">{now && now.value !== null ? now.text : fmt(head.last ?? 0)}</span>{" "}
        <small className="muted">{translate("평균")} {fmt(head.average)} {translate("· 최고")} {fmt(head.highest)}</small>
      </figcaption>
      <div className="chart-body">
        <Plot shape={shape} label={label} />
        <div className="chart-scale">
          <span>{fmt(shape.top)}</span>
          {/* samples of one second span no time worth saying */}
          <span>{translate("최근")} {shape.count}{span.amount > 0 ? <>{translate("회 ·")} {translate(SPAN[span.unit], [span.amount])}</> : translate("회")}</span>
          <span>0{unit}</span>
        </div>
      </div>
    </figure>
  );
}, (a, b) => a.label === b.label && a.maximum === b.maximum && sameSamples(a.samples, b.samples) && a.now?.text === b.now?.text && a.now?.value === b.now?.value);

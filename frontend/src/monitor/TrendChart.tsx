// One trend chart: an SVG line over a 520 x 96 plot, redrawn only when its
// samples change; stretches under the threshold drawn a second time.
import { memo, useId } from "react";
import { translate } from "../i18n/runtime";
import { areaPath, chartShape, linePath, PLOT_HEIGHT, PLOT_WIDTH, yOf, type Sample } from "./chart";

function sameSamples(a: { samples: readonly Sample[] }, b: { samples: readonly Sample[] }): boolean {
  if (a.samples.length !== b.samples.length) return false;
  const x = a.samples[a.samples.length - 1];
  const y = b.samples[b.samples.length - 1];
  return !x || (x.at === y.at && x.value === y.value);
}

export const TrendChart = memo(function TrendChart({ label, unit, maximum, threshold, digits, samples }: {
  label: string;
  unit: string;
  maximum: number;
  threshold?: number;
  digits: number;
  samples: readonly Sample[];
}) {
  const clip = useId();
  const shape = chartShape(samples, maximum, threshold);
  const fmt = (n: number) => `${n.toFixed(digits)}${unit}`;
  if (!shape) {
    const last = [...samples].reverse().find((s) => typeof s.value === "number");
    return (
      <figure className="trend-chart waiting">
        <figcaption><strong>{label}</strong> <span className="mono">{last?.value != null ? fmt(last.value) : "—"}</span></figcaption>
        <p className="muted">{translate("잠시 뒤부터 그래프가 그려져요. 몇 초 간격으로 값을 모아요.")}</p>
      </figure>
    );
  }
  return (
    <figure className="trend-chart">
      <figcaption>
        <strong>{label}</strong> <span className="mono">{fmt(shape.last ?? 0)}</span>{" "}
        <small className="muted">{translate("평균")} {fmt(shape.average)} {translate("· 최고")} {fmt(shape.highest)}</small>
      </figcaption>
      <div className="chart-body">
        <svg viewBox={`0 0 ${PLOT_WIDTH} ${PLOT_HEIGHT}`} preserveAspectRatio="none" role="img" aria-label={translate("{0} 최근 추이", [label])}>
          {shape.thresholdY !== null && (
            <clipPath id={clip}><rect x="0" y={shape.thresholdY} width={PLOT_WIDTH} height={PLOT_HEIGHT - shape.thresholdY} /></clipPath>
          )}
          <line className="grid" x1="0" x2={PLOT_WIDTH} y1={yOf(shape.top / 2, shape.top)} y2={yOf(shape.top / 2, shape.top)} />
          <path className="area" d={areaPath(shape.points)} />
          <path className="line" d={linePath(shape.points)} />
          {shape.thresholdY !== null && <path className="line threshold" d={linePath(shape.points)} clipPath={`url(#${clip})`} />}
        </svg>
        <div className="chart-scale">
          <span>{fmt(shape.top)}</span>
          <span>{translate("최근")} {shape.points.length}{translate("회 ·")} {shape.minutes}{translate("분")}</span>
          <span>0{unit}</span>
        </div>
      </div>
    </figure>
  );
}, (a, b) => a.label === b.label && a.maximum === b.maximum && sameSamples(a, b));

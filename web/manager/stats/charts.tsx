// The Stats tab's day charts: bars per day with ticks, an optional goal line
// and a hover tooltip, and the routine chart's rows of squares. Drawn as SVG
// at the container's own pixel width.
import type { ComponentChildren, RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { FilledDay } from './model';
import { dayNoon } from './model';

export const CHART_HEIGHT = 122;
export const PLOT_TOP = 12;
export const PLOT_BOTTOM = 104;
export const PLOT_LEFT = 40;
const PLOT_RIGHT_GAP = 12;
/** Between a tick label's right end and the plot. */
const LABEL_GAP = 6;
/** Between the chart's left edge and the widest tick label. */
const LABEL_MARGIN = 4;
const DAY_LABEL_Y = 117;
/** The lowest baseline of the label over the highest bar, so it stays inside the chart. */
const HIGHEST_MIN_Y = 10;

/** The goal label's text height (the mini face at 10 px) and its clearance from the line and from bars. */
const GOAL_TEXT_HEIGHT = 10;
const GOAL_GAP = 4;

/**
 * Where the goal's label goes: its right end `x` and baseline `y`. It sits
 * above the goal line, clear of it, at the plot's right end or, where bars
 * reaching over the goal would cross it there, at the rightmost stretch free
 * of them; below the line where there is no room above it. With no free
 * stretch it stays at the plot's end.
 * `bars` are the drawn bars' left and right edges and top y.
 */
export function goalLabelPlace(
  lineY: number,
  labelWidth: number,
  bars: readonly { left: number; right: number; top: number }[],
  plotLeft: number,
  plotRight: number,
): { x: number; y: number } {
  const above = { top: lineY - GOAL_GAP - GOAL_TEXT_HEIGHT, bottom: lineY - GOAL_GAP };
  const below = { top: lineY + 1 + GOAL_GAP, bottom: lineY + 1 + GOAL_GAP + GOAL_TEXT_HEIGHT };
  const fits = (band: { top: number; bottom: number }) => band.top >= 0 && band.bottom <= PLOT_BOTTOM - 2;
  const free = (band: { top: number; bottom: number }, x: number) =>
    x - labelWidth >= plotLeft &&
    bars.every((b) => b.top > band.bottom || b.right + GOAL_GAP <= x - labelWidth || b.left - GOAL_GAP >= x);
  // The plot's end first, then just left of each bar, right to left.
  const ends = [plotRight, ...bars.map((b) => b.left - GOAL_GAP).sort((a, b) => b - a)];
  for (const band of [above, below]) {
    if (!fits(band)) continue;
    const x = ends.find((end) => end <= plotRight && free(band, end));
    if (x !== undefined) return { x, y: band.bottom };
  }
  return { x: plotRight, y: fits(above) ? above.bottom : below.bottom };
}

/** The day bands of a chart `width` pixels wide over `n` days, the plot starting at `left`. */
export function bandLayout(width: number, n: number, left = PLOT_LEFT) {
  const band = Math.max(0, width - left - PLOT_RIGHT_GAP) / Math.max(1, n);
  const bar = Math.max(2, Math.min(24, Math.floor(band) - 2));
  const centre = (i: number) => Math.round(left + band * i + band / 2);
  return { band, bar, centre };
}

/** Where the plot starts so that the widest of tick labels `widths` fits before it. */
export function plotLeft(widths: readonly number[]): number {
  const widest = Math.max(0, ...widths);
  return Math.max(PLOT_LEFT, Math.ceil(widest) + LABEL_GAP + LABEL_MARGIN);
}

/** The y of a value on a plot whose last tick is `top`. */
export function yOf(value: number, top: number): number {
  const t = top === 0 ? 1 : top;
  return Math.round(PLOT_BOTTOM - (Math.min(value, t) / t) * (PLOT_BOTTOM - PLOT_TOP));
}

/** A bar's outline; bars big enough get a 2 × 2 notch out of each top corner. */
export function barPath(left: number, top: number, width: number): string {
  const right = left + width;
  const height = PLOT_BOTTOM - top;
  if (width >= 6 && height >= 4) {
    return `M${left} ${PLOT_BOTTOM}V${top + 2}H${left + 2}V${top}H${right - 2}V${top + 2}H${right}V${PLOT_BOTTOM}Z`;
  }
  return `M${left} ${PLOT_BOTTOM}V${top}H${right}V${PLOT_BOTTOM}Z`;
}

const weekdayShort = (day: string) => dayNoon(day).toLocaleDateString(undefined, { weekday: 'short' });
const monthDay = (day: string) => dayNoon(day).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
export const shortDate = (day: string) =>
  dayNoon(day).toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
export const longDate = (day: string) =>
  dayNoon(day).toLocaleDateString(undefined, { weekday: 'long', month: 'long', day: 'numeric' });

/** The label under each day: "Today" last; weekdays for a week, else every fifth day's date. */
export function dayLabels(days: readonly { day: string }[]): string[] {
  const n = days.length;
  return days.map((d, i) => {
    if (i === n - 1) return 'Today';
    if (n <= 7) return weekdayShort(d.day);
    return (n - 1 - i) % 5 === 0 ? monthDay(d.day) : '';
  });
}

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(Math.floor(el.clientWidth));
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(Math.floor(el.clientWidth)));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

/**
 * The plot's left edge, made room for the tick labels as drawn: measured
 * after each drawing, so a longer label ("1h 30m", "1.5 L") moves the plot
 * rather than running off the chart.
 */
function usePlotLeft(ref: RefObject<HTMLDivElement>): number {
  const [left, setLeft] = useState(PLOT_LEFT);
  useLayoutEffect(() => {
    const ticks = ref.current?.querySelectorAll<SVGTextElement>('text.chart__tick') ?? [];
    const widths = Array.from(ticks, (t) => (typeof t.getComputedTextLength === 'function' ? t.getComputedTextLength() : 0));
    const next = plotLeft(widths);
    if (next !== left) setLeft(next);
  });
  return left;
}

interface Tip {
  x: number;
  value: string;
  date: string;
  line: string;
}

function Tooltip({ tip, width }: { tip: Tip | null; width: number }) {
  if (!tip) return null;
  const x = Math.min(Math.max(tip.x, 72), Math.max(72, width - 72));
  return (
    <div class="chart__tip" role="tooltip" style={{ left: `${x}px` }}>
      <strong>{tip.value}</strong>
      <span>{tip.date}</span>
      <span class="chart__tip-line">{tip.line}</span>
    </div>
  );
}

function Frame(props: { summary: string; frameRef: RefObject<HTMLDivElement>; children?: ComponentChildren }) {
  return (
    <div class="chart" ref={props.frameRef} role="img" aria-label={props.summary}>
      {props.children}
    </div>
  );
}

function DayLabels({ days, centre }: { days: readonly FilledDay[]; centre: (i: number) => number }) {
  const labels = dayLabels(days);
  return (
    <g class="chart__days">
      {labels.map((text, i) =>
        text ? (
          <text key={days[i].day} x={centre(i)} y={DAY_LABEL_Y} text-anchor="middle">
            {text}
          </text>
        ) : null,
      )}
    </g>
  );
}

export function BarChart(props: {
  days: readonly FilledDay[];
  values: readonly number[];
  ticks: readonly number[];
  tickLabel: (v: number) => string;
  series: string;
  summary: string;
  tipValue: (day: FilledDay, i: number) => string;
  tipLine: (day: FilledDay, i: number) => string;
  goal?: { value: number; label: string };
  noHighest?: boolean;
}) {
  const { days, values, ticks } = props;
  const { ref, width } = useWidth();
  const left = usePlotLeft(ref);
  const [hover, setHover] = useState<number | null>(null);
  useEffect(() => setHover(null), [days]);
  const { band, bar, centre } = bandLayout(width, days.length, left);
  const top = ticks[ticks.length - 1] ?? 0;
  const goalText = useRef<SVGTextElement>(null);
  const [goalWidth, setGoalWidth] = useState(0);
  useLayoutEffect(() => {
    const text = goalText.current;
    const measured = text && typeof text.getComputedTextLength === 'function' ? Math.ceil(text.getComputedTextLength()) : 0;
    if (measured !== goalWidth) setGoalWidth(measured);
  });
  const bars = values.flatMap((v, i) => (v > 0 ? [{ left: centre(i) - Math.floor(bar / 2), right: centre(i) - Math.floor(bar / 2) + bar, top: yOf(v, top) }] : []));
  const goalY = props.goal ? yOf(props.goal.value, top) : 0;
  const goalAt = goalLabelPlace(goalY, goalWidth, bars, left, width - PLOT_RIGHT_GAP);
  const highest = Math.max(0, ...values);
  const lastHighest = highest > 0 ? values.lastIndexOf(highest) : -1;
  const tip =
    hover === null || !days[hover]
      ? null
      : { x: centre(hover), value: props.tipValue(days[hover], hover), date: shortDate(days[hover].day), line: props.tipLine(days[hover], hover) };
  return (
    <Frame summary={props.summary} frameRef={ref}>
      {width > 0 && (
        <svg width={width} height={CHART_HEIGHT} shape-rendering="crispEdges" onMouseLeave={() => setHover(null)}>
          {hover !== null && <rect class="chart__hover" x={left + band * hover} y={PLOT_TOP} width={band} height={PLOT_BOTTOM - PLOT_TOP} />}
          {ticks.map((t) => (
            <g key={t}>
              <line
                class={t === 0 ? 'chart__base' : 'chart__grid'}
                x1={left}
                x2={width - PLOT_RIGHT_GAP}
                y1={yOf(t, top) + 0.5}
                y2={yOf(t, top) + 0.5}
              />
              <text class="chart__tick" x={left - LABEL_GAP} y={yOf(t, top) + 4} text-anchor="end">
                {props.tickLabel(t)}
              </text>
            </g>
          ))}
          {values.map((v, i) =>
            v > 0 ? <path key={days[i].day} class={`chart__bar chart__bar--${props.series}`} d={barPath(centre(i) - Math.floor(bar / 2), yOf(v, top), bar)} /> : null,
          )}
          {props.goal && props.goal.value > 0 && (
            <g class="chart__goal">
              <line x1={left} x2={width - PLOT_RIGHT_GAP} y1={goalY + 0.5} y2={goalY + 0.5} />
              <text ref={goalText} x={goalAt.x} y={goalAt.y} text-anchor="end">
                {props.goal.label}
              </text>
            </g>
          )}
          {!props.noHighest && hover === null && lastHighest >= 0 && (
            <text class="chart__highest" x={centre(lastHighest)} y={Math.max(yOf(highest, top) - 5, HIGHEST_MIN_Y)} text-anchor="middle">
              {props.tickLabel(highest)}
            </text>
          )}
          <DayLabels days={days} centre={centre} />
          {days.map((d, i) => (
            <rect
              key={d.day}
              class="chart__hit"
              x={left + band * i}
              y={PLOT_TOP}
              width={band}
              height={PLOT_BOTTOM - PLOT_TOP}
              fill="transparent"
              onMouseEnter={() => setHover(i)}
            />
          ))}
        </svg>
      )}
      <Tooltip tip={tip} width={width} />
    </Frame>
  );
}

const ROUTINES = [
  { key: 'morning', name: 'Morning' },
  { key: 'evening', name: 'Evening' },
] as const;

export const routineRowY = (row: number) => Math.round(PLOT_TOP + ((PLOT_BOTTOM - PLOT_TOP) * (row + 1)) / 3);
export const routineState = (value: boolean | null) => (value === null ? 'Off' : value ? 'Done' : 'Not done');

export function RoutineChart({ days, summary }: { days: readonly FilledDay[]; summary: string }) {
  const { ref, width } = useWidth();
  const left = usePlotLeft(ref);
  const [hover, setHover] = useState<{ i: number; row: number } | null>(null);
  useEffect(() => setHover(null), [days]);
  const { band, centre } = bandLayout(width, days.length, left);
  const side = Math.max(4, Math.min(16, Math.floor(band) - 4));
  const third = (PLOT_BOTTOM - PLOT_TOP) / 3;
  let tip: Tip | null = null;
  if (hover && days[hover.i]) {
    const d = days[hover.i];
    const r = ROUTINES[hover.row];
    tip = {
      x: centre(hover.i),
      value: d.missing ? "Purrlocke wasn't open" : routineState(d[r.key]),
      date: shortDate(d.day),
      line: `${r.name} routine, ${longDate(d.day)}`,
    };
  }
  return (
    <>
      <Frame summary={summary} frameRef={ref}>
        {width > 0 && (
          <svg width={width} height={CHART_HEIGHT} shape-rendering="crispEdges" onMouseLeave={() => setHover(null)}>
            {hover && <rect class="chart__hover" x={left + band * hover.i} y={PLOT_TOP} width={band} height={PLOT_BOTTOM - PLOT_TOP} />}
            {ROUTINES.map((r, row) => {
              const y = routineRowY(row);
              return (
                <g key={r.key}>
                  <text class="chart__tick" x={left - LABEL_GAP} y={y + 4} text-anchor="end">
                    {r.name.slice(0, 3)}
                  </text>
                  {days.map((d, i) => {
                    const x = centre(i);
                    const value = d[r.key];
                    if (value === true)
                      return <rect key={d.day} class={`chart__square chart__square--${r.key}`} x={x - Math.floor(side / 2)} y={y - Math.floor(side / 2)} width={side} height={side} />;
                    if (value === false) {
                      const s = side - 2;
                      return <rect key={d.day} class="chart__square chart__square--open" x={x - Math.floor(s / 2)} y={y - Math.floor(s / 2)} width={s} height={s} />;
                    }
                    return <rect key={d.day} class="chart__dot" x={x - 1} y={y - 1} width={2} height={2} />;
                  })}
                  {days.map((d, i) => (
                    <rect
                      key={`hit-${d.day}`}
                      class="chart__hit"
                      x={left + band * i}
                      y={y - third / 2}
                      width={band}
                      height={third}
                      fill="transparent"
                      onMouseEnter={() => setHover({ i, row })}
                    />
                  ))}
                </g>
              );
            })}
            <DayLabels days={days} centre={centre} />
          </svg>
        )}
        <Tooltip tip={tip} width={width} />
      </Frame>
      <div class="chart__legend">
        <span>
          <i class="legend-key legend-key--morning" /> Morning done
        </span>
        <span>
          <i class="legend-key legend-key--evening" /> Evening done
        </span>
        <span>
          <i class="legend-key legend-key--open" /> Not done
        </span>
        <span>
          <i class="legend-key legend-key--off" /> Off
        </span>
      </div>
    </>
  );
}

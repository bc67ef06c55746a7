// A staircase chart of one or two series on a pixel grid.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { sparkPath } from './model';

export function Sparkline(props: {
  series: readonly (readonly number[])[];
  min: number;
  max: number;
  variant?: 'normal' | 'mini' | 'fill';
  summary: string;
  label?: string;
  /** Width for a first drawing before the element is measured. */
  width?: number;
}) {
  const { variant = 'normal' } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: props.width ?? 0, height: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const rect = el.getBoundingClientRect();
      setBox((old) =>
        Math.floor(rect.width) === old.width && Math.floor(rect.height) === old.height
          ? old
          : { width: Math.floor(rect.width) || (props.width ?? 0), height: Math.floor(rect.height) },
      );
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [props.width]);
  const width = box.width;
  const height = variant === 'mini' ? 14 : variant === 'fill' ? Math.max(2, Math.floor(box.height / 2) * 2) : 40;
  const length = variant === 'mini' ? 20 : 60;
  const geometry = { width, height, length, min: props.min, max: props.max };
  return (
    <div ref={ref} class={`sysmon-spark sysmon-spark--${variant}`} role="img" aria-label={props.summary}>
      {width > 0 && (
        <svg width={width} height={height} viewBox={`0 0 ${width} ${height}`} shape-rendering="crispEdges" aria-hidden="true">
          {props.series.map((values, i) => (
            <path
              key={i}
              d={sparkPath(values, geometry, i === 0 ? 'area' : 'line')}
              class={i === 0 ? 'sysmon-spark__area' : 'sysmon-spark__line'}
            />
          ))}
        </svg>
      )}
      {props.label && <span class="sysmon-spark__label">{props.label}</span>}
    </div>
  );
}

// Number formats of the System tab. A missing or non-finite value reads "—".
import { localeTag } from '@shared/locale';

export const DASH = '—';

type Num = number | null | undefined;

function finite(v: Num): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

const formatters = new Map<string, Intl.NumberFormat>();

function formatter(decimals: number): Intl.NumberFormat {
  const tag = localeTag();
  const key = `${tag ?? ''}|${decimals}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.NumberFormat(tag, { maximumFractionDigits: decimals });
    formatters.set(key, f);
  }
  return f;
}

/** The locale's number format with at most `decimals` decimals. */
export function number(v: Num, decimals = 0): string {
  return finite(v) ? formatter(decimals).format(v) : DASH;
}

export function whole(v: Num): string {
  return finite(v) ? number(Math.round(v), 0) : DASH;
}

export function percent(v: Num, decimals = 0): string {
  return finite(v) ? `${number(v, decimals)}%` : DASH;
}

function scaled(v: Num, base: number, units: readonly string[]): string {
  if (!finite(v)) return DASH;
  let value = v;
  let unit = 0;
  while (Math.abs(value) >= base && unit < units.length - 1) {
    value /= base;
    unit += 1;
  }
  let decimals = unit > 0 && Math.abs(value) < 10 ? 1 : 0;
  const rounded = Math.round(value * 10 ** decimals) / 10 ** decimals;
  if (Math.abs(rounded) >= base && unit < units.length - 1) {
    value /= base;
    unit += 1;
    decimals = 1;
  }
  return `${number(value, decimals)} ${units[unit]}`;
}

export const diskSize = (v: Num) => scaled(v, 1000, ['bytes', 'KB', 'MB', 'GB', 'TB', 'PB']);
export const memorySize = (v: Num) => scaled(v, 1024, ['bytes', 'KB', 'MB', 'GB', 'TB']);
export const rate = (v: Num) => scaled(v, 1000, ['B/s', 'KB/s', 'MB/s', 'GB/s']);

export function toUnit(celsius: number, fahrenheit: boolean): number {
  return fahrenheit ? (celsius * 9) / 5 + 32 : celsius;
}

export function temperature(celsius: Num, fahrenheit: boolean): string {
  if (!finite(celsius)) return DASH;
  return `${whole(toUnit(celsius, fahrenheit))} °${fahrenheit ? 'F' : 'C'}`;
}

/** A duration in seconds: "<1 m", "2 h 5 m", "1 d 1 h". */
export function duration(seconds: Num): string {
  if (!finite(seconds) || seconds < 0) return DASH;
  if (seconds < 60) return '<1 m';
  const total = Math.floor(seconds / 60);
  const d = Math.floor(total / 1440);
  const h = Math.floor(total / 60) % 24;
  const m = total % 60;
  if (d > 0) return h > 0 ? `${d} d ${h} h` : `${d} d`;
  if (h > 0) return m > 0 ? `${h} h ${m} m` : `${h} h`;
  return `${m} m`;
}

/** How long `count` readings at `refreshSecs` span. */
export function span(count: number, refreshSecs: number): string {
  const seconds = count * refreshSecs;
  return seconds < 60 ? `${seconds} s` : duration(seconds);
}

export function watts(v: Num): string {
  if (!finite(v)) return DASH;
  return Math.abs(v) < 10 ? `${v.toFixed(1)} W` : `${Math.round(v)} W`;
}

/** Load averages: 1 decimal from 10 up, else 2; plain digits. */
export function load(v: Num): string {
  if (!finite(v)) return DASH;
  return v >= 10 ? v.toFixed(1) : v.toFixed(2);
}

// What the System tab derives from its samples: the history, the pages and
// their list entries, levels, chart scales and the process rankings. Plain
// functions, no DOM.
import { compareNames } from '@shared/locale';
import * as f from './format';
import type { BatteryState, PowerSource, ProcessRow, SysmonSample, TemperatureSummary, ThermalLevel } from './types';

export const HISTORY_LENGTH = 60;

export const seriesNames = ['cpu', 'memory', 'gpu', 'read', 'write', 'rx', 'tx', 'temp', 'battery', 'watts'] as const;
export type SeriesName = (typeof seriesNames)[number];
export type SampleHistory = Readonly<Record<SeriesName, readonly number[]>>;

export function emptyHistory(): SampleHistory {
  return Object.fromEntries(seriesNames.map((name) => [name, []])) as unknown as SampleHistory;
}

function ok(v: number | null | undefined): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

export function memoryShare(s: SysmonSample): number | null {
  return s.memory.total > 0 ? (s.memory.used / s.memory.total) * 100 : null;
}

export interface Headline {
  celsius: number;
  words: string;
}

/** The headline temperature: chip average, CPU average, else the hottest sensor. */
export function headline(temps: SysmonSample['temps']): Headline | null {
  if (temps.chip && ok(temps.chip.avg)) return { celsius: temps.chip.avg, words: 'Chip average' };
  if (temps.cpu && ok(temps.cpu.avg)) return { celsius: temps.cpu.avg, words: 'CPU average' };
  if (temps.hottest && ok(temps.hottest.celsius)) return { celsius: temps.hottest.celsius, words: 'Hottest sensor' };
  return null;
}

/** The history with one more sample; missing values do not grow a series. */
export function appendSample(history: SampleHistory, s: SysmonSample): SampleHistory {
  const values: Record<SeriesName, number | null | undefined> = {
    cpu: s.cpu.usage,
    memory: memoryShare(s),
    gpu: s.gpus[0]?.usage,
    read: s.disks.readRate,
    write: s.disks.writeRate,
    rx: s.network.rxRate,
    tx: s.network.txRate,
    temp: headline(s.temps)?.celsius,
    battery: s.power.battery?.percent,
    watts: s.power.battery?.watts,
  };
  const next = { ...history } as Record<SeriesName, readonly number[]>;
  for (const name of seriesNames) {
    const v = values[name];
    if (!ok(v)) continue;
    const series = [...history[name], v];
    next[name] = series.length > HISTORY_LENGTH ? series.slice(series.length - HISTORY_LENGTH) : series;
  }
  return next;
}

// --- levels -------------------------------------------------------------------

export type Level = 'ok' | 'warm' | 'hot';

export function usageLevel(v: number | null | undefined): Level {
  if (!ok(v)) return 'ok';
  return v < 60 ? 'ok' : v < 85 ? 'warm' : 'hot';
}

export function temperatureLevel(celsius: number | null | undefined): Level {
  if (!ok(celsius)) return 'ok';
  return celsius < 70 ? 'ok' : celsius < 90 ? 'warm' : 'hot';
}

export function batteryLevel(v: number | null | undefined): Level {
  if (!ok(v)) return 'ok';
  return v > 20 ? 'ok' : v > 10 ? 'warm' : 'hot';
}

export const levelColours: Record<Level, string> = { ok: '#6abe30', warm: '#df7126', hot: '#d95763' };

export const thermalTexts: Record<ThermalLevel, { text: string; level: Level }> = {
  nominal: { text: 'Normal', level: 'ok' },
  fair: { text: 'Slightly warm', level: 'ok' },
  serious: { text: 'Hot: running slower', level: 'warm' },
  critical: { text: 'Very hot: running much slower', level: 'hot' },
};

export const sourceTexts: Record<PowerSource, string> = { ac: 'AC power', battery: 'Battery', ups: 'UPS' };

function timeLeft(minutes: number | null): string | null {
  return ok(minutes) && minutes > 0 ? f.duration(minutes * 60) : null;
}

export function batteryShort(state: BatteryState, minutesLeft: number | null): string {
  const t = timeLeft(minutesLeft);
  switch (state) {
    case 'charging':
      return t ? `${t} to full` : 'Charging';
    case 'charged':
      return 'Charged';
    case 'discharging':
      return t ? `${t} left` : 'On battery';
    default:
      return 'Not charging';
  }
}

export function batteryLong(state: BatteryState, minutesLeft: number | null): string {
  const t = timeLeft(minutesLeft);
  switch (state) {
    case 'charging':
      return t ? `Charging, ${t} to full` : 'Charging';
    case 'charged':
      return 'Charged';
    case 'discharging':
      return t ? `On battery, ${t} left` : 'On battery';
    default:
      return 'Plugged in, not charging';
  }
}

// --- pages --------------------------------------------------------------------

export const pageIds = ['cpu', 'memory', 'gpu', 'disk', 'network', 'temps', 'power'] as const;
export type PageId = (typeof pageIds)[number];

export function pageShown(page: PageId, s: SysmonSample): boolean {
  switch (page) {
    case 'gpu':
      return s.gpus.length > 0;
    case 'disk':
      return s.disks.volumes.length > 0 || s.disks.readRate !== null;
    case 'temps':
      return headline(s.temps) !== null || s.temps.thermal !== null;
    case 'power':
      return (
        s.power.battery !== null || (s.power.source !== null && s.power.source !== 'ac') || s.power.lowPowerMode
      );
    default:
      return true;
  }
}

export function shownPages(s: SysmonSample): PageId[] {
  return pageIds.filter((p) => pageShown(p, s));
}

/** The page drawn for a selection: the selection while shown, else `cpu`. */
export function displayedPage(selected: PageId, s: SysmonSample): PageId {
  return pageShown(selected, s) ? selected : 'cpu';
}

/** Pages that list busy processes ask for the process table. */
export function wantsProcesses(page: PageId, dialogOpen: boolean): boolean {
  return dialogOpen || page === 'cpu' || page === 'memory' || page === 'gpu' || page === 'disk' || page === 'network';
}

export function mainVolume(s: SysmonSample) {
  return s.disks.volumes.find((v) => v.startup) ?? s.disks.volumes[0] ?? null;
}

export interface PageEntry {
  label: string;
  value: string;
  detail: string;
  level: Level | null;
}

export function pageEntry(page: PageId, s: SysmonSample, fahrenheit: boolean): PageEntry {
  switch (page) {
    case 'cpu':
      return {
        label: 'CPU',
        value: f.percent(s.cpu.usage),
        detail: `Load ${f.number(s.cpu.load.one, 2)}`,
        level: usageLevel(s.cpu.usage),
      };
    case 'memory': {
      const share = memoryShare(s);
      return {
        label: 'Memory',
        value: f.percent(share),
        detail: `${f.memorySize(s.memory.used)} of ${f.memorySize(s.memory.total)}`,
        level: usageLevel(share),
      };
    }
    case 'gpu': {
      const gpu = s.gpus[0];
      return {
        label: 'GPU',
        value: f.percent(gpu?.usage),
        detail: gpu?.model ?? 'Graphics',
        level: usageLevel(gpu?.usage),
      };
    }
    case 'disk': {
      const v = mainVolume(s);
      const used = v && v.total > 0 ? ((v.total - v.available) / v.total) * 100 : null;
      return {
        label: 'Disk',
        value: f.diskSize(v?.available),
        detail: v ? `free of ${f.diskSize(v.total)}` : '',
        level: usageLevel(used),
      };
    }
    case 'network':
      return {
        label: 'Network',
        value: `↓ ${f.rate(s.network.rxRate)}`,
        detail: `↑ ${f.rate(s.network.txRate)}`,
        level: null,
      };
    case 'temps': {
      const h = headline(s.temps);
      if (h)
        return {
          label: 'Temperature',
          value: f.temperature(h.celsius, fahrenheit),
          detail: h.words,
          level: temperatureLevel(h.celsius),
        };
      return {
        label: 'Temperature',
        value: s.temps.thermal ? thermalTexts[s.temps.thermal].text : f.DASH,
        detail: 'Thermal state',
        level: null,
      };
    }
    case 'power': {
      const b = s.power.battery;
      if (b)
        return {
          label: 'Battery',
          value: f.percent(b.percent),
          detail: batteryShort(b.state, b.minutesLeft),
          level: batteryLevel(b.percent),
        };
      const watts = s.power.adapterWatts;
      return {
        label: 'Power',
        value: sourceTexts[s.power.source ?? 'ac'],
        detail: s.power.lowPowerMode
          ? 'Power Saver on'
          : ok(watts) && watts !== 0
            ? `${watts} W adapter`
            : 'Plugged in',
        level: null,
      };
    }
  }
}

// --- charts -------------------------------------------------------------------

/** The first of t, 2t, 5t, 10t (t a power of ten) that reaches v. */
export function niceCeiling(v: number): number {
  if (!(v > 0)) return 1;
  const t = 10 ** Math.floor(Math.log10(v));
  const target = v * (1 - 1e-9);
  for (const m of [1, 2, 5, 10]) if (m * t >= target) return m * t;
  return 10 * t;
}

/** Two series summed element by element; a missing partner counts as 0. */
export function sumSeries(a: readonly number[], b: readonly number[]): number[] {
  const n = Math.max(a.length, b.length);
  return Array.from({ length: n }, (_, i) => (a[i] ?? 0) + (b[i] ?? 0));
}

/** Top of a two-series rate chart: nice ceiling of the largest of 10,000 and every value. */
export function rateCeiling(...series: (readonly number[])[]): number {
  let top = 10_000;
  for (const s of series) for (const v of s) if (v > top) top = v;
  return niceCeiling(top);
}

export interface Scale {
  series: readonly number[];
  min: number;
  max: number;
}

export function pageScale(page: PageId, h: SampleHistory): Scale {
  switch (page) {
    case 'cpu':
    case 'memory':
    case 'gpu':
      return { series: h[page], min: 0, max: 100 };
    case 'disk': {
      const sum = sumSeries(h.read, h.write);
      return { series: sum, min: 0, max: rateCeiling(sum) };
    }
    case 'network': {
      const sum = sumSeries(h.rx, h.tx);
      return { series: sum, min: 0, max: rateCeiling(sum) };
    }
    case 'temps':
      return { series: h.temp, min: 20, max: 110 };
    case 'power':
      return { series: h.battery, min: 0, max: 100 };
  }
}

export interface SparkGeometry {
  width: number;
  height: number;
  length: number;
  min: number;
  max: number;
}

/** The staircase path of a series: an area closes down to the bottom edge, a line sits 1 px higher. */
export function sparkPath(values: readonly number[], g: SparkGeometry, kind: 'area' | 'line'): string {
  const shown = values.slice(Math.max(0, values.length - g.length));
  const n = shown.length;
  if (n === 0 || g.width <= 0 || g.height <= 0) return '';
  const slot = g.width / g.length;
  const range = g.max - g.min || 1;
  const xAt = (i: number) => Math.round(g.width - (n - i) * slot);
  const yOf = (v: number) => {
    const share = Math.min(1, Math.max(0, (v - g.min) / range));
    return g.height - Math.round((share * (g.height - 2)) / 2) * 2 - (kind === 'line' ? 1 : 0);
  };
  const parts: string[] = [];
  if (kind === 'area') {
    parts.push(`M${xAt(0)} ${g.height}`);
  } else {
    parts.push(`M${xAt(0)} ${yOf(shown[0])}`);
  }
  shown.forEach((v, i) => {
    parts.push(`V${yOf(v)}`, `H${xAt(i + 1)}`);
  });
  if (kind === 'area') parts.push(`V${g.height}`, 'Z');
  return parts.join('');
}

// --- processes ------------------------------------------------------------------

export const processMetrics = ['cpu', 'memory', 'disk', 'gpu', 'network'] as const;
export type ProcessMetric = (typeof processMetrics)[number];

export function metricValue(row: ProcessRow, metric: ProcessMetric): number | null {
  const pair = (a: number | null, b: number | null) => (a === null && b === null ? null : (a ?? 0) + (b ?? 0));
  switch (metric) {
    case 'cpu':
      return row.cpu;
    case 'memory':
      return row.memory;
    case 'disk':
      return pair(row.diskRead, row.diskWrite);
    case 'gpu':
      return row.gpu;
    case 'network':
      return pair(row.netIn, row.netOut);
  }
}

export function formatMetric(v: number | null, metric: ProcessMetric): string {
  switch (metric) {
    case 'cpu':
    case 'gpu':
      return f.percent(v, 1);
    case 'memory':
      return f.memorySize(v);
    default:
      return f.rate(v);
  }
}

/** Processes busy on a metric, busiest first, then by name, then by pid. */
export function rankProcesses(list: readonly ProcessRow[], metric: ProcessMetric, limit: number): ProcessRow[] {
  return list
    .filter((row) => (metricValue(row, metric) ?? 0) > 0)
    .sort(
      (a, b) =>
        (metricValue(b, metric) ?? 0) - (metricValue(a, metric) ?? 0) ||
        compareNames(a.name, b.name) ||
        a.pid - b.pid,
    )
    .slice(0, limit);
}

// --- memory ---------------------------------------------------------------------

export interface MemorySegment {
  label: string;
  bytes: number;
  colour: string;
}

export function memorySegments(m: SysmonSample['memory']): MemorySegment[] {
  const wanted: MemorySegment[] = [];
  if (m.app !== null && m.wired !== null && m.compressed !== null) {
    wanted.push({ label: 'App', bytes: m.app, colour: '#5b6ee1' });
    wanted.push({ label: 'Wired', bytes: m.wired, colour: '#df7126' });
    wanted.push({ label: 'Compressed', bytes: m.compressed, colour: '#d77bba' });
  } else {
    wanted.push({ label: 'Used', bytes: m.used, colour: '#5b6ee1' });
  }
  if (m.cached !== null) wanted.push({ label: 'Cached files', bytes: m.cached, colour: '#9badb7' });
  let left = Math.max(0, m.total);
  const out = wanted.map((seg) => {
    const bytes = Math.min(Math.max(0, seg.bytes), left);
    left -= bytes;
    return { ...seg, bytes };
  });
  out.push({ label: 'Free', bytes: left, colour: '#222034' });
  return out;
}

export type { TemperatureSummary };

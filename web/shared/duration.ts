// Water amounts and durations as the pages read and write them: typed text
// in English or Turkish in, texts in the user's unit and number format out.
// Numbers follow the locale store's tag (the browser's default when it has
// none); everything here is a plain function of its arguments.
import { getLocaleInfo, localeTag } from './locale';

export { getLocaleInfo, localeTag, setLocaleInfo, type LocaleInfo } from './locale';

export const ML_PER_OUNCE = 29.5735;
export const ML_PER_CUP = 236.6;
/** In the litre unit a bare number up to this means litres, above it millilitres. */
const BARE_LITRES_LIMIT = 5;
const MIN_WATER_ML = 1;
const MAX_WATER_ML = 5000;
const MAX_DURATION_SECS = 86_400;

export type WaterUnit = 'system' | 'liters' | 'glasses' | 'ounces';
export type ShownWaterUnit = Exclude<WaterUnit, 'system'>;

/** The water settings, as the settings record holds them. */
export interface WaterConfig {
  enabled: boolean;
  everyMin: number;
  goalMl: number;
  glassMl: number;
  bottleMl: number;
  unit: WaterUnit | string;
  from: number;
  to: number;
}

export const defaultWaterConfig: WaterConfig = {
  enabled: false,
  everyMin: 0,
  goalMl: 2000,
  glassMl: 250,
  bottleMl: 500,
  unit: 'system',
  from: 540,
  to: 1260,
};

/** The settings' water record over the defaults, for records that may lack members. */
export function waterConfigOf(value: unknown): WaterConfig {
  if (!value || typeof value !== 'object') return defaultWaterConfig;
  return { ...defaultWaterConfig, ...(value as Partial<WaterConfig>) };
}

type PerUnit = number | 'glass' | 'bottle';

const WATER_UNIT_WORDS: readonly (readonly [readonly string[], PerUnit])[] = [
  [['ml', 'mls', 'milliliter', 'milliliters', 'millilitre', 'millilitres'], 1],
  [['cl'], 10],
  [['dl'], 100],
  [['l', 'lt', 'ltr', 'liter', 'liters', 'litre', 'litres'], 1000],
  [['oz', 'fl oz', 'floz', 'ounce', 'ounces'], ML_PER_OUNCE],
  [['cup', 'cups'], ML_PER_CUP],
  [['glass', 'glasses'], 'glass'],
  [['bottle', 'bottles'], 'bottle'],
  [['bardak'], 'glass'],
  [['şişe', 'sise'], 'bottle'],
];

const DURATION_UNIT_WORDS: readonly (readonly [readonly string[], number])[] = [
  [['h', 'hr', 'hrs', 'hour', 'hours'], 3600],
  [['m', 'min', 'mins', 'minute', 'minutes'], 60],
  [['s', 'sec', 'secs', 'second', 'seconds'], 1],
  [['sa', 'saat'], 3600],
  [['dk', 'dak', 'dakika'], 60],
  [['sn', 'saniye'], 1],
];

function waterUnitMl(word: string, cfg: WaterConfig): number | null {
  const key = word.trim().toLowerCase();
  const row = WATER_UNIT_WORDS.find(([words]) => words.includes(key));
  if (!row) return null;
  const per = row[1];
  return per === 'glass' ? cfg.glassMl : per === 'bottle' ? cfg.bottleMl : per;
}

function durationUnitSecs(word: string): number | null {
  const key = word.toLowerCase();
  return DURATION_UNIT_WORDS.find(([words]) => words.includes(key))?.[1] ?? null;
}

/** A typed decimal number with "," or "." as the decimal point. */
const readDecimal = (text: string) => Number(text.replace(',', '.'));

// --- numbers and water texts ---------------------------------------------------

export function resolveWaterUnit(unit: WaterUnit | string, metric: boolean = getLocaleInfo().metric): ShownWaterUnit {
  if (unit === 'liters' || unit === 'glasses' || unit === 'ounces') return unit;
  return metric ? 'liters' : 'ounces';
}

export function formatLocaleNumber(value: number, maxFractionDigits: number, tag: string | undefined = localeTag()): string {
  return new Intl.NumberFormat(tag, { maximumFractionDigits: maxFractionDigits, minimumFractionDigits: 0 }).format(value);
}

export function waterAmountNumber(ml: number, cfg: WaterConfig, tag: string | undefined = localeTag()): string {
  switch (resolveWaterUnit(cfg.unit)) {
    case 'glasses':
      return formatLocaleNumber(ml / Math.max(1, cfg.glassMl), 1, tag);
    case 'ounces': {
      const oz = ml / ML_PER_OUNCE;
      return formatLocaleNumber(oz, oz < 10 ? 1 : 0, tag);
    }
    case 'liters':
      return formatLocaleNumber(ml / 1000, 2, tag);
  }
}

export function waterUnitWord(ml: number, cfg: WaterConfig): string {
  switch (resolveWaterUnit(cfg.unit)) {
    case 'glasses':
      return Math.abs(ml / Math.max(1, cfg.glassMl) - 1) <= 0.05 ? 'glass' : 'glasses';
    case 'ounces':
      return 'oz';
    case 'liters':
      return 'L';
  }
}

export function formatWaterAmount(ml: number, cfg: WaterConfig, tag: string | undefined = localeTag()): string {
  return `${waterAmountNumber(ml, cfg, tag)} ${waterUnitWord(ml, cfg)}`;
}

/** Small litre amounts read better in millilitres: "330 ml", but "1.5 L". */
export function formatWaterShort(ml: number, cfg: WaterConfig, tag: string | undefined = localeTag()): string {
  if (resolveWaterUnit(cfg.unit) === 'liters' && ml < 1000) return `${Math.round(ml)} ml`;
  return formatWaterAmount(ml, cfg, tag);
}

export function formatWaterOfGoal(ml: number, goalMl: number, cfg: WaterConfig, tag: string | undefined = localeTag()): string {
  return `${waterAmountNumber(ml, cfg, tag)} of ${waterAmountNumber(goalMl, cfg, tag)} ${waterUnitWord(goalMl, cfg)}`;
}

const WATER_TEXT = /^(\d+(?:[.,]\d+)?|[.,]\d+)\s*([\p{L}. ]*?)\.?$/u;

function readWater(text: string, cfg: WaterConfig, needUnit: boolean): number | null {
  const match = WATER_TEXT.exec(text.trim().toLowerCase());
  if (!match) return null;
  const number = readDecimal(match[1]);
  const word = match[2].trim();
  let ml: number;
  if (word) {
    const per = waterUnitMl(word, cfg);
    if (per === null) return null;
    ml = number * per;
  } else {
    if (needUnit) return null;
    switch (resolveWaterUnit(cfg.unit)) {
      case 'glasses':
        ml = number * cfg.glassMl;
        break;
      case 'ounces':
        ml = number * ML_PER_OUNCE;
        break;
      case 'liters':
        ml = number <= BARE_LITRES_LIMIT ? number * 1000 : number;
        break;
    }
  }
  const rounded = Math.round(ml);
  return rounded >= MIN_WATER_ML && rounded <= MAX_WATER_ML ? rounded : null;
}

/** Millilitres for a typed amount such as "330", "0,5 l", "2 cups" or "1 şişe"; null when unreadable or out of range. */
export function parseWaterAmount(text: string, cfg: WaterConfig): number | null {
  return readWater(text, cfg, false);
}

/** Like `parseWaterAmount`, but only for a text that names its unit. */
export function parseWaterWithUnit(text: string, cfg: WaterConfig): number | null {
  return readWater(text, cfg, true);
}

export type WaterInputUnit = 'l' | 'ml' | 'oz' | 'glasses';

/** A settings field's number in the given unit as millilitres; null unless it is a number above 0. */
export function waterInputToMl(text: string, unitKey: WaterInputUnit, perGlass = 250): number | null {
  const trimmed = text.trim();
  if (!/^(\d+(?:[.,]\d*)?|[.,]\d+)$/.test(trimmed)) return null;
  const number = readDecimal(trimmed);
  if (!Number.isFinite(number) || number <= 0) return null;
  const per = unitKey === 'l' ? 1000 : unitKey === 'ml' ? 1 : unitKey === 'oz' ? ML_PER_OUNCE : perGlass;
  return Math.round(number * per);
}

export type PaceTone = 'done' | 'ok' | 'behind';

export function waterPaceStatus(
  ml: number,
  goalMl: number,
  paceMl: number | null,
  cfg: WaterConfig,
  tag: string | undefined = localeTag(),
): { tone: PaceTone; text: string } | null {
  if (ml >= goalMl) return { tone: 'done', text: 'Goal reached' };
  if (paceMl === null || paceMl === undefined) return null;
  const gap = paceMl - ml;
  if (gap <= cfg.glassMl / 2) return { tone: 'ok', text: 'On track' };
  const shown = resolveWaterUnit(cfg.unit) === 'liters' ? Math.max(50, Math.round(gap / 50) * 50) : gap;
  return { tone: 'behind', text: `${formatWaterShort(shown, cfg, tag)} behind` };
}

export function glassesRatio(ml: number, perGlass: number): number {
  return Math.round((ml / Math.max(1, perGlass)) * 10) / 10;
}

// --- durations -----------------------------------------------------------------

export interface ParsedDuration {
  secs: number;
  label: string;
  /** True when the length was written with a unit or as a clock time, not as a bare number. */
  explicit: boolean;
}

const CLOCK_PART = /(?<=\s)(\d+):([0-5]\d)(?::([0-5]\d))?(?=\s)/;
const NUMBER_WITH_WORD = /(?<=\s)(\d+(?:[.,]\d+)?) *([a-zA-Z]+)(?=\s)/;
const BARE_NUMBER = /(?<=\s)(\d+(?:[.,]\d+)?)(?=\s)/;

function cut(text: string, match: RegExpExecArray): string {
  return text.slice(0, match.index) + ' ' + text.slice(match.index + match[0].length);
}

/**
 * A typed length with an optional name: "25", "5 min tea", "1:30",
 * "1h 30m", "tea for 10 min", "10 dk çay". Null when no length is found or
 * it is not between 1 second and a day.
 */
export function parseDuration(text: string): ParsedDuration | null {
  let work = ` ${text.trim()} `;
  let total = 0;
  let found = false;
  let explicit = false;

  for (let m = CLOCK_PART.exec(work); m; m = CLOCK_PART.exec(work)) {
    const a = Number(m[1]);
    const b = Number(m[2]);
    total += m[3] === undefined ? a * 60 + b : a * 3600 + b * 60 + Number(m[3]);
    found = explicit = true;
    work = cut(work, m);
  }

  for (let m = NUMBER_WITH_WORD.exec(work); m; m = NUMBER_WITH_WORD.exec(work)) {
    const per = durationUnitSecs(m[2]);
    if (per === null) break;
    total += Math.round(readDecimal(m[1]) * per);
    found = explicit = true;
    work = cut(work, m);
  }

  if (!found) {
    const m = BARE_NUMBER.exec(work);
    if (m) {
      total += Math.round(readDecimal(m[1]) * 60);
      found = true;
      work = cut(work, m);
    }
  }

  if (!found || total < 1 || total > MAX_DURATION_SECS) return null;

  const label = work
    .replace(/\s+/g, ' ')
    .replace(/^ ?(for|timer|sonra) /iu, ' ')
    .replace(/ (for|timer|için) ?$/iu, ' ')
    .trim();
  return { secs: total, label: label.charAt(0).toUpperCase() + label.slice(1), explicit };
}

export function parseTimerText(text: string): { secs: number; label: string } | null {
  const parsed = parseDuration(text);
  return parsed ? { secs: parsed.secs, label: parsed.label } : null;
}

/** "1 h 2 min 5 s", "1 min 30 s", "0 s". */
export function formatDuration(secs: number): string {
  const t = Math.max(0, Math.round(secs));
  const parts: string[] = [];
  const hours = Math.floor(t / 3600);
  const minutes = Math.floor((t % 3600) / 60);
  const seconds = t % 60;
  if (hours) parts.push(`${hours} h`);
  if (minutes) parts.push(`${minutes} min`);
  if (seconds) parts.push(`${seconds} s`);
  return parts.length ? parts.join(' ') : '0 s';
}

export function timerTitle(timer: { label: string; secs: number }): string {
  return timer.label ? timer.label : `${formatDuration(timer.secs)} timer`;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Stopwatch time to the tenth: "1:01.2", or "1:00:00.0" from an hour up. */
export function formatStopwatch(ms: number): string {
  const tenths = Math.floor(Math.max(0, ms) / 100);
  const tenth = tenths % 10;
  const secs = Math.floor(tenths / 10);
  const hours = Math.floor(secs / 3600);
  const minutes = Math.floor((secs % 3600) / 60);
  const seconds = secs % 60;
  if (hours > 0) return `${hours}:${pad2(minutes)}:${pad2(seconds)}.${tenth}`;
  return `${minutes}:${pad2(seconds)}.${tenth}`;
}

export interface LapRow {
  n: number;
  lap: number;
  total: number;
}

/** Rows for cumulative lap times in ms, newest first. */
export function lapRows(totals: readonly number[]): LapRow[] {
  const rows = totals.map((total, i) => ({ n: i + 1, lap: total - (i > 0 ? totals[i - 1] : 0), total }));
  return rows.reverse();
}

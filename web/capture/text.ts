// SEAM: the shared text modules (`duration`: water amounts and durations;
// `time`: clock texts) are being written for all pages. Until they land in
// web/shared, the capture page reads and writes with the few functions below,
// to the same interfaces; their owner replaces this file with re-exports
// from '@shared/duration' and '@shared/time'.
import { getLocaleInfo as getLocale, localeTag, setLocaleInfo as setLocale, type LocaleInfo } from '@shared/locale';

export type WaterUnit = 'system' | 'liters' | 'glasses' | 'ounces';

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

export function setLocaleInfo(info: LocaleInfo): void {
  setLocale(info);
}

/** Times of day always in the browser's own locale. */
export function formatTimeOfDay(unixSecs: number): string {
  return new Date(unixSecs * 1000).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

const ML_PER_OUNCE = 29.5735;

function resolveWaterUnit(unit: string, metric = getLocale().metric): 'liters' | 'glasses' | 'ounces' {
  if (unit === 'liters' || unit === 'glasses' || unit === 'ounces') return unit;
  return metric ? 'liters' : 'ounces';
}

function formatLocaleNumber(value: number, maxFractionDigits: number): string {
  try {
    return new Intl.NumberFormat(localeTag(), { maximumFractionDigits: maxFractionDigits }).format(value);
  } catch {
    return new Intl.NumberFormat(undefined, { maximumFractionDigits: maxFractionDigits }).format(value);
  }
}

export function formatWaterShort(ml: number, cfg: WaterConfig): string {
  const unit = resolveWaterUnit(cfg.unit);
  if (unit === 'liters' && ml < 1000) return `${Math.round(ml)} ml`;
  if (unit === 'liters') return `${formatLocaleNumber(ml / 1000, 2)} L`;
  if (unit === 'ounces') {
    const oz = ml / ML_PER_OUNCE;
    return `${formatLocaleNumber(oz, oz < 10 ? 1 : 0)} oz`;
  }
  const glasses = ml / Math.max(1, cfg.glassMl);
  return `${formatLocaleNumber(glasses, 1)} ${Math.abs(glasses - 1) <= 0.05 ? 'glass' : 'glasses'}`;
}

function waterUnitMl(word: string, cfg: WaterConfig): number | null {
  const rows: [string[], number][] = [
    [['ml', 'mls', 'milliliter', 'milliliters', 'millilitre', 'millilitres'], 1],
    [['cl'], 10],
    [['dl'], 100],
    [['l', 'lt', 'ltr', 'liter', 'liters', 'litre', 'litres'], 1000],
    [['oz', 'fl oz', 'floz', 'ounce', 'ounces'], ML_PER_OUNCE],
    [['cup', 'cups'], 236.6],
    [['glass', 'glasses', 'bardak'], cfg.glassMl],
    [['bottle', 'bottles', 'şişe', 'sise'], cfg.bottleMl],
  ];
  return rows.find(([words]) => words.includes(word))?.[1] ?? null;
}

function readWater(text: string, cfg: WaterConfig, needUnit: boolean): number | null {
  const m = /^(\d+(?:[.,]\d+)?|[.,]\d+) *([\p{L}. ]*?)\.?$/u.exec(text.toLowerCase().trim());
  if (!m) return null;
  const number = Number(m[1].replace(',', '.'));
  const word = m[2].trim();
  let ml: number;
  if (word) {
    const per = waterUnitMl(word, cfg);
    if (per === null) return null;
    ml = number * per;
  } else {
    if (needUnit) return null;
    const unit = resolveWaterUnit(cfg.unit);
    ml = unit === 'glasses' ? number * cfg.glassMl : unit === 'ounces' ? number * ML_PER_OUNCE : number <= 5 ? number * 1000 : number;
  }
  const rounded = Math.round(ml);
  return rounded >= 1 && rounded <= 5000 ? rounded : null;
}

export function parseWaterAmount(text: string, cfg: WaterConfig): number | null {
  return readWater(text, cfg, false);
}

export function parseWaterWithUnit(text: string, cfg: WaterConfig): number | null {
  return readWater(text, cfg, true);
}

export function formatDuration(secs: number): string {
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  const s = Math.round(secs % 60);
  const parts = [h ? `${h} h` : '', m ? `${m} min` : '', s ? `${s} s` : ''].filter(Boolean);
  return parts.length ? parts.join(' ') : '0 s';
}

const DURATION_UNITS: Record<string, number> = {
  h: 3600, hr: 3600, hrs: 3600, hour: 3600, hours: 3600, sa: 3600, saat: 3600,
  m: 60, min: 60, mins: 60, minute: 60, minutes: 60, dk: 60, dak: 60, dakika: 60,
  s: 1, sec: 1, secs: 1, second: 1, seconds: 1, sn: 1, saniye: 1,
};

export function parseDuration(text: string): { secs: number; label: string; explicit: boolean } | null {
  let work = ` ${text.trim()} `;
  let total = 0;
  let found = false;
  let explicit = false;
  const cut = (m: RegExpExecArray) => {
    work = work.slice(0, m.index) + ' ' + work.slice(m.index + m[0].length);
  };
  for (let m; (m = /(?<=\s)(\d+):([0-5]\d)(?::([0-5]\d))?(?=\s)/.exec(work)); ) {
    total += m[3] === undefined ? Number(m[1]) * 60 + Number(m[2]) : Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
    found = explicit = true;
    cut(m);
  }
  for (let m; (m = /(?<=\s)(\d+(?:[.,]\d+)?) *([a-zA-Z]+)(?=\s)/.exec(work)); ) {
    const per = DURATION_UNITS[m[2].toLowerCase()];
    if (per === undefined) break;
    total += Math.round(Number(m[1].replace(',', '.')) * per);
    found = explicit = true;
    cut(m);
  }
  if (!found) {
    const m = /(?<=\s)(\d+(?:[.,]\d+)?)(?=\s)/.exec(work);
    if (m) {
      total += Math.round(Number(m[1].replace(',', '.')) * 60);
      found = true;
      cut(m);
    }
  }
  if (!found || total < 1 || total > 86400) return null;
  let label = work.replace(/\s+/g, ' ').trim();
  label = label.replace(/^(?:for|timer|sonra) /iu, '').replace(/ (?:for|timer|için)$/iu, '').trim();
  const first = label.codePointAt(0);
  if (first !== undefined) {
    const ch = String.fromCodePoint(first);
    label = ch.toUpperCase() + label.slice(ch.length);
  }
  return { secs: total, label, explicit };
}

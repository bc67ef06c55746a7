// Time and clock texts shared by the pages. Times are Unix seconds unless a
// name says otherwise; "local" means the computer's time zone. Times of day and
// dates use the browser's own locale (numbers follow the locale store, see
// duration.ts). The day starts at 04:00 local time, as it does in the back end.

const pad2 = (n: number) => String(n).padStart(2, '0');
const nowSeconds = () => Date.now() / 1000;

// Digits of any script, as a keyboard or an input method gives them, read as 0-9.
function latinDigits(text: string): string {
  const isDigit = (cp: number) => cp >= 0 && /\p{Nd}/u.test(String.fromCodePoint(cp));
  return text.replace(/\p{Nd}/gu, (digit) => {
    const cp = digit.codePointAt(0)!;
    let start = cp;
    while (isDigit(start - 1)) start--;
    return String((cp - start) % 10);
  });
}

// Day-period marks are compared without case, dots or spaces ("p.m." is "pm").
const compactMark = (mark: string) => mark.toLocaleLowerCase().replace(/[.\s]/gu, '');

const periodCache = new Map<string, { am: Set<string>; pm: Set<string> }>();

/** The marks that say before or after noon: the English ones and the locale's own. */
function dayPeriods(tag: string | undefined): { am: Set<string>; pm: Set<string> } {
  const key = tag ?? '';
  let marks = periodCache.get(key);
  if (marks) return marks;
  marks = { am: new Set(['a', 'am']), pm: new Set(['p', 'pm']) };
  try {
    const format = new Intl.DateTimeFormat(tag, { hour: 'numeric', hourCycle: 'h12' });
    const mark = (hour: number) => format.formatToParts(new Date(2000, 0, 1, hour)).find((part) => part.type === 'dayPeriod')?.value;
    const am = mark(1);
    const pm = mark(13);
    if (am && pm && compactMark(am) !== compactMark(pm)) {
      marks.am.add(compactMark(am));
      marks.pm.add(compactMark(pm));
    }
  } catch {
    // An unknown tag leaves the English marks.
  }
  periodCache.set(key, marks);
  return marks;
}

/**
 * The minute of the day for a time as a person types it, else null: "14:11",
 * "9:05", "14.11", "14h11", digits alone as on a clock ("0930", "930", "1411";
 * "14" or "9" is the full hour), and a 12-hour time with a day-period mark
 * before or after it ("2:11 pm", "2pm", "12:30 a.m.", the locale's own marks).
 * `tag` names the locale whose marks count besides the English ones.
 */
export function parseTimeOfDay(text: string, tag?: string): number | null {
  const typed = latinDigits(text.normalize('NFKC')).trim();
  const match = /^(\D*?)\s*(?:(\d{1,2})\s*[:.h]\s*(\d{2})|(\d{1,4}))\s*(\D*)$/iu.exec(typed);
  if (!match) return null;
  const [, before, sepHour, sepMinute, digits, after] = match;
  let hour: number;
  let minute: number;
  if (digits !== undefined) {
    if (digits.length <= 2) {
      hour = Number(digits);
      minute = 0;
    } else {
      hour = Number(digits.slice(0, -2));
      minute = Number(digits.slice(-2));
    }
  } else {
    hour = Number(sepHour);
    minute = Number(sepMinute);
  }
  if (minute >= 60) return null;
  const mark = compactMark(before + after);
  // "9h" writes 9:00 the French way.
  if (mark === '' || (mark === 'h' && before.trim() === '')) return hour < 24 ? hour * 60 + minute : null;
  if (before.trim() !== '' && after.trim() !== '') return null;
  const { am, pm } = dayPeriods(tag);
  const afternoon = pm.has(mark);
  if (!afternoon && !am.has(mark)) return null;
  if (hour > 12 || (afternoon && hour === 0)) return null;
  return ((hour % 12) + (afternoon ? 12 : 0)) * 60 + minute;
}

export function minutesFromNow(minutes: number, nowMs: number = Date.now()): number {
  return Math.round(nowMs / 1000) + Math.round(minutes * 60);
}

/** The next time the clock shows a minute of the day: today, or tomorrow when that is not after now. */
export function nextClockTime(minute: number, now: number = nowSeconds()): number {
  const nowMs = now * 1000;
  const at = new Date(nowMs);
  at.setHours(Math.floor(minute / 60), minute % 60, 0, 0);
  if (at.getTime() <= nowMs) {
    at.setDate(at.getDate() + 1);
    at.setHours(Math.floor(minute / 60), minute % 60, 0, 0);
  }
  return Math.round(at.getTime() / 1000);
}

/** The distance from `value` to the next multiple of `period` counted from `origin`: 1 to the period. */
export function untilNextMultiple(value: number, period: number, origin = 0): number {
  const into = (((value - origin) % period) + period) % period;
  return period - into;
}

export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const rest = s % 60;
  return hours >= 1 ? `${hours}:${pad2(minutes)}:${pad2(rest)}` : `${minutes}:${pad2(rest)}`;
}

function timeOf(date: Date): string {
  return date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

/** Local clock time, "3:45 PM" or "15:45" by the browser's locale. */
export function formatTimeOfDay(seconds: number): string {
  return timeOf(new Date(seconds * 1000));
}

export function formatMinuteOfDay(minutes: number): string {
  const date = new Date(2000, 0, 1, Math.floor(minutes / 60) % 24, Math.floor(minutes) % 60);
  return timeOf(date);
}

/** 04:00 of the date's local day, or of the next day when that is not after the date. */
export function nextDayBoundary(date: Date): Date {
  const boundary = new Date(date.getTime());
  boundary.setHours(4, 0, 0, 0);
  if (boundary.getTime() <= date.getTime()) {
    boundary.setDate(boundary.getDate() + 1);
    boundary.setHours(4, 0, 0, 0);
  }
  return boundary;
}

/** The Unix second of the next 04:00 as seen from `now`. */
export function nextDayBoundarySeconds(now: number = nowSeconds()): number {
  return Math.round(nextDayBoundary(new Date(now * 1000)).getTime() / 1000);
}

export function formatUntil(seconds: number, now: number = nowSeconds()): string {
  if (seconds === nextDayBoundarySeconds(now)) return 'until tomorrow';
  return `until ${formatTimeOfDay(seconds)}`;
}

/** Whole local calendar days from `from`'s date to `to`'s date. */
function dayDifference(from: Date, to: Date): number {
  const a = Date.UTC(from.getFullYear(), from.getMonth(), from.getDate());
  const b = Date.UTC(to.getFullYear(), to.getMonth(), to.getDate());
  return Math.round((b - a) / 86_400_000);
}

export function formatDueIn(seconds: number, now: number = nowSeconds()): string {
  const d = seconds - now;
  if (d <= 0) return 'now';
  if (d < 60) return 'in under a minute';
  if (d < 5400) return `in ${Math.round(d / 60)} min`;
  const at = new Date(seconds * 1000);
  const time = timeOf(at);
  const days = dayDifference(new Date(now * 1000), at);
  if (days === 0) return `at ${time}`;
  if (days === 1) return `tomorrow at ${time}`;
  const date = at.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
  return `${date} at ${time}`;
}

export function formatAgo(seconds: number, now: number = nowSeconds()): string {
  const d = now - seconds;
  if (d < 60) return 'just now';
  if (d < 3600) return `${Math.floor(d / 60)} min ago`;
  const then = new Date(seconds * 1000);
  const today = new Date(now * 1000);
  const days = dayDifference(then, today);
  if (days === 0) return timeOf(then);
  if (days === 1) return 'Yesterday';
  if (d < 518_400) return then.toLocaleDateString(undefined, { weekday: 'short' });
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
  if (then.getFullYear() !== today.getFullYear()) options.year = 'numeric';
  return then.toLocaleDateString(undefined, options);
}

// Time and clock texts shared by the pages. Times are Unix seconds unless a
// name says otherwise; "local" means the computer's time zone. Times of day and
// dates use the browser's own locale (numbers follow the locale store, see
// duration.ts). The day starts at 04:00 local time, as it does in the back end.

const pad2 = (n: number) => String(n).padStart(2, '0');
const nowSeconds = () => Date.now() / 1000;

/** A minute of the day as "HH:MM", taken modulo a day. */
export function formatClockMinutes(minutes: number): string {
  const m = ((Math.round(minutes) % 1440) + 1440) % 1440;
  return `${pad2(Math.floor(m / 60))}:${pad2(m % 60)}`;
}

/** The minute of the day for "H:MM" or "HH:MM", else null. */
export function parseClockText(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  if (hour >= 24 || minute >= 60) return null;
  return hour * 60 + minute;
}

export function minutesFromNow(minutes: number, nowMs: number = Date.now()): number {
  return Math.round(nowMs / 1000) + Math.round(minutes * 60);
}

/** The next time the clock shows `text`: today, or tomorrow when that is not after now. */
export function nextClockTime(text: string, now: number = nowSeconds()): number | null {
  const minute = parseClockText(text);
  if (minute === null) return null;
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

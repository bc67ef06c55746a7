// The Stats tab's arithmetic: the day windows, totals, streaks and chart ticks
// over the buddy's day records.

export interface DoneTask {
  id: number;
  text: string;
  done: boolean;
  focusSecs: number;
  focusRounds: number;
  doneAt: number;
}

/** One buddy day as `buddy_stats` answers it. */
export interface DayRecord {
  day: string;
  focusRounds: number;
  focusMinutes: number;
  waterMl: number;
  waterGoalMl: number;
  morning: boolean | null;
  evening: boolean | null;
  remindersDone: number;
  tasksDone: number;
  tasks: DoneTask[];
}

/** A day of a window; `missing` when Purrlocke kept no record of it. */
export interface FilledDay extends DayRecord {
  missing: boolean;
}

export interface Totals {
  focusMinutes: number;
  focusRounds: number;
  waterMl: number;
  remindersDone: number;
  tasksDone: number;
  tracked: number;
  waterDays: number;
  routinesPlanned: number;
  routinesDone: number;
}

const MAX_DAYS = 400;
const pad2 = (n: number) => String(n).padStart(2, '0');

/** Noon of a "YYYY-MM-DD" day, local time; noon keeps daylight-saving changes out of day steps. */
export function dayNoon(day: string): Date {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, (m || 1) - 1, d || 1, 12);
}

export function dayKey(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function emptyDay(day: string, waterGoalMl: number): FilledDay {
  return {
    day,
    focusRounds: 0,
    focusMinutes: 0,
    waterMl: 0,
    waterGoalMl,
    morning: null,
    evening: null,
    remindersDone: 0,
    tasksDone: 0,
    tasks: [],
    missing: true,
  };
}

/** The n days ending with `lastDay`, oldest first, with the days that have no record filled in. */
export function fillDays(records: readonly DayRecord[], lastDay: string, n: number): FilledDay[] {
  const byDay = new Map(records.map((r) => [r.day, r]));
  let goal = records.length > 0 ? records[0].waterGoalMl : 2000;
  const out: FilledDay[] = [];
  for (let k = n - 1; k >= 0; k--) {
    const date = dayNoon(lastDay);
    date.setDate(date.getDate() - k);
    const key = dayKey(date);
    const record = byDay.get(key);
    if (record) {
      goal = record.waterGoalMl;
      out.push({ ...record, missing: false });
    } else {
      out.push(emptyDay(key, goal));
    }
  }
  return out;
}

export function sumDays(days: readonly FilledDay[]): Totals {
  const t: Totals = {
    focusMinutes: 0,
    focusRounds: 0,
    waterMl: 0,
    remindersDone: 0,
    tasksDone: 0,
    tracked: 0,
    waterDays: 0,
    routinesPlanned: 0,
    routinesDone: 0,
  };
  for (const d of days) {
    t.focusMinutes += d.focusMinutes;
    t.focusRounds += d.focusRounds;
    t.waterMl += d.waterMl;
    t.remindersDone += d.remindersDone;
    t.tasksDone += d.tasksDone;
    if (!d.missing) t.tracked += 1;
    if (d.waterGoalMl > 0 && d.waterMl >= d.waterGoalMl) t.waterDays += 1;
    for (const r of [d.morning, d.evening]) {
      if (r === null || r === undefined) continue;
      t.routinesPlanned += 1;
      if (r) t.routinesDone += 1;
    }
  }
  return t;
}

/** The run of days passing the test up to the last day; the last day may fail without breaking it. */
export function currentStreak<T>(days: readonly T[], test: (day: T) => boolean): number {
  let count = 0;
  for (let i = days.length - 1; i >= 0; i--) {
    if (test(days[i])) count += 1;
    else if (i !== days.length - 1) break;
  }
  return count;
}

export function bestStreak<T>(days: readonly T[], test: (day: T) => boolean): number {
  let best = 0;
  let run = 0;
  for (const day of days) {
    run = test(day) ? run + 1 : 0;
    best = Math.max(best, run);
  }
  return best;
}

/** Days from the first record to `lastDay`, both counted, at most 400; 0 without records. */
export function daysSinceFirst(records: readonly DayRecord[], lastDay: string): number {
  if (records.length === 0) return 0;
  const first = dayNoon(records[0].day);
  const last = dayNoon(lastDay);
  const a = Date.UTC(first.getFullYear(), first.getMonth(), first.getDate());
  const b = Date.UTC(last.getFullYear(), last.getMonth(), last.getDate());
  const days = Math.round((b - a) / 86_400_000) + 1;
  return Math.min(MAX_DAYS, Math.max(0, days));
}

/** "45m", "2h", "1h 5m". */
export function formatMinutes(minutes: number): string {
  const t = Math.max(0, Math.round(minutes));
  if (t < 60) return `${t}m`;
  const hours = Math.floor(t / 60);
  const rest = t % 60;
  return rest ? `${hours}h ${rest}m` : `${hours}h`;
}

const browserNumber = new Intl.NumberFormat();

export function countWord(n: number, word: string, plural = word + 's'): string {
  return `${browserNumber.format(n)} ${n === 1 ? word : plural}`;
}

/** A task's focus credit: "25m · 1 round", or empty. */
export function formatTaskFocus(task: { focusSecs: number; focusRounds: number }): string {
  const parts: string[] = [];
  if (task.focusSecs >= 60) parts.push(formatMinutes(task.focusSecs / 60));
  if (task.focusRounds > 0) parts.push(countWord(task.focusRounds, 'round'));
  return parts.join(' · ');
}

/** Evenly spaced ticks from 0 that reach at least `max`. */
export function niceTicks(max: number, steps: readonly number[]): number[] {
  const step = steps.find((s) => s * 4 >= max) ?? steps[steps.length - 1];
  const top = Math.max(step, step * Math.ceil(max / step));
  const ticks: number[] = [];
  for (let v = 0; v <= top + step / 1e6; v += step) ticks.push(Math.round(v * 1e6) / 1e6);
  return ticks;
}

export const focusSteps = [15, 30, 60, 120, 180, 240] as const;
export const taskSteps = [1, 2, 5, 10] as const;
export const waterSteps = {
  liters: [0.25, 0.5, 1, 2],
  glasses: [1, 2, 5, 10],
  ounces: [8, 16, 32, 64],
} as const;

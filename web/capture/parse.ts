// Reading one typed line of the quick-capture window as an ordered list of
// candidates: a task, a note, a reminder, a timer or a drink, in English or
// Turkish. The first reader that recognises the line decides the order.
import {
  formatDuration,
  formatTimeOfDay,
  formatWaterShort,
  parseDuration,
  parseWaterAmount,
  parseWaterWithUnit,
  type WaterConfig,
} from './text';

export type CaptureCandidate =
  | { kind: 'task'; text: string }
  | { kind: 'note'; text: string }
  | { kind: 'water'; ml: number }
  | { kind: 'reminder'; text: string; dueAt: number; relative: boolean; tomorrow: boolean }
  | { kind: 'timer'; secs: number; label: string };

export interface CaptureContext {
  now: Date;
  water: WaterConfig;
}

const task = (text: string): CaptureCandidate => ({ kind: 'task', text });
const note = (text: string): CaptureCandidate => ({ kind: 'note', text });
const water = (ml: number): CaptureCandidate => ({ kind: 'water', ml });
const timer = (secs: number, label: string): CaptureCandidate => ({ kind: 'timer', secs, label });

// A whole word is neither preceded nor followed by a letter or digit of any script.
const B = '(?<![\\p{L}\\p{N}])';
const E = '(?![\\p{L}\\p{N}])';

function upperFirst(text: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const ch = String.fromCodePoint(first);
  return ch.toUpperCase() + text.slice(ch.length);
}

/** The line read as candidates; none for an empty line. */
export function parseCapture(raw: string, ctx: CaptureContext): CaptureCandidate[] {
  const line = raw.trim().replace(/\s+/g, ' ');
  if (line === '') return [];
  return (
    parsePrefixed(line, ctx) ??
    parseClockReminder(line, ctx) ??
    parseRelativeReminder(line, ctx) ??
    parseWaterEntry(line, ctx) ??
    parseTimerEntry(line) ?? [task(line), note(line)]
  );
}

export function parsePrefixed(line: string, ctx: CaptureContext): CaptureCandidate[] | null {
  const taskPrefix = /^(?:\+ |task:|görev:|gorev:) */iu.exec(line);
  if (taskPrefix) {
    const rest = line.slice(taskPrefix[0].length).trim();
    return rest ? [task(rest), note(rest)] : [];
  }
  const notePrefix = /^(?:note:|not:) */iu.exec(line);
  if (notePrefix) {
    const rest = line.slice(notePrefix[0].length).trim();
    return rest ? [note(rest), task(rest)] : [];
  }
  const waterWord = new RegExp(`^(?:water|su)${E} *`, 'iu').exec(line);
  if (waterWord) {
    const rest = line.slice(waterWord[0].length);
    if (rest === '') return [water(ctx.water.glassMl), task(line), note(line)];
    const ml = parseWaterAmount(rest, ctx.water);
    if (ml !== null && ml !== undefined) return [water(ml), task(line), note(line)];
  }
  return null;
}

interface DayWord {
  start: number;
  end: number;
  tomorrow: boolean;
}

export function findDayWord(line: string): DayWord | null {
  const m = new RegExp(`${B}(today|bugün|bugun|tomorrow|yarın|yarin)${E}`, 'iu').exec(line);
  if (!m) return null;
  const word = m[1].toLowerCase();
  return { start: m.index, end: m.index + m[0].length, tomorrow: !['today', 'bugün', 'bugun'].includes(word) };
}

export interface ClockTime {
  start: number;
  end: number;
  hour: number;
  minute: number;
  ampm: 'am' | 'pm' | null;
  literal: boolean;
  colon: boolean;
}

export function findClockTime(line: string, hasDayWord: boolean): ClockTime | null {
  const shape = new RegExp(`${B}(?:(at|@|saat) *)?(\\d{1,2})(?:([:.])([0-5]\\d))?(?: *(am|pm))?(?:(['’])(te|ta|de|da))?${E}`, 'giu');
  let from = 0;
  while (from <= line.length) {
    shape.lastIndex = from;
    const m = shape.exec(line);
    if (!m) return null;
    const [whole, prefix, hourText, sep, minuteText, ampmText, apostrophe] = m;
    const hour = Number(hourText);
    const ampm = ampmText ? (ampmText.toLowerCase() as 'am' | 'pm') : null;
    const accepted =
      (sep === ':' ||
        (sep === '.' && (!!prefix || !!apostrophe)) ||
        !!ampm ||
        !!prefix ||
        !!apostrophe ||
        (minuteText === undefined && hasDayWord)) &&
      (ampm ? hour >= 1 && hour <= 12 : hour <= 23);
    if (accepted) {
      return {
        start: m.index,
        end: m.index + whole.length,
        hour,
        minute: minuteText === undefined ? 0 : Number(minuteText),
        ampm,
        literal: (hourText.length === 2 && hourText.startsWith('0')) || !!ampm || (hour >= 12 && hour <= 23),
        colon: sep === ':',
      };
    }
    from = m.index + hourText.length;
    if (from <= m.index) from = m.index + 1;
  }
  return null;
}

export function stripTimeWords(line: string, time: { start: number; end: number }, day: { start: number; end: number } | null): string {
  const cuts = [time, ...(day ? [day] : [])].sort((a, b) => b.start - a.start);
  let text = line;
  for (const cut of cuts) text = text.slice(0, cut.start) + ' ' + text.slice(cut.end);
  text = text.replace(new RegExp(`${B}(?:at|saat)${E}`, 'giu'), ' ');
  return text.replace(/\s+/g, ' ').trim();
}

function at(base: Date, dayOffset: number, hour: number, minute: number): Date {
  return new Date(base.getFullYear(), base.getMonth(), base.getDate() + dayOffset, hour, minute, 0, 0);
}

export function resolveDueTime(now: Date, time: ClockTime, tomorrowWord: boolean): Date {
  const { minute } = time;
  if (time.ampm || time.literal) {
    const hour = time.ampm ? (time.hour % 12) + (time.ampm === 'pm' ? 12 : 0) : time.hour;
    const today = at(now, 0, hour, minute);
    return tomorrowWord || today <= now ? at(now, 1, hour, minute) : today;
  }
  if (tomorrowWord) return at(now, 1, time.hour <= 6 ? time.hour + 12 : time.hour, minute);
  const choices = [at(now, 0, time.hour, minute), at(now, 0, time.hour + 12, minute), at(now, 1, time.hour, minute)];
  return choices.find((d) => d > now) ?? choices[2];
}

const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function parseClockReminder(line: string, ctx: CaptureContext): CaptureCandidate[] | null {
  const day = findDayWord(line);
  const time = findClockTime(line, day !== null);
  if (!time) return null;
  const text = stripTimeWords(line, time, day);
  if (text === '') return null;
  const due = resolveDueTime(ctx.now, time, day?.tomorrow ?? false);
  const out: CaptureCandidate[] = [
    { kind: 'reminder', text, dueAt: Math.floor(due.getTime() / 1000), relative: false, tomorrow: !sameDay(due, ctx.now) },
  ];
  if (time.colon) {
    const duration = parseDuration(line);
    if (duration) out.push(timer(duration.secs, duration.label));
  }
  out.push(task(line), note(line));
  return out;
}

export function parseRelativeReminder(line: string, ctx: CaptureContext): CaptureCandidate[] | null {
  const english = /^in +(\d+) *(minutes|minute|mins|min|m|hours|hour|hr|h) +(.+)$/iu.exec(line);
  const turkish = english ? null : /^(\d+) ?(dakika|dak|dk|saat|sa) sonra (.+)$/iu.exec(line);
  const m = english ?? turkish;
  if (!m) return null;
  const unit = m[2].toLowerCase();
  const hours = ['h', 'hr', 'hour', 'hours', 'sa', 'saat'].includes(unit);
  const delay = Number(m[1]) * (hours ? 3600 : 60);
  const text = m[3].trim();
  return [
    { kind: 'reminder', text, dueAt: Math.round(ctx.now.getTime() / 1000) + delay, relative: true, tomorrow: false },
    timer(delay, upperFirst(text)),
    task(line),
    note(line),
  ];
}

export function parseWaterEntry(line: string, ctx: CaptureContext): CaptureCandidate[] | null {
  const amount = line.replace(/\s+(?:of water|water|su)$/iu, '');
  const ml = parseWaterWithUnit(amount, ctx.water);
  if (ml === null || ml === undefined) return null;
  return [water(ml), task(line), note(line)];
}

export function parseTimerEntry(line: string): CaptureCandidate[] | null {
  const duration = parseDuration(line);
  if (!duration) return null;
  const t = timer(duration.secs, duration.label);
  if (/^\d/.test(line) && (duration.explicit || /^\d+(?:[.,]\d+)?$/.test(line))) return [t, task(line), note(line)];
  return [task(line), t, note(line)];
}

/** The chip's text, as parts: the label or reminder text is shown in the note font. */
export function candidateLabel(c: CaptureCandidate, ctx: CaptureContext): { lead: string; text: string } {
  switch (c.kind) {
    case 'task':
      return { lead: 'Task', text: '' };
    case 'note':
      return { lead: 'Note', text: '' };
    case 'timer':
      return { lead: `Timer · ${formatDuration(c.secs)}${c.label ? ' · ' : ''}`, text: c.label };
    case 'water':
      return { lead: `Water · ${formatWaterShort(c.ml, ctx.water)}`, text: '' };
    case 'reminder':
      if (c.relative) {
        const minutes = Math.max(1, Math.round((c.dueAt - ctx.now.getTime() / 1000) / 60));
        return { lead: `Reminder · in ${minutes} min · `, text: c.text };
      }
      return { lead: `Reminder · ${c.tomorrow ? 'Tomorrow ' : ''}${formatTimeOfDay(c.dueAt)} · `, text: c.text };
  }
}

/** The command and arguments that add a candidate. */
export function candidateCommand(c: CaptureCandidate): { command: string; args: Record<string, unknown> } {
  switch (c.kind) {
    case 'task':
      return { command: 'buddy_action', args: { action: { type: 'todoAdd', text: c.text } } };
    case 'note':
      return { command: 'notes_save', args: { id: null, text: c.text } };
    case 'water':
      return { command: 'buddy_action', args: { action: { type: 'drink', ml: c.ml } } };
    case 'reminder':
      return { command: 'buddy_action', args: { action: { type: 'addReminder', text: c.text, dueAt: c.dueAt } } };
    case 'timer':
      return { command: 'buddy_action', args: { action: { type: 'timerStart', secs: c.secs, label: c.label } } };
  }
}

import { describe, expect, it } from 'vitest';
import { candidateCommand, candidateLabel, parseCapture, type CaptureCandidate, type CaptureContext } from './parse';
import { defaultWaterConfig } from '@shared/duration';
import { setLocaleInfo, type WaterConfig } from './text';

const water: WaterConfig = { ...defaultWaterConfig };

setLocaleInfo({ tag: 'en-GB', metric: true, fahrenheit: false });

/** 10 June 2026 at the given local hour. */
const day = (hour: number, minute = 0, offset = 0) => new Date(2026, 5, 10 + offset, hour, minute, 0, 0);
const secs = (d: Date) => Math.floor(d.getTime() / 1000);
const ctx = (now: Date = day(10)): CaptureContext => ({ now, water });

const task = (text: string): CaptureCandidate => ({ kind: 'task', text });
const note = (text: string): CaptureCandidate => ({ kind: 'note', text });
const reminder = (text: string, due: Date, tomorrow = false): CaptureCandidate => ({
  kind: 'reminder',
  text,
  dueAt: secs(due),
  relative: false,
  tomorrow,
});

describe('reading a line', () => {
  it.each<[string, Date, CaptureCandidate[]]>([
    [
      '15:00 call Omber',
      day(10),
      [reminder('call Omber', day(15)), { kind: 'timer', secs: 900, label: 'Call Omber' }, task('15:00 call Omber'), note('15:00 call Omber')],
    ],
    ['tomorrow 3 dentist', day(10), [reminder('dentist', day(15, 0, 1), true), task('tomorrow 3 dentist'), note('tomorrow 3 dentist')]],
    ['tomorrow 9 dentist', day(10), [reminder('dentist', day(9, 0, 1), true), task('tomorrow 9 dentist'), note('tomorrow 9 dentist')]],
    ["yarın 3'te toplantı", day(10), [reminder('toplantı', day(15, 0, 1), true), task("yarın 3'te toplantı"), note("yarın 3'te toplantı")]],
    ['at 7 gym', day(20), [reminder('gym', day(7, 0, 1), true), task('at 7 gym'), note('at 7 gym')]],
    ['today 5 call', day(18), [reminder('call', day(5, 0, 1), true), task('today 5 call'), note('today 5 call')]],
    ['saat 9.30 toplantı', day(10), [reminder('toplantı', day(21, 30)), task('saat 9.30 toplantı'), note('saat 9.30 toplantı')]],
    ['12am x', day(10), [reminder('x', day(0, 0, 1), true), task('12am x'), note('12am x')]],
    ['00:30 x', day(10), [reminder('x', day(0, 30, 1), true), { kind: 'timer', secs: 30, label: 'X' }, task('00:30 x'), note('00:30 x')]],
    ['tomorrow buy 2 apples', day(10), [reminder('buy apples', day(14, 0, 1), true), task('tomorrow buy 2 apples'), note('tomorrow buy 2 apples')]],
  ])('%j at %s', (line, now, candidates) => {
    expect(parseCapture(line, ctx(now))).toEqual(candidates);
  });

  it.each<[string, CaptureCandidate[]]>([
    ['5 min tea', [{ kind: 'timer', secs: 300, label: 'Tea' }, task('5 min tea'), note('5 min tea')]],
    ['25', [{ kind: 'timer', secs: 1500, label: '' }, task('25'), note('25')]],
    ['25 tea', [task('25 tea'), { kind: 'timer', secs: 1500, label: 'Tea' }, note('25 tea')]],
    ['330 ml', [{ kind: 'water', ml: 330 }, task('330 ml'), note('330 ml')]],
    ['2 glasses of water', [{ kind: 'water', ml: 500 }, task('2 glasses of water'), note('2 glasses of water')]],
    ['water', [{ kind: 'water', ml: 250 }, task('water'), note('water')]],
    ['water 2', [{ kind: 'water', ml: 2000 }, task('water 2'), note('water 2')]],
    ['su 2 bardak', [{ kind: 'water', ml: 500 }, task('su 2 bardak'), note('su 2 bardak')]],
    ['water 9000 ml', [task('water 9000 ml'), note('water 9000 ml')]],
    ['note: buy milk', [note('buy milk'), task('buy milk')]],
    ['Task:   pay rent ', [task('pay rent'), note('pay rent')]],
    ['görev: ödev', [task('ödev'), note('ödev')]],
    ['task:', []],
    ['+buy', [task('+buy'), note('+buy')]],
    ['+ buy', [task('buy'), note('buy')]],
    ['9.30 standup', [task('9.30 standup'), { kind: 'timer', secs: 558, label: 'Standup' }, note('9.30 standup')]],
    ['tomorrow call mom', [task('tomorrow call mom'), note('tomorrow call mom')]],
    ['  spaced    out  ', [task('spaced out'), note('spaced out')]],
    ['', []],
  ])('%j', (line, candidates) => {
    expect(parseCapture(line, ctx())).toEqual(candidates);
  });

  it.each<[string, number, string]>([
    ['in 20 min stretch', 1200, 'Stretch'],
    ['in 2 h nap now', 7200, 'Nap now'],
    ['10 dk sonra çay', 600, 'Çay'],
    ['1 saat sonra ara', 3600, 'Ara'],
  ])('%j is a reminder after a delay and a timer', (line, delay, label) => {
    const now = day(10);
    const [first, second, ...rest] = parseCapture(line, ctx(now));
    expect(first).toMatchObject({ kind: 'reminder', dueAt: secs(now) + delay, relative: true, tomorrow: false });
    expect(second).toEqual({ kind: 'timer', secs: delay, label });
    expect(rest).toEqual([task(line), note(line)]);
  });
});

describe('chips and commands', () => {
  it.each<[CaptureCandidate, string]>([
    [task('x'), 'Task'],
    [note('x'), 'Note'],
    [{ kind: 'timer', secs: 90, label: '' }, 'Timer · 1 min 30 s'],
    [{ kind: 'timer', secs: 300, label: 'Tea' }, 'Timer · 5 min · Tea'],
    [{ kind: 'water', ml: 330 }, 'Water · 330 ml'],
    [{ kind: 'reminder', text: 'stretch', dueAt: secs(day(10)) + 20, relative: true, tomorrow: false }, 'Reminder · in 1 min · stretch'],
    [{ kind: 'reminder', text: 'stretch', dueAt: secs(day(10)) + 1200, relative: true, tomorrow: false }, 'Reminder · in 20 min · stretch'],
  ])('%j reads %j', (candidate, text) => {
    const label = candidateLabel(candidate, ctx());
    expect(label.lead + label.text).toBe(text);
  });

  it('a reminder at a time names the day when it is tomorrow', () => {
    const due = day(9, 0, 1);
    const label = candidateLabel(reminder('dentist', due, true), ctx());
    expect(label.lead.startsWith('Reminder · Tomorrow ')).toBe(true);
    expect(label.lead).toContain(due.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }));
    expect(label.text).toBe('dentist');
  });

  it.each<[CaptureCandidate, { command: string; args: Record<string, unknown> }]>([
    [task('pay'), { command: 'buddy_action', args: { action: { type: 'todoAdd', text: 'pay' } } }],
    [note('idea'), { command: 'notes_save', args: { id: null, text: 'idea' } }],
    [{ kind: 'water', ml: 330 }, { command: 'buddy_action', args: { action: { type: 'drink', ml: 330 } } }],
    [reminder('call', new Date(1_800_000_000_000)), { command: 'buddy_action', args: { action: { type: 'addReminder', text: 'call', dueAt: 1_800_000_000 } } }],
    [{ kind: 'timer', secs: 60, label: 'Eggs' }, { command: 'buddy_action', args: { action: { type: 'timerStart', secs: 60, label: 'Eggs' } } }],
  ])('%j is added by %j', (candidate, call) => {
    expect(candidateCommand(candidate)).toEqual(call);
  });
});

// A zone with daylight-saving changes, so day steps across them are exercised.
declare const process: { env: Record<string, string | undefined> };
process.env.TZ = 'Europe/Berlin';

import { describe, expect, it } from 'vitest';
import {
  bestStreak,
  countWord,
  currentStreak,
  daysSinceFirst,
  fillDays,
  formatMinutes,
  niceTicks,
  sumDays,
  focusSteps,
  taskSteps,
  type DayRecord,
} from './model';
import { dayRecord } from './fixtures';

const record = dayRecord;

describe('day windows', () => {
  it('fills the days without a record and carries the water goal', () => {
    const records = [record('2025-03-27', { waterGoalMl: 1500 }), record('2025-03-29', { waterGoalMl: 2500 })];
    const days = fillDays(records, '2025-03-31', 7);
    expect(days.map((d) => d.day)).toEqual(['2025-03-25', '2025-03-26', '2025-03-27', '2025-03-28', '2025-03-29', '2025-03-30', '2025-03-31']);
    expect(days.map((d) => d.missing)).toEqual([true, true, false, true, false, true, true]);
    // Before the first recorded day of the window the oldest record's goal holds, then the last one seen.
    expect(days.map((d) => d.waterGoalMl)).toEqual([1500, 1500, 1500, 1500, 2500, 2500, 2500]);
    expect(days[0]).toMatchObject({ focusRounds: 0, morning: null, evening: null, tasks: [] });
  });

  it('without records the goal is 2000 and every day is missing', () => {
    const days = fillDays([], '2025-01-02', 3);
    expect(days.map((d) => [d.day, d.missing, d.waterGoalMl])).toEqual([
      ['2024-12-31', true, 2000],
      ['2025-01-01', true, 2000],
      ['2025-01-02', true, 2000],
    ]);
  });

  it('steps whole days across the autumn change', () => {
    expect(fillDays([], '2025-10-27', 3).map((d) => d.day)).toEqual(['2025-10-25', '2025-10-26', '2025-10-27']);
  });

  it.each([
    [[], '2025-06-10', 0],
    [[record('2025-06-10')], '2025-06-10', 1],
    [[record('2025-03-01')], '2025-03-31', 31],
    [[record('2023-01-01')], '2025-06-10', 400],
  ])('daysSinceFirst %#', (records, last, n) => expect(daysSinceFirst(records as DayRecord[], last as string)).toBe(n));
});

describe('totals', () => {
  it('sums a window and counts tracked days, goal days and routines', () => {
    const records = [
      record('2025-06-08', { focusMinutes: 50, focusRounds: 2, waterMl: 2000, morning: true, evening: false, remindersDone: 1, tasksDone: 3 }),
      record('2025-06-10', { focusMinutes: 25, focusRounds: 1, waterMl: 500, waterGoalMl: 0, morning: null, evening: true }),
    ];
    const totals = sumDays(fillDays(records, '2025-06-10', 7));
    expect(totals).toEqual({
      focusMinutes: 75,
      focusRounds: 3,
      waterMl: 2500,
      remindersDone: 1,
      tasksDone: 3,
      tracked: 2,
      waterDays: 1,
      routinesPlanned: 3,
      routinesDone: 2,
    });
  });
});

describe('streaks', () => {
  const test = (d: number) => d > 0;
  it.each([
    ['today without a round keeps yesterday’s streak', [1, 1, 1, 0], 3, 3],
    ['today counts', [0, 1, 1], 2, 2],
    ['a failing day before yesterday ends it', [1, 1, 0, 1, 0], 1, 2],
    ['nothing', [0, 0], 0, 0],
    ['no days', [], 0, 0],
    ['longest run in the middle', [1, 1, 1, 1, 0, 1, 1], 2, 4],
  ])('%s', (_name, days, current, best) => {
    expect(currentStreak(days, test)).toBe(current);
    expect(bestStreak(days, test)).toBe(best);
  });
});

describe('texts and ticks', () => {
  it.each([
    [45, '45m'],
    [0, '0m'],
    [-3, '0m'],
    [59.6, '1h'],
    [120, '2h'],
    [65, '1h 5m'],
  ])('formatMinutes(%s) = %s', (m, text) => expect(formatMinutes(m)).toBe(text));

  it.each([
    [1, 'round', undefined, '1 round'],
    [0, 'round', undefined, '0 rounds'],
    [2, 'day', undefined, '2 days'],
    [1234, 'task', undefined, '1,234 tasks'],
    [3, 'glass', 'glasses', '3 glasses'],
  ])('countWord(%s, %s)', (n, word, plural, text) => expect(countWord(n, word, plural)).toBe(text));

  it.each([
    [50, focusSteps, [0, 15, 30, 45, 60]],
    [0, focusSteps, [0, 15]],
    [60, focusSteps, [0, 15, 30, 45, 60]],
    [61, focusSteps, [0, 30, 60, 90]],
    [1000, focusSteps, [0, 240, 480, 720, 960, 1200]],
    [3, taskSteps, [0, 1, 2, 3]],
    [0.6, [0.25, 0.5, 1, 2], [0, 0.25, 0.5, 0.75]],
  ])('niceTicks(%s)', (max, steps, ticks) => expect(niceTicks(max, steps)).toEqual(ticks));
});

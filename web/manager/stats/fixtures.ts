// Day records for the Stats tab's tests and page previews.
import type { DayRecord } from './model';

export function dayRecord(day: string, more: Partial<DayRecord> = {}): DayRecord {
  return {
    day,
    focusRounds: 0,
    focusMinutes: 0,
    waterMl: 0,
    waterGoalMl: 2000,
    morning: null,
    evening: null,
    remindersDone: 0,
    tasksDone: 0,
    tasks: [],
    ...more,
  };
}

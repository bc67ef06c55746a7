// Buddy views for the Today tab's tests and page previews.
import type { BuddyView, FocusSummary, Stopwatch, Timer, Todo } from './types';

export function focusSummary(more: Partial<FocusSummary> = {}): FocusSummary {
  return { phase: null, paused: false, endsAt: null, left: 0, rounds: 0, minutes: 0, todo: null, ...more };
}

export function timer(id: number, more: Partial<Timer> = {}): Timer {
  return { id, label: '', secs: 300, endsAt: null, left: 300, done: false, ...more };
}

export function todo(id: number, text: string, more: Partial<Todo> = {}): Todo {
  return { id, text, done: false, focusSecs: 0, focusRounds: 0, doneAt: 0, ...more };
}

export function stopwatch(more: Partial<Stopwatch> = {}): Stopwatch {
  return { elapsedMs: 0, since: null, laps: [], ...more };
}

export function buddyView(more: Partial<BuddyView> = {}): BuddyView {
  return {
    water: { ml: 0, drinks: [], next: null, paceMl: null, everyMin: 0 },
    reminders: [],
    todos: [],
    morning: { steps: [], finished: false, due: false },
    evening: { steps: [], finished: false, due: false },
    focus: focusSummary(),
    timers: [],
    stopwatch: stopwatch(),
    atComputer: null,
    waiting: 0,
    missed: [],
    unposted: [],
    ...more,
  };
}

// The buddy view as the back end answers `buddy_view` and `buddy_action` and
// pushes it with `buddy-changed`, and the actions the Today tab sends.

export interface Drink {
  id: number;
  at: number;
  ml: number;
}

export interface Reminder {
  id: number;
  text: string;
  dueAt: number;
}

export interface Todo {
  id: number;
  text: string;
  done: boolean;
  focusSecs: number;
  focusRounds: number;
  doneAt?: number;
}

export interface RoutineView {
  steps: { label: string; done: boolean }[];
  finished: boolean;
  due: boolean;
}

export type FocusPhase = 'focus' | 'break' | 'longBreak';

export interface FocusSummary {
  phase: FocusPhase | null;
  paused: boolean;
  endsAt: number | null;
  left: number;
  rounds: number;
  minutes: number;
  todo: number | null;
}

export interface Timer {
  id: number;
  label: string;
  secs: number;
  endsAt: number | null;
  left: number;
  done: boolean;
}

export interface Stopwatch {
  elapsedMs: number;
  since: number | null;
  laps: number[];
}

export interface BuddyView {
  water: { ml: number; drinks: Drink[]; next: number | null; paceMl: number | null; everyMin: number };
  reminders: Reminder[];
  todos: Todo[];
  morning: RoutineView;
  evening: RoutineView;
  focus: FocusSummary;
  timers: Timer[];
  stopwatch: Stopwatch;
  atComputer: { since: number; breakAfterMin: number } | null;
  waiting: number;
  missed: { kind: string; id?: number }[];
  /** Of the missed: those whose notification could not be posted. */
  unposted?: { kind: string; id?: number }[];
}

export type RoutineKind = 'morning' | 'evening';

/** One change to the buddy book, in the object form `buddy_action` reads. */
export type BuddyAction =
  | { type: 'addReminder'; text: string; dueAt: number }
  | { type: 'doneReminder'; id: number }
  | { type: 'drink'; ml: number }
  | { type: 'removeDrink'; id: number }
  | { type: 'checkStep'; routine: RoutineKind; step: number; done: boolean }
  | { type: 'focusStart' | 'focusPause' | 'focusResume' | 'focusStop' }
  | { type: 'timerStart'; secs: number; label: string }
  | { type: 'timerPause' | 'timerResume' | 'timerRestart' | 'timerRemove'; id: number }
  | { type: 'timerAdd'; id: number; secs: number }
  | { type: 'stopwatchStart' | 'stopwatchPause' | 'stopwatchLap' | 'stopwatchReset' }
  | { type: 'todoAdd'; text: string }
  | { type: 'todoEdit'; id: number; text: string }
  | { type: 'todoCheck'; id: number; done: boolean }
  | { type: 'todoRemove'; id: number }
  | { type: 'todoMove'; id: number; index: number }
  | { type: 'focusLink'; id: number | null }
  | { type: 'focusOn'; id: number }
  | { type: 'forgetTask'; day: string; id: number | null };

/** Runs one action: the new view on success; on failure an error toast and nothing. */
export type Act = (action: BuddyAction) => Promise<BuddyView | null>;

/** Lays a part over the settings, keeps it at once and sends the whole record. */
export type Update = (part: Partial<import('../types').Settings>) => void;

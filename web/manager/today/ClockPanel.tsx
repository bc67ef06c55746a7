// The Today tab's Clock panel: focus rounds, countdown timers and the
// stopwatch, each a view of the buddy view with its buttons sending actions.
import { useEffect, useRef, useState } from 'preact/hooks';
import { DELIVERY_ICONS } from '@shared/care-icons';
import { formatStopwatch, lapRows, parseTimerText, timerTitle } from '@shared/duration';
import { PixelIcon } from '@shared/PixelIcon';
import { popupMenu, separator, type MenuEntry } from '@shared/shell-ops';
import { useNow, useNowSeconds } from '@shared/ticker';
import { formatCountdown } from '@shared/time';
import { countWord, formatMinutes } from '../stats/model';
import type { Settings } from '../types';
import { Panel, Segmented } from '../widgets/widgets';
import { stopwatchIcon } from './icons';
import type { Act, BuddyView, FocusSummary, Stopwatch, Timer } from './types';

export type ClockView = 'focus' | 'timer' | 'stopwatch';

export function focusConfig(settings: Settings) {
  const f = (settings.focus ?? {}) as Partial<{ workMin: number; breakMin: number; longBreakMin: number; longEvery: number }>;
  return { workMin: f.workMin ?? 25, breakMin: f.breakMin ?? 5, longBreakMin: f.longBreakMin ?? 15, longEvery: f.longEvery ?? 4 };
}

export function runningFlags(view: BuddyView): Record<ClockView, boolean> {
  return { focus: view.focus.phase !== null, timer: view.timers.length > 0, stopwatch: view.stopwatch.since !== null };
}

export function initialClockView(view: BuddyView): ClockView {
  if (view.timers.some((t) => t.done)) return 'timer';
  const flags = runningFlags(view);
  return flags.focus ? 'focus' : flags.timer ? 'timer' : flags.stopwatch ? 'stopwatch' : 'focus';
}

/** Seconds the focus clock shows: what is left when paused, a whole round when idle, else up to the phase's end. */
export function focusSeconds(f: FocusSummary, workMin: number, now: number): number {
  if (f.paused) return f.left;
  if (f.endsAt === null) return workMin * 60;
  return f.endsAt - now;
}

export function focusStatus(f: FocusSummary, workMin: number): string {
  if (f.phase === null) return `${workMin}-minute rounds`;
  if (f.paused) return 'Paused';
  return f.phase === 'focus' ? 'Focusing' : f.phase === 'break' ? 'On a break' : 'On a long break';
}

export function focusFooter(rounds: number, minutes: number): string {
  if (rounds === 0 && minutes === 0) return 'No focus rounds yet today';
  return `${countWord(rounds, 'round')} today, ${formatMinutes(minutes)} focused`;
}

async function choose(items: MenuEntry[]): Promise<string | null> {
  try {
    return await popupMenu(items);
  } catch {
    return null;
  }
}

function WorkingOn({ view, act }: { view: BuddyView; act: Act }) {
  const open = view.todos.filter((t) => !t.done);
  const linked = open.find((t) => t.id === view.focus.todo);
  const [menu, setMenu] = useState(false);
  const show = async () => {
    const items: MenuEntry[] = open.map((t) => ({ kind: 'check', id: `todo-${t.id}`, text: t.text, checked: t.id === view.focus.todo }));
    if (open.length > 0) items.push(separator);
    items.push({ kind: 'check', id: 'todo-none', text: 'Nothing in particular', checked: view.focus.todo === null });
    setMenu(true);
    const choice = await choose(items);
    setMenu(false);
    if (choice === 'todo-none') void act({ type: 'focusLink', id: null });
    else if (choice?.startsWith('todo-')) void act({ type: 'focusLink', id: Number(choice.slice(5)) });
  };
  const text = linked ? linked.text : 'Nothing in particular';
  return (
    <div class="focus__working">
      <span class="focus__working-label">Working on</span>
      <div class={menu ? 'ase-dropdown is-open' : 'ase-dropdown'}>
        <button type="button" class="ase-dropdown__main" title="Working on" aria-label="Working on" onClick={show}>
          <span class="focus__working-text">{text}</span>
        </button>
        <button type="button" class="ase-dropdown__arrow" title="Working on" aria-label="Working on" onClick={show} />
      </div>
    </div>
  );
}

export function FocusView({ view, settings, act }: { view: BuddyView; settings: Settings; act: Act }) {
  const f = view.focus;
  const { workMin } = focusConfig(settings);
  const running = f.phase !== null && !f.paused;
  const now = useNowSeconds(running);
  const slowNow = useNowSeconds(view.atComputer !== null, 30);
  const phase = f.phase ?? 'idle';
  const tomatoes = Math.min(8, f.rounds);
  return (
    <div class={`focus focus--${phase}${f.paused ? ' is-paused' : ''}`}>
      <div class="focus__time" role="timer">
        {formatCountdown(focusSeconds(f, workMin, now))}
      </div>
      <div class="focus__status">{focusStatus(f, workMin)}</div>
      <WorkingOn view={view} act={act} />
      {view.atComputer && (
        <div class="focus__computer">
          <span>{formatMinutes(Math.max(0, Math.floor((slowNow - view.atComputer.since) / 60)))} at the computer</span>
          <span class="today-muted">break at {view.atComputer.breakAfterMin}m</span>
        </div>
      )}
      <div class="today-buttons">
        {f.phase === null && (
          <button type="button" class="ase-btn ase-btn--primary" onClick={() => act({ type: 'focusStart' })}>
            Start focus
          </button>
        )}
        {f.phase === 'focus' && !f.paused && (
          <button type="button" class="ase-btn" onClick={() => act({ type: 'focusPause' })}>
            Pause
          </button>
        )}
        {f.phase !== null && f.paused && (
          <button type="button" class="ase-btn ase-btn--primary" onClick={() => act({ type: 'focusResume' })}>
            Resume
          </button>
        )}
        {(f.phase === 'break' || f.phase === 'longBreak') && !f.paused && (
          <button type="button" class="ase-btn ase-btn--primary" onClick={() => act({ type: 'focusStart' })}>
            Focus again
          </button>
        )}
        {f.phase !== null && (
          <button type="button" class="ase-btn" onClick={() => act({ type: 'focusStop' })}>
            Stop
          </button>
        )}
      </div>
      <div class="focus__footer">
        {tomatoes > 0 && (
          <span class="focus__tomatoes" aria-hidden="true">
            {Array.from({ length: tomatoes }, (_, i) => (
              <PixelIcon key={i} icon={DELIVERY_ICONS.tomato} />
            ))}
          </span>
        )}
        <span>{focusFooter(f.rounds, f.minutes)}</span>
      </div>
    </div>
  );
}

export function timerLeft(t: Timer, now: number): number {
  if (t.done) return 0;
  if (t.endsAt !== null) return Math.max(0, t.endsAt - now);
  return t.left;
}

export function TimerRow({ timer: t, now, act }: { timer: Timer; now: number; act: Act }) {
  const running = !t.done && t.endsAt !== null;
  const left = timerLeft(t, now);
  const progress = t.done ? 100 : Math.min(100, Math.max(0, 100 - (left / Math.max(1, t.secs)) * 100));
  const name = timerTitle(t);
  const cls = t.done ? 'timer-row is-done' : running ? 'timer-row' : 'timer-row is-paused';
  const clear = t.done ? 'Clear' : 'Cancel';
  return (
    <li class={cls}>
      <div class="timer-row__line">
        <span class="timer-row__name" title={name}>
          {name}
        </span>
        <span class="timer-row__time">{t.done ? 'Done' : formatCountdown(left)}</span>
        {t.done && (
          <button type="button" class="ase-minibtn" onClick={() => act({ type: 'timerRestart', id: t.id })}>
            Again
          </button>
        )}
        {running && (
          <button type="button" class="ase-minibtn" onClick={() => act({ type: 'timerPause', id: t.id })}>
            Pause
          </button>
        )}
        {!t.done && !running && (
          <button type="button" class="ase-minibtn" onClick={() => act({ type: 'timerResume', id: t.id })}>
            Resume
          </button>
        )}
        {!t.done && (
          <button type="button" class="ase-minibtn" title="One more minute" onClick={() => act({ type: 'timerAdd', id: t.id, secs: 60 })}>
            +1m
          </button>
        )}
        <button type="button" class="ase-minibtn" title={clear} aria-label={`${clear} ${name}`} onClick={() => act({ type: 'timerRemove', id: t.id })}>
          ×
        </button>
      </div>
      <div class="timer-row__bar">
        <div class="timer-row__fill" style={{ width: `${progress}%` }} />
      </div>
    </li>
  );
}

const PRESETS = [1, 3, 5, 10, 15, 30];

export function TimersView({ view, act }: { view: BuddyView; act: Act }) {
  const anyRunning = view.timers.some((t) => !t.done && t.endsAt !== null);
  const now = useNowSeconds(anyRunning);
  const [text, setText] = useState('');
  const typed = text.trim() !== '';
  const parsed = typed ? parseTimerText(text) : null;
  const start = async (secs: number, label: string) => {
    if (await act({ type: 'timerStart', secs, label })) setText('');
  };
  return (
    <div class="timers">
      {view.timers.length === 0 ? (
        <p class="today-muted">Pick a length, or type one like “5 min tea”.</p>
      ) : (
        <ul class="timer-list">
          {view.timers.map((t) => (
            <TimerRow key={t.id} timer={t} now={now} act={act} />
          ))}
        </ul>
      )}
      <form
        class="timers__form"
        onSubmit={(event) => {
          event.preventDefault();
          if (parsed) void start(parsed.secs, parsed.label);
        }}
      >
        <div class="timers__presets" role="group" aria-label="Start a timer">
          {PRESETS.map((n) => (
            <button key={n} type="button" class="ase-minibtn" title={`Start a ${n}-minute timer`} onClick={() => start(n * 60, '')}>
              {n}m
            </button>
          ))}
        </div>
        <div class="today-form-row">
          <input
            type="text"
            class={typed && !parsed ? 'entry is-invalid' : 'entry'}
            placeholder="5 min tea"
            aria-label="Length and name, like 5 min tea or 1:30"
            title="A length and a name: 7, 7:30, 90s, 1h 30m, 5 min tea"
            aria-invalid={typed && !parsed}
            value={text}
            onInput={(event) => setText(event.currentTarget.value)}
          />
          <button type="submit" class="ase-btn" disabled={!parsed}>
            {parsed ? `Start ${formatCountdown(parsed.secs)}` : 'Start'}
          </button>
        </div>
      </form>
    </div>
  );
}

export function stopwatchShownMs(s: Stopwatch, nowMs: number): number {
  return s.elapsedMs + (s.since !== null ? Math.max(0, nowMs - s.since) : 0);
}

export function StopwatchView({ view, act }: { view: BuddyView; act: Act }) {
  const s = view.stopwatch;
  const running = s.since !== null;
  const nowMs = useNow(running, 100, running ? (s.since as number) - s.elapsedMs : 0);
  const shown = stopwatchShownMs(s, nowMs);
  const cls = running ? 'stopwatch is-running' : shown > 0 ? 'stopwatch is-paused' : 'stopwatch';
  return (
    <div class={cls}>
      <div class="stopwatch__time" role="timer">
        {formatStopwatch(shown)}
      </div>
      <div class="today-buttons">
        {running ? (
          <>
            <button type="button" class="ase-btn" onClick={() => act({ type: 'stopwatchPause' })}>
              Pause
            </button>
            <button type="button" class="ase-btn" onClick={() => act({ type: 'stopwatchLap' })}>
              Lap
            </button>
          </>
        ) : (
          <>
            <button type="button" class="ase-btn ase-btn--primary" onClick={() => act({ type: 'stopwatchStart' })}>
              {shown > 0 ? 'Resume' : 'Start'}
            </button>
            <button type="button" class="ase-btn" disabled={shown === 0} onClick={() => act({ type: 'stopwatchReset' })}>
              Reset
            </button>
          </>
        )}
      </div>
      {s.laps.length > 0 && (
        <ol class="laps" reversed>
          {lapRows(s.laps).map((row) => (
            <li key={row.n} class="laps__row">
              <span>Lap {row.n}</span>
              <span class="laps__lap">{formatStopwatch(row.lap)}</span>
              <small class="laps__total">{formatStopwatch(row.total)}</small>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

export function ClockPanel(props: { view: BuddyView; settings: Settings; act: Act; onSettings: () => void }) {
  const { view } = props;
  const [selected, setSelected] = useState<ClockView>(() => initialClockView(view));
  const doneCount = view.timers.filter((t) => t.done).length;
  const lastDone = useRef<number | null>(null);
  useEffect(() => {
    if (doneCount > 0 && doneCount !== lastDone.current) setSelected('timer');
    lastDone.current = doneCount;
  }, [doneCount]);
  const flags = runningFlags(view);
  return (
    <Panel icon={stopwatchIcon} title="Clock" className="clock-panel" onSettings={props.onSettings}>
      <div class="panel__body">
        <Segmented
          label="Clock"
          value={selected}
          options={[
            { value: 'focus', label: 'Focus', marker: flags.focus },
            { value: 'timer', label: 'Timer', marker: flags.timer },
            { value: 'stopwatch', label: 'Stopwatch', marker: flags.stopwatch },
          ]}
          onChange={(v) => setSelected(v as ClockView)}
        />
        {selected === 'focus' && <FocusView view={view} settings={props.settings} act={props.act} />}
        {selected === 'timer' && <TimersView view={view} act={props.act} />}
        {selected === 'stopwatch' && <StopwatchView view={view} act={props.act} />}
      </div>
    </Panel>
  );
}

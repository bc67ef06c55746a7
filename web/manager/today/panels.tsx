// The Today tab's Tasks, Reminders, Routines and Water panels. Each reads the
// buddy view and the settings and sends every change as one buddy action.
import { useEffect, useRef, useState } from 'preact/hooks';
import { DELIVERY_ICONS } from '@shared/care-icons';
import {
  formatLocaleNumber,
  formatWaterOfGoal,
  formatWaterShort,
  glassesRatio,
  parseWaterAmount,
  resolveWaterUnit,
  waterAmountNumber,
  waterConfigOf,
  waterPaceStatus,
  waterUnitWord,
  type WaterConfig,
} from '@shared/duration';
import { PixelIcon } from '@shared/PixelIcon';
import { captureHotkeyText } from '@shared/platform';
import { popupMenu, separator, type MenuEntry } from '@shared/shell-ops';
import { useNowSeconds } from '@shared/ticker';
import { formatDueIn, formatMinuteOfDay, formatTimeOfDay, minutesFromNow, nextClockTime, parseTimeOfDay } from '@shared/time';
import { useCaptureKeyWorks } from '../settings/features';
import { formatTaskFocus } from '../stats/model';
import type { Settings } from '../types';
import { Checkbox, Panel, SettingsDialog, TimeEntry, timeErrorText, useCommitField } from '../widgets/widgets';
import { bottleIcon, checklistIcon, glassIcon } from './icons';
import type { Act, BuddyView, Drink, RoutineKind, Todo } from './types';

const TEXT_LIMIT = 120;
export const UNDO_MS = 8000;

async function choose(items: MenuEntry[]): Promise<string | null> {
  try {
    return await popupMenu(items);
  } catch {
    return null;
  }
}

// --- tasks ----------------------------------------------------------------------

export function TaskTextInput({ task, act }: { task: Todo; act: Act }) {
  const field = useCommitField(task.text, (text) => {
    const trimmed = text.trim();
    if (trimmed === '') return false;
    if (trimmed !== task.text) void act({ type: 'todoEdit', id: task.id, text: trimmed });
  });
  // A long task is cut with an ellipsis; its whole text shows on hover.
  return <input type="text" class="task-row__text" aria-label="Task" title={task.text} maxLength={TEXT_LIMIT} {...field} />;
}

export function taskMenu(position: number, openCount: number): MenuEntry[] {
  return [
    { id: 'top', text: 'Move to top', enabled: position > 0 },
    { id: 'up', text: 'Move up', enabled: position > 0 },
    { id: 'down', text: 'Move down', enabled: position < openCount - 1 },
    separator,
    { id: 'delete', text: 'Delete' },
  ];
}

export function TasksPanel({ view, act }: { view: BuddyView; act: Act }) {
  const [text, setText] = useState('');
  // The capture key is named only where pressing it opens Quick capture.
  const captureKey = useCaptureKeyWorks();
  const open = view.todos.filter((t) => !t.done);
  const done = view.todos.length - open.length;
  const add = async () => {
    const trimmed = text.trim();
    if (!trimmed) return;
    if (await act({ type: 'todoAdd', text: trimmed })) setText('');
  };
  const onMenu = async (event: MouseEvent, task: Todo, position: number) => {
    event.preventDefault();
    const choice = await choose(taskMenu(position, open.length));
    if (choice === 'top') void act({ type: 'todoMove', id: task.id, index: 0 });
    else if (choice === 'up') void act({ type: 'todoMove', id: task.id, index: position - 1 });
    else if (choice === 'down') void act({ type: 'todoMove', id: task.id, index: position + 1 });
    else if (choice === 'delete') void act({ type: 'todoRemove', id: task.id });
  };
  return (
    <Panel icon={checklistIcon} title="Tasks" className="tasks-panel">
      <div class="panel__body">
        <form
          class="today-form-row"
          onSubmit={(event) => {
            event.preventDefault();
            void add();
          }}
        >
          <input
            type="text"
            class="entry"
            placeholder="Add a task"
            aria-label="Add a task"
            maxLength={TEXT_LIMIT}
            value={text}
            onInput={(event) => setText(event.currentTarget.value)}
          />
          <button type="submit" class="ase-btn" disabled={text.trim() === ''}>
            Add
          </button>
        </form>
        {view.todos.length === 0 ? (
          <p class="today-muted">
            {captureKey ? `Nothing on the list. Add a task, or capture one with ${captureHotkeyText}.` : 'Nothing on the list. Add a task.'}
          </p>
        ) : (
          <ul class="task-list">
            {view.todos.map((task) => {
              const position = task.done ? -1 : open.indexOf(task);
              const note = formatTaskFocus(task);
              const linked = view.focus.todo === task.id;
              return (
                <li
                  key={task.id}
                  class={task.done ? 'task-row is-done' : 'task-row'}
                  onContextMenu={task.done ? undefined : (event) => onMenu(event, task, position)}
                >
                  <input
                    type="checkbox"
                    checked={task.done}
                    aria-label={`Mark "${task.text}" ${task.done ? 'not done' : 'done'}`}
                    onChange={(event) => act({ type: 'todoCheck', id: task.id, done: event.currentTarget.checked })}
                  />
                  <TaskTextInput task={task} act={act} />
                  {note && <span class="task-row__focus">{note}</span>}
                  {!task.done && (
                    <button
                      type="button"
                      class={linked ? 'task-row__focus-btn is-pressed' : 'task-row__focus-btn'}
                      title="Focus on this"
                      aria-label={`Focus on ${task.text}`}
                      aria-pressed={linked}
                      onClick={() => act({ type: 'focusOn', id: task.id })}
                    >
                      <PixelIcon icon={DELIVERY_ICONS.tomato} scale={1.5} />
                    </button>
                  )}
                  <button
                    type="button"
                    class="today-x"
                    title="Delete"
                    aria-label={`Delete: ${task.text}`}
                    onClick={() => act({ type: 'todoRemove', id: task.id })}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        <div class="panel__footer today-muted">
          {open.length} open · {done} done today
        </div>
      </div>
    </Panel>
  );
}

// --- reminders ------------------------------------------------------------------

export const REMINDER_PRESETS = [
  { minutes: 10, label: 'In 10 minutes' },
  { minutes: 30, label: 'In 30 minutes' },
  { minutes: 60, label: 'In 1 hour' },
  { minutes: 120, label: 'In 2 hours' },
];

export type ReminderWhen = { kind: 'in'; minutes: number } | { kind: 'at'; time: string };

export function whenLabel(when: ReminderWhen): string {
  if (when.kind === 'at') return 'At';
  return REMINDER_PRESETS.find((p) => p.minutes === when.minutes)?.label ?? `In ${when.minutes} minutes`;
}

/** The due time for the choice of when, in Unix seconds; null for a time that cannot be read. */
export function reminderDueAt(when: ReminderWhen, nowMs: number): number | null {
  if (when.kind === 'in') return minutesFromNow(when.minutes, nowMs);
  const minute = parseTimeOfDay(when.time);
  return minute === null ? null : nextClockTime(minute, nowMs / 1000);
}

export function RemindersPanel({ view, act }: { view: BuddyView; act: Act }) {
  const [text, setText] = useState('');
  const [when, setWhen] = useState<ReminderWhen>({ kind: 'in', minutes: 30 });
  const [menu, setMenu] = useState(false);
  const [timeError, setTimeError] = useState<string | null>(null);
  const now = useNowSeconds(true, 20);
  const timeRef = useRef<HTMLInputElement>(null);
  const atMode = when.kind === 'at';
  useEffect(() => {
    if (atMode) timeRef.current?.focus();
  }, [atMode]);
  const canAdd = text.trim() !== '' && (when.kind === 'in' || when.time.trim() !== '');
  const showMenu = async () => {
    setMenu(true);
    const choice = await choose([
      ...REMINDER_PRESETS.map((p) => ({ id: `in-${p.minutes}`, text: p.label })),
      separator,
      { id: 'at', text: 'At a time…' },
    ]);
    setMenu(false);
    if (choice !== null) setTimeError(null);
    if (choice === 'at') setWhen({ kind: 'at', time: '' });
    else if (choice?.startsWith('in-')) setWhen({ kind: 'in', minutes: Number(choice.slice(3)) });
  };
  const add = async () => {
    if (!canAdd) return;
    const dueAt = reminderDueAt(when, Date.now());
    if (dueAt === null) {
      setTimeError(timeErrorText());
      return;
    }
    if (await act({ type: 'addReminder', text, dueAt })) setText('');
  };
  return (
    <Panel icon={DELIVERY_ICONS.bell} title="Reminders" className="reminders-panel">
      <div class="panel__body">
        <form
          class="today-form-row reminders__form time-row"
          onSubmit={(event) => {
            event.preventDefault();
            void add();
          }}
        >
          <input
            type="text"
            class="entry"
            placeholder="Remind me to…"
            aria-label="What to remind you of"
            maxLength={TEXT_LIMIT}
            value={text}
            onInput={(event) => setText(event.currentTarget.value)}
          />
          <div class={menu ? 'ase-dropdown is-open' : 'ase-dropdown'}>
            <button type="button" class="ase-dropdown__main" onClick={showMenu}>
              {whenLabel(when)}
            </button>
            <button type="button" class="ase-dropdown__arrow" aria-label="When" onClick={showMenu} />
          </div>
          {when.kind === 'at' && (
            <TimeEntry
              inputRef={timeRef}
              label="Remind me at"
              text={when.time}
              error={timeError}
              onText={(time) => {
                setTimeError(null);
                setWhen({ kind: 'at', time });
              }}
              onBlur={(time) => {
                // The field shows how it read the time, so a slip is seen before Add.
                const minute = parseTimeOfDay(time);
                if (minute !== null) setWhen({ kind: 'at', time: formatMinuteOfDay(minute) });
                else if (time.trim() !== '') setTimeError(timeErrorText());
              }}
            />
          )}
          <button type="submit" class="ase-btn ase-btn--primary" disabled={!canAdd}>
            Add
          </button>
        </form>
        {view.reminders.length === 0 ? (
          <p class="today-muted">Nothing coming up.</p>
        ) : (
          <ul class="reminder-list">
            {view.reminders.map((r) => {
              const due = r.dueAt <= now;
              const title = due ? 'Done' : 'Remove';
              return (
                <li key={r.id} class={due ? 'reminder-row is-due' : 'reminder-row'}>
                  <span class="reminder-row__text" title={r.text}>
                    {r.text}
                  </span>
                  <span class="reminder-row__when">{due ? 'Due now' : formatDueIn(r.dueAt, now)}</span>
                  <button type="button" class="today-x" title={title} aria-label={`${title}: ${r.text}`} onClick={() => act({ type: 'doneReminder', id: r.id })}>
                    {due ? '✓' : '×'}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </Panel>
  );
}

// --- routines -------------------------------------------------------------------

export interface RoutineConfig {
  enabled: boolean;
  time: number;
  steps: string[];
}

export function routineConfigOf(value: unknown): RoutineConfig {
  const v = (value && typeof value === 'object' ? value : {}) as Partial<RoutineConfig>;
  return { enabled: v.enabled ?? false, time: v.time ?? 0, steps: Array.isArray(v.steps) ? v.steps : [] };
}

const ROUTINES: { kind: RoutineKind; name: string; icon: typeof DELIVERY_ICONS.sun }[] = [
  { kind: 'morning', name: 'Morning', icon: DELIVERY_ICONS.sun },
  { kind: 'evening', name: 'Evening', icon: DELIVERY_ICONS.moon },
];

export function RoutinesPanel(props: { view: BuddyView; settings: Settings; act: Act; onSettings: () => void }) {
  return (
    <Panel icon={DELIVERY_ICONS.sun} title="Routines" className="routines-panel" onSettings={props.onSettings}>
      <div class="panel__body routines">
        {ROUTINES.map(({ kind, name, icon }) => {
          const c = routineConfigOf(props.settings[kind]);
          const v = props.view[kind];
          const ticked = v.steps.filter((s) => s.done).length;
          return (
            <div key={kind} class={c.enabled ? `routine routine--${kind}` : `routine routine--${kind} is-off`}>
              <div class="routine__head">
                <PixelIcon icon={icon} />
                <span class="routine__name">{name}</span>
                <span class="routine__time">{c.enabled ? formatMinuteOfDay(c.time) : 'Off'}</span>
                {!c.enabled ? (
                  <button type="button" class="ase-link routine__setup" onClick={props.onSettings}>
                    Set up
                  </button>
                ) : v.finished ? (
                  <span class="routine__badge is-done">Done</span>
                ) : v.due ? (
                  <span class="routine__badge is-now">Now</span>
                ) : c.steps.length > 0 ? (
                  <span class="routine__count">
                    {ticked} of {c.steps.length}
                  </span>
                ) : null}
              </div>
              {c.enabled && v.steps.length > 0 && (
                <ul class="routine__steps">
                  {v.steps.map((step, i) => (
                    <li key={`${i}-${step.label}`}>
                      <Checkbox checked={step.done} onChange={(done) => props.act({ type: 'checkStep', routine: kind, step: i, done })}>
                        {step.label}
                      </Checkbox>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          );
        })}
      </div>
    </Panel>
  );
}

// --- water ----------------------------------------------------------------------

export function waterStatusText(view: BuddyView, w: WaterConfig, now: number): { text: string; turnOn: boolean } {
  const { ml, next } = view.water;
  if (ml >= w.goalMl) return { text: 'No more reminders today.', turnOn: false };
  if (!w.enabled) return { text: 'Reminders are off.', turnOn: true };
  if (next === null) return { text: `Reminders from ${formatMinuteOfDay(w.from)} to ${formatMinuteOfDay(w.to)}`, turnOn: false };
  if (next <= now) return { text: 'A pet will remind you now.', turnOn: false };
  return { text: `Next reminder ${formatDueIn(next, now)}`, turnOn: false };
}

export function WaterStatusLine(props: { view: BuddyView; water: WaterConfig; now: number; onTurnOn: () => void }) {
  const status = waterStatusText(props.view, props.water, props.now);
  return (
    <span class="water__status">
      {status.text}
      {status.turnOn && (
        <>
          {' '}
          <button type="button" class="ase-link" onClick={props.onTurnOn}>
            Turn on
          </button>
        </>
      )}
    </span>
  );
}

function drinkIcon(drink: Drink, w: WaterConfig) {
  if (drink.ml === w.glassMl) return glassIcon;
  if (drink.ml === w.bottleMl) return bottleIcon;
  return DELIVERY_ICONS.drop;
}

export function WaterLogDialog(props: { view: BuddyView; water: WaterConfig; act: Act; onClose: () => void }) {
  const w = props.water;
  const { ml, drinks } = props.view.water;
  const litres = resolveWaterUnit(w.unit) === 'liters';
  const summary = formatWaterOfGoal(ml, w.goalMl, w) + (ml > 0 && litres ? ` (${formatLocaleNumber(glassesRatio(ml, w.glassMl), 1)} glasses)` : '');
  return (
    <SettingsDialog title="Today's water" className="water-log" onClose={props.onClose}>
      <p class="water-log__summary">{summary}</p>
      {drinks.length === 0 ? (
        <p class="today-muted">Nothing logged yet today.</p>
      ) : (
        <ul class="water-log__list">
          {[...drinks].reverse().map((d) => {
            const amount = formatWaterShort(d.ml, w);
            const time = formatTimeOfDay(d.at);
            return (
              <li key={d.id} class="water-log__row">
                <span class="water-log__time">{time}</span>
                <PixelIcon icon={drinkIcon(d, w)} />
                <span class="water-log__amount">{amount}</span>
                <button
                  type="button"
                  class="today-x"
                  title="Remove"
                  aria-label={`Remove ${amount} at ${time}`}
                  onClick={() => props.act({ type: 'removeDrink', id: d.id })}
                >
                  ×
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </SettingsDialog>
  );
}

export function WaterPanel(props: { view: BuddyView; settings: Settings; act: Act; onSettings: () => void }) {
  const { view, act } = props;
  const w = waterConfigOf(props.settings.water);
  const { ml, paceMl } = view.water;
  const now = useNowSeconds(true, 30);
  const [text, setText] = useState('');
  const [last, setLast] = useState<Drink | null>(null);
  const [log, setLog] = useState(false);
  useEffect(() => {
    if (!last) return;
    const timer = setTimeout(() => setLast(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [last]);
  const typed = text.trim() !== '';
  const amount = typed ? parseWaterAmount(text, w) : null;
  const drink = async (drinkMl: number) => {
    const answer = await act({ type: 'drink', ml: drinkMl });
    if (answer) {
      const drinks = answer.water.drinks;
      setLast(drinks.length ? drinks[drinks.length - 1] : null);
    }
    return answer;
  };
  const litres = resolveWaterUnit(w.unit) === 'liters';
  const pace = waterPaceStatus(ml, w.goalMl, paceMl, w);
  const goal = Math.max(1, w.goalMl);
  const fill = Math.min(100, (ml / goal) * 100);
  const glass = formatWaterShort(w.glassMl, w);
  const bottle = formatWaterShort(w.bottleMl, w);
  const count = view.water.drinks.length;
  return (
    <Panel icon={DELIVERY_ICONS.drop} title="Water" className="water-panel" onSettings={props.onSettings}>
      <div class="panel__body water">
        <div class="water__top">
          <span
            class="water__amount"
            title={litres ? `About ${formatLocaleNumber(glassesRatio(w.goalMl, w.glassMl), 1)} glasses of ${glass} a day` : undefined}
          >
            {waterAmountNumber(ml, w)} of {waterAmountNumber(w.goalMl, w)} {waterUnitWord(w.goalMl, w)}
          </span>
          {pace && <span class={`water__pace is-${pace.tone}`}>{pace.text}</span>}
        </div>
        <div
          class="water__meter"
          role="meter"
          aria-label="Water today"
          aria-valuemin={0}
          aria-valuemax={w.goalMl}
          aria-valuenow={ml}
          aria-valuetext={formatWaterOfGoal(ml, w.goalMl, w)}
        >
          <div class="water__fill" style={{ width: `${fill}%` }} />
          {paceMl !== null && ml < w.goalMl && (
            <div
              class="water__marker"
              style={{ left: `${Math.min(100, (paceMl / goal) * 100)}%` }}
              title="Where drinking evenly through your hours would put you now"
            />
          )}
        </div>
        <div class="water__buttons">
          <button type="button" class="ase-btn" title={`Log a glass (${glass})`} onClick={() => drink(w.glassMl)}>
            <PixelIcon icon={glassIcon} /> {glass}
          </button>
          <button type="button" class="ase-btn" title={`Log a bottle (${bottle})`} onClick={() => drink(w.bottleMl)}>
            <PixelIcon icon={bottleIcon} /> {bottle}
          </button>
          <form
            class="today-form-row water__form"
            onSubmit={async (event) => {
              event.preventDefault();
              if (amount !== null && (await drink(amount))) setText('');
            }}
          >
            <input
              type="text"
              inputMode="decimal"
              class={typed && amount === null ? 'entry is-invalid' : 'entry'}
              placeholder="Other"
              aria-label="Another amount, like 330 ml or 0,5 L"
              title="Any amount: 330, 0,5 L, 33 cl, 12 oz"
              aria-invalid={typed && amount === null}
              value={text}
              onInput={(event) => setText(event.currentTarget.value)}
            />
            <button type="submit" class="ase-btn" disabled={amount === null}>
              {amount !== null ? `Add ${formatWaterShort(amount, w)}` : 'Add'}
            </button>
          </form>
        </div>
        <div class="panel__footer water__footer">
          <span class="water__left" aria-live="polite">
            {last ? (
              <>
                Added {formatWaterShort(last.ml, w)}.{' '}
                <button
                  type="button"
                  class="ase-link"
                  onClick={() => {
                    void act({ type: 'removeDrink', id: last.id });
                    setLast(null);
                  }}
                >
                  Undo
                </button>
              </>
            ) : (
              <WaterStatusLine view={view} water={w} now={now} onTurnOn={props.onSettings} />
            )}
          </span>
          <button type="button" class="ase-link" onClick={() => setLog(true)}>
            Today's log{count > 0 ? ` (${count})` : ''}
          </button>
        </div>
      </div>
      {log && <WaterLogDialog view={view} water={w} act={act} onClose={() => setLog(false)} />}
    </Panel>
  );
}

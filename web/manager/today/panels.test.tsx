// @vitest-environment jsdom
// The Today tab's Tasks, Reminders, Routines and Water panels: what they show
// and the exact actions they send.
declare const process: { env: Record<string, string | undefined> };
process.env.TZ = 'Europe/Berlin';

import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge, type CommandAnswer } from '@shared/fake-bridge';
import { setLocaleInfo } from '@shared/locale';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings, runState } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';
import { buddyView, todo } from './fixtures';
import type { BuddyView } from './types';
import { waterConfigOf } from '@shared/duration';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let TodayTab: typeof import('./TodayTab').TodayTab;
let appStore: typeof import('../app-store').appStore;
let taskMenu: typeof import('./panels').taskMenu;
let waterStatusText: typeof import('./panels').waterStatusText;

const NOW = new Date(2025, 5, 10, 15, 0, 0).getTime();
const nowSecs = NOW / 1000;

beforeAll(async () => {
  ({ TodayTab } = await import('./TodayTab'));
  ({ appStore } = await import('../app-store'));
  ({ taskMenu, waterStatusText } = await import('./panels'));
  setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false });
});

const root = document.createElement('div');
document.body.append(root);

afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
});

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function show(view: BuddyView, opts: { settings?: Settings; answers?: Record<string, CommandAnswer>; menu?: (string | null)[] } = {}) {
  act(() => render(null, root));
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(NOW);
  const menus: unknown[] = [];
  const choices = [...(opts.menu ?? [])];
  const bridge = new FakeBridge('manager', {
    buddy_view: view,
    buddy_action: view,
    update_settings: null,
    'menu:popup': (args: Record<string, unknown>) => {
      menus.push(args.items);
      return choices.shift() ?? null;
    },
    ...opts.answers,
  });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'today', settings: opts.settings ?? defaultSettings(), run: runState() });
  await act(async () => render(h(TodayTab, null), root));
  await flush();
  return { bridge, menus, actions: () => bridge.calls.filter((c) => c.command === 'buddy_action').map((c) => c.args.action) };
}

const panel = (title: string) => root.querySelector(`section[aria-label="${title}"]`) as HTMLElement;

function button(name: string, scope: ParentNode = root): HTMLButtonElement {
  const found = Array.from(scope.querySelectorAll<HTMLButtonElement>('button')).find(
    (b) => b.getAttribute('aria-label') === name || b.title === name || b.textContent?.trim() === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
}

function type(input: HTMLInputElement, value: string) {
  act(() => {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function key(input: HTMLElement, name: string) {
  act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true })));
}

function blur(input: HTMLInputElement) {
  act(() => {
    input.focus();
    input.blur();
  });
}

function settingsWith(part: Partial<Settings>): Settings {
  return { ...defaultSettings(), ...part };
}

describe('tasks', () => {
  const todos = [todo(1, 'Write report', { focusSecs: 1500, focusRounds: 1 }), todo(2, 'Read mail'), todo(3, 'Plan trip'), todo(4, 'Call Bo', { done: true })];

  it('adds trimmed text and refuses only spaces', async () => {
    const shown = await show(buddyView());
    const tasks = panel('Tasks');
    expect(tasks.textContent).toContain('Nothing on the list. Add a task, or capture one with Shift+Ctrl+Alt+N.');
    const input = tasks.querySelector<HTMLInputElement>('input[aria-label="Add a task"]')!;
    expect(input.maxLength).toBe(120);
    type(input, '   ');
    expect(button('Add', tasks).disabled).toBe(true);
    type(input, '  Buy milk ');
    act(() => button('Add', tasks).click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'todoAdd', text: 'Buy milk' }]);
    expect(input.value).toBe('');
  });

  it('rows show the focus credit, the focus button and the counts', async () => {
    const shown = await show(buddyView({ todos, focus: { ...buddyView().focus, todo: 2 } }));
    const rows = Array.from(panel('Tasks').querySelectorAll('.task-row'));
    expect(rows.map((r) => r.className)).toEqual(['task-row', 'task-row', 'task-row', 'task-row is-done']);
    expect(rows[0].querySelector('.task-row__focus')?.textContent).toBe('25m · 1 round');
    expect(rows[3].querySelector('.task-row__focus-btn')).toBeNull();
    expect(button('Focus on Read mail').getAttribute('aria-pressed')).toBe('true');
    expect(rows[3].querySelector('input[type="checkbox"]')?.getAttribute('aria-label')).toBe('Mark "Call Bo" not done');
    act(() => (rows[0].querySelector('input[type="checkbox"]') as HTMLInputElement).click());
    act(() => button('Focus on Plan trip').click());
    act(() => button('Delete: Call Bo').click());
    expect(shown.actions()).toEqual([
      { type: 'todoCheck', id: 1, done: true },
      { type: 'focusOn', id: 3 },
      { type: 'todoRemove', id: 4 },
    ]);
    expect(panel('Tasks').querySelector('.panel__footer')?.textContent).toBe('3 open · 1 done today');
  });

  it('editing in place sends the trimmed text; only spaces or Escape put the old text back', async () => {
    const shown = await show(buddyView({ todos }));
    const field = () => panel('Tasks').querySelectorAll<HTMLInputElement>('input[aria-label="Task"]')[1];
    type(field(), '   ');
    blur(field());
    expect(field().value).toBe('Read mail');
    field().focus();
    type(field(), 'Read the mail');
    key(field(), 'Escape');
    expect(field().value).toBe('Read mail');
    field().focus();
    type(field(), ' Read all mail ');
    key(field(), 'Enter');
    await flush();
    expect(shown.actions()).toEqual([{ type: 'todoEdit', id: 2, text: 'Read all mail' }]);
  });

  it.each([
    [0, 3, [false, false, true]],
    [1, 3, [true, true, true]],
    [2, 3, [true, true, false]],
  ])('the menu of open task %s of %s', (position, count, enabled) => {
    const items = taskMenu(position, count) as { enabled?: boolean; id?: string }[];
    expect(items.map((i) => i.id)).toEqual(['top', 'up', 'down', undefined, 'delete']);
    expect(items.slice(0, 3).map((i) => i.enabled)).toEqual(enabled);
  });

  it('moves count positions among the open tasks only', async () => {
    const shown = await show(buddyView({ todos: [todo(4, 'Call Bo', { done: true }), ...todos.slice(0, 3)] }), { menu: ['down', 'up', 'top'] });
    const row = (text: string) => Array.from(root.querySelectorAll('.task-row')).find((r) => (r.querySelector('input[aria-label="Task"]') as HTMLInputElement).value === text)!;
    for (const text of ['Write report', 'Read mail', 'Plan trip', 'Call Bo']) {
      await act(async () => void row(text).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
      await flush();
    }
    expect(shown.menus).toHaveLength(3);
    expect(shown.actions()).toEqual([
      { type: 'todoMove', id: 1, index: 1 },
      { type: 'todoMove', id: 2, index: 0 },
      { type: 'todoMove', id: 3, index: 0 },
    ]);
  });
});

describe('reminders', () => {
  it('adds in 30 minutes by default, with the text as typed', async () => {
    const shown = await show(buddyView());
    const reminders = panel('Reminders');
    expect(reminders.querySelector('.ase-dropdown__main')?.textContent).toBe('In 30 minutes');
    expect(reminders.textContent).toContain('Nothing coming up.');
    type(reminders.querySelector<HTMLInputElement>('input[aria-label="What to remind you of"]')!, ' stretch ');
    act(() => button('Add', reminders).click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'addReminder', text: ' stretch ', dueAt: nowSecs + 1800 }]);
  });

  it('"At a time…" shows "At" and needs a time, then sends the next such time', async () => {
    const shown = await show(buddyView(), { menu: ['at'] });
    const reminders = panel('Reminders');
    await act(async () => button('When', reminders).click());
    await flush();
    expect(shown.menus[0]).toEqual([
      { id: 'in-10', text: 'In 10 minutes' },
      { id: 'in-30', text: 'In 30 minutes' },
      { id: 'in-60', text: 'In 1 hour' },
      { id: 'in-120', text: 'In 2 hours' },
      { kind: 'separator' },
      { id: 'at', text: 'At a time…' },
    ]);
    expect(reminders.querySelector('.ase-dropdown__main')?.textContent).toBe('At');
    const time = reminders.querySelector<HTMLInputElement>('input[aria-label="Remind me at"]')!;
    expect(document.activeElement).toBe(time);
    type(reminders.querySelector<HTMLInputElement>('input[aria-label="What to remind you of"]')!, 'Pills');
    expect(button('Add', reminders).disabled).toBe(true);
    type(time, '09:30');
    act(() => button('Add', reminders).click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'addReminder', text: 'Pills', dueAt: new Date(2025, 5, 11, 9, 30).getTime() / 1000 }]);
    expect(reminders.querySelector('.ase-dropdown__main')?.textContent).toBe('At');
  });

  async function atTime(typed: string[]) {
    const shown = await show(buddyView(), { menu: ['at'] });
    const reminders = panel('Reminders');
    await act(async () => button('When', reminders).click());
    await flush();
    type(reminders.querySelector<HTMLInputElement>('input[aria-label="What to remind you of"]')!, 'Pills');
    const time = reminders.querySelector<HTMLInputElement>('input[aria-label="Remind me at"]')!;
    // Keystrokes one after the other, as a person types them.
    let text = '';
    for (const part of typed) {
      for (const char of part) type(time, (text += char));
    }
    return { shown, reminders, time };
  }

  it.each([
    [['0930'], 'tomorrow 09:30'],
    [['1411'], 'tomorrow 14:11'],
    [['14:11'], 'tomorrow 14:11'],
    [['9:05'], 'tomorrow 09:05'],
    [['14', '45'], 'tomorrow 14:45'],
    [['2:11 pm'], 'tomorrow 14:11'],
    [['1715'], 'today 17:15'],
  ])('"At a time…" typed as %j adds the reminder %s', async (typed, due) => {
    const [day, clock] = due.split(' ');
    const [hour, minute] = clock.split(':').map(Number);
    const dueAt = new Date(2025, 5, day === 'today' ? 10 : 11, hour, minute).getTime() / 1000;
    const { shown, reminders, time } = await atTime(typed);
    // Enter in the field adds it, as Add does.
    act(() => void time.form!.requestSubmit());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'addReminder', text: 'Pills', dueAt }]);
    expect(reminders.querySelector('.time-field__error')).toBeNull();
  });

  it('leaving the time field shows how it was read', async () => {
    const { time } = await atTime(['1411']);
    blur(time);
    expect(time.value).toBe('2:11 PM');
  });

  it.each(['25:99', '1460', 'soon'])('a time that cannot be read (%j) says so beside the field and adds nothing', async (typed) => {
    const { shown, reminders, time } = await atTime([typed]);
    act(() => button('Add', reminders).click());
    await flush();
    expect(shown.actions()).toEqual([]);
    expect([time.getAttribute('aria-invalid'), reminders.querySelector('.time-field__error')?.textContent]).toEqual(['true', 'Type a time like 2:30 PM']);
    type(time, '9:30');
    expect(reminders.querySelector('.time-field__error')).toBeNull();
    act(() => button('Add', reminders).click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'addReminder', text: 'Pills', dueAt: new Date(2025, 5, 11, 9, 30).getTime() / 1000 }]);
  });

  it('a reminder turns due within 20 seconds of its time', async () => {
    const shown = await show(buddyView({ reminders: [{ id: 5, text: 'Stretch', dueAt: nowSecs + 15 }, { id: 6, text: 'Later', dueAt: nowSecs + 3600 }] }));
    const rows = () => Array.from(panel('Reminders').querySelectorAll('.reminder-row'));
    expect(rows().map((r) => r.querySelector('.reminder-row__when')?.textContent)).toEqual(['in under a minute', 'in 60 min']);
    expect(button('Remove: Stretch').textContent).toBe('×');
    await flush(20_000);
    expect(rows()[0].className).toBe('reminder-row is-due');
    expect(rows()[0].querySelector('.reminder-row__when')?.textContent).toBe('Due now');
    act(() => button('Done: Stretch').click());
    expect(button('Done: Stretch').textContent).toBe('✓');
    expect(shown.actions()).toEqual([{ type: 'doneReminder', id: 5 }]);
  });
});

describe('routines', () => {
  it('a routine that is off shows "Off" and "Set up"; one without steps no counter', async () => {
    const settings = settingsWith({ morning: { enabled: false, time: 480, steps: ['Water'] }, evening: { enabled: true, time: 1320, steps: [] } });
    await show(buddyView({ morning: { steps: [{ label: 'Water', done: false }], finished: false, due: false } }), { settings });
    const [morning, evening] = Array.from(panel('Routines').querySelectorAll('.routine'));
    expect(morning.className).toContain('is-off');
    expect(morning.querySelector('.routine__time')?.textContent).toBe('Off');
    expect(morning.querySelector('.routine__steps')).toBeNull();
    expect(evening.querySelector('.routine__time')?.textContent).toBe('10:00 PM');
    expect(evening.querySelector('.routine__count')).toBeNull();
    act(() => button('Set up', morning).click());
    expect(root.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Routine settings');
  });

  it('shows the state and ticks steps by position', async () => {
    const settings = settingsWith({ morning: { enabled: true, time: 480, steps: ['Water', 'Stretch'] }, evening: { enabled: true, time: 1320, steps: ['Teeth'] } });
    const view = buddyView({
      morning: { steps: [{ label: 'Water', done: true }, { label: 'Stretch', done: false }], finished: false, due: false },
      evening: { steps: [{ label: 'Teeth', done: false }], finished: false, due: true },
    });
    const shown = await show(view, { settings });
    const [morning, evening] = Array.from(panel('Routines').querySelectorAll('.routine'));
    expect(morning.querySelector('.routine__count')?.textContent).toBe('1 of 2');
    expect(evening.querySelector('.routine__badge')?.textContent).toBe('Now');
    act(() => (morning.querySelectorAll('input[type="checkbox"]')[1] as HTMLInputElement).click());
    act(() => (evening.querySelectorAll('input[type="checkbox"]')[0] as HTMLInputElement).click());
    expect(shown.actions()).toEqual([
      { type: 'checkStep', routine: 'morning', step: 1, done: true },
      { type: 'checkStep', routine: 'evening', step: 0, done: true },
    ]);
  });
});

describe('water', () => {
  const water = (more: Partial<BuddyView['water']>): BuddyView['water'] => ({ ml: 0, drinks: [], next: null, paceMl: null, everyMin: 0, ...more });
  const on = settingsWith({ water: { enabled: true, everyMin: 0, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'liters', from: 540, to: 1260 } });

  it('logs a glass and offers Undo of exactly that drink for 8 seconds', async () => {
    const after = buddyView({ water: water({ ml: 750, drinks: [{ id: 3, at: nowSecs - 600, ml: 500 }, { id: 4, at: nowSecs, ml: 250 }] }) });
    const shown = await show(buddyView({ water: water({ ml: 500, drinks: [{ id: 3, at: nowSecs - 600, ml: 500 }], next: nowSecs + 1200 }) }), {
      settings: on,
      answers: { buddy_action: after },
    });
    const p = panel('Water');
    expect(button('Log a glass (250 ml)', p).title).toBe('Log a glass (250 ml)');
    act(() => button('Log a glass (250 ml)', p).click());
    await flush();
    expect(p.querySelector('.water__left')?.textContent).toBe('Added 250 ml. Undo');
    await flush(7900);
    act(() => button('Undo', p).click());
    await flush();
    expect(shown.actions()).toEqual([
      { type: 'drink', ml: 250 },
      { type: 'removeDrink', id: 4 },
    ]);
    expect(p.querySelector('.water__left')?.textContent).not.toContain('Added');
  });

  it('the undo offer goes after 8 seconds', async () => {
    const after = buddyView({ water: water({ ml: 500, drinks: [{ id: 9, at: nowSecs, ml: 500 }] }) });
    await show(buddyView(), { settings: on, answers: { buddy_action: after } });
    act(() => button('Log a bottle (500 ml)').click());
    await flush();
    expect(panel('Water').querySelector('.water__left')?.textContent).toContain('Added 500 ml.');
    await flush(8000);
    expect(panel('Water').querySelector('.water__left')?.textContent).toBe('Reminders from 9:00 AM to 9:00 PM');
  });

  it('shows amount, pace and meter', async () => {
    await show(buddyView({ water: water({ ml: 500, paceMl: 930 }) }), { settings: on });
    const p = panel('Water');
    expect(p.querySelector('.water__amount')?.textContent).toBe('0.5 of 2 L');
    expect(p.querySelector('.water__amount')?.getAttribute('title')).toBe('About 8 glasses of 250 ml a day');
    expect(p.querySelector('.water__pace')?.className).toBe('water__pace is-behind');
    expect(p.querySelector('.water__pace')?.textContent).toBe('450 ml behind');
    const meter = p.querySelector('[role="meter"]')!;
    expect(meter.getAttribute('aria-valuetext')).toBe('0.5 of 2 L');
    expect((p.querySelector('.water__fill') as HTMLElement).style.width).toBe('25%');
    expect((p.querySelector('.water__marker') as HTMLElement).style.left).toBe('46.5%');
  });

  it('at the goal the status reads so and the pace marker goes', async () => {
    await show(buddyView({ water: water({ ml: 2100, paceMl: 1500 }) }), { settings: on });
    const p = panel('Water');
    expect(p.querySelector('.water__pace')?.textContent).toBe('Goal reached');
    expect(p.querySelector('.water__marker')).toBeNull();
    expect(p.querySelector('.water__left')?.textContent).toBe('No more reminders today.');
    expect((p.querySelector('.water__fill') as HTMLElement).style.width).toBe('100%');
  });

  it.each([
    ['reminders off', { enabled: false }, { next: null }, 'Reminders are off.', true],
    ['due now', {}, { next: nowSecs - 1 }, 'A pet will remind you now.', false],
    ['later', {}, { next: nowSecs + 1200 }, 'Next reminder in 20 min', false],
    ['outside the hours', {}, { next: null }, 'Reminders from 9:00 AM to 9:00 PM', false],
  ])('status line: %s', (_name, cfg, v, text, turnOn) => {
    const w = waterConfigOf({ ...on.water, ...cfg });
    expect(waterStatusText(buddyView({ water: water(v) }), w, nowSecs)).toEqual({ text, turnOn });
  });

  it('another amount: rejected text marks the field invalid and disables Add', async () => {
    const after = buddyView({ water: water({ ml: 330, drinks: [{ id: 1, at: nowSecs, ml: 330 }] }) });
    const shown = await show(buddyView(), { settings: on, answers: { buddy_action: after } });
    const p = panel('Water');
    const input = p.querySelector<HTMLInputElement>('input[aria-label="Another amount, like 330 ml or 0,5 L"]')!;
    const add = () => p.querySelector<HTMLButtonElement>('.water__form button')!;
    type(input, '6000 ml');
    expect([input.classList.contains('is-invalid'), add().disabled, add().textContent]).toEqual([true, true, 'Add']);
    type(input, '0,33 l');
    expect([input.classList.contains('is-invalid'), add().disabled, add().textContent]).toEqual([false, false, 'Add 330 ml']);
    act(() => add().click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'drink', ml: 330 }]);
    expect(input.value).toBe('');
  });

  it('the log lists drinks newest first and removes one', async () => {
    const drinks = [
      { id: 1, at: new Date(2025, 5, 10, 9, 5).getTime() / 1000, ml: 250 },
      { id: 2, at: new Date(2025, 5, 10, 11, 40).getTime() / 1000, ml: 330 },
    ];
    const shown = await show(buddyView({ water: water({ ml: 580, drinks }) }), { settings: on });
    act(() => button("Today's log (2)").click());
    const dialog = root.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute('aria-label')).toBe("Today's water");
    expect(dialog.querySelector('.water-log__summary')?.textContent).toBe('0.58 of 2 L (2.3 glasses)');
    expect(Array.from(dialog.querySelectorAll('.water-log__row')).map((r) => r.textContent)).toEqual(['11:40 AM330 ml×', '9:05 AM250 ml×']);
    act(() => button('Remove 250 ml at 9:05 AM', dialog).click());
    expect(shown.actions()).toEqual([{ type: 'removeDrink', id: 1 }]);
  });
});

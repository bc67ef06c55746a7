// @vitest-environment jsdom
// The Today tab's frame and Clock panel, and the status bar's clock chip:
// what they show of the buddy view and the exact actions they send.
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
import { chipContent } from './ClockChip';
import { buddyView, focusSummary, stopwatch, timer, todo } from './fixtures';
import type { BuddyView } from './types';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let TodayTab: typeof import('./TodayTab').TodayTab;
let StatusClockChip: typeof import('./ClockChip').StatusClockChip;
let appStore: typeof import('../app-store').appStore;

const NOW = new Date(2025, 5, 10, 15, 0, 0).getTime();
const nowSecs = NOW / 1000;

beforeAll(async () => {
  ({ TodayTab } = await import('./TodayTab'));
  ({ StatusClockChip } = await import('./ClockChip'));
  ({ appStore } = await import('../app-store'));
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

interface Shown {
  bridge: FakeBridge;
  menus: unknown[];
  actions: () => unknown[];
}

interface ShowOptions {
  settings?: Settings;
  answers?: Record<string, CommandAnswer>;
  menu?: (string | null)[];
  chip?: boolean;
  notificationSettings?: boolean;
}

async function show(view: BuddyView, opts: ShowOptions = {}): Promise<Shown> {
  act(() => render(null, root));
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(NOW);
  const menus: unknown[] = [];
  const choices = [...(opts.menu ?? [])];
  const bridge = new FakeBridge('manager', {
    buddy_view: view,
    buddy_action: view,
    update_settings: null,
    open_external: null,
    'menu:popup': (args: Record<string, unknown>) => {
      menus.push(args.items);
      return choices.shift() ?? null;
    },
    ...opts.answers,
  });
  installBridge(bridge);
  appStore.setState({
    ...initialData(),
    loaded: true,
    tab: 'today',
    settings: opts.settings ?? defaultSettings(),
    run: runState(),
    desktop: { ...initialData().desktop, notificationSettings: opts.notificationSettings ?? true, trayStatus: 'label' },
  });
  await act(async () => render(h(opts.chip ? StatusClockChip : TodayTab, null), root));
  await flush();
  return { bridge, menus, actions: () => bridge.calls.filter((c) => c.command === 'buddy_action').map((c) => c.args.action) };
}

function button(name: string, scope: ParentNode = root): HTMLButtonElement {
  const found = Array.from(scope.querySelectorAll<HTMLButtonElement>('button')).find(
    (b) => b.getAttribute('aria-label') === name || b.textContent?.trim() === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
}
const hasButton = (name: string, scope: ParentNode = root) => {
  try {
    button(name, scope);
    return true;
  } catch {
    return false;
  }
};
const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
const selectedClock = () => root.querySelector('.clock-panel [role="radio"][aria-checked="true"]')?.textContent;

function type(input: HTMLInputElement, value: string) {
  act(() => {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the tab frame', () => {
  it('shows nothing until the view has come', async () => {
    const shown = await show(buddyView(), { answers: { buddy_view: new Error('not now') } });
    expect(root.querySelector('.today')?.childElementCount).toBe(0);
    await act(async () => shown.bridge.emit('buddy-changed', buddyView()));
    expect(root.querySelectorAll('.panel')).toHaveLength(5);
    expect(Array.from(root.querySelectorAll('.panel__name')).map((e) => e.textContent)).toEqual(['Clock', 'Tasks', 'Water', 'Reminders', 'Routines']);
  });

  it.each([
    [1, '1 thing came due while no pet was on screen, so Linux showed a notification instead.'],
    [2, '2 things came due while no pet was on screen, so Linux showed notifications instead.'],
  ])('missed banner for %s', async (n, sentence) => {
    const shown = await show(buddyView({ missed: Array.from({ length: n }, () => ({ kind: 'water' })) }), {
      answers: { open_external: new Error('No settings app.') },
    });
    expect(text('.today-banner--missed p')).toBe(sentence);
    act(() => button('Open Notification Settings').click());
    await flush();
    expect(shown.bridge.calls.find((c) => c.command === 'open_external')?.args).toEqual({ target: 'notification-settings' });
    expect(appStore.getState().toasts.map((t) => t.text)).toEqual(['No settings app.']);
  });

  it.each([
    [[], [], null],
    [[1], [1], ['1 thing came due while no pet was on screen, and Linux couldn\'t show a notification.']],
    [[1, 2], [1, 2], ["2 things came due while no pet was on screen, and Linux couldn't show notifications."]],
    [
      [1, 2, 3],
      [3],
      [
        '2 things came due while no pet was on screen, so Linux showed notifications instead.',
        "1 thing came due while no pet was on screen, and Linux couldn't show a notification.",
      ],
    ],
  ])('missed %j of which %j could not be posted', async (missed, unposted, sentences) => {
    const key = (id: number) => ({ kind: 'reminder', id });
    await show(buddyView({ missed: missed.map(key), unposted: unposted.map(key) }));
    const banner = root.querySelector('.today-banner--missed');
    if (!sentences) return expect(banner).toBeNull();
    const lines = Array.from(banner!.querySelectorAll('p:not(.today-muted)')).map((p) => p.textContent);
    expect(lines).toEqual(sentences);
    // The way to the desktop's notification settings helps only with what it showed.
    const showed = missed.length > unposted.length;
    expect(hasButton('Open Notification Settings')).toBe(showed);
    expect(banner!.textContent?.includes("Didn't see it?")).toBe(showed);
  });

  it('offers no settings button where the desktop has no notification settings', async () => {
    await show(buddyView({ missed: [{ kind: 'water' }] }), { notificationSettings: false });
    expect(text('.today-banner--missed p')).toBe('1 thing came due while no pet was on screen, so Linux showed a notification instead.');
    expect(hasButton('Open Notification Settings')).toBe(false);
  });

  it('the quiet banner needs a waiting delivery and a reason', async () => {
    await show(buddyView({ waiting: 0 }));
    act(() => appStore.setState({ run: runState({ dndUntil: nowSecs + 600 }) }));
    expect(root.querySelector('.today-banner--quiet')).toBeNull();
    const shown = await show(buddyView({ waiting: 1 }));
    act(() => appStore.setState({ run: runState({ dndUntil: nowSecs + 600 }) }));
    expect(text('.today-banner--quiet')).toBe('1 thing is waiting until Do Not Disturb ends.');
    act(() => appStore.setState({ run: runState({ inCall: true }), settings: { ...defaultSettings(), quietCalls: true } }));
    await act(async () => shown.bridge.emit('buddy-changed', buddyView({ waiting: 3 })));
    expect(text('.today-banner--quiet')).toBe('3 things are waiting until your call ends.');
    act(() => appStore.setState({ settings: { ...defaultSettings(), quietCalls: false } }));
    expect(root.querySelector('.today-banner--quiet')).toBeNull();
  });

  it('a refused action shows the sentence and keeps the view and the typed text', async () => {
    const shown = await show(buddyView(), { answers: { buddy_action: new Error('You have 10 timers already.') } });
    act(() => button('Timer').click());
    const input = root.querySelector<HTMLInputElement>('.timers input')!;
    type(input, '5 min tea');
    act(() => button('Start 5:00').click());
    await flush();
    expect(shown.actions()).toEqual([{ type: 'timerStart', secs: 300, label: 'Tea' }]);
    expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toEqual([['You have 10 timers already.', true]]);
    expect(input.value).toBe('5 min tea');
  });
});

describe('focus view', () => {
  it('idle shows a whole round from the settings and starts one', async () => {
    const shown = await show(buddyView());
    expect(text('.focus__time')).toBe('25:00');
    expect(text('.focus__status')).toBe('25-minute rounds');
    expect(text('.focus__footer')).toBe('No focus rounds yet today');
    expect(root.querySelector('.focus')?.className).toBe('focus focus--idle');
    expect(hasButton('Pause') || hasButton('Stop')).toBe(false);
    act(() => button('Start focus').click());
    expect(shown.actions()).toEqual([{ type: 'focusStart' }]);
  });

  it.each([
    ['running focus', focusSummary({ phase: 'focus', endsAt: nowSecs + 65 }), '1:05', 'Focusing', ['Pause', 'Stop'], 'focus focus--focus'],
    ['paused', focusSummary({ phase: 'focus', paused: true, left: 600 }), '10:00', 'Paused', ['Resume', 'Stop'], 'focus focus--focus is-paused'],
    ['a break', focusSummary({ phase: 'break', endsAt: nowSecs + 300 }), '5:00', 'On a break', ['Focus again', 'Stop'], 'focus focus--break'],
    ['a long break', focusSummary({ phase: 'longBreak', endsAt: nowSecs + 900 }), '15:00', 'On a long break', ['Focus again', 'Stop'], 'focus focus--longBreak'],
  ])('%s', async (_name, focus, time, status, buttons, cls) => {
    await show(buddyView({ focus }));
    expect(text('.focus__time')).toBe(time);
    expect(text('.focus__status')).toBe(status);
    const shownButtons = Array.from(root.querySelectorAll('.focus .today-buttons button')).map((b) => b.textContent);
    expect(shownButtons).toEqual(buttons);
    expect(root.querySelector('.focus')?.className).toBe(cls);
  });

  it('counts down while running', async () => {
    await show(buddyView({ focus: focusSummary({ phase: 'focus', endsAt: nowSecs + 65 }) }));
    await flush(3000);
    expect(text('.focus__time')).toBe('1:02');
  });

  it('twelve rounds show eight tomatoes and the day so far', async () => {
    await show(buddyView({ focus: focusSummary({ rounds: 12, minutes: 300 }) }));
    expect(root.querySelectorAll('.focus__tomatoes svg')).toHaveLength(8);
    expect(text('.focus__footer')).toBe('12 rounds today, 5h focused');
  });

  it('a linked task that was ticked off reads "Nothing in particular"; the menu links another', async () => {
    const todos = [todo(1, 'Write report', { done: true }), todo(2, 'Read mail'), todo(3, 'Plan trip')];
    const shown = await show(buddyView({ todos, focus: focusSummary({ todo: 1 }) }), { menu: ['todo-3', 'todo-none'] });
    expect(text('.focus__working-text')).toBe('Nothing in particular');
    await act(async () => button('Working on').click());
    await flush();
    expect(shown.menus[0]).toEqual([
      { kind: 'check', id: 'todo-2', text: 'Read mail', checked: false },
      { kind: 'check', id: 'todo-3', text: 'Plan trip', checked: false },
      { kind: 'separator' },
      { kind: 'check', id: 'todo-none', text: 'Nothing in particular', checked: false },
    ]);
    await act(async () => button('Working on').click());
    await flush();
    expect(shown.actions()).toEqual([
      { type: 'focusLink', id: 3 },
      { type: 'focusLink', id: null },
    ]);
  });

  it('shows the time at the computer', async () => {
    await show(buddyView({ atComputer: { since: nowSecs - 47 * 60 - 30, breakAfterMin: 60 } }));
    expect(text('.focus__computer')).toBe('47m at the computerbreak at 60m');
  });
});

describe('choosing the clock view', () => {
  it('starts on what runs: focus first, then timers, then the stopwatch', async () => {
    await show(buddyView({ stopwatch: stopwatch({ since: NOW - 1000 }) }));
    expect(selectedClock()).toContain('Stopwatch');
    await show(buddyView({ timers: [timer(1)], stopwatch: stopwatch({ since: NOW }) }));
    expect(selectedClock()).toContain('Timer');
    await show(buddyView({ timers: [timer(1, { done: true })], focus: focusSummary({ phase: 'focus', endsAt: nowSecs + 60 }) }));
    expect(selectedClock()).toContain('Timer');
    expect(root.querySelectorAll('.segmented__marker')).toHaveLength(2);
  });

  it('a timer that finishes switches to the Timer view once', async () => {
    const running = timer(1, { endsAt: nowSecs + 1, left: 0 });
    const shown = await show(buddyView({ timers: [running] }));
    act(() => button('Stopwatch').click());
    await act(async () => shown.bridge.emit('buddy-changed', buddyView({ timers: [{ ...running, done: true }] })));
    expect(selectedClock()).toContain('Timer');
    act(() => button('Focus').click());
    await act(async () => shown.bridge.emit('buddy-changed', buddyView({ timers: [{ ...running, done: true }], waiting: 1 })));
    expect(selectedClock()).toContain('Focus');
    await act(async () => shown.bridge.emit('buddy-changed', buddyView({ timers: [{ ...running, done: true }, timer(2, { done: true })] })));
    expect(selectedClock()).toContain('Timer');
  });
});

describe('timers', () => {
  it('reads typed lengths and names, and presets start at once', async () => {
    const shown = await show(buddyView());
    act(() => button('Timer').click());
    expect(text('.timers p')).toBe('Pick a length, or type one like “5 min tea”.');
    const input = root.querySelector<HTMLInputElement>('.timers input')!;
    const submit = root.querySelector<HTMLButtonElement>('.timers button[type="submit"]')!;
    expect([submit.textContent, submit.disabled]).toEqual(['Start', true]);
    type(input, 'tea');
    expect([input.classList.contains('is-invalid'), submit.disabled, submit.textContent]).toEqual([true, true, 'Start']);
    type(input, '5 min tea');
    expect([input.classList.contains('is-invalid'), submit.disabled, submit.textContent]).toEqual([false, false, 'Start 5:00']);
    act(() => submit.click());
    await flush();
    expect(input.value).toBe('');
    type(input, 'half typed');
    act(() => button('15m').click());
    await flush();
    expect(input.value).toBe('');
    expect(shown.actions()).toEqual([
      { type: 'timerStart', secs: 300, label: 'Tea' },
      { type: 'timerStart', secs: 900, label: '' },
    ]);
    expect(button('15m').title).toBe('Start a 15-minute timer');
  });

  it.each([
    ['running', timer(4, { label: 'Tea', secs: 300, endsAt: nowSecs + 90 }), 'timer-row', '1:30', ['Pause', '+1m', '×'], 'Cancel Tea', 70],
    ['paused', timer(4, { secs: 300, left: 120 }), 'timer-row is-paused', '2:00', ['Resume', '+1m', '×'], 'Cancel 5 min timer', 60],
    ['done', timer(4, { label: 'Tea', done: true, left: 0 }), 'timer-row is-done', 'Done', ['Again', '×'], 'Clear Tea', 100],
  ])('a %s timer row', async (_name, t, cls, time, buttons, clearName, progress) => {
    const shown = await show(buddyView({ timers: [t] }));
    const row = root.querySelector('.timer-row')!;
    expect(row.className).toBe(cls);
    expect(text('.timer-row__time')).toBe(time);
    expect(Array.from(row.querySelectorAll('button')).map((b) => b.textContent)).toEqual(buttons);
    expect(parseFloat((row.querySelector('.timer-row__fill') as HTMLElement).style.width)).toBeCloseTo(progress);
    act(() => button(clearName).click());
    expect(shown.actions()).toEqual([{ type: 'timerRemove', id: 4 }]);
  });

  it('row buttons send the timer id', async () => {
    const shown = await show(buddyView({ timers: [timer(7, { endsAt: nowSecs + 90 }), timer(8, { done: true })] }));
    act(() => button('+1m').click());
    act(() => button('Pause').click());
    act(() => button('Again').click());
    expect(shown.actions()).toEqual([
      { type: 'timerAdd', id: 7, secs: 60 },
      { type: 'timerPause', id: 7 },
      { type: 'timerRestart', id: 8 },
    ]);
  });
});

describe('stopwatch', () => {
  it('at zero offers Start and a disabled Reset', async () => {
    const shown = await show(buddyView());
    act(() => button('Stopwatch').click());
    expect(text('.stopwatch__time')).toBe('0:00.0');
    expect(button('Reset').disabled).toBe(true);
    act(() => button('Start').click());
    expect(shown.actions()).toEqual([{ type: 'stopwatchStart' }]);
  });

  it('runs in tenths and lists laps newest first', async () => {
    const shown = await show(buddyView({ stopwatch: stopwatch({ elapsedMs: 60_000, since: NOW - 1_250, laps: [20_000, 61_000] }) }));
    expect(text('.stopwatch__time')).toBe('1:01.2');
    expect(root.querySelector('.stopwatch')?.className).toBe('stopwatch is-running');
    await flush(2000);
    expect(text('.stopwatch__time')).toBe('1:03.2');
    expect(Array.from(root.querySelectorAll('.laps__row')).map((r) => r.textContent)).toEqual(['Lap 20:41.01:01.0', 'Lap 10:20.00:20.0']);
    act(() => button('Lap').click());
    act(() => button('Pause').click());
    expect(shown.actions()).toEqual([{ type: 'stopwatchLap' }, { type: 'stopwatchPause' }]);
  });

  it('stopped above zero offers Resume and Reset', async () => {
    const shown = await show(buddyView({ stopwatch: stopwatch({ elapsedMs: 5_000 }) }));
    expect(selectedClock()).toContain('Focus');
    act(() => button('Stopwatch').click());
    expect(text('.stopwatch__time')).toBe('0:05.0');
    expect(root.querySelector('.stopwatch')?.className).toBe('stopwatch is-paused');
    act(() => button('Reset').click());
    act(() => button('Resume').click());
    expect(shown.actions()).toEqual([{ type: 'stopwatchReset' }, { type: 'stopwatchStart' }]);
  });
});

describe('the clock chip', () => {
  it.each([
    ['nothing runs', buddyView({ timers: [timer(1)] }), null],
    ['a focus phase beats a sooner timer', buddyView({ focus: focusSummary({ phase: 'focus', endsAt: nowSecs + 600 }), timers: [timer(1, { endsAt: nowSecs + 30 })] }), ['Focus timer', '10:00']],
    ['a paused round', buddyView({ focus: focusSummary({ phase: 'focus', paused: true, left: 125 }) }), ['Focus timer', 'Paused 2:05']],
    ['a break', buddyView({ focus: focusSummary({ phase: 'longBreak', endsAt: nowSecs + 60 }) }), ['Focus timer', 'Break 1:00']],
    [
      'the timer that ends first, not the first started',
      buddyView({ timers: [timer(1, { label: 'Pasta', endsAt: nowSecs + 500 }), timer(2, { label: 'Tea', endsAt: nowSecs + 100 }), timer(3, { done: true })] }),
      ['Tea', '1:40'],
    ],
    ['the stopwatch', buddyView({ stopwatch: stopwatch({ elapsedMs: 61_000, since: NOW - 4_500 }) }), ['Stopwatch', '1:05']],
  ])('%s', (_name, view, expected) => {
    const content = chipContent(view, NOW);
    expect(content && [content.title, content.text]).toEqual(expected);
  });

  it('is a status-bar chip that opens the Today tab', async () => {
    await show(buddyView({ timers: [timer(2, { label: 'Tea', endsAt: nowSecs + 100 })] }), { chip: true });
    const chip = root.querySelector<HTMLButtonElement>('button.statusbar__gold')!;
    expect([chip.title, chip.textContent]).toEqual(['Tea', ' 1:40']);
    await flush(1000);
    expect(chip.textContent).toBe(' 1:39');
    act(() => appStore.setState({ tab: 'pets' }));
    act(() => chip.click());
    expect(appStore.getState().tab).toBe('today');
  });
});

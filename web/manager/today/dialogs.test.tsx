// @vitest-environment jsdom
// The Today tab's settings dialogs: each control stores its change at once
// and keeps the rest of the record.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { defaultWaterConfig, setLocaleInfo, type WaterConfig } from '@shared/duration';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings, runState } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let dialogs: typeof import('./dialogs');
let hooks: typeof import('./hooks');
let appStore: typeof import('../app-store').appStore;
let useApp: typeof import('../app-store').useApp;

beforeAll(async () => {
  dialogs = await import('./dialogs');
  hooks = await import('./hooks');
  ({ appStore, useApp } = await import('../app-store'));
  setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false });
});

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

type Which = 'ClockSettingsDialog' | 'WaterSettingsDialog' | 'RoutineSettingsDialog';

/** Shows a dialog wired like the Today tab: changes go to the store and out with `update_settings`. */
function show(which: Which, settings: Settings, desktop = initialData().desktop) {
  const bridge = new FakeBridge('manager', { update_settings: null });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, settings, desktop });
  let closed = 0;
  const Shell = () => {
    const current = useApp((s) => s.settings)!;
    return h(dialogs[which], { settings: current, update: hooks.updateSettings, onClose: () => closed++ });
  };
  act(() => render(h(Shell, null), root));
  return {
    sent: () => bridge.calls.filter((c) => c.command === 'update_settings').map((c) => c.args.settings as Settings),
    closed: () => closed,
  };
}

const radio = (label: string) =>
  Array.from(root.querySelectorAll<HTMLInputElement>('input[type="radio"]')).find((r) => r.parentElement?.textContent === label)!;
const checkbox = (label: string) =>
  Array.from(root.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')).find((r) => r.parentElement?.textContent === label)!;
const field = (label: string) => root.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
const checkedRadios = () => Array.from(root.querySelectorAll<HTMLInputElement>('input[type="radio"]:checked')).map((r) => r.parentElement?.textContent);

function type(input: HTMLInputElement, value: string) {
  act(() => {
    input.focus();
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const leave = (input: HTMLInputElement) => act(() => input.blur());
const press = (input: HTMLElement, key: string) =>
  act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

const withFocus = (focus: Record<string, unknown>, more: Partial<Settings> = {}): Settings => ({ ...defaultSettings(), focus, ...more });

describe('clock settings', () => {
  it('a stored length outside the options selects none; choosing one keeps the other members', () => {
    const d = show('ClockSettingsDialog', withFocus({ workMin: 30, breakMin: 10, longBreakMin: 20, longEvery: 3 }));
    expect(root.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Clock settings');
    expect(checkedRadios()).toEqual(['10 min', '60 min']);
    act(() => radio('25 min').click());
    expect(d.sent().map((s) => s.focus)).toEqual([{ workMin: 25, breakMin: 10, longBreakMin: 20, longEvery: 3 }]);
    expect(checkedRadios()[0]).toBe('25 min');
  });

  it('the long-break box stores 0 or 4 whatever it was', () => {
    const d = show('ClockSettingsDialog', withFocus({ workMin: 25, breakMin: 5, longBreakMin: 20, longEvery: 3 }));
    const box = checkbox('A 20-minute break every 4 rounds');
    expect(box.checked).toBe(true);
    act(() => box.click());
    act(() => checkbox('A 20-minute break every 4 rounds').click());
    expect(d.sent().map((s) => (s.focus as { longEvery: number }).longEvery)).toEqual([0, 4]);
  });

  it('"After" shows only while break reminders are on; the timer sound is its own switch', () => {
    const d = show('ClockSettingsDialog', { ...defaultSettings(), breaks: { enabled: false, afterMin: 45 }, timers: { sound: true } });
    expect(root.textContent).not.toContain('After');
    act(() => checkbox('Remind me to take a break').click());
    expect(root.textContent).toContain('After');
    expect(radio('45 min').checked).toBe(true);
    act(() => radio('90 min').click());
    act(() => checkbox('Play a sound when a timer ends').click());
    const sent = d.sent();
    expect(sent.map((s) => s.breaks)).toEqual([{ enabled: true, afterMin: 45 }, { enabled: true, afterMin: 90 }, { enabled: true, afterMin: 90 }]);
    expect(sent[2].timers).toEqual({ sound: false });
    expect(root.textContent).toContain("With no pet out, Linux shows a notification, or this window opens on Today if it can't.");
  });

  it.each([
    ['hover', 'Hover over the tray icon to see the minutes left.'],
    ['label', 'The minutes left show beside the tray icon.'],
    ['none', ''],
  ] as const)('the focus note says where a tray showing %s has the minutes left', (trayStatus, sentence) => {
    show('ClockSettingsDialog', defaultSettings(), { ...initialData().desktop, trayStatus });
    const note = Array.from(root.querySelectorAll('.settings-dialog__note')).find((p) => p.textContent?.startsWith('While you focus'));
    expect(note?.textContent).toBe(`While you focus, pets settle down, and water and routine reminders wait for your break.${sentence ? ` ${sentence}` : ''}`);
  });

  it.each([
    ['all', "A break is 5 minutes away from the computer, waking the computer, a focus break, or the nudge's buttons. It waits while a focus cycle runs."],
    [
      'xwayland',
      "A break is 5 minutes away from the computer, waking the computer, a focus break, or the nudge's buttons. It waits while a focus cycle runs. In this Wayland session only typing and pointing in apps running through XWayland count as being at the computer.",
    ],
    [
      'none',
      "A break is waking the computer, a focus break, or the nudge's buttons: this desktop doesn't tell Purrlocke when you're away from the computer. It waits while a focus cycle runs.",
    ],
  ] as const)('the break note counts time away only as far as the session shows it (%s)', (idleSight, text) => {
    show('ClockSettingsDialog', defaultSettings());
    act(() => appStore.setState({ run: runState({ idleSight }) }));
    const note = Array.from(root.querySelectorAll('.settings-dialog__note')).find((p) => p.textContent?.startsWith('A break is'));
    expect(note?.textContent).toBe(text);
  });

  it('Escape, the close button and Done close it', () => {
    const d = show('ClockSettingsDialog', defaultSettings());
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label="Close"]')!.click());
    act(() => Array.from(root.querySelectorAll<HTMLButtonElement>('button')).find((b) => b.textContent === 'Done')!.click());
    expect(d.closed()).toBe(3);
  });
});

describe('routine settings', () => {
  const routines = (steps: string[]): Settings => ({
    ...defaultSettings(),
    morning: { enabled: true, time: 480, steps },
    evening: { enabled: false, time: 1320, steps: [] },
  });
  const morningSteps = (d: ReturnType<typeof show>) => d.sent().map((s) => (s.morning as { steps: string[] }).steps);

  it('clearing a step removes it; Escape puts the text back', () => {
    const d = show('RoutineSettingsDialog', routines(['Water', 'Stretch', 'Plan']));
    const steps = () => root.querySelectorAll<HTMLInputElement>('input[aria-label="Step"]');
    type(steps()[1], 'Stretch a lot');
    press(steps()[1], 'Escape');
    expect(steps()[1].value).toBe('Stretch');
    expect(d.sent()).toEqual([]);
    type(steps()[1], '   ');
    leave(steps()[1]);
    expect(morningSteps(d)).toEqual([['Water', 'Plan']]);
  });

  it('an edited step is stored trimmed in its place', () => {
    const d = show('RoutineSettingsDialog', routines(['Water', 'Stretch']));
    const first = root.querySelectorAll<HTMLInputElement>('input[aria-label="Step"]')[0];
    type(first, ' Big glass ');
    press(first, 'Enter');
    expect(morningSteps(d)).toEqual([['Big glass', 'Stretch']]);
  });

  it('adds a step, even one already listed, and hides the new-step field at eight', () => {
    const d = show('RoutineSettingsDialog', routines(['1', '2', '3', '4', '5', '6', 'Water']));
    const fresh = () => root.querySelectorAll<HTMLInputElement>('input[aria-label="New step"]');
    expect(fresh()).toHaveLength(2);
    type(fresh()[0], 'Water');
    press(fresh()[0], 'Enter');
    expect(morningSteps(d)).toEqual([['1', '2', '3', '4', '5', '6', 'Water', 'Water']]);
    expect(fresh()).toHaveLength(1);
    expect(root.querySelectorAll('.routine-settings')[0].querySelectorAll('input[aria-label="Step"]')).toHaveLength(8);
  });

  it('removing a step and switching and timing the routine', () => {
    const d = show('RoutineSettingsDialog', routines(['Water', 'Stretch']));
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label="Remove: Water"]')!.click());
    expect(morningSteps(d)).toEqual([['Stretch']]);
    const time = field('Evening routine time');
    type(time, '21:15');
    leave(time);
    act(() => checkbox('Bring it by at').click());
    expect(d.sent()[1].evening).toEqual({ enabled: false, time: 1275, steps: [] });
    expect(d.sent()[2].morning).toEqual({ enabled: false, time: 480, steps: ['Stretch'] });
  });
});

describe('time fields', () => {
  const routines = (): Settings => ({
    ...defaultSettings(),
    morning: { enabled: true, time: 480, steps: [] },
    evening: { enabled: false, time: 1320, steps: [] },
  });
  const eveningTimes = (d: ReturnType<typeof show>) => d.sent().map((s) => (s.evening as { time: number }).time);
  const errorOf = (input: HTMLInputElement) => input.parentElement?.querySelector('.time-field__error')?.textContent ?? null;

  it.each([
    ['0930', 570, '9:30 AM'],
    ['1411', 851, '2:11 PM'],
    ['14:11', 851, '2:11 PM'],
    ['9:05', 545, '9:05 AM'],
    ['2:11 pm', 851, '2:11 PM'],
    ['1445', 885, '2:45 PM'],
  ])('a time typed as %j is stored as minute %s and shown as %j', (typed, minute, shown) => {
    const d = show('RoutineSettingsDialog', routines());
    const time = field('Evening routine time');
    expect(time.value).toBe('10:00 PM');
    type(time, typed);
    press(time, 'Enter');
    expect(eveningTimes(d)).toEqual([minute]);
    expect([time.value, errorOf(time)]).toEqual([shown, null]);
    // Leaving the field after Enter stores nothing more.
    leave(time);
    expect(eveningTimes(d)).toEqual([minute]);
  });

  it('a time that cannot be read says so beside the field and keeps the stored one', () => {
    const d = show('WaterSettingsDialog', { ...defaultSettings(), water: { ...defaultWaterConfig, from: 540, to: 1260 } });
    const from = field('From');
    type(from, '25:99');
    leave(from);
    expect(d.sent()).toEqual([]);
    expect([from.value, from.getAttribute('aria-invalid'), errorOf(from)]).toEqual(['25:99', 'true', 'Type a time like 2:30 PM']);
    expect(document.getElementById(from.getAttribute('aria-describedby')!)?.textContent).toBe('Type a time like 2:30 PM');
    // The next keystroke takes the error away; a readable time is stored.
    type(from, '0815');
    expect(errorOf(from)).toBeNull();
    leave(from);
    expect(d.sent().map((s) => [(s.water as { from: number }).from, (s.water as { to: number }).to])).toEqual([[495, 1260]]);
  });

  it('Escape puts back the stored time and keeps the dialog open', () => {
    const d = show('RoutineSettingsDialog', routines());
    const time = field('Morning routine time');
    type(time, '1');
    press(time, 'Escape');
    expect([time.value, d.closed()]).toEqual(['8:00 AM', 0]);
    leave(time);
    expect(d.sent()).toEqual([]);
  });
});

describe('water settings', () => {
  const withWater = (water: Partial<WaterConfig>): Settings => ({ ...defaultSettings(), water: { ...defaultWaterConfig, ...water } });
  const stored = (d: ReturnType<typeof show>) => d.sent().map((s) => s.water as unknown as WaterConfig);

  it('in glasses a new glass size keeps the number of glasses in the goal', () => {
    const d = show('WaterSettingsDialog', withWater({ unit: 'glasses', goalMl: 2000, glassMl: 250 }));
    expect(field('Daily goal').value).toBe('8');
    type(field('Glass size'), '300');
    leave(field('Glass size'));
    expect(stored(d)[0]).toMatchObject({ glassMl: 300, goalMl: 2400 });
    expect(field('Daily goal').value).toBe('8');
  });

  it('a goal that is not a number above zero marks the field and goes back on leaving', () => {
    const d = show('WaterSettingsDialog', withWater({ unit: 'liters', goalMl: 2000 }));
    const goal = field('Daily goal');
    for (const text of ['0', 'lots']) {
      type(goal, text);
      expect([goal.classList.contains('is-invalid'), goal.getAttribute('aria-invalid')]).toEqual([true, 'true']);
      leave(goal);
      expect(goal.value).toBe('2');
    }
    type(goal, '2,5');
    leave(goal);
    expect(stored(d).map((w) => w.goalMl)).toEqual([2500]);
  });

  it('in ounces a 250 ml glass shows with one decimal, and common goals are in ounces', () => {
    const d = show('WaterSettingsDialog', withWater({ unit: 'ounces', goalMl: 1893, glassMl: 250 }));
    expect(field('Glass size').value).toBe('8.5');
    const goals = Array.from(root.querySelectorAll<HTMLButtonElement>('[aria-label="Common goals"] button'));
    expect(goals.map((b) => [b.textContent, b.getAttribute('aria-pressed')])).toEqual([
      ['48', 'false'],
      ['64', 'true'],
      ['80', 'false'],
      ['100', 'false'],
      ['128', 'false'],
    ]);
    act(() => goals[4].click());
    expect(stored(d)[0].goalMl).toBe(3785);
    expect(root.querySelector('.water-equivalents')?.textContent).toBe("That's about 3.79 L, or 15.1 glasses of 8.5 oz.");
  });

  it.each([
    ['liters', 2000, "That's about 8 glasses of 250 ml, or 4 bottles of 500 ml."],
    ['glasses', 2000, "That's 2 L, or 4 bottles of 2 glasses."],
  ])('goal equivalents in %s', (unit, goalMl, text) => {
    show('WaterSettingsDialog', withWater({ unit, goalMl }));
    expect(root.querySelector('.water-equivalents')?.textContent).toBe(text);
  });

  it.each([
    [540, 1260, 2000, 250, 90],
    [540, 570, 2000, 250, 15],
    [600, 600, 2000, 250, 15],
    [0, 1439, 500, 250, 120],
  ])('paced reminders from %s to %s for %s ml in %s ml glasses come about every %s minutes', (from, to, goalMl, glassMl, minutes) => {
    show('WaterSettingsDialog', withWater({ enabled: true, everyMin: 0, from, to, goalMl, glassMl }));
    expect(root.textContent).toContain(`About every ${minutes} minutes to reach your goal.`);
  });

  it('the reminder options are disabled while reminders are off', () => {
    const d = show('WaterSettingsDialog', withWater({ enabled: false, everyMin: 45 }));
    expect(radio('45 min').checked).toBe(true);
    expect(radio('1 hour').disabled).toBe(true);
    expect(root.textContent).not.toContain('About every');
    act(() => checkbox('Remind me to drink water').click());
    act(() => radio('Paced to my goal').click());
    expect(stored(d).map((w) => [w.enabled, w.everyMin])).toEqual([
      [true, 45],
      [true, 0],
    ]);
    expect(radio('Match system').checked).toBe(true);
  });
});

// @vitest-environment jsdom
// The Stats tab: when it reads the records, what it draws from them, and the
// one change it makes, deleting a finished task from the statistics.
declare const process: { env: Record<string, string | undefined> };
process.env.TZ = 'Europe/Berlin';

import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge, type CommandAnswer } from '@shared/fake-bridge';
import { setLocaleInfo } from '@shared/locale';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';
import { dayRecord } from './fixtures';
import type { DayRecord } from './model';

addPointerEventProperties();

let StatsTab: typeof import('./StatsTab').StatsTab;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ StatsTab } = await import('./StatsTab'));
  ({ appStore } = await import('../app-store'));
  setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false });
});

const root = document.createElement('div');
document.body.append(root);

afterEach(() => {
  act(() => render(null, root));
});

function settingsWithWater(water: Record<string, unknown> = {}): Settings {
  const base = defaultSettings();
  return { ...base, water: { ...base.water, unit: 'liters', ...water } };
}

async function show(answer: CommandAnswer, settings: Settings = settingsWithWater(), more: Record<string, CommandAnswer> = {}) {
  const bridge = new FakeBridge('manager', { buddy_stats: answer, buddy_action: {}, ...more });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'stats', settings });
  await act(async () => render(h(StatsTab, null), root));
  await flush();
  return bridge;
}

async function flush() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

function button(name: string): HTMLElement {
  const found = Array.from(root.querySelectorAll<HTMLElement>('button')).find(
    (b) => b.getAttribute('aria-label') === name || b.textContent?.trim() === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
}

const tile = (label: string) => {
  const el = Array.from(root.querySelectorAll('.stats-tile')).find((t) => t.querySelector('.stats-tile__head')?.textContent === label);
  return [el?.querySelector('.stats-tile__value')?.textContent, el?.querySelector('.stats-tile__detail')?.textContent];
};

const statsCalls = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === 'buddy_stats').length;

describe('reading the records', () => {
  it('shows only an empty frame until the first answer, then the invitation for an empty list', async () => {
    let answer: DayRecord[] | Error = new Error('not yet');
    const bridge = await show(() => answer);
    expect(root.querySelector('.stats')?.childElementCount).toBe(0);
    answer = [];
    await act(async () => bridge.emit('buddy-changed', {}));
    await flush();
    expect(root.textContent).toContain('Your stats start with your first focus round, glass of water, task or routine.');
    act(() => button('Go to Today').click());
    expect(appStore.getState().tab).toBe('today');
  });

  it('reads again on every buddy change, and a failed read keeps the last list', async () => {
    let answer: DayRecord[] | Error = [dayRecord('2025-06-10', { remindersDone: 2 })];
    const bridge = await show(() => answer);
    expect(tile('Reminders')).toEqual(['2', 'done']);
    answer = [dayRecord('2025-06-10', { remindersDone: 5 })];
    await act(async () => bridge.emit('buddy-changed', {}));
    await flush();
    expect(tile('Reminders')).toEqual(['5', 'done']);
    answer = new Error('gone');
    await act(async () => bridge.emit('buddy-changed', {}));
    await flush();
    expect(statsCalls(bridge)).toBe(3);
    expect(tile('Reminders')).toEqual(['5', 'done']);
  });

  it('stops listening when the tab goes', async () => {
    const bridge = await show([dayRecord('2025-06-10')]);
    act(() => render(null, root));
    bridge.emit('buddy-changed', {});
    await flush();
    expect(statsCalls(bridge)).toBe(1);
  });
});

describe('tiles and table', () => {
  const records = [
    dayRecord('2025-06-01', { focusRounds: 1, focusMinutes: 25, waterMl: 2500, waterGoalMl: 2500 }),
    dayRecord('2025-06-08', { focusRounds: 2, focusMinutes: 50, waterMl: 1000, morning: true, evening: false }),
    dayRecord('2025-06-09', { focusRounds: 1, focusMinutes: 65, waterMl: 2000 }),
    dayRecord('2025-06-10', { waterMl: 0, waterGoalMl: 0, morning: false }),
  ];

  it('sums the window, divides water by the tracked days and keeps yesterday’s streak', async () => {
    await show(records);
    expect(tile('Focus time')).toEqual(['1h 55m', '3 rounds']);
    expect(tile('Focus streak')).toEqual(['2 days', 'Best 2 days']);
    expect(tile('Water a day')).toEqual(['1 L', 'Goal met on 1 of 7 days']);
    expect(tile('Routines')).toEqual(['1 of 3', 'finished']);
    act(() => button('30 days').click());
    expect(tile('Focus time')).toEqual(['2h 20m', '4 rounds']);
    expect(tile('Water a day')).toEqual(['1.38 L', 'Goal met on 2 of 30 days']);
  });

  it('reads "Off" when no routine was on in the window', async () => {
    await show([dayRecord('2025-06-10', { focusRounds: 1 })]);
    expect(tile('Routines')).toEqual(['Off', 'Turn one on in Today']);
  });

  it('a table of 30 days over 3 records shows 27 days when Purrlocke was not open', async () => {
    await show(records.slice(1));
    act(() => button('30 days').click());
    act(() => button('Table').click());
    const rows = Array.from(root.querySelectorAll('.stats-table tbody tr'));
    expect(rows).toHaveLength(30);
    expect(root.querySelectorAll('.stats-table__missing')).toHaveLength(27);
    expect(rows[0].textContent).toContain('Tuesday, June 10');
    const cells = (row: Element) => Array.from(row.querySelectorAll('td')).map((c) => c.textContent);
    expect(cells(rows[0])).toEqual(['0m', '0', '0 of 0 L', 'Not done', 'Off', '0', '0']);
    expect(cells(rows[2])).toEqual(['50m', '2', '1 of 2 L', 'Done', 'Not done', '0', '0']);
    expect(cells(rows[3])).toEqual(["Purrlocke wasn't open"]);
  });
});

describe('charts', () => {
  const withWidth = async (run: () => Promise<void>) => {
    const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth');
    Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 612 });
    try {
      await run();
    } finally {
      if (original) Object.defineProperty(HTMLElement.prototype, 'clientWidth', original);
    }
  };

  it('in glasses the water chart is titled for glasses and its ticks carry no unit', () =>
    withWidth(async () => {
      await show([dayRecord('2025-06-10', { waterMl: 750, focusMinutes: 50 })], settingsWithWater({ unit: 'glasses', glassMl: 250 }));
      const headings = Array.from(root.querySelectorAll('.stats-chart h2')).map((e) => e.textContent);
      expect(headings).toEqual(['Focus time per day', 'Glasses of water per day', 'Routines', 'Tasks done per day']);
      const charts = root.querySelectorAll('.chart');
      const ticks = (i: number) => Array.from(charts[i].querySelectorAll('.chart__tick')).map((e) => e.textContent);
      expect(ticks(0)).toEqual(['0m', '15m', '30m', '45m', '1h']);
      expect(charts[0].querySelector('.chart__highest')?.textContent).toBe('50m');
      expect(ticks(1)).toEqual(['0', '2', '4', '6', '8']);
      expect(charts[1].querySelector('.chart__highest')).toBeNull();
      expect(charts[1].querySelector('.chart__goal text')?.textContent).toBe('Goal 8 glasses');
      const days = Array.from(charts[0].querySelectorAll('.chart__days text')).map((e) => e.textContent);
      expect(days).toEqual(['Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'Mon', 'Today']);
      expect(charts[0].getAttribute('aria-label')).toBe('Focus time per day over the last 7 days: 50m in total.');
    }));

  it('a missing day’s tooltip says there is no record', () =>
    withWidth(async () => {
      await show([dayRecord('2025-06-10', { focusMinutes: 10 })]);
      const hits = root.querySelectorAll('.chart')[0].querySelectorAll('.chart__hit');
      act(() => {
        hits[0].dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
        hits[0].dispatchEvent(new MouseEvent('mouseenter'));
      });
      const tip = root.querySelector('.chart__tip');
      expect(tip?.textContent).toBe("No recordWed, Jun 4Purrlocke wasn't open");
      expect(root.querySelectorAll('.chart')[0].querySelector('.chart__highest')).toBeNull();
    }));
});

describe('deleting finished tasks', () => {
  const day = dayRecord('2025-06-10', {
    tasksDone: 3,
    tasks: [
      { id: 4, text: 'Write report', done: true, focusSecs: 1500, focusRounds: 1, doneAt: 0 },
      { id: 9, text: 'Call Bo', done: true, focusSecs: 30, focusRounds: 0, doneAt: 0 },
    ],
  });

  it('lists the tasks and one row for each task without details', async () => {
    await show([day]);
    const rows = Array.from(root.querySelectorAll('.stats-log__row'));
    expect(rows.map((r) => r.querySelector('.stats-log__text')?.textContent)).toEqual(['Write report', 'Call Bo', 'A task (no details kept)']);
    expect(rows[0].querySelector('.stats-log__note')?.textContent).toBe('25m · 1 round');
    expect(rows[1].querySelector('.stats-log__note')).toBeNull();
  });

  it.each([
    ['Delete from Stats: Write report', '“Write report” will no longer count as done on Tuesday, June 10. This can’t be undone.', 4],
    ['Delete from Stats: a task with no details kept', 'This task will no longer count as done on Tuesday, June 10. This can’t be undone.', null],
  ])('%s asks first and then sends forgetTask', async (name, text, id) => {
    const bridge = await show([day]);
    act(() => button(name).click());
    const dialog = root.querySelector('[role="alertdialog"]');
    expect(dialog?.getAttribute('aria-label')).toBe('Delete from Stats');
    expect(dialog?.querySelector('.dialog__body')?.textContent).toBe(text);
    expect(document.activeElement?.textContent).toBe('Delete');
    act(() => button('Delete').click());
    expect(root.querySelector('[role="alertdialog"]')).toBeNull();
    expect(bridge.calls.filter((c) => c.command === 'buddy_action').map((c) => c.args.action)).toEqual([
      { type: 'forgetTask', day: '2025-06-10', id },
    ]);
  });

  it('Escape and Cancel send nothing; a refusal becomes an error toast', async () => {
    const bridge = await show([day], settingsWithWater(), { buddy_action: new Error('No such day.') });
    act(() => button('Delete from Stats: Call Bo').click());
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(root.querySelector('[role="alertdialog"]')).toBeNull();
    act(() => button('Delete from Stats: Call Bo').click());
    act(() => button('Cancel').click());
    expect(bridge.calls.some((c) => c.command === 'buddy_action')).toBe(false);
    act(() => button('Delete from Stats: Call Bo').click());
    act(() => button('Delete').click());
    await flush();
    expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toEqual([['No such day.', true]]);
  });
});

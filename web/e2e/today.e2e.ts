// The Today tab and the status bar's clock chip in Chromium, over a buddy
// view fixture: drawn in both themes, the actions it sends, and the chip
// following the view from another tab.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, snapshot } from '../manager/fixtures';
import { buddyView, focusSummary, stopwatch, timer, todo } from '../manager/today/fixtures';
import type { BuddyView } from '../manager/today/types';
import type { ManagerSnapshot, Settings } from '../manager/types';
import { emit, openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';

const session = useBrowser();

const START = new Date(2025, 5, 10, 15, 0, 0);
const t0 = START.getTime() / 1000;

function settings(): Settings {
  return {
    ...defaultSettings(),
    water: { enabled: true, everyMin: 0, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'liters', from: 540, to: 1260 },
    morning: { enabled: true, time: 480, steps: ['Big glass of water', 'Stretch', 'Plan the day'] },
    evening: { enabled: false, time: 1320, steps: [] },
  };
}

function busyView(): BuddyView {
  return buddyView({
    water: { ml: 750, drinks: [{ id: 1, at: t0 - 7200, ml: 500 }, { id: 2, at: t0 - 1800, ml: 250 }], next: t0 + 1200, paceMl: 1250, everyMin: 45 },
    reminders: [
      { id: 1, text: 'Call the dentist', dueAt: t0 - 60 },
      { id: 2, text: 'Water the plants', dueAt: t0 + 3600 },
    ],
    todos: [todo(1, 'Write the report', { focusSecs: 3000, focusRounds: 2 }), todo(2, 'Answer mail'), todo(3, 'Book train', { done: true, doneAt: t0 - 600 })],
    morning: { steps: [{ label: 'Big glass of water', done: true }, { label: 'Stretch', done: false }, { label: 'Plan the day', done: false }], finished: false, due: true },
    focus: focusSummary({ phase: 'focus', endsAt: t0 + 14 * 60 + 5, rounds: 3, minutes: 75, todo: 1 }),
    timers: [timer(1, { label: 'Tea', secs: 300, endsAt: t0 + 125, left: 0 })],
    stopwatch: stopwatch(),
    missed: [{ kind: 'water' }],
  });
}

function shell(snap: ManagerSnapshot, view: BuddyView, extra: Partial<ShellConfig> = {}): ShellConfig {
  return {
    ...extra,
    answers: {
      get_snapshot: snap,
      take_imports: [],
      manager_ready: null,
      update_settings: null,
      buddy_view: view,
      buddy_action: view,
      open_external: null,
      ...extra.answers,
    },
  };
}

async function openToday(view: BuddyView, extra: Partial<ShellConfig> = {}, options: Parameters<typeof openPage>[3] = {}) {
  const snap = snapshot({ settings: { ...settings(), theme: options.colorScheme ?? 'light' }, tab: 'today' });
  const { context, page } = await openPage(session.browser, session.server.url, shell(snap, view, extra), { time: START, width: 1100, height: 900, ...options });
  await page.waitForSelector('.today .clock-panel');
  return { context, page };
}

const actions = async (page: Page) => (await shellLog(page)).filter((e) => e.name === 'buddy_action').map((e) => e.args?.action);
const problems = (page: Page) => (page as unknown as { problems: string[] }).problems;

describe('Today tab', () => {
  it.each(['light', 'dark'] as const)('draws every panel and the chip (%s)', async (theme) => {
    const { context, page } = await openToday(busyView(), {}, { colorScheme: theme });
    expect(await page.locator('.today .panel__name').allTextContents()).toEqual(['Clock', 'Tasks', 'Water', 'Reminders', 'Routines']);
    // The page clock runs on from 15:00:00, so the round has 14:05 or a few seconds less left.
    expect(await page.locator('.focus__time').textContent()).toMatch(/^14:0[0-5]$/);
    expect(await page.locator('.clock-chip').textContent()).toMatch(/^ 14:0[0-5]$/);
    expect(await page.locator('.today-banner--missed p').first().textContent()).toContain('1 thing came due while no pet was on screen');
    expect(await page.locator('.water__pace').textContent()).toBe('500 ml behind');
    expect(await page.locator('.reminder-row.is-due .reminder-row__when').textContent()).toBe('Due now');
    await screenshot(page, `today-${theme}`);
    expect(problems(page)).toEqual([]);
    await context.close();
  });

  it('a typed timer sends its length and name, and the field empties', async () => {
    const { context, page } = await openToday(buddyView());
    await page.getByRole('radio', { name: 'Timer' }).click();
    const input = page.getByRole('textbox', { name: 'Length and name, like 5 min tea or 1:30' });
    await input.fill('tea');
    expect(await page.locator('.timers button[type="submit"]').isDisabled()).toBe(true);
    await input.fill('1:30 pasta');
    await page.getByRole('button', { name: 'Start 1:30' }).click();
    await expect.poll(() => input.inputValue()).toBe('');
    expect(await actions(page)).toEqual([{ type: 'timerStart', secs: 90, label: 'Pasta' }]);
    await context.close();
  });

  it('water, tasks and reminders send their actions', async () => {
    const after = busyView();
    after.water = { ...after.water, ml: 1000, drinks: [...after.water.drinks, { id: 7, at: t0, ml: 250 }] };
    const { context, page } = await openToday(busyView(), { answers: { buddy_action: after } });
    await page.getByTitle('Log a glass (250 ml)').click();
    await expect.poll(() => page.locator('.water__left').textContent()).toBe('Added 250 ml. Undo');
    await page.getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('textbox', { name: 'Add a task' }).fill('  Pack bags ');
    await page.getByRole('textbox', { name: 'Add a task' }).press('Enter');
    await page.getByRole('button', { name: 'Done: Call the dentist' }).click();
    await page.getByRole('checkbox', { name: 'Stretch' }).click();
    await expect.poll(() => actions(page)).toEqual([
      { type: 'drink', ml: 250 },
      { type: 'removeDrink', id: 7 },
      { type: 'todoAdd', text: 'Pack bags' },
      { type: 'doneReminder', id: 1 },
      { type: 'checkStep', routine: 'morning', step: 1, done: true },
    ]);
    await context.close();
  });

  it('a refused action shows its sentence as an error toast', async () => {
    const { context, page } = await openToday(buddyView(), { errors: { buddy_action: 'You have 20 tasks already.' } });
    await page.getByRole('textbox', { name: 'Add a task' }).fill('One more');
    await page.getByRole('button', { name: 'Add', exact: true }).first().click();
    await expect.poll(() => page.locator('.toast').allTextContents()).toContain('You have 20 tasks already.');
    expect(await page.getByRole('textbox', { name: 'Add a task' }).inputValue()).toBe('One more');
    await context.close();
  });

  it('the clock dialog stores a new focus length and keeps the rest', async () => {
    const { context, page } = await openToday(buddyView());
    await page.getByRole('button', { name: 'Clock settings' }).click();
    await page.getByRole('radio', { name: '50 min' }).click();
    await screenshot(page, 'today-clock-settings-light');
    await page.getByRole('button', { name: 'Done' }).click();
    const writes = (await shellLog(page)).filter((e) => e.name === 'update_settings').map((e) => (e.args as { settings: Settings }).settings.focus);
    expect(writes).toEqual([{ workMin: 50, breakMin: 5, longBreakMin: 15, longEvery: 4 }]);
    expect(await page.locator('.focus__time').textContent()).toBe('50:00');
    await context.close();
  });

  it('the chip follows buddy-changed on another tab and leads back to Today', async () => {
    const snap = snapshot({ settings: settings(), tab: 'pets' });
    const { context, page } = await openPage(session.browser, session.server.url, shell(snap, buddyView()), { time: START });
    await page.waitForSelector('.statusbar');
    expect(await page.locator('.clock-chip').count()).toBe(0);
    const running = buddyView({ timers: [timer(1, { label: 'Tea', endsAt: t0 + 300 }), timer(2, { label: 'Eggs', endsAt: t0 + 200 })] });
    await page.evaluate((v) => (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell.answer('buddy_view', v), running);
    await emit(page, 'buddy-changed', running);
    await expect.poll(() => page.locator('.clock-chip').getAttribute('title')).toBe('Eggs');
    await page.locator('.clock-chip').click();
    await page.waitForSelector('.today .clock-panel');
    expect(await page.getByRole('radio', { name: /Timer/ }).getAttribute('aria-checked')).toBe('true');
    await context.close();
  });
});

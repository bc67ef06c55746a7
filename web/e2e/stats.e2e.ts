// The Stats tab in Chromium over a few weeks of day records: tiles, charts
// with their tooltips, the table, and deleting a finished task.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, snapshot } from '../manager/fixtures';
import { dayRecord } from '../manager/stats/fixtures';
import type { DayRecord } from '../manager/stats/model';
import type { Settings } from '../manager/types';
import { emit, openPage, screenshot, shellLog, useBrowser } from './harness';

const session = useBrowser();

const key = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

/** Twenty days up to 10 June 2025, with two days Purrlocke was not open. */
function records(): DayRecord[] {
  const out: DayRecord[] = [];
  for (let i = 19; i >= 0; i--) {
    if (i === 3 || i === 12) continue;
    const d = new Date(2025, 5, 10 - i, 12);
    const n = 20 - i;
    out.push(
      dayRecord(key(d), {
        focusRounds: n % 4,
        focusMinutes: (n % 4) * 25,
        waterMl: 1000 + ((n * 370) % 1500),
        waterGoalMl: 2000,
        morning: n % 3 === 0 ? null : n % 2 === 0,
        evening: n % 5 === 0 ? false : true,
        remindersDone: n % 3,
        tasksDone: i === 0 ? 3 : n % 3,
        tasks:
          i === 0
            ? [
                { id: 11, text: 'Send the invoice to the printers before noon', done: true, focusSecs: 1800, focusRounds: 1, doneAt: new Date(2025, 5, 10, 11, 20).getTime() / 1000 },
                { id: 12, text: 'Water the plants', done: true, focusSecs: 0, focusRounds: 0, doneAt: 0 },
              ]
            : [],
      }),
    );
  }
  return out;
}

async function openStats(answer: unknown, colorScheme: 'light' | 'dark' = 'light', water: Record<string, unknown> = {}, size = { width: 1000, height: 900 }) {
  const settings: Settings = { ...defaultSettings(), theme: colorScheme, water: { ...defaultSettings().water, unit: 'liters', ...water } };
  const { context, page } = await openPage(
    session.browser,
    session.server.url,
    { answers: { get_snapshot: snapshot({ settings, tab: 'stats' }), take_imports: [], manager_ready: null, buddy_stats: answer, buddy_action: {}, buddy_view: null } },
    { colorScheme, ...size },
  );
  await page.waitForSelector('.stats');
  return { context, page };
}

const problems = (page: Page) => (page as unknown as { problems: string[] }).problems;

describe('Stats tab', () => {
  it('a first start shows only the invitation', async () => {
    const { context, page } = await openStats([]);
    await page.waitForSelector('.stats--empty');
    expect(await page.locator('.stats--empty p').textContent()).toBe('Your stats start with your first focus round, glass of water, task or routine.');
    await page.getByRole('button', { name: 'Go to Today' }).click();
    await page.waitForSelector('.today');
    await context.close();
  });

  it.each(['light', 'dark'] as const)('draws tiles, charts and the task log (%s)', async (theme) => {
    const { context, page } = await openStats(records(), theme);
    await page.waitForSelector('.stats-tiles');
    expect(await page.locator('.stats-tile__head').allTextContents()).toEqual(['Focus time', 'Focus streak', 'Water a day', 'Routines', 'Reminders', 'Tasks done']);
    expect(await page.locator('.chart svg').count()).toBe(4);
    expect(await page.locator('.chart').first().getAttribute('aria-label')).toMatch(/^Focus time per day over the last 7 days: /);
    await screenshot(page, `stats-charts-${theme}`);
    await page.getByRole('radio', { name: '30 days' }).click();
    expect(await page.locator('.chart').first().locator('.chart__days text').last().textContent()).toBe('Today');
    await page.getByRole('radio', { name: 'Table' }).click();
    expect(await page.locator('.stats-table tbody tr').count()).toBe(30);
    expect(await page.locator('.stats-table__missing').count()).toBe(12);
    await screenshot(page, `stats-table-${theme}`);
    expect(problems(page)).toEqual([]);
    await context.close();
  });

  it.each([
    [1000, 900],
    [820, 520],
  ])('at %i × %i the goal label keeps clear of the goal line', async (width, height) => {
    const { context, page } = await openStats(records(), 'light', {}, { width, height });
    const water = page.locator('.chart', { has: page.locator('.chart__goal') });
    await water.locator('.chart__goal text').waitFor();
    await water.scrollIntoViewIfNeeded();
    const { label, line, bars } = await water.evaluate((chart) => {
      const box = (el: Element) => el.getBoundingClientRect().toJSON() as DOMRect;
      return {
        label: box(chart.querySelector('.chart__goal text')!),
        line: box(chart.querySelector('.chart__goal line')!),
        bars: Array.from(chart.querySelectorAll('.chart__bar'), box),
      };
    });
    await screenshot(page, `stats-goal-${width}`, '.chart:has(.chart__goal)');
    // The last day's bar is over the goal, where the label would go first.
    expect(bars.at(-1)!.top).toBeLessThan(line.top);
    expect(label.bottom <= line.top - 2 || label.top >= line.bottom + 2).toBe(true);
    const crossed = bars.filter((b) => b.left < label.right && b.right > label.left && b.top < label.bottom && b.bottom > label.top);
    expect(crossed).toEqual([]);
    expect([label.left >= line.left, label.right <= line.right]).toEqual([true, true]);
    await context.close();
  });

  it('hovering a day shows its tooltip, and a missing day says so', async () => {
    const { context, page } = await openStats(records());
    await page.waitForSelector('.chart svg');
    const hits = page.locator('.chart').first().locator('.chart__hit');
    await hits.nth(5).hover();
    const tip = page.locator('.chart__tip');
    expect(await tip.locator('strong').textContent()).toBe('1h 15m');
    expect(await tip.locator('.chart__tip-line').textContent()).toBe('3 rounds');
    await hits.nth(3).hover();
    expect(await tip.textContent()).toBe("No recordSat, Jun 7Purrlocke wasn't open");
    await page.mouse.move(5, 5);
    expect(await tip.count()).toBe(0);
    await context.close();
  });

  it('deleting a finished task asks, sends forgetTask and reloads on buddy-changed', async () => {
    const { context, page } = await openStats(records());
    await page.waitForSelector('.stats-log__row');
    expect(await page.locator('.stats-log__day').first().locator('.stats-log__text').allTextContents()).toEqual([
      'Send the invoice to the printers before noon',
      'Water the plants',
      'A task (no details kept)',
    ]);
    await page.getByRole('button', { name: 'Delete from Stats: a task with no details kept' }).first().click();
    const dialog = page.getByRole('alertdialog', { name: 'Delete from Stats' });
    expect(await dialog.locator('.dialog__body').textContent()).toBe('This task will no longer count as done on Tuesday, June 10. This can’t be undone.');
    await screenshot(page, 'stats-forget-light');
    await page.keyboard.press('Enter');
    await expect.poll(() => dialog.count()).toBe(0);
    const calls = async () => (await shellLog(page)).filter((e) => e.name === 'buddy_action' || e.name === 'buddy_stats').map((e) => [e.name, e.args]);
    await expect.poll(calls).toEqual([
      ['buddy_stats', {}],
      ['buddy_action', { action: { type: 'forgetTask', day: '2025-06-10', id: null } }],
    ]);
    await emit(page, 'buddy-changed', {});
    await expect.poll(async () => (await calls()).length).toBe(3);
    await context.close();
  });
});

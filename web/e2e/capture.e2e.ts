import { describe, expect, it } from 'vitest';
import { emit, openPage, screenshot, shellLog, useBrowser } from './harness';

const session = useBrowser();

const init = {
  theme: 'light',
  water: { enabled: false, everyMin: 0, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'system', from: 540, to: 1260 },
  locale: { tag: 'en-US', metric: true, fahrenheit: false },
};

describe('capture page', () => {
  it('reads a typed line, walks the candidates and adds one', async () => {
    const { context, page } = await openPage(
      session.browser,
      `${session.server.url}capture.html`,
      { label: 'capture', answers: { capture_init: init, capture_hide: null, buddy_action: {}, notes_save: {} } },
      { width: 560, height: 80, time: new Date(2026, 5, 10, 10, 0, 0) },
    );
    const input = page.locator('.capture__input');
    await input.waitFor();
    await expect.poll(async () => (await shellLog(page)).some((e) => e.name === 'capture_init')).toBe(true);
    await input.fill('15:00 call Omber');
    expect(await page.locator('.capture__chip').textContent()).toMatch(/^Reminder · 3:00\sPM · call Omber$/);
    await screenshot(page, 'capture-reminder');
    await input.press('Tab');
    expect(await page.locator('.capture__chip').textContent()).toBe('Timer · 15 min · Call Omber');
    await input.press('Enter');
    await expect.poll(() => page.locator('.capture__status').textContent()).toBe('Added ✓');
    const added = (await shellLog(page)).filter((e) => e.name === 'buddy_action').map((e) => e.args);
    expect(added).toEqual([{ action: { type: 'timerStart', secs: 900, label: 'Call Omber' } }]);
    await page.clock.runFor(700);
    await expect.poll(async () => (await shellLog(page)).filter((e) => e.name === 'capture_hide').length).toBe(1);
    await emit(page, 'capture-show', null);
    await expect.poll(async () => (await shellLog(page)).filter((e) => e.name === 'capture_init').length).toBe(2);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

// Imports handed over by a second launch (a file passed to the program):
// their toasts go after a few seconds, the Pets tab's import report keeps
// what came in and what could not be read until the user dismisses it.
import { describe, expect, it } from 'vitest';
import { pet } from '../manager/fixtures';
import { edgeFaults } from './layout-checks';
import { LAYOUT_START, layoutShell, layoutSnapshot } from './layout-fixture';
import { emit, openPage, screenshot, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });

describe.each(['light', 'dark'] as const)('the import report (%s)', (theme) => {
  it.each([
    [940, 620],
    [820, 520],
  ])('keeps handed-over outcomes at %i × %i after the toasts have gone', async (width, height) => {
    const shell = layoutShell(theme, 'today');
    shell.answers.take_imports = [];
    const { context, page } = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START, colorScheme: theme, width, height });
    await page.waitForSelector('.ase-tabs [role="tab"]');

    // A second launch: the back end opens the Pets tab and queues the reports.
    const snap = layoutSnapshot(theme, 'pets');
    await page.evaluate((answers) => {
      const shellApi = (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell;
      for (const [command, value] of Object.entries(answers)) shellApi.answer(command, value);
    }, {
      take_imports: [
        { imported: ['l_sprout'], errors: [], conflicts: [] },
        { imported: [], errors: [{ path: '/home/ana/Downloads/holiday-photos.zip', message: 'This zip holds no pet.' }], conflicts: [] },
      ],
    });
    await emit(page, 'library-changed', [...snap.pets, pet('l_sprout', 'Sprout')]);
    await emit(page, 'open-tab', 'pets');
    await emit(page, 'import-pending', null);
    const report = page.getByRole('region', { name: 'Import report' });
    await report.waitFor();
    await expect.poll(() => report.locator('.import-report__line').allTextContents()).toEqual([
      'holiday-photos.zip: This zip holds no pet.',
      'Imported Sprout',
    ]);

    // The toasts time out; the report stays.
    await page.clock.runFor(8000);
    await expect.poll(() => page.locator('.toast').count()).toBe(0);
    expect(await report.isVisible()).toBe(true);
    await screenshot(page, `import-report-${theme}-${width}x${height}`);
    expect(await page.evaluate(edgeFaults, { root: '.app-body', margin: 4 })).toEqual([]);

    await report.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => report.count()).toBe(0);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

// The start's notices as a person meets them, at the manager's two sizes in
// both themes: a pet folder with a 70-character name and no break point in
// it, with a long reason, beside a data notice that names a long path, keeps
// every word inside the dialog and the dialog inside the window; the Remove
// on it asks before the pet goes. Screenshots go to
// e2e/screenshots/notices-<theme>-<width>.png.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LAYOUT_START, layoutShell, layoutSnapshot } from './layout-fixture';
import { openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });

const folder = 'a_pet_whose_folder_name_runs_on_and_on_without_one_break_point_at_all_';
const path = `/home/someone/.local/share/purrlocke/pets/${folder}`;

function noticeShell(theme: 'light' | 'dark'): ShellConfig {
  const config = layoutShell(theme, 'pets');
  return {
    ...config,
    answers: {
      ...config.answers,
      remove_pet: null,
      dismiss_notices: null,
      get_snapshot: {
        ...layoutSnapshot(theme, 'pets'),
        notices: [`Purrlocke couldn't open ${path}/settings.json (Permission denied), so it started fresh.`],
        petNotices: [
          {
            key: `l_${folder}`,
            folder,
            source: 'library',
            text: `Purrlocke couldn't load the pet in the folder “${folder}” because its pet.json doesn't match its picture. Mend the folder and the pet comes back by itself, or remove the pet.`,
          },
        ],
      },
    },
  };
}

/** Every line of words, every button, and the dialog's own box that leave the dialog or the window. */
function outsideFaults(): string[] {
  const faults: string[] = [];
  const dialog = document.querySelector('.notices')!;
  const box = dialog.getBoundingClientRect();
  if (box.left < 0 || box.top < 0 || box.right > window.innerWidth || box.bottom > window.innerHeight)
    faults.push(`the dialog ${JSON.stringify(box)} leaves the ${window.innerWidth} × ${window.innerHeight} window`);
  const body = dialog.querySelector('.dialog__body') as HTMLElement;
  if (body.scrollWidth > body.clientWidth) faults.push(`the body scrolls sideways (${body.scrollWidth} > ${body.clientWidth})`);
  const inner = body.getBoundingClientRect();
  const walker = document.createTreeWalker(dialog, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent?.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of Array.from(range.getClientRects())) {
      if (r.width === 0) continue;
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || (body.contains(node) && r.right > inner.right + 0.5))
        faults.push(`"${node.textContent.trim().slice(0, 40)}…" runs to ${Math.round(r.right)}, past ${Math.round(inner.right)}`);
    }
  }
  for (const b of Array.from(dialog.querySelectorAll('button'))) {
    const r = b.getBoundingClientRect();
    if (r.width > 0 && (r.left < box.left || r.right > box.right + 0.5)) faults.push(`the button "${b.textContent}" leaves the dialog`);
  }
  return faults;
}

const sizes = [
  [940, 620],
  [820, 520],
] as const;

describe.each((['light', 'dark'] as const).flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))(
  'the notices (%s, %i × %i)',
  (theme, width, height) => {
    let page: Page;
    let close: () => Promise<void>;
    beforeAll(async () => {
      const opened = await openPage(session.browser, session.server.url, noticeShell(theme), { time: LAYOUT_START, colorScheme: theme, width, height });
      page = opened.page;
      close = () => opened.context.close();
      await page.waitForSelector('.notices .notices__pet');
      await page.evaluate(() => document.fonts.ready);
    });
    afterAll(() => close?.());

    it('keep a long folder name and a long path inside the dialog', async () => {
      expect(folder).toHaveLength(70);
      await screenshot(page, `notices-${theme}-${width}`);
      expect(await page.evaluate(outsideFaults)).toEqual([]);
      // The words are the pet's, not the parser's; the folder is named by its own name.
      const text = await page.locator('.notices__pet p').textContent();
      expect(text).toContain(`“${folder}”`);
      expect(text).not.toContain('/home/');
    });

    it('Remove asks first, then removes the pet and its notice', async () => {
      await page.getByRole('button', { name: `Remove “${folder}”` }).click();
      const question = page.getByRole('dialog', { name: 'Delete pet?' });
      await expect.poll(() => question.locator('p').textContent()).toBe(`Delete “${folder}” from Purrlocke? This can't be undone.`);
      expect(await page.evaluate(() => (document.activeElement as HTMLElement | null)?.textContent)).toBe('Cancel');
      await question.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => page.locator('.notices__pet').count()).toBe(0);
      const sent = (await shellLog(page)).filter((l) => l.kind === 'call' && l.name === 'remove_pet');
      expect(sent.map((l) => l.args)).toEqual([{ key: `l_${folder}` }]);
      // The data notice is still there to read.
      expect(await page.locator('.notices .dialog__body p').count()).toBe(1);
    });
  },
);

// The manager page under axe-core in both themes: every tab, as a person
// with a screen reader meets it, has one main landmark, one level-one
// heading, a tab panel that may carry its role, and no other finding.
// Colour contrast counts too, except over drawn backgrounds (border and
// background pictures), which axe cannot read and guesses from the colour
// below them.
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LAYOUT_START, layoutShell, managerTabs } from './layout-fixture';
import { openPage, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');


interface Finding {
  rule: string;
  help: string;
  targets: string[];
}

/** Runs axe over the page and returns its violations, less contrast over drawn backgrounds. */
async function findings(page: Page): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axePath });
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (ctx: unknown, opts: unknown) => Promise<{ violations: { id: string; help: string; nodes: { target: string[]; any: { message: string }[] }[] }[] }> } }).axe;
    const drawn = (el: Element | null): boolean => {
      for (let e = el; e; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (style.borderImageSource !== 'none' || style.backgroundImage !== 'none') return true;
        const bg = style.backgroundColor;
        if (bg !== 'rgba(0, 0, 0, 0)' && bg !== 'transparent') return false;
      }
      return false;
    };
    const { violations } = await axe.run(document, { resultTypes: ['violations'] });
    const out: { rule: string; help: string; targets: string[] }[] = [];
    for (const v of violations) {
      const nodes = v.id === 'color-contrast' ? v.nodes.filter((n) => !drawn(document.querySelector(n.target.join(' ')))) : v.nodes;
      if (nodes.length) out.push({ rule: v.id, help: v.help, targets: nodes.map((n) => [n.target.join(' '), ...n.any.map((a) => a.message)].join(': ')) });
    }
    return out;
  });
}

describe.each(['light', 'dark'] as const)('the manager under axe (%s)', (theme) => {
  let page: Page;
  let close: () => Promise<void>;
  beforeAll(async () => {
    const opened = await openPage(session.browser, session.server.url, layoutShell(theme, 'pets'), { time: LAYOUT_START, colorScheme: theme });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.ase-tabs [role="tab"]');
  });
  afterAll(() => close?.());

  it.each(managerTabs)('%s has no findings', async (label, ready) => {
    await page.getByRole('tab', { name: label, exact: true }).click();
    await page.waitForSelector(ready);
    await page.evaluate(() => document.fonts.ready);
    expect(JSON.stringify(await findings(page), null, 1)).toBe('[]');
    // The structure the findings rest on, named plainly.
    expect(await page.locator('main').count()).toBe(1);
    // (A note's own headings are the note's text, not the page's.)
    expect(await page.locator('h1:not(.note-editor__body h1)').count()).toBe(1);
    expect(await page.locator('main > [role="tabpanel"]').getAttribute('aria-labelledby')).toBe(`tab-${label.toLowerCase()}`);
  });
});

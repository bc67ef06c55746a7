// The Notes tab with a note whose early line is long, at the manager's
// default size and at its smallest, in both themes: the list row cuts its
// snippet to the row, nothing widens the page, the editor keeps its width and
// the footer stays on one line. Screenshots go to
// e2e/screenshots/layout-notes-long-line-*.png.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { edgeFaults } from './layout-checks';
import { LAYOUT_START, layoutShell } from './layout-fixture';
import { openPage, screenshot, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });

const t0 = LAYOUT_START.getTime() / 1000;
const longLine = Array.from({ length: 60 }, (_, i) => `item${i}`).join(',').slice(0, 300);

/** How the tab sits in the window, read in the page. */
function notesGeometry() {
  const box = (selector: string) => {
    const el = document.querySelector(selector);
    if (!el) throw new Error(`${selector} is missing`);
    return el.getBoundingClientRect();
  };
  const doc = document.documentElement;
  const footer = box('.notes-pane__footer');
  // One line: every part of the footer is centred on the same height.
  const middles = Array.from(document.querySelectorAll('.notes-pane__footer > *')).map((el) => {
    const r = el.getBoundingClientRect();
    return r.top + r.height / 2;
  });
  // Scrolled sideways: the window, or any box around the tab (a row scrolled
  // into view moves every scroller above it).
  const shifted: string[] = [];
  for (let el: Element | null = document.querySelector('.notes-list__items'); el; el = el.parentElement) {
    if (el.scrollLeft !== 0) shifted.push(`${el.tagName.toLowerCase()}.${el.className} by ${el.scrollLeft} px`);
  }
  return {
    shifted,
    scrollWidth: doc.scrollWidth,
    clientWidth: doc.clientWidth,
    tabsLeft: box('.ase-tabs').left,
    list: box('.notes-list'),
    // Titles and snippets that run past their row.
    overruns: Array.from(document.querySelectorAll('.note-row')).flatMap((row) => {
      const right = row.getBoundingClientRect().right;
      return Array.from(row.querySelectorAll('.note-row__title, .note-row__snippet'))
        .filter((el) => el.getBoundingClientRect().right > right + 0.5)
        .map((el) => `${el.className} of “${row.textContent?.slice(0, 20)}” ends at ${el.getBoundingClientRect().right}, its row at ${right}`);
    }),
    editor: box('.note-editor__body'),
    footerSpread: Math.max(...middles) - Math.min(...middles),
    pane: box('.notes-pane'),
  };
}

const sizes = [
  [940, 620],
  [820, 520],
] as const;

describe.each(['light', 'dark'] as const)('Notes with a long line (%s)', (theme) => {
  it.each(sizes)('at %i × %i nothing widens the page', async (width, height) => {
    const shell = layoutShell(theme, 'notes');
    shell.answers.notes_list = [
      { id: 5, text: `Shopping\n${longLine}\nmore`, created: t0 - 600, updated: t0 - 60 },
      { id: 1, text: '# Groceries\n- milk\n- [x] eggs', created: t0 - 9000, updated: t0 - 3600 },
      { id: 2, text: `${longLine}\nsecond`, created: t0 - 9900, updated: t0 - 7200 },
    ];
    const { context, page } = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START, colorScheme: theme, width, height });
    await page.waitForSelector('.note-editor__body > *', { state: 'attached' });
    await settle(page);
    await screenshot(page, `layout-notes-long-line-${theme}-${width}x${height}`);
    const g = await page.evaluate(notesGeometry);
    expect(g.shifted).toEqual([]);
    expect(g.scrollWidth, 'the page scrolls sideways').toBeLessThanOrEqual(g.clientWidth);
    expect(g.tabsLeft).toBeGreaterThanOrEqual(0);
    expect(g.list.width).toBeLessThanOrEqual(288.5);
    expect(g.overruns).toEqual([]);
    expect(g.pane.right).toBeLessThanOrEqual(width);
    expect(g.editor.width, 'the editor is squeezed').toBeGreaterThan(width - 288 - 80);
    expect(g.footerSpread, 'the footer wraps').toBeLessThan(3);
    expect(await page.evaluate(edgeFaults, { root: '.app-body', margin: 4 })).toEqual([]);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

async function settle(page: Page) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

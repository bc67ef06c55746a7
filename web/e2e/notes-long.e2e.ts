// Notes too long for the rich editor: a 4 MB note (longer than the back end
// saves, as an older copy or a hand edit may leave it) opens at once, keeps
// the page answering, and is never cut or sent back; a long note that can
// still be saved is edited as plain text and saved whole.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { LAYOUT_START, layoutShell } from './layout-fixture';
import { openPage, screenshot, shellLog, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });
const t0 = LAYOUT_START.getTime() / 1000;

/** A Markdown text of `size` characters whose lines are numbered, ending with `last`. */
function longText(size: number, last: string): string {
  const kinds = ['## Heading', 'Some **bold** words and a [link](https://example.com/a/long/path) here', '- [x] a ticked item', '> a quoted line', 'plain words, plain words'];
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const line = `${kinds[i % kinds.length]} ${i}`;
    parts.push(line);
    length += line.length + 1;
  }
  parts.push(last);
  return parts.join('\n');
}

/** Milliseconds the page takes to answer a script and draw a frame. */
const frameTime = (page: Page) =>
  page.evaluate(() => {
    const start = performance.now();
    return new Promise<number>((done) => requestAnimationFrame(() => done(performance.now() - start)));
  });

async function openNotes(notes: unknown[], tab = 'notes') {
  const shell = layoutShell('light', tab);
  shell.answers.notes_list = notes;
  shell.answers.notes_save = { id: 9, text: '', created: t0, updated: t0 };
  const opened = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START });
  await opened.page.waitForSelector('.ase-tabs [role="tab"]');
  return opened;
}

const saves = async (page: Page) => (await shellLog(page)).filter((e) => e.name === 'notes_save');

describe('a note too long to save', () => {
  const huge = longText(4 * 1024 * 1024, 'THE VERY END');

  it('opens within about a second, answers the keyboard and is never sent back', async () => {
    const { context, page } = await openNotes([
      { id: 1, text: huge, created: t0 - 600, updated: t0 - 60 },
      { id: 2, text: 'Small\nnote', created: t0 - 900, updated: t0 - 900 },
    ], 'about');
    const started = Date.now();
    await page.getByRole('tab', { name: 'Notes', exact: true }).click();
    await page.waitForSelector('.note-plain .note-plain__row');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    // About a second on a quiet machine. Laying out the whole text took tens
    // of seconds; the bound leaves room for a loaded two-core machine.
    expect(Date.now() - started).toBeLessThan(15_000);
    // What keeps the page answering: it holds the rows on screen, not the note.
    expect(await page.evaluate(() => document.body.textContent!.length)).toBeLessThan(100_000);
    expect(await page.locator('.note-editor__notice').textContent()).toContain('too long to edit here');
    expect(await page.locator('.note-row__title').first().textContent()).toBe('Heading 0');
    expect(await page.locator('.note-plain__row').count()).toBeLessThan(400);

    // The end of the note is there: scrolled to the bottom, its last row shows.
    await page.locator('.note-plain').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => page.locator('.note-plain__row').last().textContent()).toBe('THE VERY END');
    expect(await frameTime(page)).toBeLessThan(2000);
    await screenshot(page, 'notes-long-note');

    // The page answers: search, another note, back again, a new note.
    await page.getByRole('searchbox', { name: 'Search notes' }).fill('small');
    await expect.poll(() => page.locator('.note-row__title').allTextContents()).toEqual(['Small']);
    await page.getByRole('searchbox', { name: 'Search notes' }).fill('');
    await page.locator('.note-row', { hasText: 'Small' }).click();
    await page.waitForSelector('.note-editor__body[contenteditable]');
    await page.locator('.note-row', { hasText: 'Heading 0' }).click();
    await page.waitForSelector('.note-plain');
    expect(await frameTime(page)).toBeLessThan(2000);
    await page.keyboard.press('Control+n');
    await page.waitForSelector('.note-editor__body.is-empty');

    // Nothing was sent for the long note, also when the window closes.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    expect((await saves(page)).filter((e) => (e.args as { id: number | null }).id === 1)).toEqual([]);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

describe('the plain view of a long note', () => {
  // One paragraph of words of one to twelve letters, with now and then an
  // address longer than any row.
  const words = Array.from({ length: 20_000 }, (_, i) =>
    i % 997 === 0 ? `https://example.com/${'path/'.repeat(40)}${i}` : 'abcdefghijkl'.slice(0, ((i * 7) % 12) + 1),
  );
  const text = `Words\n${words.join(' ')}`;

  /** Rows on screen, each with whether its text reaches past its box. */
  const rowsShown = (page: Page) =>
    page.locator('.note-plain__row').evaluateAll((rows) => {
      const view = rows[0].closest('.note-plain')!.getBoundingClientRect();
      return rows
        .filter((row) => {
          const r = row.getBoundingClientRect();
          return r.bottom > view.top && r.top < view.bottom;
        })
        .map((row) => ({ text: row.textContent!, hidden: row.scrollWidth > row.clientWidth }));
    });

  it.each([
    [940, 620],
    [820, 520],
  ])('at %i × %i cuts no word shorter than a row at a row end, and hides no letter', async (width, height) => {
    const shell = layoutShell('light', 'notes');
    shell.answers.notes_list = [{ id: 6, text, created: t0 - 600, updated: t0 - 60 }];
    const { context, page } = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START, width, height });
    await page.waitForSelector('.note-plain .note-plain__row');
    const view = page.locator('.note-plain');
    for (const at of [0, 0.37, 1]) {
      await view.evaluate((el, share) => (el.scrollTop = share * el.scrollHeight), at);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const rows = await rowsShown(page);
      expect(rows.length).toBeGreaterThan(10);
      const cols = Math.max(...rows.map((r) => r.text.trimEnd().length));
      const cut: string[] = [];
      for (let i = 0; i + 1 < rows.length; i++) {
        const [end, next] = [rows[i].text, rows[i + 1].text];
        if (!/\S$/.test(end) || !/^\S/.test(next) || end === 'Words') continue;
        const word = end.match(/\S+$/)![0] + next.match(/^\S+/)![0];
        if (word.length <= cols) cut.push(`"${end.slice(-12)}" / "${next.slice(0, 12)}"`);
      }
      expect({ at, cut }).toEqual({ at, cut: [] });
      expect({ at, hidden: rows.filter((r) => r.hidden).map((r) => r.text) }).toEqual({ at, hidden: [] });
      if (at === 0.37) await screenshot(page, `notes-plain-words-${width}`);
    }
    // The address, longer than a row, is cut where the rows end.
    await view.evaluate((el) => (el.scrollTop = 0));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const [, first, second] = (await rowsShown(page)).map((r) => r.text);
    expect(first).toMatch(/^https:\/\/example\.com\/\S+$/);
    expect(second).toMatch(/^[a-z/]+(0 .*)?$/);
    await context.close();
  });
});

describe('a long note that can be saved', () => {
  // Scrolled a few pixels past a row's top (within the box's 10 px top
  // margin, and beyond it), so the row at the top edge is the one the margin
  // moves down.
  it.each([
    [0, 0],
    [0.37, 5],
    [0.37, 15],
    [0.98, 5],
  ])('opens the text box where the plain view was read (%s of the way down, %s px into a row)', async (share, into) => {
    const text = longText(100_000, 'last line');
    const { context, page } = await openNotes([{ id: 4, text, created: t0 - 600, updated: t0 - 60 }]);
    await page.waitForSelector('.note-plain .note-plain__row');
    const view = page.locator('.note-plain');
    const read = await view.evaluate(async (el, [at, past]) => {
      el.scrollTop = Math.floor((at * (el.scrollHeight - el.clientHeight)) / 20) * 20 + past;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const top = el.getBoundingClientRect().top;
      const row = Array.from(el.querySelectorAll('.note-plain__row')).find((r) => r.getBoundingClientRect().bottom > top + 1)!;
      return { scrollTop: el.scrollTop, row: row.textContent! };
    }, [share, into]);
    await page.getByRole('button', { name: 'Edit as text' }).click();
    const box = page.locator('.note-plain--edit textarea');
    await expect.poll(() => box.evaluate((el) => document.activeElement === el)).toBe(true);
    const opened = await box.evaluate((el: HTMLTextAreaElement) => ({
      caret: el.selectionStart,
      collapsed: el.selectionStart === el.selectionEnd,
      scrollTop: el.scrollTop,
      bottom: el.scrollHeight - el.clientHeight,
    }));
    await screenshot(page, `notes-edit-as-text-${share}-${into}`);
    // The caret starts the row that was at the top, and the box shows it there.
    expect(opened.collapsed).toBe(true);
    expect(text.slice(opened.caret, opened.caret + read.row.length)).toBe(read.row);
    expect(Math.abs(opened.scrollTop - read.scrollTop)).toBeLessThanOrEqual(3 * 20);
    if (share < 0.9) expect(opened.scrollTop).toBeLessThan(opened.bottom - 200);
    await context.close();
  });

  it('is edited as plain text on request and saved whole', async () => {
    const text = longText(100_000, 'last line');
    const { context, page } = await openNotes([{ id: 4, text, created: t0 - 600, updated: t0 - 60 }]);
    await page.waitForSelector('.note-plain .note-plain__row');
    expect(await page.locator('.note-editor__notice').textContent()).toContain('long, so it is shown as plain text');
    await page.getByRole('button', { name: 'Edit as text' }).click();
    const box = page.locator('.note-plain--edit textarea');
    await box.focus();
    await box.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(el.value.length, el.value.length));
    await page.keyboard.type('!');
    await page.clock.runFor(600);
    await expect.poll(async () => (await saves(page)).length, { timeout: 10_000 }).toBe(1);
    expect((await saves(page))[0].args).toEqual({ id: 4, text: `${text}!` });
    await context.close();
  });
});

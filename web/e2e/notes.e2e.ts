import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { snapshot } from '../manager/fixtures';
import { emit, openPage, screenshot, shellLog, useBrowser } from './harness';

const session = useBrowser();

const now = Math.floor(Date.UTC(2026, 5, 10, 10, 0, 0) / 1000);
const stored = [
  { id: 1, text: '# Groceries\n- milk\n- [x] eggs', created: now - 9000, updated: now - 7200 },
  { id: 2, text: 'Call **Omber**\nabout [the plan](https://example.com/plan)', created: now - 4000, updated: now - 600 },
];

async function openNotes(notes = stored) {
  const { context, page } = await openPage(
    session.browser,
    session.server.url,
    {
      answers: {
        get_snapshot: snapshot({ tab: 'notes' }),
        take_imports: [],
        manager_ready: null,
        notes_list: notes,
        notes_save: { id: 77, text: '', created: now, updated: now },
        notes_delete: null,
        open_link: null,
      },
      menuChoices: [],
    },
    { time: new Date(now * 1000) },
  );
  await page.waitForSelector('.notes-tab [role="listbox"], .notes-tab .notes-list__empty');
  return { context, page };
}

const saves = async (page: Page) =>
  (await shellLog(page)).filter((e) => e.name === 'notes_save').map((e) => e.args as { id: number | null; text: string });

/** Waits until the last save the page sent holds `text`; every edit goes to the back end as it is made. */
async function waitForSaved(page: Page, text: string) {
  await expect.poll(async () => (await saves(page)).at(-1)?.text, { timeout: 10_000 }).toBe(text);
}

describe('Notes tab', () => {
  it('lists the notes and draws the open one', async () => {
    const { context, page } = await openNotes();
    expect(await page.locator('.note-row__title').allTextContents()).toEqual(['Call Omber', 'Groceries']);
    expect(await page.locator('.note-editor__body a').getAttribute('href')).toBe('https://example.com/plan');
    await page.locator('.note-row', { hasText: 'Groceries' }).click();
    expect(await page.locator('.note-editor__body li[data-checked]').textContent()).toBe('eggs');
    await screenshot(page, 'notes-tab');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('turns typed shortcuts into lists, checklists, headings and links, and hands each edit over as it is typed', async () => {
    const { context, page } = await openNotes([]);
    await page.getByRole('button', { name: 'New note', exact: true }).click();
    const body = page.locator('.note-editor__body');
    await body.focus();
    await page.keyboard.type('Trip');
    await page.keyboard.press('Enter');
    await page.keyboard.type('## Packing');
    await page.keyboard.press('Enter');
    await page.keyboard.type('[ ] socks');
    await page.keyboard.press('Control+Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('boots');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.keyboard.type('1) see www.example.com. ok');
    await waitForSaved(page, 'Trip\n## Packing\n- [x] socks\n  - [ ] boots\n1. see www.example.com. ok');
    // The first save makes the note; the others name the id it was given.
    const all = await saves(page);
    expect(all[0]).toEqual({ id: null, text: 'T' });
    expect(all.slice(1).map((s) => s.id)).toEqual(all.slice(1).map(() => 77));
    await expect.poll(() => page.locator('.notes-pane__status').textContent()).toBe('Saved');
    await screenshot(page, 'notes-typed');
    await context.close();
  });

  it('bold by key, the heading button is off in lists, and a link click opens it', async () => {
    const { context, page } = await openNotes();
    const body = page.locator('.note-editor__body');
    await body.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('- item');
    await expect.poll(() => page.getByRole('button', { name: 'Heading' }).isDisabled()).toBe(true);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+b');
    await page.keyboard.type('loud');
    await expect.poll(() => page.getByRole('button', { name: 'Bold (Ctrl+B)' }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.getByRole('button', { name: 'Heading' }).isDisabled()).toBe(false);
    await waitForSaved(page, 'Call **Omber**\nabout [the plan](https://example.com/plan)\n- item\n**loud**');
    expect((await saves(page))[0].id).toBe(2);
    await page.locator('.note-editor__body a').click();
    expect((await shellLog(page)).filter((e) => e.name === 'open_link').map((e) => e.args)).toEqual([{ url: 'https://example.com/plan' }]);
    await context.close();
  });

  it("the Bold button follows bold markup, not the title line's bold look", async () => {
    const { context, page } = await openNotes();
    const bold = page.getByRole('button', { name: 'Bold (Ctrl+B)' });
    const title = page.locator('.note-editor__body > div').first();
    const box = (await title.boundingBox())!;
    // "Call" at the start of the title line: drawn bold, not marked bold.
    await page.mouse.click(box.x + 6, box.y + box.height / 2);
    await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('false');
    await page.locator('.note-editor__body b', { hasText: 'Omber' }).click();
    await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('true');
    await page.locator('.note-editor__body a').click({ modifiers: ['Shift'] });
    await page.keyboard.press('End');
    await expect.poll(() => bold.getAttribute('aria-pressed')).toBe('false');
    await context.close();
  });

  it('pastes plain text only', async () => {
    const { context, page } = await openNotes();
    await page.locator('.note-editor__body').click();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/html', '<b>bold</b> <img src="x.png">');
      data.setData('text/plain', 'plain words');
      document.querySelector('.note-editor__body')!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    expect(await page.locator('.note-editor__body b').count()).toBe(1); // Omber only
    await expect.poll(async () => (await saves(page)).at(-1)?.text.endsWith('plain words'), { timeout: 10_000 }).toBe(true);
    await context.close();
  });

  it('a note from the capture window arrives at the top; deleting the open note opens the next', async () => {
    const { context, page } = await openNotes();
    await emit(page, 'notes-changed', { id: 9, text: 'From capture', created: now, updated: now });
    await expect.poll(() => page.locator('.note-row__title').allTextContents()).toEqual(['From capture', 'Call Omber', 'Groceries']);
    await page.locator('.note-row', { hasText: 'Call Omber' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).first().click();
    const dialog = page.getByRole('alertdialog', { name: 'Delete note' });
    expect(await dialog.textContent()).toContain('“Call Omber” will be deleted.');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await shellLog(page)).filter((e) => e.name === 'notes_delete').map((e) => e.args)).toEqual([{ id: 2 }]);
    expect(await page.locator('.note-row.is-selected .note-row__title').textContent()).toBe('Groceries');
    await context.close();
  });
});

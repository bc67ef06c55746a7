// Fields and the marks they wear, at the manager's default size and at its
// smallest, in both themes: a time a dialog can't read says so on a line of
// its own and moves none of the other controls; the roster's sort button
// shows its whole label; a focused field and a field in error wear different
// marks; the note footer's parts read apart. Screenshots go to
// e2e/screenshots/fields-*.png.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pet } from '../manager/fixtures';
import { buttonFaults, edgeFaults } from './layout-checks';
import { LAYOUT_START, layoutShell, layoutSnapshot } from './layout-fixture';
import { openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';

const session = useBrowser({ scrollbars: true });

const themes = ['light', 'dark'] as const;
type Theme = (typeof themes)[number];

const sizes = [
  [940, 620],
  [820, 520],
] as const;

const cases = themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const));

const problems = (page: Page) => (page as unknown as { problems: string[] }).problems;

async function settle(page: Page) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Eight more pets than the layout's three, so that the roster shows its filter and sort bar. */
function longRosterShell(theme: Theme): ShellConfig {
  const config = layoutShell(theme, 'pets');
  const snapshot = layoutSnapshot(theme, 'pets');
  snapshot.pets = [...snapshot.pets, ...['Acorn', 'Bean', 'Clover', 'Dot', 'Ember', 'Fig', 'Gus', 'Hazel'].map((name) => pet(`l_${name.toLowerCase()}`, name))];
  return { ...config, answers: { ...config.answers, get_snapshot: snapshot } };
}

/** Where every control of the dialog sits, and whether its body or the page scrolls sideways. */
function dialogPlaces() {
  const dialog = document.querySelector('.settings-dialog')!;
  const places = Array.from(dialog.querySelectorAll<HTMLElement>('input, button')).map((el) => {
    const r = el.getBoundingClientRect();
    const name = el.getAttribute('aria-label') || el.closest('label')?.textContent || el.textContent || '';
    return `${name.trim()} at ${Math.round(r.left)}, ${Math.round(r.top)} (${Math.round(r.width)} × ${Math.round(r.height)})`;
  });
  const body = dialog.querySelector('.settings-dialog__body')!;
  return { places, sideways: body.scrollWidth - body.clientWidth, page: document.documentElement.scrollWidth - document.documentElement.clientWidth };
}

/** The error line's box against the boxes of the fields in its row. */
function errorPlace(labels: string[]) {
  const error = document.querySelector('.settings-dialog .time-field__error')!.getBoundingClientRect();
  const fields = labels.map((label) => document.querySelector(`.settings-dialog [aria-label="${label}"]`)!.getBoundingClientRect());
  return { below: error.top >= Math.max(...fields.map((f) => f.bottom)) - 0.5, lines: Math.round(error.height / parseFloat(getComputedStyle(document.querySelector('.settings-dialog .time-field__error')!).lineHeight)) };
}

/** Every dialog with a time of day in it: its gear, its title, the time field and the fields in its row. */
const timeDialogs = [
  ['Water settings', 'Water settings', 'From', ['From', 'Until']],
  ['Routines settings', 'Routine settings', 'Morning routine time', ['Morning routine time']],
] as const;

describe.each(cases)('time fields in dialogs (%s, %i × %i)', (theme, width, height) => {
  // A page of its own for each test: a dialog left open by one that failed would hide the gears from the next.
  let page: Page;
  let close: (() => Promise<void>) | undefined;
  beforeEach(async () => {
    const opened = await openPage(session.browser, session.server.url, layoutShell(theme, 'today'), { time: LAYOUT_START, colorScheme: theme, width, height });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.today .panel__gear');
  });
  afterEach(() => close?.());

  it.each(timeDialogs)('%s: a time it cannot read says so under its row, and nothing else moves', async (gear, title, field, row) => {
    await page.locator(`.panel__gear[aria-label="${gear}"]`).click();
    const dialog = page.getByRole('dialog', { name: title });
    await dialog.waitFor();
    await settle(page);
    const before = await page.evaluate(dialogPlaces);
    expect([before.sideways, before.page]).toEqual([0, 0]);
    const input = dialog.getByRole('textbox', { name: field, exact: true });
    await input.fill('2500');
    await page.keyboard.press('Tab');
    await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('Type a time like 2:30 PM');
    await settle(page);
    await screenshot(page, `fields-${gear.split(' ')[0].toLowerCase()}-bad-time-${theme}-${width}`);
    const after = await page.evaluate(dialogPlaces);
    expect(after).toEqual(before);
    expect(await page.evaluate(errorPlace, [...row])).toEqual({ below: true, lines: 1 });
    // What was stored stays; Escape in the field puts it back and the message goes.
    await input.focus();
    await page.keyboard.press('Escape');
    await dialog.getByRole('alert').waitFor({ state: 'detached' });
    expect(await page.evaluate(dialogPlaces)).toEqual(before);
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  it('Water: a click where "Until" was, after "From" could not be read, sets "Until"', async () => {
    await page.locator('.panel__gear[aria-label="Water settings"]').click();
    const dialog = page.getByRole('dialog', { name: 'Water settings' });
    await dialog.waitFor();
    await settle(page);
    const until = await dialog.getByRole('textbox', { name: 'Until', exact: true }).boundingBox();
    await dialog.getByRole('textbox', { name: 'From', exact: true }).fill('2500');
    await page.keyboard.press('Tab');
    await dialog.getByRole('alert').waitFor();
    await page.mouse.click(until!.x + until!.width / 2, until!.y + until!.height / 2);
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type('21:30');
    await page.keyboard.press('Tab');
    const waters = async () =>
      (await shellLog(page))
        .filter((e) => e.name === 'update_settings')
        .map((e) => (e.args as { settings: { water: { from: number; to: number } } }).settings.water)
        .map(({ from, to }) => ({ from, to }));
    await expect.poll(waters).toEqual([{ from: 540, to: 21 * 60 + 30 }]);
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(problems(page)).toEqual([]);
  });
});

describe.each(cases)('the roster sort button (%s, %i × %i)', (theme, width, height) => {
  it.each([
    ['name', 'Sort: Name'],
    ['added', 'Sort: Recently added'],
  ] as const)('sorted by %s, it reads "%s" whole', async (sort, label) => {
    const config = longRosterShell(theme);
    (config.answers.get_snapshot as { settings: { rosterSort: string } }).settings.rosterSort = sort;
    const { context, page } = await openPage(session.browser, session.server.url, config, { time: LAYOUT_START, colorScheme: theme, width, height });
    const button = page.getByRole('button', { name: label, exact: true });
    await button.waitFor();
    await settle(page);
    await screenshot(page, `fields-roster-sort-${sort}-${theme}-${width}`, '.roster');
    expect(await button.textContent()).toBe(label);
    expect(await button.evaluate((el) => [el.scrollWidth <= el.clientWidth, el.getBoundingClientRect().width >= el.scrollWidth])).toEqual([true, true]);
    expect(await page.evaluate(buttonFaults, { root: '.roster' })).toEqual([]);
    expect(await page.evaluate(edgeFaults, { root: '.roster', margin: 4 })).toEqual([]);
    expect(problems(page)).toEqual([]);
    await context.close();
  });
});

/**
 * The marks a text field wears, from its computed box shadow: each ring's
 * colour and whether it lies inside the box; the black outline every field
 * has is left out.
 */
function fieldMarks(label: string) {
  const el = document.querySelector(`[aria-label="${label}"]`)!;
  const shadow = getComputedStyle(el).boxShadow;
  const probe = document.createElement('span');
  probe.style.color = 'var(--c-x-outline)';
  document.body.append(probe);
  const outline = getComputedStyle(probe).color;
  probe.remove();
  if (shadow === 'none') return [];
  return shadow
    .split(/,(?![^(]*\))/)
    .map((part) => ({ colour: part.match(/rgba?\([^)]*\)/)![0], inside: /\binset\b/.test(part) }))
    .filter((mark) => !(mark.inside && mark.colour === outline));
}

/** The hue of a CSS rgb() colour, in degrees. */
function hue(css: string): number {
  const [r, g, b] = (css.match(/[\d.]+/g) ?? []).map((c) => Number(c) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  if (max === min) return 0;
  const d = max - min;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

const hueApart = (a: string, b: string) => {
  const d = Math.abs(hue(a) - hue(b)) % 360;
  return Math.min(d, 360 - d);
};

describe.each(themes)('focus and error marks (%s)', (theme) => {
  it('a focused field rings in the focus colour, a field in error frames in the error colour, and the two read apart', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, layoutShell(theme, 'today'), { time: LAYOUT_START, colorScheme: theme });
    await page.locator('.panel__gear[aria-label="Water settings"]').click();
    const dialog = page.getByRole('dialog', { name: 'Water settings' });
    await dialog.waitFor();
    const colours = await page.evaluate(() => {
      const probe = document.createElement('span');
      document.body.append(probe);
      const read = (v: string) => ((probe.style.color = `var(${v})`), getComputedStyle(probe).color);
      const out = { focus: read('--c-x-focus'), bad: read('--c-bad') };
      probe.remove();
      return out;
    });
    // A good time being typed, a time that could not be read, and one being mended.
    const until = dialog.getByRole('textbox', { name: 'Until', exact: true });
    const from = dialog.getByRole('textbox', { name: 'From', exact: true });
    await until.focus();
    await page.keyboard.type('9');
    const typing = await page.evaluate(fieldMarks, 'Until');
    await page.keyboard.press('Escape');
    await from.fill('2500');
    await page.keyboard.press('Enter');
    await dialog.getByRole('alert').waitFor();
    const mending = await page.evaluate(fieldMarks, 'From');
    await until.focus();
    const wrong = await page.evaluate(fieldMarks, 'From');
    // The goal's field, in error while its text can't be read.
    const goal = dialog.getByRole('textbox', { name: 'Daily goal', exact: true });
    await goal.fill('lots');
    const goalMending = await page.evaluate(fieldMarks, 'Daily goal');
    await screenshot(page, `fields-focus-and-error-${theme}`, '.settings-dialog');
    expect({ typing, wrong, mending, goalMending }).toEqual({
      typing: [{ colour: colours.focus, inside: false }],
      wrong: [{ colour: colours.bad, inside: true }],
      mending: [
        { colour: colours.bad, inside: true },
        { colour: colours.focus, inside: false },
      ],
      goalMending: [
        { colour: colours.bad, inside: true },
        { colour: colours.focus, inside: false },
      ],
    });
    expect(hueApart(colours.focus, colours.bad)).toBeGreaterThanOrEqual(30);
    await context.close();
  });
});

describe.each(cases)('the note footer (%s, %i × %i)', (theme, width, height) => {
  it('sets its words, its time and its state apart', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, layoutShell(theme, 'notes'), { time: LAYOUT_START, colorScheme: theme, width, height });
    const footer = page.locator('.notes-pane__footer');
    await footer.locator('.notes-pane__status').waitFor();
    await settle(page);
    await screenshot(page, `fields-note-footer-${theme}-${width}`, '.notes-pane__footer');
    const text = await footer.evaluate((el) => Array.from(el.childNodes).filter((n) => !(n instanceof HTMLButtonElement)).map((n) => n.textContent).join(''));
    expect(text).toMatch(/^\d+ words · Edited [^·]+ · Saved$/);
    await context.close();
  });
});

// What a person sees at the manager's default size, 940 × 620, in both
// themes: every tab keeps its content off the window's edges and from under
// scroll bars, panel gears sit inside their title bars, chart labels inside
// their charts, button texts inside their buttons; the care panel draws its
// meters; the card's button sets and the capture bar's rows fit their
// windows. Screenshots of each go to e2e/screenshots/layout-*.png.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buttonFaults, chartFaults, chosenFaults, coverFaults, edgeFaults, gearFaults } from './layout-checks';
import { LAYOUT_START, layoutBuddy, layoutGame, layoutSample, layoutShell, layoutSnapshot, managerTabs } from './layout-fixture';
import { emit, inkRows, openPage, screenshot, sendMessage, shellLog, type ShellConfig, useBrowser } from './harness';
import { battleResult, item } from '../manager/quest/fixtures';
import { pet } from '../manager/fixtures';
import { todo } from '../manager/today/fixtures';
import { formatNumber } from '../shared/number-format';

const session = useBrowser({ scrollbars: true });

const themes = ['light', 'dark'] as const;
type Theme = (typeof themes)[number];

const tabs = managerTabs;

const problems = (page: Page) => (page as unknown as { problems: string[] }).problems;

async function settle(page: Page) {
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function openManager(theme: Theme, tab = 'pets') {
  const { context, page } = await openPage(session.browser, session.server.url, layoutShell(theme, tab), { time: LAYOUT_START, colorScheme: theme });
  await page.waitForSelector('.ase-tabs [role="tab"]');
  return { context, page };
}

/** Opens the manager before a describe block's tests, hands its page over, and closes it after them. */
function managerForBlock(take: (page: Page) => void, theme: Theme, tab = 'pets') {
  let close: (() => Promise<void>) | undefined;
  beforeAll(async () => {
    const opened = await openManager(theme, tab);
    take(opened.page);
    close = () => opened.context.close();
  });
  afterAll(() => close?.());
}

describe.each(themes)('the manager at 940 × 620 (%s)', (theme) => {
  let page: Page;
  managerForBlock((opened) => (page = opened), theme);

  it.each(tabs)('%s keeps its content inside the window', async (label, ready) => {
    await page.getByRole('tab', { name: label, exact: true }).click();
    await page.waitForSelector(ready);
    await settle(page);
    await screenshot(page, `layout-${label.toLowerCase()}-${theme}`);
    const faults = [
      ...(await page.evaluate(edgeFaults, { root: '.app-body', margin: 4 })),
      ...(await page.evaluate(gearFaults)),
      ...(await page.evaluate(chartFaults)),
      ...(await page.evaluate(buttonFaults, { root: '.app' })),
    ];
    if (label === 'Pets') faults.push(...(await page.evaluate(meterFaults, '.care-panel')), ...(await page.evaluate(iconFaults, '.care-panel')));
    expect(faults.join('\n')).toBe('');
    expect(problems(page)).toEqual([]);
  });
});

/** Pixel icons drawn smaller than their picture (squeezed by their row). */
function iconFaults(root: string): string[] {
  return Array.from(document.querySelectorAll<SVGSVGElement>(`${root} svg.pixel-icon`))
    .filter((icon) => {
      const r = icon.getBoundingClientRect();
      return r.width > 0 && (Math.round(r.width) !== Number(icon.getAttribute('width')) || Math.round(r.height) !== Number(icon.getAttribute('height')));
    })
    .map((icon) => `an icon in ${icon.parentElement?.className} is squeezed to ${icon.getBoundingClientRect().width} px`);
}

const button = (label: string, primary = false) => ({ label, action: { type: 'x' }, primary });

/** Every button set a delivery card can carry, as the back end builds them. */
const deliveries = [
  ['timer', 'hourglass', "Time's up!", 'Tea is done.', [button('OK', true), button('1 more minute'), button('Again')]],
  ['reminder', 'bell', 'Reminder', 'Call the dentist', [button('Done', true), button('In 10 minutes')]],
  ['focus', 'tomato', 'Break time!', 'Nice work on “Write the report”! Take 5 minutes to stretch and look away from the screen.', [button('OK', true), button('Done'), button('5 more minutes')]],
  ['focus-over', 'tomato', "Break's over", 'Ready for another round?', [button('Start focus', true), button('Not now')]],
  ['water', 'drop', 'Water break', 'Time for some water. 0.75 of 2 L so far today.', [button('Glass (250 ml)', true), button('Bottle (500 ml)'), button('Later')]],
  ['water-glasses', 'drop', 'Water break', 'Time for some water. 3 of 8 glasses so far today.', [button('A glass', true), button('Bottle (2 glasses)'), button('Later')]],
  ['break', 'coffee', 'Time for a break', "You've been at it for 1 h 20 min. Stand up, stretch, rest your eyes.", [button('Take 5 min', true), button('Later')]],
  ['morning', 'sun', 'Good morning!', 'Your morning routine:', [button('All done', true), button('Later')]],
  ['evening', 'moon', 'Good evening', 'Time to wind down for the night.', [button('Good night', true), button('Later')]],
] as const;

const CARD_WIDTH = 236;

async function openCard(theme: Theme, height = 300, scale = 1) {
  return openPage(session.browser, `${session.server.url}card.html`, { label: 'card', answers: { card_init: null, card_fit: null, card_action: null, buddy_action: null } }, { width: CARD_WIDTH, height, colorScheme: theme, scale });
}

/**
 * The room a badge leaves between its outline (2 CSS px inside its box) and
 * its words, on the left and on the right, in CSS pixels, from its picture
 * at `scale` device pixels a CSS pixel: the rows between the outline's top
 * and bottom bars, where its cut corners do not reach.
 */
async function badgeRoom(page: Page, selector: string, scale: number) {
  const ink = await inkRows(page, selector);
  const outline = 2 * scale;
  const rows = ink.slice(2 * outline, ink.length - 2 * outline);
  const width = ink[0].length;
  const inked = (x: number) => rows.some((row) => row[x] === '#');
  let first = outline;
  while (first < width - outline && !inked(first)) first++;
  let last = width - outline - 1;
  while (last >= outline && !inked(last)) last--;
  return { left: (first - outline) / scale, right: (width - outline - 1 - last) / scale };
}

/**
 * Faults of the card's drawing: anything wider than the window (or, for the
 * hover card, whose window height is fixed, taller), button texts wider than
 * their buttons.
 */
async function cardFaults(page: Page, fixedHeight = false): Promise<string[]> {
  const wide = await page.evaluate(
    (tall) =>
      Array.from(document.querySelectorAll<HTMLElement>('#root *'))
        .filter((el) => {
          const r = el.getBoundingClientRect();
          const { clientWidth, clientHeight } = document.documentElement;
          return r.width > 0 && (r.left < -0.5 || r.right > clientWidth + 0.5 || (tall && r.bottom > clientHeight + 0.5));
        })
        .map((el) => `${el.className || el.tagName} runs off the card`),
    fixedHeight,
  );
  return [...wide, ...(await page.evaluate(buttonFaults, { root: '#root' }))];
}

describe.each(themes)('the card (%s)', (theme) => {
  it.each(deliveries)('%s: the buttons hold their words', async (name, icon, title, text, buttons) => {
    const { context, page } = await openCard(theme);
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'card_init'));
    const steps = name === 'morning' ? [{ label: 'Big glass of water', done: true }, { label: 'Stretch', done: false }] : [];
    await sendMessage(page, { type: 'nudge', theme, tailX: 118, below: false, nudge: { key: { kind: name, id: 1 }, icon, title, text, since: null, steps, buttons } });
    await page.waitForSelector('.card-bubble__buttons');
    await settle(page);
    await screenshot(page, `layout-card-${name}-${theme}`, '.card-bubble');
    expect((await cardFaults(page)).join('\n')).toBe('');
    await context.close();
  });

  it.each([
    ['care', { food: 64, energy: 22, fun: 81, bond: 45, asleep: false }, true],
    ['asleep', { food: 64, energy: 22, fun: 81, bond: 45, asleep: true }, true],
    ['care-off', null, false],
  ] as const)('hover card (%s) fits with its meters', async (name, needs, care) => {
    const { context, page } = await openCard(theme, care ? 272 : 158);
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'card_init'));
    await sendMessage(page, {
      type: 'show',
      theme,
      pet: { key: 'l_biscuit', displayName: 'Biscuit' },
      instance: { id: '1a2b3c4d', petKey: 'l_biscuit', stay: true },
      needs,
      care,
      level: 40,
      tier: 1,
    });
    await page.waitForSelector('.card-hover');
    await settle(page);
    await screenshot(page, `layout-card-hover-${name}-${theme}`);
    expect((await cardFaults(page, true)).join('\n')).toBe('');
    if (care) expect(await page.evaluate(meterFaults, '.card-hover')).toEqual([]);
    await context.close();
  });
});

/** Meters that are not drawn as a dark track with a segmented fill beside their icon and label. */
function meterFaults(root: string): string[] {
  const faults: string[] = [];
  const meters = Array.from(document.querySelectorAll<HTMLElement>(`${root} .needs-meter`));
  if (meters.length !== 3) faults.push(`${meters.length} meters`);
  for (const meter of meters) {
    const kind = meter.className;
    const track = meter.querySelector<HTMLElement>('.needs-meter__track');
    const fill = meter.querySelector<HTMLElement>('.needs-meter__fill');
    const icon = meter.querySelector('.pixel-icon');
    const label = meter.querySelector('.needs-meter__label');
    if (!track || !fill || !icon) {
      faults.push(`${kind} lacks its parts`);
      continue;
    }
    const t = track.getBoundingClientRect();
    if (t.width < 60 || Math.round(t.height) !== 12) faults.push(`${kind}: track is ${t.width} × ${t.height}`);
    if (getComputedStyle(track).backgroundColor !== 'rgb(34, 32, 52)') faults.push(`${kind}: track is ${getComputedStyle(track).backgroundColor}`);
    if (getComputedStyle(track, '::after').backgroundImage === 'none') faults.push(`${kind}: the fill has no segments`);
    const value = Number(track.getAttribute('aria-valuenow'));
    const f = fill.getBoundingClientRect();
    if (Math.abs(f.width - (t.width * value) / 100) > 2) faults.push(`${kind}: fill ${f.width} of ${t.width} for ${value}`);
    const i = icon.getBoundingClientRect();
    if (i.width !== Number(icon.getAttribute('width'))) faults.push(`${kind}: icon squeezed to ${i.width}`);
    if (label && i.right > label.getBoundingClientRect().left + 0.5) faults.push(`${kind}: icon overlaps the label`);
    if (i.right > t.left + 0.5) faults.push(`${kind}: icon overlaps the track`);
  }
  return faults;
}

const captureInit = (theme: Theme) => ({
  theme,
  water: { enabled: true, everyMin: 0, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'system', from: 540, to: 1260 },
  locale: { tag: 'en-US', metric: true, fahrenheit: false },
});

/** Parts of the capture bar's second row that leave the window or its outline. */
function captureRowFaults(): string[] {
  const faults: string[] = [];
  const row = document.querySelector('.capture__row');
  if (!row) return ['no second row'];
  const inner = { left: 2, top: 2, right: document.documentElement.clientWidth - 2, bottom: document.documentElement.clientHeight - 2 };
  const boxes: [string, DOMRect][] = [['the row', row.getBoundingClientRect()]];
  for (const child of Array.from(row.children)) {
    boxes.push([child.className, child.getBoundingClientRect()]);
    if (getComputedStyle(child).overflowX !== 'visible') continue; // its text is cut at its own box
    const range = document.createRange();
    range.selectNodeContents(child);
    boxes.push([`the text of ${child.className}`, range.getBoundingClientRect()]);
  }
  for (const [what, r] of boxes) {
    if (r.width === 0) continue;
    if (r.top < inner.top - 0.5 || r.bottom > inner.bottom + 0.5) faults.push(`${what} (${r.top}–${r.bottom}) leaves the window (${inner.top}–${inner.bottom})`);
    if (r.left < inner.left - 0.5 || r.right > inner.right + 0.5) faults.push(`${what} (${r.left}–${r.right}) leaves the window`);
  }
  return faults;
}

describe.each(themes)('the capture bar (%s)', (theme) => {
  it('keeps its second row inside the window in every state', async () => {
    const { context, page } = await openPage(
      session.browser,
      `${session.server.url}capture.html`,
      { label: 'capture', answers: { capture_init: captureInit(theme), capture_hide: null, buddy_action: {} }, errors: { notes_save: 'A note can hold at most 20000 characters; this one has 20417.' } },
      { width: 560, height: 80, colorScheme: theme, time: new Date(2026, 5, 10, 10, 0, 0) },
    );
    const input = page.locator('.capture__input');
    await input.waitFor();
    await expect.poll(async () => page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(theme);
    const states: [string, () => Promise<void>][] = [
      ['empty', async () => {}],
      ['reminder', () => input.fill('15:00 call Omber about the plan')],
      ['long', () => input.fill(`15:00 ${'call Omber about the plan for the long weekend away '.repeat(3)}`)],
      ['water', () => input.fill('330 ml')],
      ['added', async () => {
        await input.fill('5 min tea');
        await input.press('Enter');
        await page.waitForSelector('.capture__status--added');
      }],
      ['error', async () => {
        // "Added" closes the bar a moment later; start once it has.
        await expect.poll(async () => (await shellLog(page)).some((e) => e.name === 'capture_hide')).toBe(true);
        await input.fill('note: a very long note');
        await input.press('Enter');
        await page.waitForSelector('.capture__status--error');
      }],
    ];
    for (const [state, enter] of states) {
      await enter();
      await settle(page);
      await screenshot(page, `layout-capture-${state}-${theme}`);
      expect({ state, faults: await page.evaluate(captureRowFaults) }).toEqual({ state, faults: [] });
      expect({ state, faults: await page.evaluate(buttonFaults, { root: '.capture' }) }).toEqual({ state, faults: [] });
    }
    expect(problems(page)).toEqual([]);
    await context.close();
  });
});

/**
 * Walks the keyboard focus with Tab from the selected tab through the page
 * (at most `limit` stops, or once round) and names each control that looks
 * the same focused and not: the picture of it and 10 px around (a frame
 * round a text box counts), taken with the focus on it and again with the
 * focus taken away.
 */
async function focusFaults(page: Page, limit: number): Promise<{ stops: number; faults: string[] }> {
  const faults: string[] = [];
  let stops = 0;
  const viewport = page.viewportSize()!;
  for (let stop = 0; stop < limit; stop++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate(() => {
      const w = window as unknown as { __seen?: Set<Element>; __probe?: HTMLElement };
      const el = document.activeElement as HTMLElement | null;
      if (!el || el === document.body) return null;
      w.__seen ??= new Set();
      if (w.__seen.has(el)) return null;
      w.__seen.add(el);
      w.__probe = el;
      el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      const label = el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent?.trim().slice(0, 24) || '';
      return { what: `${el.tagName.toLowerCase()}.${el.className} "${label}"`, x: r.left, y: r.top, w: r.width, h: r.height };
    });
    if (!at) break;
    stops++;
    if (at.w === 0 || at.h === 0) continue;
    const x = Math.max(0, Math.floor(at.x) - 10);
    const y = Math.max(0, Math.floor(at.y) - 10);
    const clip = { x, y, width: Math.min(viewport.width, Math.ceil(at.x + at.w) + 10) - x, height: Math.min(viewport.height, Math.ceil(at.y + at.h) + 10) - y };
    if (clip.width <= 0 || clip.height <= 0) continue;
    const focused = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
    await page.evaluate(() => (window as unknown as { __probe: HTMLElement }).__probe.blur());
    const blurred = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
    await page.evaluate(() => (window as unknown as { __probe: HTMLElement }).__probe.focus());
    if (focused.equals(blurred)) faults.push(`${at.what} shows no focus mark`);
  }
  await page.evaluate(() => {
    delete (window as unknown as { __seen?: unknown }).__seen;
  });
  return { stops, faults };
}

describe.each(themes)('keyboard focus (%s)', (theme) => {
  let page: Page;
  managerForBlock((opened) => (page = opened), theme);

  it('the tab bar is one tab stop that the arrow keys, Home and End move along', async () => {
    const tab = (name: string) => page.getByRole('tab', { name, exact: true });
    await tab('Pets').click();
    await page.waitForSelector('.care-panel');
    expect(await page.locator('.app-header .ase-tabs').getAttribute('role')).toBe('tablist');
    expect(await page.locator('.app-header [role="tab"][tabindex="0"]').allTextContents()).toEqual(['Pets']);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Gallery');
    expect(await tab('Gallery').getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('End');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('About');
    await page.waitForSelector('.about');
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Pets');
    await page.keyboard.press('ArrowLeft');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('About');
    await page.keyboard.press('Home');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Pets');
    expect(await page.locator('.app-header [role="tab"][aria-selected="true"]').allTextContents()).toEqual(['Pets']);
    expect(await page.locator('#tab-panel').getAttribute('aria-labelledby')).toBe('tab-pets');
    // A focused tab wears the focus ring.
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle);
    expect(ring).toBe('solid');
  });

  it.each(tabs)('every control of %s shows where the focus is', async (label, ready) => {
    await page.getByRole('tab', { name: label, exact: true }).click();
    await page.waitForSelector(ready);
    await settle(page);
    const { stops, faults } = await focusFaults(page, 60);
    expect(stops).toBeGreaterThan(3);
    expect(faults.join('\n')).toBe('');
    await screenshot(page, `layout-focus-${label.toLowerCase()}-${theme}`);
  });
});

/**
 * The contrast of the text of the first element matching `selector` with
 * what lies behind it: its colour, faded by its own and its parents'
 * opacity, over the nearest background colour.
 */
function contrastOf(selector: string): number {
  const el = document.querySelector(selector);
  if (!el) return 0;
  const rgba = (css: string) => (css.match(/[\d.]+/g) ?? ['0', '0', '0', '0']).map(Number);
  const [r, g, b, a = 1] = rgba(getComputedStyle(el).color);
  let fade = 1;
  for (let e: Element | null = el; e; e = e.parentElement) fade *= Number(getComputedStyle(e).opacity);
  let back = [255, 255, 255];
  for (let e: Element | null = el; e; e = e.parentElement) {
    const [br, bg, bb, ba = 1] = rgba(getComputedStyle(e).backgroundColor);
    if (ba > 0) {
      back = [br, bg, bb];
      break;
    }
  }
  const alpha = a * fade;
  const front = [r, g, b].map((c, i) => c * alpha + back[i] * (1 - alpha));
  const lum = ([x, y, z]: number[]) => {
    const f = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(x) + 0.7152 * f(y) + 0.0722 * f(z);
  };
  const [hi, lo] = [lum(front), lum(back)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}

describe.each(themes)('reading and moving about (%s)', (theme) => {
  let page: Page;
  managerForBlock((opened) => (page = opened), theme);

  it('small text reads at 4.5:1 or better: the selected roster row, the notes hints and footer, the System details', async () => {
    await page.getByRole('tab', { name: 'Pets', exact: true }).click();
    await page.waitForSelector('.roster__row.is-checked .roster__sub');
    expect(await page.evaluate(contrastOf, '.roster__row.is-checked .roster__sub')).toBeGreaterThanOrEqual(4.5);
    await page.getByRole('tab', { name: 'Notes', exact: true }).click();
    await page.waitForSelector('.notes-pane__footer');
    expect(await page.evaluate(contrastOf, '.notes-pane__words')).toBeGreaterThanOrEqual(4.5);
    await page.getByLabel('Search notes').fill('nothing like it');
    await page.waitForSelector('.notes-list__empty');
    expect(await page.evaluate(contrastOf, '.notes-list__empty')).toBeGreaterThanOrEqual(4.5);
    await page.getByLabel('Search notes').fill('');
    await page.getByRole('tab', { name: 'System', exact: true }).click();
    await page.waitForSelector('.sysmon-entry:not(.is-current) .sysmon-entry__detail');
    for (const detail of ['.sysmon-entry.is-current .sysmon-entry__detail', '.sysmon-entry:not(.is-current) .sysmon-entry__detail']) {
      expect(await page.evaluate(contrastOf, detail), detail).toBeGreaterThanOrEqual(4.5);
    }
  });

  it('Quest: a common item reads on the card, and each sub-tab opens at its top', async () => {
    await page.getByRole('tab', { name: 'Quest', exact: true }).click();
    await page.waitForSelector('.quest-header');
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-bag');
    for (const cell of await page.locator('.quest-grid .quest-cell[title]').all()) {
      await cell.click();
      if (await page.locator('.quest-item-name--common').count()) break;
    }
    expect(await page.evaluate(contrastOf, '.quest-item-name--common')).toBeGreaterThanOrEqual(4.5);
    await screenshot(page, `layout-quest-bag-${theme}`);
    await page.getByRole('tab', { name: /Adventure/ }).click();
    const main = page.locator('.quest-main');
    await main.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    expect(await main.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    await page.getByRole('tab', { name: /Book/ }).click();
    await page.waitForSelector('.quest-book');
    expect(await main.evaluate((el) => el.scrollTop)).toBe(0);
    await page.getByRole('tab', { name: /Adventure/ }).click();
  });

  it('Today: the second column stays put while the clock changes, and "Working on" reads whole', async () => {
    await page.getByRole('tab', { name: 'Today', exact: true }).click();
    await page.waitForSelector('.today .clock-panel');
    const waterTop = () => page.locator('.water-panel').evaluate((el) => el.getBoundingClientRect().top);
    const before = await waterTop();
    const clock = page.locator('.clock-panel');
    const heights = new Set<number>();
    for (const view of ['Focus', 'Stopwatch', 'Timer', 'Focus']) {
      await clock.getByRole('radio', { name: view }).click();
      await settle(page);
      heights.add(await clock.evaluate((el) => Math.round(el.getBoundingClientRect().height)));
      expect({ view, top: await waterTop() }).toEqual({ view, top: before });
    }
    expect(heights.size).toBeGreaterThan(1);
    const working = page.locator('.focus__working-text');
    expect(await working.textContent()).toBe('Nothing in particular');
    expect(await working.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    await screenshot(page, `layout-today-focus-${theme}`);
  });
});

// ---------------------------------------------------------------------------
// Selecting several pets, a Quest win with loot, and the smallest window: at
// the default size and at the smallest the window allows, in both themes.
// Screenshots go to e2e/screenshots/layout-<what>-<theme>-<width>.png.

const sizes = [
  [940, 620],
  [820, 520],
] as const;

const LONG_TASK = 'Write the quarterly report for the printers and send it before the long weekend';

/** A first clear of stage 4 that beats the record, raises idle gold and keeps an uncommon ring. */
function lootWin() {
  return battleResult({
    gold: 900,
    firstClear: true,
    newRecord: true,
    idleUp: true,
    item: item({ id: 40, slot: 'ring', rarity: 'uncommon', base: 3, ilvl: 3 }),
    view: { ...layoutGame(), rev: 2, cleared: 4, record: 4 },
  });
}

function roomyShell(theme: Theme): ShellConfig {
  const config = layoutShell(theme, 'pets');
  const buddy = layoutBuddy();
  buddy.todos = [todo(9, LONG_TASK), ...buddy.todos];
  const sample = layoutSample();
  sample.cpu.load = { one: 12.5, five: 11.25, fifteen: 10.75 };
  return { ...config, answers: { ...config.answers, buddy_view: buddy, buddy_action: buddy, game_battle: lootWin(), sysmon_sample: sample } };
}

/** Texts in `selectors` that take more than one line. */
function wrapFaults(selectors: string[]): string[] {
  const faults: string[] = [];
  for (const selector of selectors) {
    const els = Array.from(document.querySelectorAll(selector));
    if (!els.length) faults.push(`nothing matches ${selector}`);
    for (const el of els) {
      const range = document.createRange();
      range.selectNodeContents(el);
      const tops = new Set(Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) faults.push(`"${el.textContent?.trim()}" (${selector}) takes ${tops.size} lines`);
    }
  }
  return faults;
}

const rowTops = (page: Page) => page.locator('.roster__row').evaluateAll((rows) => rows.map((r) => Math.round(r.getBoundingClientRect().top)));

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('the manager (%s, %i × %i)', (theme, width, height) => {
  let page: Page;
  let close: () => Promise<void>;
  const shot = (what: string, selector?: string) => screenshot(page, `layout-${what}-${theme}-${width}`, selector);
  const openTab = (label: string) => page.locator('.app-header').getByRole('tab', { name: label, exact: true }).click();
  beforeAll(async () => {
    const opened = await openPage(session.browser, session.server.url, roomyShell(theme), { time: LAYOUT_START, colorScheme: theme, width, height });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.ase-tabs [role="tab"]');
  });
  afterAll(() => close?.());

  it('Pets: selecting two and three pets moves no row, and the bulk bar keeps to one line', async () => {
    await openTab('Pets');
    await page.waitForSelector('.roster__row');
    const rows = page.locator('.roster__row');
    await rows.nth(0).click();
    const before = await rowTops(page);
    for (const [n, at] of [
      [2, 1],
      [3, 2],
    ] as const) {
      await rows.nth(at).click({ modifiers: ['Control'] });
      await expect.poll(() => page.locator('.roster__picked').textContent()).toBe(`${n} selected`);
      await settle(page);
      await shot(`bulk-${n}`);
      expect({ n, tops: await rowTops(page) }).toEqual({ n, tops: before });
      expect(await page.evaluate(wrapFaults, ['.roster__picked'])).toEqual([]);
      expect(await page.locator('.roster__picked').evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
      expect(await page.evaluate(buttonFaults, { root: '.roster' })).toEqual([]);
      expect(await page.evaluate(edgeFaults, { root: '.roster', margin: 4 })).toEqual([]);
    }
    // Undoing the selection moves nothing either.
    await page.getByRole('button', { name: 'Clear selection' }).click();
    await page.waitForSelector('.roster__bulk.is-quiet');
    expect(await rowTops(page)).toEqual(before);
  });

  it("Pets: a new pet's sheet shows its class at once, and nothing in it moves when the rest of its hero line comes", async () => {
    await openTab('Pets');
    await page.locator('.roster__row', { hasText: 'Pixel' }).click();
    await page.waitForSelector('.petsheet');
    const places = () =>
      page.evaluate(() =>
        ['.petsheet__hero', '.petsheet__status', '.petsheet__actions'].map((selector) => {
          const r = document.querySelector(selector)!.getBoundingClientRect();
          return [selector, Math.round(r.left), Math.round(r.top)];
        }),
      );
    const rankShown = () => page.locator('.petsheet__rank').evaluate((el) => getComputedStyle(el).visibility);
    // Just imported, before the game's view has the hero: its class is there.
    const game = layoutGame();
    const { c_pixel: _, ...others } = game.heroes;
    await emit(page, 'game-changed', { ...game, rev: 50, heroes: others });
    await expect.poll(rankShown).toBe('hidden');
    expect(await page.locator('.petsheet__hero').textContent()).toContain('Guardian');
    await settle(page);
    await shot('petsheet-hero-pending', '.petsheet');
    const before = await places();
    await emit(page, 'game-changed', { ...game, rev: 51 });
    await expect.poll(rankShown).toBe('visible');
    await settle(page);
    await shot('petsheet-hero', '.petsheet');
    expect(await places()).toEqual(before);
  });

  it('Quest: a first clear with loot shows its chips whole, and the loot reads in the ribbon', async () => {
    await openTab('Quest');
    await page.waitForSelector('.quest-header');
    await page.getByRole('radio', { name: '4×' }).click();
    await page.getByRole('button', { name: 'Fight!' }).click();
    await page.waitForSelector('.quest-ribbon .quest-ribbon__item', { timeout: 40_000 });
    await settle(page);
    await shot('quest-victory', '.quest-arena');
    await shot('quest-victory-tab');
    expect(await page.evaluate(contrastOf, '.quest-ribbon__item')).toBeGreaterThanOrEqual(4.5);
  });

  it('Quest: the header keeps its rows while the gold figure shrinks', async () => {
    await openTab('Quest');
    await page.waitForSelector('.quest-header');
    const rebirth = page.locator('.quest-header').getByRole('button', { name: /Rebirth/ });
    const place = () => rebirth.evaluate((el) => [Math.round(el.getBoundingClientRect().left), Math.round(el.getBoundingClientRect().top)]);
    const figure = page.locator('.quest-gold__figure');
    const places: Record<number, number[]> = {};
    for (const [rev, gold] of [
      [100, 1_234_567],
      [101, 5],
      [102, 48_000],
    ]) {
      await emit(page, 'game-changed', { ...layoutGame(), rev, gold });
      await expect.poll(() => figure.textContent()).toBe(formatNumber(gold));
      await settle(page);
      places[gold] = await place();
    }
    expect(places[5]).toEqual(places[1_234_567]);
    expect(places[48_000]).toEqual(places[1_234_567]);
  });

  it('Today: a long task ends in an ellipsis', async () => {
    await openTab('Today');
    const task = page.locator('.task-row__text').first();
    await task.waitFor();
    expect(await task.inputValue()).toBe(LONG_TASK);
    await settle(page);
    await shot('today-long-task', '.task-list');
    const fit = await task.evaluate((el) => ({ cut: el.scrollWidth > el.clientWidth, ellipsis: getComputedStyle(el).textOverflow }));
    if (fit.cut) expect(fit.ellipsis).toBe('ellipsis');
    // The whole text is at hand without editing it.
    expect(await task.getAttribute('title')).toBe(LONG_TASK);
  });

  it('Stats tile titles and System details keep to one line', async () => {
    await openTab('Stats');
    await page.waitForSelector('.stats-tile__head');
    await settle(page);
    expect(await page.evaluate(wrapFaults, ['.stats-tile__head > span'])).toEqual([]);
    await shot('stats-tiles');
    await openTab('System');
    await page.waitForSelector('.sysmon-row__label');
    await settle(page);
    expect(await page.evaluate(wrapFaults, ['.sysmon-row__label'])).toEqual([]);
    // Busy loads keep to one line too.
    const load = page.locator('.sysmon-row', { hasText: 'Load average' }).locator('.sysmon-row__value');
    expect(await load.textContent()).toContain('12.5');
    expect(await page.evaluate(wrapFaults, ['.sysmon-row[title^="Threads ready"] .sysmon-row__value'])).toEqual([]);
    await shot('system');
  });
});

// ---------------------------------------------------------------------------
// The Quest tab holds still under the pointer, at both sizes in both themes:
// Fight! in view, a defeat's advice moving none of the controls, the tab
// back where it was scrolled when reopened, sub-tabs in place while their
// counts come and go. Screenshots go to e2e/screenshots/layout-quest-*.png.

/** A party far below its stage: the fight is lost, and the advice follows. */
function defeatShell(theme: Theme): ShellConfig {
  const config = layoutShell(theme, 'quest');
  const game = { ...layoutGame(), cleared: 30, record: 30, party: ['l_mochi'] };
  const lost = battleResult({ gold: 0, xp: 0, firstClear: false, view: { ...game, rev: 2, lost: 1 } });
  return { ...config, answers: { ...config.answers, game_view: game, game_seen: game, game_battle: lost } };
}

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('the Quest tab holds still (%s, %i × %i)', (theme, width, height) => {
  let page: Page;
  let close: () => Promise<void>;
  const shot = (what: string, selector?: string) => screenshot(page, `layout-quest-${what}-${theme}-${width}`, selector);
  const openTab = (label: string) => page.locator('.app-header').getByRole('tab', { name: label, exact: true }).click();
  beforeAll(async () => {
    const opened = await openPage(session.browser, session.server.url, defeatShell(theme), { time: LAYOUT_START, colorScheme: theme, width, height });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.quest-controls');
  });
  afterAll(() => close?.());

  /** Where Fight!, Skip, the modes and the party row are, and whether Fight! lies whole inside the scrolled panel. */
  const controls = () =>
    page.evaluate(() => {
      const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
      const fight = box('.quest-controls .ase-btn--primary');
      const main = box('.quest-main');
      const tops = ['.quest-controls .ase-btn--primary', '.quest-controls .ase-btn:not(.ase-btn--primary)', '.quest-modes', '.quest-dock'].map((s) => Math.round(box(s).top));
      return { tops, fightInView: fight.top >= main.top && fight.bottom <= main.bottom };
    });

  it('Quest: Fight! is in view, and the advice after a defeat moves none of the controls', async () => {
    await settle(page);
    const before = await controls();
    expect(before.fightInView).toBe(true);
    await shot('before-fight');
    await page.getByRole('radio', { name: '4×' }).click();
    await page.getByRole('button', { name: 'Fight!' }).click();
    const tip = page.locator('.quest-ribbon__tip');
    await tip.waitFor({ timeout: 40_000 });
    expect((await tip.textContent())!.length).toBeGreaterThan(60);
    await page.getByRole('button', { name: 'Fight!' }).waitFor({ timeout: 10_000 });
    await settle(page);
    await shot('defeat');
    expect(await controls()).toEqual(before);
  });

  it('Quest: reopened, the tab is where it was scrolled', async () => {
    const main = page.locator('.quest-main');
    await main.evaluate((el) => el.scrollTo(0, Math.min(120, el.scrollHeight - el.clientHeight)));
    const at = await main.evaluate((el) => el.scrollTop);
    expect(at).toBeGreaterThan(0);
    await openTab('Pets');
    await page.waitForSelector('.roster__row');
    await openTab('Quest');
    await page.waitForSelector('.quest-controls');
    expect(await page.locator('.quest-main').evaluate((el) => el.scrollTop)).toBe(at);
    await page.locator('.quest-main').evaluate((el) => el.scrollTo(0, 0));
  });

  it('Quest: the sub-tabs stay put while the Bag & Shop count comes and goes', async () => {
    const lefts = () => page.locator('.quest-panels [role="tab"]').evaluateAll((tabs) => tabs.map((t) => Math.round(t.getBoundingClientRect().left)));
    const count = page.locator('.quest-panels [role="tab"]', { hasText: 'Bag & Shop' }).locator('.quest-badge:not(.is-empty)');
    const before = await lefts();
    const game = layoutGame();
    await emit(page, 'game-changed', { ...game, cleared: 30, record: 30, party: ['l_mochi'], rev: 90, bag: [...game.bag, { item: item({ id: 99, slot: 'boots', rarity: 'rare', ilvl: 3 }), sell: 40 }] });
    await expect.poll(() => count.textContent()).toBe('1');
    await shot('bag-count', '.quest-panels');
    expect(await lefts()).toEqual(before);
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-bag');
    await page.getByRole('tab', { name: /Adventure/ }).click();
    await expect.poll(() => count.count()).toBe(0);
    expect(await lefts()).toEqual(before);
  });
});

/** The picture of the element `selector` and `around` px about it, with the focus where it is and with it taken away. */
async function focusPictures(page: Page, selector: string, around: number) {
  const el = page.locator(selector);
  const box = (await el.boundingBox())!;
  const clip = { x: Math.max(0, box.x - around), y: Math.max(0, box.y - around), width: box.width + 2 * around, height: box.height + 2 * around };
  const focused = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const blurred = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
  return { focused, blurred };
}

/** Presses Tab until the focus is on an element matching `selector`. */
async function tabTo(page: Page, selector: string) {
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
  }
  throw new Error(`Tab never reached ${selector}`);
}

/**
 * How a control's focus mark stands out: the pixels that change when the
 * focus comes (but those deeper than `ring` px inside its box, where a part
 * of its own marks the focus too) are the mark; each of their neighbours
 * that does not change lies beside it. Gives the count of the mark's pixels
 * and the contrast it reaches with what lies beside it along nine tenths of
 * its edge (a few pixels where the mark merges with an outline of its own
 * colour, at the corners, do not hide it), with the focus on the control as
 * it is called; takes the focus away.
 */
async function markContrast(page: Page, selector: string, ring = Infinity): Promise<{ mark: number; least: number }> {
  const box = (await page.locator(selector).boundingBox())!;
  const around = 4;
  const x = Math.max(0, Math.floor(box.x) - around);
  const y = Math.max(0, Math.floor(box.y) - around);
  const clip = { x, y, width: Math.ceil(box.x + box.width) + around - x, height: Math.ceil(box.y + box.height) + around - y };
  const focused = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const blurred = await page.screenshot({ clip, animations: 'disabled', caret: 'hide' });
  const own = { left: box.x - x, top: box.y - y, right: box.x + box.width - x, bottom: box.y + box.height - y };
  return page.evaluate(
    async ([a, b, own, ring]) => {
      const pixels = async (data: string) => {
        const img = new Image();
        img.src = `data:image/png;base64,${data}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
        ctx.drawImage(img, 0, 0);
        return { w: img.width, h: img.height, px: ctx.getImageData(0, 0, img.width, img.height).data };
      };
      const f = await pixels(a);
      const g = await pixels(b);
      const rgb = (d: Uint8ClampedArray, i: number) => [d[i], d[i + 1], d[i + 2]];
      const lum = ([r, gr, bl]: number[]) => {
        const c = (v: number) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
        return 0.2126 * c(r) + 0.7152 * c(gr) + 0.0722 * c(bl);
      };
      const contrast = (p: number[], q: number[]) => {
        const [hi, lo] = [lum(p), lum(q)].sort((m, n) => n - m);
        return (hi + 0.05) / (lo + 0.05);
      };
      const index = (px: number, py: number) => (py * f.w + px) * 4;
      const changed = (px: number, py: number) => rgb(f.px, index(px, py)).some((v, k) => v !== rgb(g.px, index(px, py))[k]);
      const deep = (px: number, py: number) => {
        const [cx, cy] = [px + 0.5, py + 0.5];
        return Math.min(cx - own.left, own.right - cx, cy - own.top, own.bottom - cy) > ring;
      };
      let mark = 0;
      const edges: number[] = [];
      for (let py = 0; py < f.h; py++) {
        for (let px = 0; px < f.w; px++) {
          if (!changed(px, py) || deep(px, py)) continue;
          mark++;
          for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
            const [nx, ny] = [px + dx, py + dy];
            if (nx < 0 || ny < 0 || nx >= f.w || ny >= f.h || changed(nx, ny)) continue;
            edges.push(contrast(rgb(f.px, index(px, py)), rgb(f.px, index(nx, ny))));
          }
        }
      }
      edges.sort((p, q) => p - q);
      return { mark, least: edges.length ? edges[Math.floor(edges.length / 10)] : 0 };
    },
    [focused.toString('base64'), blurred.toString('base64'), own, ring] as const,
  );
}

describe.each(themes)('focus marks (%s)', (theme) => {
  let page: Page;
  managerForBlock((opened) => (page = opened), theme, 'today');

  it("a panel's gear shows its focus mark inside its own box", async () => {
    await page.waitForSelector('.today .panel__gear');
    await page.locator('.app-header [role="tab"][aria-selected="true"]').focus();
    await tabTo(page, '.panel__gear');
    await page.evaluate(() => document.activeElement!.classList.add('probe'));
    await settle(page);
    // Only its own box counts: its title bar clips whatever lies outside.
    const { focused, blurred } = await focusPictures(page, '.panel__gear.probe', 0);
    expect(focused.equals(blurred)).toBe(false);
    await page.evaluate(() => document.querySelector('.probe')?.classList.remove('probe'));
  });

  it('the focus marks on coloured bars stand out at 3:1 from what lies beside them: the panel gears, a dialog\'s close button, the status bar', async () => {
    await page.locator('.app-header').getByRole('tab', { name: 'Today', exact: true }).click();
    await page.waitForSelector('.today .panel__gear');
    const marks: Record<string, { mark: number; least: number }> = {};
    // The mark of the control `selector` lies on the box `around` (the control's own, or a split button's).
    const look = async (name: string, selector: string, ring?: number, around = selector) => {
      // After a key, as the keyboard's focus shows.
      await page.keyboard.press('Shift');
      await page.locator(selector).focus();
      expect(await page.evaluate((sel) => document.activeElement?.matches(sel) ?? false, selector)).toBe(true);
      await settle(page);
      marks[name] = await markContrast(page, around, ring);
    };
    for (const gear of ['Clock settings', 'Water settings', 'Routines settings']) await look(gear, `.panel__gear[aria-label="${gear}"]`);
    await page.locator('.panel__gear[aria-label="Clock settings"]').click();
    await page.getByRole('dialog', { name: 'Clock settings' }).waitFor();
    await look('the dialog\'s close button', '.today-dialog .ase-window__close');
    await screenshot(page, `layout-focus-bars-dialog-${theme}`, '.today-dialog');
    await page.keyboard.press('Escape');
    for (const [name, selector, around] of [
      ['Import…', '.statusbar .ase-dropdown__main', '.statusbar .ase-dropdown'],
      ['the import menu', '.statusbar .ase-dropdown__arrow', '.statusbar .ase-dropdown'],
      ['Get more pets', '.statusbar .statusbar__link', undefined],
      ['the gold chip', '.statusbar .statusbar__gold[title="Gold"]', undefined],
      ['the desktop chip', '.statusbar .statusbar__gold[title^="Pause"]', undefined],
    ] as const)
      await look(name, selector, 0, around);
    await screenshot(page, `layout-focus-bars-status-${theme}`, '.statusbar');
    for (const [name, { mark, least }] of Object.entries(marks)) {
      expect({ name, marked: mark > 0 }).toEqual({ name, marked: true });
      expect({ name, least: Math.round(least * 100) / 100 >= 3 ? 'at least 3' : least }).toEqual({ name, least: 'at least 3' });
    }
  });

  it('a radio shows its focus mark after an arrow key', async () => {
    await page.locator('.clock-panel .panel__gear').click();
    const dialog = page.getByRole('dialog', { name: 'Clock settings' });
    await dialog.waitFor();
    const radios = dialog.getByRole('radiogroup').first().getByRole('radio');
    await radios.first().focus();
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.type)).toBe('radio');
    await page.evaluate(() => document.activeElement!.closest('label')!.classList.add('probe'));
    await settle(page);
    await screenshot(page, `layout-focus-radio-${theme}`, '.today-dialog');
    const { focused, blurred } = await focusPictures(page, 'label.probe', 2);
    expect(focused.equals(blurred)).toBe(false);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('the chosen segment of a segmented control stands out from the others', async () => {
    await page.locator('.app-header').getByRole('tab', { name: 'Stats', exact: true }).click();
    const range = page.getByRole('radiogroup', { name: 'Range' });
    await range.waitFor();
    await range.getByRole('radio', { name: '30 days' }).click();
    await page.mouse.move(0, 300);
    await settle(page);
    await screenshot(page, `layout-segmented-${theme}`, '.stats-filters');
    const looks = await range.getByRole('radio').evaluateAll((els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        return { on: el.getAttribute('aria-checked') === 'true', text: s.color, line: s.textDecorationLine };
      }),
    );
    const on = looks.find((l) => l.on)!;
    const off = looks.find((l) => !l.on)!;
    // Its words differ from the others', not just its frame; in the dark
    // theme, whose pushed frame looks sunk, they are underlined too.
    expect(on.text).not.toBe(off.text);
    expect(on.line).toBe(theme === 'dark' ? 'underline' : 'none');
    expect(off.line).toBe('none');
  });
});

// ---------------------------------------------------------------------------
// A long note edited as plain text, at both sizes in both themes: the text
// box takes the place of the plain view without moving it, its text wraps so
// that it never scrolls sideways, and scrolled text stays out of the box's
// margins. Screenshots go to e2e/screenshots/layout-notes-edit-as-text-*.png.

/** Lines of words, one of them longer than the box is wide, long enough for the plain view. */
const EDIT_LONG_LINE = Array.from({ length: 90 }, (_, i) => `word${i}`).join(' ');
const editNote = ['Plain', ...Array.from({ length: 900 }, (_, i) => (i === 450 ? EDIT_LONG_LINE : `line ${i}: some words on it`))].join('\n');

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('Notes: Edit as text (%s, %i × %i)', (theme, width, height) => {
  it('keeps the box in place and scrolled text inside its margins', async () => {
    const shell = layoutShell(theme, 'notes');
    const t0 = LAYOUT_START.getTime() / 1000;
    shell.answers.notes_list = [{ id: 8, text: editNote, created: t0 - 600, updated: t0 - 60 }];
    const { context, page } = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START, colorScheme: theme, width, height });
    await page.waitForSelector('.note-plain .note-plain__row');
    const bodyTop = () => page.locator('.note-editor__body').evaluate((el) => el.getBoundingClientRect().top);
    const before = await bodyTop();
    await page.getByRole('button', { name: 'Edit as text' }).click();
    const box = page.locator('.note-plain--edit textarea');
    await box.waitFor();
    // The keyboard goes on in the text, and the text has not moved.
    expect(await box.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await bodyTop()).toBe(before);

    // The caret at the end of the long line: the box does not scroll sideways.
    const end = editNote.indexOf(EDIT_LONG_LINE) + EDIT_LONG_LINE.length;
    await box.evaluate((el: HTMLTextAreaElement, at) => el.setSelectionRange(at, at), end);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowRight');
    await settle(page);
    expect(await box.evaluate((el) => el.scrollLeft)).toBe(0);

    // Scrolled part of a row down, no text in the margins: 3 px in from the
    // frame (inside its focus ring) to 8 px above and below, 10 px at the left.
    await box.evaluate((el) => (el.scrollTop = Math.round(el.scrollHeight * 0.4) + 7));
    await settle(page);
    await screenshot(page, `layout-notes-edit-as-text-${theme}-${width}`);
    const ink = await inkRows(page, '.note-plain--edit');
    const [h, w] = [ink.length, ink[0].length];
    const marks = (rows: number[], from: number, to: number) => rows.filter((y) => ink[y].slice(from, to).includes('#')).length;
    const range = (a: number, b: number) => Array.from({ length: b - a }, (_, i) => a + i);
    expect({ top: marks(range(3, 8), 3, w - 3), bottom: marks(range(h - 8, h - 3), 3, w - 3), left: marks(range(3, h - 3), 3, 10) }).toEqual({ top: 0, bottom: 0, left: 0 });
    // The text itself is there to see.
    expect(marks(range(10, h - 10), 10, w - 20)).toBeGreaterThan(20);
    expect(problems(page)).toEqual([]);
    await context.close();
  });
});

/**
 * The row at the top of the note's plain view or of its text box, the first
 * with more than a pixel in view: its text (up to its line's end) and how
 * many pixels of it are scrolled past. The text box's rows are read from a
 * copy laid over it, as wide, scrolled as far and hit at its top edge.
 */
function topRow(): { text: string; cut: number } {
  const box = document.querySelector<HTMLTextAreaElement>('.note-plain--edit textarea');
  if (!box) {
    const view = document.querySelector('.note-plain')!;
    const top = view.getBoundingClientRect().top + view.clientTop;
    const row = Array.from(view.querySelectorAll('.note-plain__row')).find((r) => r.getBoundingClientRect().bottom > top + 1)!;
    return { text: row.textContent ?? '', cut: Math.round(top - row.getBoundingClientRect().top) };
  }
  const r = box.getBoundingClientRect();
  const style = getComputedStyle(box);
  const copy = document.createElement('div');
  for (const name of ['fontFamily', 'fontSize', 'lineHeight', 'letterSpacing', 'tabSize', 'whiteSpace', 'overflowWrap', 'paddingLeft', 'paddingRight', 'paddingTop'] as const) copy.style[name] = style[name];
  Object.assign(copy.style, { position: 'fixed', zIndex: '1000', left: `${r.left}px`, top: `${r.top}px`, width: `${box.clientWidth}px`, height: `${box.clientHeight}px`, boxSizing: 'border-box', overflow: 'hidden', background: '#fff' });
  copy.textContent = box.value;
  document.body.append(copy);
  copy.scrollTop = box.scrollTop;
  const hit = document.caretRangeFromPoint(r.left + parseFloat(style.paddingLeft) + 2, r.top + 1)!;
  const at = hit.startOffset;
  const start = box.value.lastIndexOf('\n', at - 1) + 1;
  const end = box.value.indexOf('\n', at);
  const first = document.createRange();
  first.setStart(copy.firstChild!, start);
  first.setEnd(copy.firstChild!, start + 1);
  const cut = Math.round(r.top - first.getClientRects()[0].top);
  copy.remove();
  return { text: box.value.slice(start, end < 0 ? undefined : end), cut };
}

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('Notes: Edit as text opens where it was read (%s, %i × %i)', (theme, width, height) => {
  it.each([
    ['above the long line', 0.2],
    ['below it', 0.75],
  ])('read %s, the box shows the same top row, as far scrolled past', async (_, part) => {
    const shell = layoutShell(theme, 'notes');
    const t0 = LAYOUT_START.getTime() / 1000;
    shell.answers.notes_list = [{ id: 8, text: editNote, created: t0 - 600, updated: t0 - 60 }];
    const { context, page } = await openPage(session.browser, session.server.url, shell, { time: LAYOUT_START, colorScheme: theme, width, height });
    await page.waitForSelector('.note-plain .note-plain__row');
    // 7 px of a row scrolled past (the rows start below the view's top margin).
    await page.locator('.note-plain').evaluate((el, at) => {
      const row = el.querySelector('.note-plain__row')!.getBoundingClientRect().height;
      el.scrollTop = parseFloat(getComputedStyle(el).paddingTop) + row * Math.round((el.scrollHeight * at) / row) + 7;
    }, part);
    await expect.poll(() => page.evaluate(topRow).then((row) => row.cut)).toBe(7);
    await settle(page);
    const read = await page.evaluate(topRow);
    expect(read.text).toMatch(/^line \d+: some words on it$/);
    await page.getByRole('button', { name: 'Edit as text' }).click();
    await page.locator('.note-plain--edit textarea').waitFor();
    await settle(page);
    await screenshot(page, `layout-notes-edit-as-text-top-${theme}-${width}-${Math.round(part * 100)}`, '.notes-pane');
    expect(await page.evaluate(topRow)).toEqual(read);
    // The caret at the start of that row.
    const caret = await page.locator('.note-plain--edit textarea').evaluate((el: HTMLTextAreaElement) => el.value.slice(el.selectionStart, el.value.indexOf('\n', el.selectionStart)));
    expect(caret).toBe(read.text);
    expect(problems(page)).toEqual([]);
    await context.close();
  });
});

// ---------------------------------------------------------------------------
// Selection marks, at both sizes in both themes: every pet of a selection of
// several wears the face of a single selected row, which stands out from the
// rows beside it, and every chosen option (segments, sub-tabs, modes,
// toggles) wears the one chosen mark. Screenshots go to
// e2e/screenshots/layout-selection-*.png.

/** The contrast of two CSS colours. */
function contrast(a: string, b: string): number {
  const lum = (css: string) => {
    const [r, g, bl] = (css.match(/[\d.]+/g) ?? []).map(Number);
    const f = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(bl);
  };
  const [hi, lo] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('selection marks (%s, %i × %i)', (theme, width, height) => {
  let page: Page;
  let close: () => Promise<void>;
  const openTab = (label: string) => page.locator('.app-header').getByRole('tab', { name: label, exact: true }).click();
  beforeAll(async () => {
    const opened = await openPage(session.browser, session.server.url, roomyShell(theme), { time: LAYOUT_START, colorScheme: theme, width, height });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.ase-tabs [role="tab"]');
  });
  afterAll(() => close?.());

  it('Pets: every pet of a selection looks like a single selected row', async () => {
    await openTab('Pets');
    const rows = page.locator('.roster__row');
    await rows.first().waitFor();
    const faces = () => rows.evaluateAll((els) => els.map((el) => ({ on: el.getAttribute('aria-selected') === 'true', face: getComputedStyle(el).backgroundColor })));
    await rows.nth(0).click();
    await page.mouse.move(width - 10, height / 2);
    const single = (await faces())[0].face;
    await rows.nth(2).click({ modifiers: ['Control'] });
    await expect.poll(() => page.locator('.roster__picked').textContent()).toBe('2 selected');
    await page.mouse.move(width - 10, height / 2);
    await settle(page);
    await screenshot(page, `layout-selection-pets-${theme}-${width}`, '.roster');
    const seen = await faces();
    expect(seen.map((r) => r.on)).toEqual([true, false, true]);
    expect(seen.filter((r) => r.on).map((r) => r.face)).toEqual([single, single]);
    // As plain as a drawn border is against its ground.
    expect(contrast(single, seen[1].face)).toBeGreaterThanOrEqual(3);
    // Under the pointer a selected row keeps its face.
    await rows.nth(2).hover();
    expect(await rows.nth(2).evaluate((el) => getComputedStyle(el).backgroundColor)).toBe(single);
    await page.getByRole('button', { name: 'Clear selection' }).click();
  });

  it('Pets: the checked rows and the pet in the sheet wear different marks', async () => {
    await openTab('Pets');
    const rows = page.locator('.roster__row');
    await rows.first().waitFor();
    const row = (name: string) => page.locator('.roster__row', { hasText: name });
    await row('Mochi').click();
    await page.mouse.move(width - 10, height / 2);
    const single = await row('Mochi').evaluate((el) => getComputedStyle(el).backgroundColor);
    await row('Pixel').click({ modifiers: ['Control'] });
    await expect.poll(() => page.locator('.roster__picked').textContent()).toBe('2 selected');
    // An import shows its pet in the sheet; the two stay checked.
    await page.evaluate((reports) => (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell.answer('take_imports', reports), [
      { imported: ['l_sprout'], errors: [], conflicts: [] },
    ]);
    await emit(page, 'library-changed', [...layoutSnapshot(theme, 'pets').pets, pet('l_sprout', 'Sprout')]);
    await emit(page, 'import-pending', null);
    await expect.poll(() => page.locator('.petsheet__name').textContent()).toBe('Sprout');
    expect(await page.locator('.roster__picked').textContent()).toBe('2 selected');
    await page.mouse.move(width - 10, height / 2);
    await settle(page);
    await screenshot(page, `layout-selection-current-${theme}-${width}`, '.roster');
    const looks = await rows.evaluateAll((els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        const ring = s.boxShadow.match(/^(rgba?\([^)]*\)) 0px 0px 0px 2px inset$/);
        return { name: el.querySelector('.roster__petname')!.textContent, checked: el.getAttribute('aria-selected') === 'true', face: s.backgroundColor, ring: ring ? ring[1] : null };
      }),
    );
    const look = (name: string) => looks.find((l) => l.name === name)!;
    // The two checked rows: the face of a selected row, no frame.
    for (const name of ['Mochi', 'Pixel']) expect({ name, ...look(name) }).toEqual({ name, checked: true, face: single, ring: null });
    // The pet in the sheet: a plain row's face with a frame that stands out from it.
    const sprout = look('Sprout');
    expect({ checked: sprout.checked, face: sprout.face }).toEqual({ checked: false, face: look('Biscuit').face });
    expect(sprout.ring).not.toBeNull();
    expect(contrast(sprout.ring!, sprout.face)).toBeGreaterThanOrEqual(3);
    // The pet in the sheet checked among others: its frame stands out from the selected face.
    await row('Sprout').click({ modifiers: ['Control'] });
    await expect.poll(() => page.locator('.roster__picked').textContent()).toBe('3 selected');
    await page.mouse.move(width - 10, height / 2);
    const framed = await row('Sprout').evaluate((el) => ({ face: getComputedStyle(el).backgroundColor, ring: getComputedStyle(el).boxShadow.match(/^(rgba?\([^)]*\))/)?.[1] ?? null }));
    expect(framed.face).toBe(single);
    expect(contrast(framed.ring!, framed.face)).toBeGreaterThanOrEqual(3);
    await screenshot(page, `layout-selection-current-checked-${theme}-${width}`, '.roster');
    await page.getByRole('button', { name: 'Clear selection' }).click();
  });

  it.each([
    ['Pets', '.petsheet__tabs', async () => {}],
    ['Quest', '.quest-panels', async () => {}],
    ['Quest', '.quest-filters', () => page.getByRole('tab', { name: /Bag & Shop/ }).click()],
    ['Stats', '.stats-filters', async () => {}],
    ['Today', '.clock-panel', async () => {}],
  ] as const)('%s: every chosen option wears the one chosen mark (%s)', async (tab, ready, open) => {
    await openTab(tab);
    await open();
    await page.waitForSelector(ready);
    await page.mouse.move(width - 10, height - 40);
    await settle(page);
    await screenshot(page, `layout-selection-${tab.toLowerCase()}-${ready.slice(1)}-${theme}-${width}`);
    expect(await page.evaluate(chosenFaults, { root: '#tab-panel' })).toEqual([]);
    // The set in question has its chosen option.
    expect(await page.locator(`${ready} :is([aria-pressed="true"], [aria-checked="true"], [aria-selected="true"])`).count()).toBeGreaterThan(0);
  });
});

// ---------------------------------------------------------------------------
// Keyboard paths, in both themes: the Pets tab's frame strip and animation
// rows are one tab stop each, walked with the arrow keys, so that Tab from
// the roster reaches Summon in a few stops; a settings dialog, however it is
// closed, gives the focus back to the gear that opened it.

/** What has the keyboard focus: its accessible name, as a person hears it. */
const focusName = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? el.getAttribute('aria-label') || el.textContent?.trim() || el.tagName : '';
  });

describe.each(themes)('keyboard paths (%s)', (theme) => {
  let page: Page;
  managerForBlock((opened) => (page = opened), theme);

  it('Tab from the roster reaches Summon in a few stops, and the arrow keys walk the frames', async () => {
    await page.getByRole('tab', { name: 'Pets', exact: true }).click();
    await page.waitForSelector('.stage__frames button');
    await page.locator('.roster__list').focus();
    const stops: string[] = [];
    for (let i = 0; i < 12 && !stops.includes('Summon'); i++) {
      await page.keyboard.press('Tab');
      stops.push(await focusName(page));
    }
    expect(stops).toContain('Summon');
    // New collection, the strip, the rows, the sheet's Rename, Delete and hero, Summon.
    expect(stops.length, stops.join(' → ')).toBeLessThanOrEqual(7);
    expect(stops.indexOf('Idle') - stops.indexOf('Pause'), stops.join(' → ')).toBe(1);

    // Inside the strip: the arrows, Home and End, wrapping at both ends.
    const frames = await page.locator('.stage__frames button').count();
    await page.getByRole('toolbar', { name: 'Frames' }).getByRole('button', { name: 'Pause' }).focus();
    for (const [key, name] of [
      ['ArrowRight', 'Frame 1'],
      ['ArrowRight', 'Frame 2'],
      ['End', `Frame ${frames}`],
      ['ArrowRight', 'Pause'],
      ['ArrowLeft', `Frame ${frames}`],
      ['Home', 'Pause'],
      ['ArrowLeft', `Frame ${frames}`],
      ['ArrowLeft', `Frame ${frames - 1}`],
    ] as const) {
      await page.keyboard.press(key);
      expect({ key, focus: await focusName(page) }).toEqual({ key, focus: name });
    }
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByRole('button', { name: `Frame ${frames - 1}` }).getAttribute('aria-pressed')).toBe('true');
    // Out of the strip and back: the frame last used keeps the tab stop.
    await page.keyboard.press('Tab');
    expect(await focusName(page)).toBe('Idle');
    await page.keyboard.press('ArrowRight');
    expect(await focusName(page)).toBe('Run right');
    await page.keyboard.press('Shift+Tab');
    expect(await focusName(page)).toBe(`Frame ${frames - 1}`);
    // The rows' tab stop is the chosen row.
    await page.keyboard.press('Tab');
    expect(await focusName(page)).toBe('Idle');
    await page.getByRole('button', { name: 'Play', exact: true }).click();
  });

  it.each(['Escape', 'Done', 'Close'] as const)('closing Clock settings with %s puts the focus on its gear', async (how) => {
    await page.getByRole('tab', { name: 'Today', exact: true }).click();
    const gear = page.getByRole('button', { name: 'Clock settings' });
    await gear.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Clock settings' });
    await dialog.waitFor();
    await expect.poll(() => focusName(page)).toBe('Done');
    if (how === 'Escape') await page.keyboard.press('Escape');
    else await dialog.getByRole('button', { name: how, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await gear.evaluate((el) => el === document.activeElement)).toBe(true);
  });
});

// ---------------------------------------------------------------------------
// The hover card's title bar, in both themes: beside a short name the level
// badge reads whole; beside a long one the name gives way and the badge keeps
// at least its level. Screenshots go to
// e2e/screenshots/layout-card-badge-*.png.

/** How the title bar's name and badge are drawn: their boxes, and whether their words are cut. */
function titleFit() {
  const box = (el: Element) => el.getBoundingClientRect();
  const title = document.querySelector('.card-hover__title')!;
  const name = document.querySelector<HTMLElement>('.card-hover__name')!;
  const badge = document.querySelector<HTMLElement>('.card-hover__level')!;
  // The element that cuts the badge's words, and the words' first text.
  const words = Array.from(badge.querySelectorAll<HTMLElement>('*')).find((el) => getComputedStyle(el).overflowX === 'hidden') ?? badge;
  const text = document.createTreeWalker(badge, NodeFilter.SHOW_TEXT).nextNode()!;
  const level = document.createRange();
  level.setStart(text, 0);
  level.setEnd(text, text.textContent!.indexOf(' ', 3));
  return {
    title: box(title).toJSON(),
    name: box(name).toJSON(),
    badge: box(badge).toJSON(),
    nameCut: name.scrollWidth > name.clientWidth,
    badgeCut: words.scrollWidth > words.clientWidth,
    levelWidth: level.getBoundingClientRect().width,
    text: badge.textContent,
  };
}

describe.each(themes)('the hover card title (%s)', (theme) => {
  // The level badge's words sit in the middle of it, clear of its outline,
  // at 100 % and 200 %: with a level of one figure and of two.
  it.each([
    [1, 1, 0],
    [2, 1, 0],
    [1, 18, 4],
    [2, 18, 4],
  ])('keeps the badge words clear of its outline at %sx (level %s)', async (scale, level, tier) => {
    const { context, page } = await openCard(theme, 272, scale);
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'card_init'));
    await sendMessage(page, {
      type: 'show',
      theme,
      pet: { key: 'l_mochi', displayName: 'Mochi' },
      instance: { id: '1a2b3c4d', petKey: 'l_mochi', stay: false },
      needs: { food: 64, energy: 22, fun: 81, bond: 45, asleep: false },
      care: true,
      level,
      tier,
    });
    await page.waitForSelector('.card-hover__level');
    await settle(page);
    expect(await page.locator('.card-hover__level').textContent()).toMatch(/^Lv \d+ \S+ Mystic$/);
    const room = await badgeRoom(page, '.card-hover__level', scale);
    expect(room.left).toBeGreaterThanOrEqual(4);
    expect(room.right).toBe(room.left);
    await context.close();
  });

  it.each([
    ['short', 'Mochi', false],
    ['long', 'Ærø Øresund the Magnificent', true],
  ] as const)('beside a %s name', async (what, displayName, nameCut) => {
    const { context, page } = await openCard(theme, 272);
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'card_init'));
    await sendMessage(page, {
      type: 'show',
      theme,
      pet: { key: 'l_mochi', displayName },
      instance: { id: '1a2b3c4d', petKey: 'l_mochi', stay: false },
      needs: { food: 64, energy: 22, fun: 81, bond: 45, asleep: false },
      care: true,
      level: 1,
      tier: 0,
    });
    await page.waitForSelector('.card-hover__level');
    await settle(page);
    await screenshot(page, `layout-card-badge-${what}-${theme}`, '.card-hover');
    const fit = await page.evaluate(titleFit);
    expect(fit.text).toMatch(/^Lv 1 \S+ \S+$/);
    expect({ nameCut: fit.nameCut, badgeCut: fit.badgeCut }).toEqual({ nameCut, badgeCut: nameCut });
    // The badge shows at least its level, inside the bar, clear of the name.
    expect(fit.badge.width).toBeGreaterThan(fit.levelWidth + 8);
    expect(fit.badge.left).toBeGreaterThanOrEqual(fit.name.right);
    expect(fit.badge.right).toBeLessThanOrEqual(fit.title.right + 0.5);
    expect(fit.name.left).toBeGreaterThanOrEqual(fit.title.left - 0.5);
    expect((await cardFaults(page, true)).join('\n')).toBe('');
    await context.close();
  });
});

// ---------------------------------------------------------------------------
// The capture bar's chip, in both themes: a label too long for it is cut
// inside the chip's padding, clear of its outline. Screenshots go to
// e2e/screenshots/layout-capture-chip-*.png.

/** The boxes that cut the chip's words: whether each cuts them, and its clip edge against the chip's padding. */
function chipCut() {
  const chip = document.querySelector<HTMLElement>('.capture__chip')!;
  const s = getComputedStyle(chip);
  const c = chip.getBoundingClientRect();
  const innerRight = c.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight);
  return [chip, ...Array.from(chip.querySelectorAll<HTMLElement>('*'))]
    .filter((el) => getComputedStyle(el).textOverflow === 'ellipsis')
    .map((el) => {
      const k = el.getBoundingClientRect();
      // A box cuts at its padding's outer edge.
      return { cut: el.scrollWidth > el.clientWidth, clipRight: k.left + el.clientLeft + el.clientWidth, innerRight };
    });
}

describe.each(themes)('the capture chip (%s)', (theme) => {
  // The words the user typed are in the chip's face, like its kind and
  // time beside them, with the same room on both sides, at 100 % and 200 %.
  it.each([1, 2])('writes its whole label in the mini face, in its middle, at %sx', async (scale) => {
    const { context, page } = await openPage(
      session.browser,
      `${session.server.url}capture.html`,
      { label: 'capture', answers: { capture_init: captureInit(theme), capture_hide: null, buddy_action: {} } },
      { width: 560, height: 80, colorScheme: theme, scale, time: new Date(2026, 5, 10, 10, 0, 0) },
    );
    const input = page.locator('.capture__input');
    await input.waitFor();
    await input.fill('1 min tea');
    await expect.poll(() => page.locator('.capture__chip').textContent()).toBe('Timer · 1 min · Tea');
    await settle(page);
    await screenshot(page, `layout-capture-chip-short-${theme}-${scale}x`, '.capture__row');
    const faces = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLElement>('.capture__chip, .capture__chip *')).map((el) => getComputedStyle(el).fontFamily.split(',')[0].replace(/["']/g, '')),
    );
    expect(new Set(faces)).toEqual(new Set(['Purrlocke Mini']));
    const room = await badgeRoom(page, '.capture__chip', scale);
    expect(room.left).toBeGreaterThanOrEqual(4);
    expect(room.right).toBe(room.left);
    await context.close();
  });

  it('cuts a long label inside its padding', async () => {
    const { context, page } = await openPage(
      session.browser,
      `${session.server.url}capture.html`,
      { label: 'capture', answers: { capture_init: captureInit(theme), capture_hide: null, buddy_action: {} } },
      { width: 560, height: 80, colorScheme: theme, time: new Date(2026, 5, 10, 10, 0, 0) },
    );
    const input = page.locator('.capture__input');
    await input.waitFor();
    await input.fill('15:00 call Omber about the plan for the long weekend away');
    await page.waitForSelector('.capture__chip');
    await settle(page);
    await screenshot(page, `layout-capture-chip-${theme}`, '.capture__row');
    const cutters = await page.evaluate(chipCut);
    expect(cutters.some((c) => c.cut)).toBe(true);
    for (const c of cutters) expect(c.clipRight).toBeLessThanOrEqual(c.innerRight + 0.5);
    // Nothing drawn in the two columns just inside the outline (2 px).
    const ink = await inkRows(page, '.capture__chip');
    const w = ink[0].length;
    expect(ink.slice(3, -3).filter((row) => row.slice(w - 4, w - 2).includes('#'))).toEqual([]);
    await context.close();
  });
});

// ---------------------------------------------------------------------------
// What arrives while the user looks: a pet's first needs, an import's toast,
// a Quest win's toasts and banner, a purchase in the Shop, a drink in the
// log. At both sizes, in both themes; screenshots go to
// e2e/screenshots/layout-<what>-<theme>-<width>.png.

const MOCHI_OUT = { id: '5e6f7a8b', petKey: 'l_mochi', scale: 0.5, x: 400, y: 600, stay: false, lane: 'bottom' as const };

/** The whole party fighting, and four offers of different lengths in the Shop. */
function arrivalsGame() {
  return {
    ...layoutGame(),
    party: ['l_biscuit', 'l_mochi', 'c_pixel'],
    shop: {
      offers: [
        { item: item({ id: 20, slot: 'boots', rarity: 'uncommon', ilvl: 3 }), price: 800 },
        { item: item({ id: 21, slot: 'helmet', rarity: 'common', ilvl: 1 }), price: 300 },
        { item: item({ id: 22, slot: 'weapon', rarity: 'rare', base: 37, ilvl: 3 }), price: 1200 },
        { item: item({ id: 23, slot: 'ring', rarity: 'common', ilvl: 0 }), price: 150 },
      ],
      refreshAt: 1_900_000_000,
      rerollCost: null,
    },
  };
}

/**
 * A first clear with an uncommon ring that opens the next region, an account
 * level with an unlock and a monster-book rank: five toasts at once.
 */
function arrivalsWin() {
  const view = { ...arrivalsGame(), rev: 2, cleared: 4, record: 4, account: { level: 4, xp: 2, into: 2, next: 60, bonus: 0.02 } };
  return battleResult({
    gold: 900,
    firstClear: true,
    newRecord: true,
    idleUp: true,
    nextRegion: 5,
    accountUp: 4,
    unlocks: ['book'],
    ranks: [{ kind: 'goblin', rank: 2 }],
    item: item({ id: 40, slot: 'ring', rarity: 'uncommon', base: 3, ilvl: 3 }),
    view,
  });
}

function arrivalsShell(theme: Theme): ShellConfig {
  const config = layoutShell(theme, 'pets');
  const snapshot = layoutSnapshot(theme, 'pets');
  // Mochi is out; the first care push that lists it is still to come.
  snapshot.instances = [...snapshot.instances, MOCHI_OUT];
  const game = arrivalsGame();
  // The boots bought go to the bag, and their card opens.
  const bought = {
    ...game,
    rev: 3,
    gold: game.gold - 800,
    bag: [...game.bag, { item: game.shop.offers[0].item, sell: 80 }],
    shop: { ...game.shop, offers: [null, ...game.shop.offers.slice(1)] },
  };
  // One drink logged, and no reminder planned (the footer says between
  // which hours they come); a glass logs a second.
  const at = LAYOUT_START.getTime() / 1000;
  const buddy = layoutBuddy();
  buddy.water = { ...buddy.water, ml: 250, next: null, drinks: [{ id: 1, at: at - 1800, ml: 250 }] };
  const drunk = layoutBuddy();
  drunk.water = { ...buddy.water, ml: 500, drinks: [...buddy.water.drinks, { id: 2, at, ml: 250 }] };
  return {
    ...config,
    answers: {
      ...config.answers,
      get_snapshot: snapshot,
      game_view: game,
      game_seen: game,
      game_battle: arrivalsWin(),
      game_act: { view: bought, gold: -800, item: game.shop.offers[0].item, xp: 0, accountUp: null, unlocks: [] },
      buddy_view: buddy,
      buddy_action: drunk,
    },
  };
}

/**
 * Records what the battle canvas draws after each word of its closing
 * banner: pictures and boxes drawn later in the same frame lie over the word.
 */
function recordBanner(words: string[]) {
  type Box = { left: number; top: number; right: number; bottom: number };
  const w = window as unknown as { __banner: { frame: number; words: [string, Box][]; over: [string, Box][] } | null };
  w.__banner = null;
  let frame = 0;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => { frame++; cb(t); });
  const boxOf = (ctx: CanvasRenderingContext2D, x: number, y: number, wd: number, ht: number): Box => {
    const m = ctx.getTransform();
    const xs = [x, x + wd].map((px, i) => m.a * px + m.c * (i ? y + ht : y) + m.e);
    const ys = [y, y + ht].map((py, i) => m.b * (i ? x + wd : x) + m.d * py + m.f);
    return { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) };
  };
  const proto = CanvasRenderingContext2D.prototype;
  const { fillText, drawImage, fillRect } = proto;
  proto.fillText = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, ...rest: number[]) {
    if (words.includes(text)) {
      const m = this.measureText(text);
      const box = boxOf(this, x - m.actualBoundingBoxLeft, y - m.actualBoundingBoxAscent, m.actualBoundingBoxLeft + m.actualBoundingBoxRight, m.actualBoundingBoxAscent + m.actualBoundingBoxDescent);
      if (!w.__banner || w.__banner.frame !== frame) w.__banner = { frame, words: [], over: [] };
      w.__banner.words.push([text, box]);
    }
    return fillText.call(this, text, x, y, ...rest);
  };
  const after = (what: string, box: Box) => {
    if (w.__banner && w.__banner.frame === frame) w.__banner.over.push([`${what} after ${w.__banner.words.length} words`, box]);
  };
  proto.drawImage = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
    const n = args.length;
    const [x, y, wd, ht] = (n === 9 ? args.slice(5, 9) : n === 5 ? args.slice(1, 5) : [args[1], args[2], 0, 0]) as number[];
    after('a picture', boxOf(this, x, y, wd, ht));
    return (drawImage as (...a: unknown[]) => void).apply(this, args);
  } as typeof proto.drawImage;
  proto.fillRect = function (this: CanvasRenderingContext2D, x: number, y: number, wd: number, ht: number) {
    after('a box', boxOf(this, x, y, wd, ht));
    return fillRect.call(this, x, y, wd, ht);
  };
}

/** Words of the banner that something drawn after them, or a toast, covers. */
async function bannerFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    type Box = { left: number; top: number; right: number; bottom: number };
    const banner = (window as unknown as { __banner: { words: [string, Box][]; over: [string, Box][] } | null }).__banner;
    if (!banner) return ['no banner drawn'];
    const faults: string[] = [];
    const meet = (a: Box, b: Box) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    // Each later drawing counts against the words drawn before it only.
    for (const [what, o] of banner.over) {
      const upTo = Number(what.match(/after (\d+) words/)![1]);
      for (const [text, b] of banner.words.slice(0, upTo)) if (meet(o, b)) faults.push(`${what.replace(/ after.*/, '')} covers "${text}"`);
    }
    // The words on the page: the canvas is drawn to its box inside its border.
    const canvas = document.querySelector<HTMLCanvasElement>('canvas.quest-arena')!;
    const r = canvas.getBoundingClientRect();
    const sx = canvas.clientWidth / canvas.width;
    const sy = canvas.clientHeight / canvas.height;
    const x0 = r.left + canvas.clientLeft;
    const y0 = r.top + canvas.clientTop;
    for (const toast of Array.from(document.querySelectorAll('.toast'))) {
      const t = toast.getBoundingClientRect();
      for (const [text, b] of banner.words) {
        const onPage = { left: x0 + b.left * sx, right: x0 + b.right * sx, top: y0 + b.top * sy, bottom: y0 + b.bottom * sy };
        if (meet(t, onPage)) faults.push(`the toast "${toast.textContent?.slice(0, 30)}" covers "${text}"`);
      }
    }
    return faults;
  });
}

const BANNER_WORDS = ['VICTORY!', 'FIRST CLEAR', 'NEW BEST!', 'IDLE GOLD UP', 'UNCOMMON LOOT!'];

/**
 * Stops the page's clock, so that toasts stay while they are checked however
 * slow the machine; `page.clock.runFor` then moves it on, `resume` lets it run.
 */
async function stopClock(page: Page) {
  for (let attempt = 1; ; attempt++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 200);
      return;
    } catch (error) {
      if (attempt === 5) throw error; // the clock ran past the mark before it was set: set a later one
    }
  }
}

/** Polls `check` with the stopped clock moved on by 100 ms before each look. */
const ticking = <T,>(page: Page, check: () => Promise<T>) => async () => {
  await page.clock.runFor(100);
  return check();
};

describe.each(themes.flatMap((theme) => sizes.map(([width, height]) => [theme, width, height] as const)))('what arrives while one looks (%s, %i × %i)', (theme, width, height) => {
  let page: Page;
  let close: () => Promise<void>;
  const shot = (what: string, selector?: string) => screenshot(page, `layout-${what}-${theme}-${width}`, selector);
  const openTab = (label: string) => page.locator('.app-header').getByRole('tab', { name: label, exact: true }).click();
  const toastFaults = (words: string[] = []) => page.evaluate(coverFaults, { cover: '.toast', words });
  beforeAll(async () => {
    const opened = await openPage(session.browser, session.server.url, arrivalsShell(theme), {
      time: LAYOUT_START,
      colorScheme: theme,
      width,
      height,
      before: (p) => p.addInitScript(recordBanner, BANNER_WORDS),
    });
    page = opened.page;
    close = () => opened.context.close();
    await page.waitForSelector('.ase-tabs [role="tab"]');
  });
  afterAll(() => close?.());

  it('Care: a pet that is out waits for its first care push without being told to summon it, then shows its meters', async () => {
    await openTab('Pets');
    await page.locator('.roster__row', { hasText: 'Mochi' }).click();
    const panel = page.locator('.petsheet__panel');
    await expect.poll(() => panel.textContent()).toBe('Checking on Mochi…');
    await settle(page);
    await shot('care-before-push', '.petsheet');
    expect(await page.evaluate(edgeFaults, { root: '.petsheet', margin: 4 })).toEqual([]);
    const tabsTop = () => page.locator('.petsheet__tabs').evaluate((el) => Math.round(el.getBoundingClientRect().top));
    const before = await tabsTop();
    await emit(page, 'care-changed', { l_biscuit: { food: 64, energy: 22, fun: 81, bond: 45, asleep: false }, l_mochi: { food: 80, energy: 85, fun: 70, bond: 0, asleep: false } });
    await page.waitForSelector('.care-panel .needs-meter');
    await settle(page);
    expect(await page.evaluate(meterFaults, '.care-panel')).toEqual([]);
    expect(await page.locator('.care-panel button:not([disabled])').count()).toBe(5);
    expect(await tabsTop()).toBe(before);
  });

  it("Pets: an import's toast leaves the import report's Dismiss free", async () => {
    await openTab('Pets');
    await page.evaluate((answers) => {
      const shellApi = (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell;
      for (const [command, value] of Object.entries(answers)) shellApi.answer(command, value);
    }, {
      take_imports: [
        { imported: ['l_sprout'], errors: [], conflicts: [] },
        { imported: [], errors: [{ path: '/home/ana/Downloads/holiday-photos.zip', message: 'This zip holds no pet.' }], conflicts: [] },
      ],
    });
    await emit(page, 'library-changed', [...layoutSnapshot(theme, 'pets').pets, pet('l_sprout', 'Sprout')]);
    await emit(page, 'import-pending', null);
    const report = page.getByRole('region', { name: 'Import report' });
    await report.waitFor();
    await expect.poll(() => page.locator('.toast').count()).toBe(2);
    await stopClock(page);
    // The stack moves off what comes up under it (the new pet's stage) as it comes.
    await expect.poll(ticking(page, () => toastFaults(['.import-report']))).toEqual([]);
    await shot('import-toast');
    // Dismiss takes the click where it stands (a toast over it would take it).
    await report.getByRole('button', { name: 'Dismiss' }).click({ timeout: 5000 });
    await expect.poll(() => report.count()).toBe(0);
    await page.clock.runFor(8000);
    await expect.poll(() => page.locator('.toast').count()).toBe(0);
    await page.clock.resume();
  });

  it('Pets: error toasts a few seconds apart keep off the import report, its scroll bar, the frame strip and the Care panel', async () => {
    await openTab('Pets');
    await page.locator('.roster__row', { hasText: 'Biscuit' }).click();
    await page.waitForSelector('.care-panel .needs-meter');
    const bad = (n: number) => ({
      imported: [],
      errors: [{ path: `/home/ana/Downloads/holiday-photos-${n}.zip`, message: 'This zip holds no pet: it has no pet.json and no spritesheet at its top.' }],
      conflicts: [],
    });
    const arrive = async (n: number) => {
      await page.evaluate((reports) => (window as unknown as { __shell: { answer: (c: string, v: unknown) => void } }).__shell.answer('take_imports', reports), [bad(n)]);
      await emit(page, 'import-pending', null);
    };
    await arrive(1);
    await page.locator('.toast--error').waitFor();
    await stopClock(page);
    await page.clock.runFor(5000);
    // Two entries and more: the report scrolls.
    await arrive(2);
    await arrive(3);
    await expect.poll(ticking(page, () => page.locator('.toast--error').count())).toBe(3);
    // The report and the sheet's panel whole (the frame strip's buttons are controls).
    const kept = ['.import-report', '.petsheet__panel'];
    const overlaps = () =>
      page.evaluate((selectors) => {
        const faults: string[] = [];
        for (const toast of Array.from(document.querySelectorAll('.toast'))) {
          const t = toast.getBoundingClientRect();
          for (const selector of selectors) {
            const r = document.querySelector(selector)!.getBoundingClientRect();
            if (t.left < r.right && r.left < t.right && t.top < r.bottom && r.top < t.bottom) faults.push(`"${toast.textContent?.slice(0, 24)}" lies over ${selector}`);
          }
        }
        return faults;
      }, kept);
    await expect.poll(ticking(page, async () => [...(await toastFaults(['.import-report', '.care-panel'])), ...(await overlaps())])).toEqual([]);
    // In the smaller window the report's lines wrap, and it scrolls.
    if (height === 520) expect(await page.locator('.import-report').evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await shot('import-two-errors');
    await page.getByRole('region', { name: 'Import report' }).getByRole('button', { name: 'Dismiss' }).click({ timeout: 5000 });
    await page.clock.runFor(8000);
    await expect.poll(() => page.locator('.toast').count()).toBe(0);
    await page.clock.resume();
  });

  it('Today: the Water footer keeps "Today\'s log (n)" on one line, whatever its status says', async () => {
    await openTab('Today');
    const footer = page.locator('.water__footer');
    for (const [n, status, enter] of [
      [1, /^Reminders from/, async () => {}],
      [2, /^Added/, () => page.locator('.water-panel').getByTitle(/^Log a glass/).click()],
    ] as const) {
      await enter();
      await footer.getByRole('button', { name: `Today's log (${n})` }).waitFor();
      await expect.poll(() => footer.locator('.water__left').textContent()).toMatch(status);
      await settle(page);
      await shot(`water-footer-${n}`, '.water-panel');
      expect({ n, faults: await page.evaluate(wrapFaults, ['.water__footer > .ase-link']) }).toEqual({ n, faults: [] });
      expect({ n, faults: await page.evaluate(buttonFaults, { root: '.water-panel' }) }).toEqual({ n, faults: [] });
    }
  });

  it('Shop: buying leaves every card where it was, the sold one as large as before', async () => {
    await openTab('Quest');
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-shop .quest-offer');
    const cards = () => page.locator('.quest-shop .quest-offer').evaluateAll((els) => els.map((e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); }));
    await settle(page);
    await shot('shop-before-buy', '.quest-shop');
    const before = await cards();
    expect(before).toHaveLength(4);
    // The panel's room beside its scroll bar, whether or not it scrolls.
    const room = () => page.locator('.quest-main').evaluate((el) => el.clientWidth);
    const roomBefore = await room();
    await page.locator('.quest-shop .quest-offer').first().getByRole('button', { name: /^Buy/ }).click();
    await expect.poll(() => page.locator('.quest-shop .quest-offer.is-sold').count()).toBe(1);
    // The bought item's card opens below the bag.
    await page.locator('.quest-card').waitFor();
    await settle(page);
    await shot('shop-after-buy', '.quest-shop');
    expect(await cards()).toEqual(before);
    expect(await room()).toBe(roomBefore);
    expect(await page.evaluate(edgeFaults, { root: '.quest-shop', margin: 4 })).toEqual([]);
    await page.getByRole('tab', { name: /Adventure/ }).click();
  });

  it("Quest: a first clear with loot: neither the chest nor the toasts cover a word of the banner, and the toasts cover no control, the fight nor the party's words", async () => {
    await openTab('Quest');
    await page.waitForSelector('.quest-header');
    await page.getByRole('tab', { name: /Adventure/ }).click();
    await page.getByRole('radio', { name: '4×' }).click();
    await page.getByRole('button', { name: 'Fight!' }).click();
    await page.waitForSelector('.quest-ribbon .quest-ribbon__item', { timeout: 40_000 });
    await expect.poll(() => page.locator('.toast').count()).toBe(5);
    await stopClock(page);
    // The chest opens over a few frames; the last one stays.
    const chest = () => page.evaluate(() => (window as unknown as { __banner: { over: [string][] } | null }).__banner?.over.some(([w]) => w.startsWith('a picture')) ?? false);
    await expect.poll(ticking(page, chest)).toBe(true);
    // The whole arena in view (as its picture below needs it), the stack
    // moves off the banner once it is drawn, and off the ribbon once it comes.
    await page.locator('.quest-arena').scrollIntoViewIfNeeded();
    await expect.poll(ticking(page, () => bannerFaults(page))).toEqual([]);
    await expect.poll(ticking(page, () => toastFaults(['.quest-dock', '.quest-ribbon']))).toEqual([]);
    // Nor the rest of the fight's picture.
    const overArena = () =>
      page.evaluate(() => {
        const a = document.querySelector('.quest-arena')!.getBoundingClientRect();
        return Array.from(document.querySelectorAll('.toast'))
          .filter((toast) => {
            const t = toast.getBoundingClientRect();
            return t.left < a.right && a.left < t.right && t.top < a.bottom && a.top < t.bottom;
          })
          .map((toast) => toast.textContent);
      });
    await expect.poll(ticking(page, overArena)).toEqual([]);
    await shot('victory-loot-tab');
    await shot('victory-loot', '.quest-arena');
    expect(await page.locator('.toast').count()).toBe(5);
    await page.clock.resume();
  });
});

// The pet page's hover card and its context menu in headless Chromium: a
// right click wins over the hover card. The stand-in bridge records the
// page's calls; the card is up from a `pet_hover` on until an off, and the
// menu from `pet_context_menu` until the test closes it.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useBrowser } from './harness';
// @ts-expect-error plain JavaScript shared with the cost script
import { PET_POLICY, installPetShell } from './pet-shell.mjs';

const session = useBrowser();

interface Call {
  command: string;
  args: Record<string, unknown>;
}
interface PetWindow {
  __pet: { calls: Call[]; send(m: unknown): void };
}

/** The drawn critter's middle, in the page (the canvas has a 71 px margin above the cell). */
const ON_PET = { x: 96, y: 71 + 130 };
/** The page's hover delay is 450 ms; this is well past it. */
const PAST_DELAY = 1200;

async function openPet(): Promise<{ page: Page; close: () => Promise<void> }> {
  const context = await session.browser.newContext({ viewport: { width: 192, height: 279 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.route('**/pet.html', async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replaceAll('__STYLE_NONCE__', '4242');
    await route.fulfill({ response, body, headers: { ...response.headers(), 'content-security-policy': PET_POLICY } });
  });
  await page.addInitScript(installPetShell, { hasSheet: false });
  await page.goto(`${session.server.url}pet.html`);
  await page.waitForFunction(() => (window as unknown as PetWindow).__pet.calls.some((c) => c.command === 'pet_ready'));
  return { page, close: () => context.close() };
}

const calls = (page: Page): Promise<Call[]> => page.evaluate(() => (window as unknown as PetWindow).__pet.calls);
const send = (page: Page, message: unknown) => page.evaluate((m) => (window as unknown as PetWindow).__pet.send(m), message);

/** The page's hover requests so far, for expect.poll: the page asks on a later frame. */
const hovers = (page: Page) => async () => (await calls(page)).filter((c) => c.command === 'pet_hover').map((c) => c.args);

/** Where the window stands on the screen: the last frame the page asked for. */
async function origin(page: Page): Promise<{ x: number; y: number }> {
  const frames = (await calls(page)).filter((c) => c.command === 'pet_set_frame');
  const last = frames[frames.length - 1].args as { x: number; y: number };
  return { x: last.x, y: last.y };
}

/** The cursor as the cursor watcher reports it, every 50 ms for `ms`, at a page point (or off the pet). */
async function rest(page: Page, at: { x: number; y: number } | null, ms: number) {
  const o = await origin(page);
  for (let t = 0; t < ms; t += 50) {
    await send(page, at ? { type: 'cursor', x: o.x + at.x + ((t / 50) % 2), y: o.y + at.y } : { type: 'cursorLeave' });
    await page.waitForTimeout(50);
  }
}

/**
 * Whether the card is up after each call, in order: a hover on shows it
 * unless the menu is up, a hover off or the menu request hides it.
 */
function cardTimeline(log: Call[], menuUpFrom: number): { command: string; card: boolean; menu: boolean }[] {
  let card = false;
  return log.map((c, i) => {
    const menu = i >= menuUpFrom;
    if (c.command === 'pet_hover' && c.args.on === true && !menu) card = true;
    if (c.command === 'pet_hover' && c.args.on === false) card = false;
    if (c.command === 'pet_context_menu') card = false;
    return { command: c.command, card, menu };
  });
}

describe('the pet context menu and the hover card', () => {
  it('a right click before the hover delay: the card never opens while the menu is up', async () => {
    const { page, close } = await openPet();
    // The pointer arrives and the right click follows 150 ms later by the
    // page's own clock, so a busy machine cannot stretch the gap past the
    // delay.
    const o = await origin(page);
    await page.evaluate(
      ({ o, at }) =>
        new Promise<void>((done) => {
          (window as unknown as PetWindow).__pet.send({ type: 'cursor', x: o.x + at.x, y: o.y + at.y });
          setTimeout(() => {
            window.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: at.x, clientY: at.y }));
            done();
          }, 150);
        }),
      { o, at: ON_PET },
    );
    await rest(page, ON_PET, PAST_DELAY);
    const log = await calls(page);
    const menuAt = log.findIndex((c) => c.command === 'pet_context_menu');
    expect(menuAt).toBeGreaterThan(-1);
    expect(log.filter((c) => c.command === 'pet_hover')).toEqual([]);
    expect(cardTimeline(log, menuAt).some((s) => s.card && s.menu)).toBe(false);

    // The menu closes with the pointer still on the pet: still no card
    // until the pointer has left the pet and come to rest on it again.
    await send(page, { type: 'attention', on: false });
    await rest(page, ON_PET, PAST_DELAY);
    expect((await calls(page)).filter((c) => c.command === 'pet_hover')).toEqual([]);
    await rest(page, null, 100);
    await rest(page, ON_PET, PAST_DELAY);
    await expect.poll(hovers(page)).toEqual([{ on: true }]);
    await close();
  });

  it('a right click with the card open lets the card go before the menu comes', async () => {
    const { page, close } = await openPet();
    await rest(page, ON_PET, PAST_DELAY);
    await expect.poll(hovers(page)).toEqual([{ on: true }]);
    await send(page, { type: 'attention', on: true });
    await page.mouse.click(ON_PET.x, ON_PET.y, { button: 'right' });
    await rest(page, ON_PET, PAST_DELAY);
    const afterFirstHover = (log: Call[]) =>
      log.slice(log.findIndex((c) => c.command === 'pet_hover') + 1).filter((c) => c.command === 'pet_hover' || c.command === 'pet_context_menu');
    await expect.poll(async () => afterFirstHover(await calls(page))).toEqual([
      { command: 'pet_hover', args: { on: false } },
      { command: 'pet_context_menu', args: {} },
    ]);
    const log = await calls(page);
    const menuAt = log.findIndex((c) => c.command === 'pet_context_menu');
    expect(cardTimeline(log, menuAt).some((s) => s.card && s.menu)).toBe(false);
    await close();
  });
});

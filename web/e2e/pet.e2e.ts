// The pet page in headless Chromium with a stand-in bridge: each overlay is
// played in a fresh page under the program's page policy, checked on the
// canvas by its colours, and saved as a screenshot (e2e/screenshots/pet-*.png).
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, screenshot, screenshotDir, serveDist } from './harness';
// @ts-expect-error plain JavaScript shared with the cost script
import { PET_POLICY, installPetShell, sheetPath } from './pet-shell.mjs';

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
const sheet: string | null = sheetPath();
/** The sheet's rows, measured by the first page and handed to the later ones. */
let rows: unknown = null;

beforeAll(async () => {
  server = await serveDist();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface PetWindow {
  __pet: { rows: unknown; calls: { command: string; args: Record<string, unknown> }[]; violations: string[]; send(m: unknown): void };
}

async function openPet(): Promise<{ page: Page; problems: string[]; close: () => Promise<void> }> {
  const context = await browser.newContext({ viewport: { width: 192, height: 279 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.route('**/pet.html', async (route) => {
    // As the program serves it: the style element's nonce filled in, the policy in force.
    const response = await route.fetch();
    const body = (await response.text()).replaceAll('__STYLE_NONCE__', '4242');
    await route.fulfill({ response, body, headers: { ...response.headers(), 'content-security-policy': PET_POLICY } });
  });
  if (sheet) await page.route('**/sheet.png', (route) => route.fulfill({ contentType: 'image/png', body: readFileSync(sheet) }));
  await page.addInitScript(installPetShell, { hasSheet: !!sheet, rows });
  await page.goto(`${server.url}pet.html`);
  await page.waitForFunction(() => (window as unknown as PetWindow).__pet.calls.some((c) => c.command === 'pet_ready'));
  rows ??= await page.evaluate(() => (window as unknown as PetWindow).__pet.rows);
  return { page, problems, close: () => context.close() };
}

const calls = (page: Page) => page.evaluate(() => (window as unknown as PetWindow).__pet.calls);

/** Opaque canvas pixels of (nearly) one colour; the overlay colours are not the pet's. */
function countColour(page: Page, colour: number[]): Promise<number> {
  return page.evaluate(([r, g, b]) => {
    const canvas = document.getElementById('pet') as HTMLCanvasElement;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 200 && Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 12) n++;
    }
    return n;
  }, colour);
}

const SCENES = [
  { name: 'bubble-nudge', send: [{ type: 'nudge', icon: 'bell' }], wait: 600, colour: [0xfb, 0xf2, 0x36] },
  { name: 'bubble-treasure', send: [{ type: 'treasure', amount: 50 }], wait: 600, colour: [0xff, 0xff, 0xff] },
  { name: 'bubble-refuse', send: [{ type: 'care', event: { kind: 'refuse' } }], wait: 500, colour: [0xff, 0x55, 0x55] },
  { name: 'sleep-zs', send: [{ type: 'command', command: 'sleep' }], wait: 1600, colour: [0xc9, 0xdc, 0xff] },
  { name: 'hearts', send: [{ type: 'care', event: { kind: 'play' } }], wait: 450, colour: [0xff, 0x55, 0x55] },
  { name: 'food', send: [{ type: 'care', event: { kind: 'eat', food: 'snack' } }], wait: 800, colour: [0xd9, 0xa0, 0x5b] },
  { name: 'gold', send: [{ type: 'treasure', amount: 1234 }], tap: true, wait: 350, colour: [0xfb, 0xf2, 0x36] },
  { name: 'cheer', send: [{ type: 'cheer', text: 'LV UP!' }], wait: 400, colour: [0x99, 0xe5, 0x50] },
  { name: 'hat', send: [{ type: 'hat', hat: 'crown' }], wait: 300, colour: [0xfb, 0xf2, 0x36] },
];

describe('the pet page', () => {
  it('boots: sizes its window before reporting ready, under the page policy', async () => {
    const { page, problems, close } = await openPet();
    const log = (await calls(page)).map((c) => c.command);
    expect(log.slice(0, 2)).toEqual(['pet_init', 'pet_set_frame']);
    expect(log.indexOf('pet_ready')).toBeGreaterThan(1);
    expect((await calls(page)).find((c) => c.command === 'pet_set_frame')!.args).toMatchObject({ w: 192, h: 279 });
    expect(await page.evaluate(() => (window as unknown as PetWindow).__pet.violations)).toEqual([]);
    expect(await page.evaluate(() => document.querySelectorAll('script:not([src])').length)).toBe(0);
    // The page's own style element applies: no margin, nothing behind the pet.
    expect(await page.evaluate(() => [getComputedStyle(document.body).margin, getComputedStyle(document.body).backgroundColor])).toEqual([
      '0px',
      'rgba(0, 0, 0, 0)',
    ]);
    expect(problems).toEqual([]);
    await close();
  });

  it.each(SCENES)('shows $name', async (scene) => {
    const { page, problems, close } = await openPet();
    await page.waitForTimeout(200);
    const before = await countColour(page, scene.colour);
    const sent = Date.now();
    for (const m of scene.send) await page.evaluate((msg) => (window as unknown as PetWindow).__pet.send(msg), m);
    if (scene.tap) {
      // A tap counts once the pet is drawn under it: tapped until the page collects.
      const collected = async () => (await calls(page)).some((c) => c.command === 'pet_collect');
      const tapUntilCollected = async () => {
        if (!(await collected())) await page.mouse.click(96, 71 + 150);
        return collected();
      };
      await expect.poll(tapUntilCollected, { interval: 200 }).toBe(true);
    }
    // The overlay shows on a later frame, sooner or later by the machine's
    // load: watched for rather than waited a fixed time for.
    await expect.poll(() => countColour(page, scene.colour), { interval: 25 }).toBeGreaterThan(before);
    // The picture at the scene's moment, counted from when it was sent.
    await page.waitForTimeout(Math.max(0, scene.wait - (Date.now() - sent)));
    mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: join(screenshotDir, `pet-${scene.name}.png`), omitBackground: true });
    expect(await page.evaluate(() => (window as unknown as PetWindow).__pet.violations)).toEqual([]);
    expect(problems).toEqual([]);
    await close();
  });

  it('puts the overlays side by side for a look', async () => {
    const images = SCENES.map((s) => ({ name: s.name, data: readFileSync(join(screenshotDir, `pet-${s.name}.png`)).toString('base64') }));
    const page = await browser.newPage({ viewport: { width: images.length * 200 + 8, height: 310 } });
    await page.setContent('<body></body>');
    await page.evaluate((list) => {
      document.body.style.cssText = 'margin:0;background:#3a6ea5;display:flex;gap:8px;padding:4px;font:12px monospace;color:#fff';
      for (const { name, data } of list) {
        const fig = document.createElement('figure');
        fig.style.cssText = 'margin:0;text-align:center';
        const img = document.createElement('img');
        img.src = `data:image/png;base64,${data}`;
        img.style.cssText = 'display:block;width:192px;height:279px';
        const cap = document.createElement('figcaption');
        cap.textContent = name;
        fig.append(img, cap);
        document.body.append(fig);
      }
    }, images);
    await page.waitForTimeout(100);
    await screenshot(page, 'pet-overlays');
    await page.close();
  });
});

// The pet page in headless Chromium with a fake bridge: builds the pages,
// serves them on a loopback port under the program's content security policy,
// plays the overlays one scene at a time, checks each scene's colours on the
// canvas and saves a screenshot of it (web/e2e/out/).
//
//   node e2e/pet-overlays.e2e.mjs       (from web/; npm run e2e runs every script here)
//
// The sheet is the starter cat from the build tree when it exists
// (PET_SHEET=<png> picks another), else one drawn in the page.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { installFakeBridge, launchChromium, startPages } from './harness.mjs';

const out = join(import.meta.dirname, 'out');

/** Counts opaque canvas pixels of (nearly) one colour; the overlay colours are not the pet's. */
function countColour([r, g, b], tolerance = 12) {
  const canvas = document.getElementById('pet');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] > 200 && Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < tolerance) n++;
  }
  return n;
}

const SCENES = [
  { name: 'bubble-nudge', send: [{ type: 'nudge', icon: 'bell' }], wait: 600, colour: [0xfb, 0xf2, 0x36] },
  { name: 'bubble-treasure', send: [{ type: 'treasure', amount: 50 }], wait: 600, colour: [0xff, 0xff, 0xff] },
  { name: 'bubble-refuse', send: [{ type: 'care', event: { kind: 'refuse' } }], wait: 500, colour: [0xff, 0x55, 0x55] },
  { name: 'sleep-zs', send: [{ type: 'command', command: 'sleep' }], wait: 1600, colour: [0xc9, 0xdc, 0xff] },
  { name: 'hearts', send: [{ type: 'care', event: { kind: 'play' } }], wait: 450, colour: [0xff, 0x55, 0x55] },
  { name: 'food', send: [{ type: 'care', event: { kind: 'eat', food: 'meal' } }], wait: 800, colour: [0xc8, 0x68, 0x2c], whole: true },
  { name: 'gold', send: [{ type: 'treasure', amount: 1234 }], tap: true, wait: 350, colour: [0xfb, 0xf2, 0x36] },
  { name: 'cheer', send: [{ type: 'cheer', text: 'LV UP!' }], wait: 400, colour: [0x99, 0xe5, 0x50] },
  { name: 'hat', send: [{ type: 'hat', hat: 'crown' }], wait: 300, colour: [0xfb, 0xf2, 0x36], whole: true },
];

async function main() {
  const pages = await startPages();
  const { base } = pages;
  mkdirSync(out, { recursive: true });
  const browser = await launchChromium();
  const failures = [];
  try {
    for (const scene of SCENES) {
      const context = await browser.newContext({ viewport: { width: 192, height: 279 }, deviceScaleFactor: 1 });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.addInitScript(installFakeBridge, { hasSheet: pages.hasSheet });
      await page.goto(`${base}/pet.html`);
      await page.waitForFunction(() => window.__test.calls.some((c) => c.command === 'pet_ready'));
      const calls = await page.evaluate(() => window.__test.calls);
      const firstFrame = calls.find((c) => c.command === 'pet_set_frame');
      if (!firstFrame || firstFrame.args.w !== 192 || firstFrame.args.h !== 279) failures.push(`${scene.name}: first frame ${JSON.stringify(firstFrame)}`);
      await page.waitForTimeout(200);
      const before = await page.evaluate(countColour, scene.colour);
      for (const m of scene.send) await page.evaluate((msg) => window.__test.send(msg), m);
      if (scene.tap) {
        await page.waitForTimeout(100);
        await page.mouse.click(96, 71 + 150);
      }
      await page.waitForTimeout(scene.wait);
      const after = scene.whole
        ? await page.evaluate(() => {
            const c = document.getElementById('pet');
            return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0) ? 1 : 0;
          })
        : await page.evaluate(countColour, scene.colour);
      if (!scene.whole && after <= before) failures.push(`${scene.name}: no overlay pixels of the expected colour (${before} → ${after})`);
      if (scene.whole && !after) failures.push(`${scene.name}: nothing drawn`);
      await page.screenshot({ path: join(out, `${scene.name}.png`), omitBackground: true });
      const { violations } = await page.evaluate(() => ({ violations: window.__test.violations }));
      if (violations.length) failures.push(`${scene.name}: policy violations ${violations.join(', ')}`);
      if (errors.length) failures.push(`${scene.name}: page errors ${errors.join('; ')}`);
      if (scene.tap) {
        const collected = (await page.evaluate(() => window.__test.calls)).some((c) => c.command === 'pet_collect');
        if (!collected) failures.push(`${scene.name}: the tap did not collect the treasure`);
      }
      await context.close();
    }
    await contactSheet(browser);
  } finally {
    await browser.close();
    pages.close();
  }
  if (failures.length) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
  console.log(`pet overlays: ${SCENES.length} scenes ok, screenshots in ${out}`);
}

/** All scenes side by side on a desktop-like backdrop, for a quick look. */
async function contactSheet(browser) {
  const images = SCENES.map((s) => ({ name: s.name, data: readFileSync(join(out, `${s.name}.png`)).toString('base64') }));
  const page = await browser.newPage({ viewport: { width: images.length * 200 + 8, height: 310 } });
  await page.setContent('<body></body>');
  await page.evaluate((list) => {
    document.body.style.cssText = 'margin:0;background:#3a6ea5;display:flex;gap:8px;padding:4px;font:12px monospace;color:#fff';
    for (const { name, data } of list) {
      const fig = document.createElement('figure');
      fig.style.cssText = 'margin:0;text-align:center';
      const img = document.createElement('img');
      img.src = `data:image/png;base64,${data}`;
      img.style.cssText = 'display:block;width:192px;height:279px;outline:1px dashed rgba(255,255,255,.35)';
      const cap = document.createElement('figcaption');
      cap.textContent = name;
      fig.append(img, cap);
      document.body.append(fig);
    }
  }, images);
  await page.waitForTimeout(100);
  await page.screenshot({ path: join(out, 'overlays.png') });
  await page.close();
}

await main();

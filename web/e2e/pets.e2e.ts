// The Pets tab in Chromium: a few pets with real sheets and thumbnails, drawn
// in both themes, and the stage animating the selected pet.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { defaultSettings, pet, snapshot } from '../manager/fixtures';
import type { ManagerSnapshot, PetView, Settings } from '../manager/types';
import { launch, openPage, paintPetArt, screenshot, serveDist, shellLog, type ShellConfig } from './harness';

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
let art: { sheets: string[]; thumbs: string[] };

beforeAll(async () => {
  server = await serveDist();
  browser = await launch();
  const page = await browser.newPage();
  art = await page.evaluate(paintPetArt, ['#eec39a', '#9badb7', '#d77bba', '#99e550']);
  await page.close();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

function fixturePets(): PetView[] {
  const names = ['Biscuit', 'Mochi', 'Pixel', 'Sprout'];
  return names.map((name, i) =>
    pet(i === 2 ? `c_${'0a1b2c3d4e5f'}` : `l_${name.toLowerCase()}`, name, {
      source: i === 2 ? 'codex' : 'library',
      sheetUrl: art.sheets[i],
      thumbUrl: art.thumbs[i],
      description: `${name} likes naps in the sun.`,
      added: 1_700_000_000 + i,
    }),
  );
}

function petsSnapshot(settings: Partial<Settings> = {}): ManagerSnapshot {
  const pets = fixturePets();
  return snapshot({
    pets,
    instances: [
      { id: '1a2b3c4d', petKey: 'l_biscuit', scale: 0.5, stay: false, lane: 'bottom' },
      { id: '5e6f7a8b', petKey: 'l_biscuit', scale: 0.5, stay: false, lane: 'bottom' },
      { id: '9c0d1e2f', petKey: 'l_sprout', scale: 0.5, stay: false, lane: 'bottom' },
    ],
    care: { l_sprout: { food: 18, energy: 60, fun: 70, bond: 40, asleep: false } },
    settings: {
      ...defaultSettings(),
      collections: [{ id: 'c-cosy', name: 'Cosy corner', collapsed: false, pets: ['l_biscuit', 'l_sprout'] }],
      ...settings,
    },
  });
}

function shell(snap: ManagerSnapshot, extra: Partial<ShellConfig> = {}): ShellConfig {
  return {
    answers: {
      get_snapshot: snap,
      take_imports: [],
      manager_ready: null,
      rescan: null,
      update_settings: null,
      app_action: null,
      summon: 'abcd1234',
      edit_collections: null,
    },
    ...extra,
  };
}

async function open(snap: ManagerSnapshot, options: Parameters<typeof openPage>[3] = {}, extra: Partial<ShellConfig> = {}) {
  const { context, page } = await openPage(browser, server.url, shell(snap, extra), options);
  await page.waitForSelector('.pets-tab, .pets-welcome');
  return { context, page };
}

/** Waits until the stage's canvas holds drawn pixels. */
async function stageDrawn(page: Page) {
  await page.waitForFunction(
    () => {
      const canvas = document.querySelector<HTMLCanvasElement>('.stage__canvas');
      if (!canvas || canvas.width < 2) return false;
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4 * 16) if (data[i] !== 0) return true;
      return false;
    },
    undefined,
    { timeout: 20_000 },
  );
}

describe('the Pets tab', () => {
  it.each(['light', 'dark'] as const)('draws the roster, the stage and the sheet (%s)', async (theme) => {
    const { context, page } = await open(petsSnapshot({ theme }));
    await stageDrawn(page);
    await page.waitForFunction(() => Array.from(document.querySelectorAll<HTMLImageElement>('.roster__portrait img')).every((i) => i.complete && i.naturalWidth > 0));
    await screenshot(page, `pets-tab-${theme}`);
    const groups = await page.locator('.roster__head .roster__name').allTextContents();
    expect(groups).toEqual(['Cosy corner', 'Unsorted']);
    expect(await page.locator('.roster__row .roster__petname').allTextContents()).toEqual(['Biscuit', 'Sprout', 'Mochi', 'Pixel']);
    expect(await page.locator('.roster__out').textContent()).toContain('2 out');
    expect(await page.locator('.roster__row[data-key="l_sprout"] .roster__bubble').getAttribute('aria-label')).toBe('Hungry');
    expect(await page.locator('.petsheet__name').textContent()).toBe('Biscuit');
    expect(await page.locator('.petsheet__status').textContent()).toContain('2 out');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('animates the selected pet and follows a new selection', async () => {
    const { context, page } = await open(petsSnapshot({ care: false }));
    await stageDrawn(page);
    const label = () => page.locator('.stage__label').textContent();
    const first = await label();
    await page.waitForFunction((before) => document.querySelector('.stage__label')?.textContent !== before, first);
    await page.locator('.roster__row[data-key="l_mochi"]').click();
    await page.waitForFunction(() => document.querySelector('.petsheet__name')?.textContent === 'Mochi');
    expect(await page.locator('.stage').getAttribute('aria-label')).toBe('Mochi, animated');
    await page.locator('.stage__rows button', { hasText: 'Jumping' }).click();
    await page.locator('button[aria-label="Frame 3"]').click();
    expect(await label()).toBe('Jumping 3/6');
    await stageDrawn(page);
    await screenshot(page, 'pets-stage-held', '.stage');
    expect(await page.locator('.petsheet [role="tab"][aria-selected="true"]').textContent()).toContain('Desktop');
    await screenshot(page, 'pets-sheet-desktop', '.petsheet');
    await page.locator('.petsheet [role="tab"]', { hasText: 'Info' }).click();
    expect(await page.locator('.petsheet__facts').textContent()).toContain('1536×1872 · 9 rows');
    await screenshot(page, 'pets-sheet-info', '.petsheet');
    await page.locator('.roster__row[data-key="l_mochi"]').dblclick();
    const summons = (await shellLog(page)).filter((e) => e.name === 'summon');
    expect(summons.map((e) => e.args)).toEqual([{ key: 'l_mochi' }]);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('drags a pet onto a collection head', async () => {
    const { context, page } = await open(petsSnapshot());
    const row = page.locator('.roster__row[data-key="l_mochi"]');
    const head = page.locator('.roster__head', { hasText: 'Cosy corner' });
    const from = (await row.boundingBox())!;
    const to = (await head.boundingBox())!;
    await page.mouse.move(from.x + 30, from.y + 10);
    await page.mouse.down();
    await page.mouse.move(from.x + 30, from.y + 2, { steps: 2 });
    await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 5 });
    expect(await page.locator('.roster__drag').textContent()).toBe('Mochi');
    await screenshot(page, 'pets-dragging');
    await page.mouse.up();
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'edit_collections'));
    const edits = (await shellLog(page)).filter((e) => e.name === 'edit_collections').map((e) => e.args);
    expect(edits).toEqual([{ action: { type: 'assign', petKey: 'l_mochi', collectionId: 'c-cosy' } }]);
    await context.close();
  });

  it('welcomes an empty library', async () => {
    const { context, page } = await open(snapshot({ pets: [], instances: [] }));
    await screenshot(page, 'pets-welcome');
    expect(await page.locator('.pets-welcome h2').textContent()).toBe('No pets yet');
    await context.close();
  });
});

// The Gallery tab and the address dialog in Chromium, against a mock shell
// whose gallery answers come from fixtures.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pet, report, snapshot } from '../manager/fixtures';
import type { GalleryPage, GalleryPet } from '../manager/gallery/model';
import { launch, openPage, screenshot, serveDist, shellLog } from './harness';

let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
let art: { posters: string[]; strip: string };

/** Posters (96 × 104) in a few colours and one five-frame preview strip, as data URLs. */
function paintArt(colours: string[]) {
  const paint = (width: number, colour: (i: number) => string) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = 104;
    const ctx = canvas.getContext('2d')!;
    for (let i = 0; i < width / 96; i++) {
      ctx.fillStyle = '#1b1a20';
      ctx.fillRect(i * 96 + 24, 30 + (i % 2) * 4, 48, 60);
      ctx.fillStyle = colour(i);
      ctx.fillRect(i * 96 + 28, 34 + (i % 2) * 4, 40, 52);
    }
    return canvas.toDataURL('image/png');
  };
  return { posters: colours.map((c) => paint(96, () => c)), strip: paint(480, (i) => colours[i % colours.length]) };
}

beforeAll(async () => {
  server = await serveDist();
  browser = await launch();
  const page = await browser.newPage();
  art = await page.evaluate(paintArt, ['#eec39a', '#9badb7', '#d77bba', '#99e550']);
  await page.close();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

function galleryPets(): GalleryPet[] {
  const names = ['Biscuit', 'Mochi', 'Pixel', 'Sprout', 'Clover', 'Dumpling'];
  return names.map((name, i) => ({
    id: name.toLowerCase(),
    displayName: name,
    description: `${name} naps in the sun.`,
    creator: i === 3 ? '' : `maker${i}`,
    tags: [],
    posterUrl: art.posters[i % art.posters.length],
    previewUrl: art.strip,
    likes: i,
    downloads: i * 2,
  }));
}

async function open(browse: GalleryPage) {
  const config = {
    answers: {
      get_snapshot: snapshot({ pets: [pet('l_mochi', 'Mochi')] }),
      take_imports: [],
      manager_ready: null,
      update_settings: null,
      gallery_browse: browse,
      gallery_install: report({ imported: ['l_biscuit'] }),
      import_url: report({ imported: ['l_sprout'] }),
      summon: 'abcd1234',
      open_external: null,
    },
  };
  const { context, page } = await openPage(browser, server.url, config);
  await page.locator('.ase-tabs button', { hasText: 'Gallery' }).click();
  await page.waitForSelector('.gallery-card');
  return { context, page };
}

const calls = async (page: Page, name: string) => (await shellLog(page)).filter((e) => e.kind === 'call' && e.name === name);

describe('the Gallery tab', () => {
  it('lists the gallery, marks owned pets and gets a new one', async () => {
    const { context, page } = await open({ pets: galleryPets(), page: 1, totalPages: 1, total: 6 });
    await page.waitForFunction(() => Array.from(document.querySelectorAll<HTMLImageElement>('.gallery-card img')).every((i) => i.complete && i.naturalWidth > 0));
    await screenshot(page, 'gallery-tab');
    expect(await page.locator('.gallery-card__name').allTextContents()).toEqual(['Biscuit', 'Mochi', 'Pixel', 'Sprout', 'Clover', 'Dumpling']);
    expect(await page.locator('.gallery-card[data-id="mochi"] .gallery-card__badge').textContent()).toBe('Added');
    expect(await page.locator('.gallery-card[data-id="mochi"] button').textContent()).toBe('Summon');
    expect(await page.locator('.gallery__count').textContent()).toBe('6 pets');
    expect((await calls(page, 'gallery_browse'))[0].args).toEqual({ query: { search: '', sort: 'new', kind: 'all', page: 1 } });

    await page.getByRole('button', { name: 'Get Biscuit' }).click();
    await page.waitForSelector('.toast');
    expect((await calls(page, 'gallery_install')).map((c) => c.args)).toEqual([{ id: 'biscuit' }]);
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Gallery');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('plays the preview strip on hover', async () => {
    const { context, page } = await open({ pets: galleryPets(), page: 1, totalPages: 1, total: 6 });
    await page.locator('.gallery-card[data-id="pixel"]').hover();
    const strip = page.locator('.gallery-card[data-id="pixel"] .gallery-card__strip');
    await strip.waitFor();
    expect(await strip.evaluate((el) => getComputedStyle(el).animationDuration)).toBe('0.8s');
    await context.close();
  });

  it('searches after typing stops', async () => {
    const { context, page } = await open({ pets: galleryPets(), page: 1, totalPages: 1, total: 6 });
    await page.getByRole('searchbox', { name: 'Search the pet gallery' }).pressSequentially('mochi', { delay: 40 });
    await page.waitForFunction(() =>
      (window as unknown as { __shell: { log: { name: string }[] } }).__shell.log.filter((e) => e.name === 'gallery_browse').length === 2,
    );
    expect((await calls(page, 'gallery_browse'))[1].args).toEqual({ query: { search: 'mochi', sort: 'new', kind: 'all', page: 1 } });
    await context.close();
  });

  it('imports from an address through the dialog', async () => {
    const { context, page } = await open({ pets: galleryPets(), page: 1, totalPages: 1, total: 6 });
    await page.evaluate(() => (window as unknown as { __shell: { chooseNext: (id: string) => void } }).__shell.chooseNext('url'));
    await page.getByRole('button', { name: 'More import options' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import from URL' });
    await dialog.waitFor();
    const importButton = dialog.getByRole('button', { name: 'Import', exact: true });
    await page.keyboard.type('http://example.com/pet.zip');
    expect(await importButton.isDisabled()).toBe(true);
    await dialog.locator('input').fill(' https://example.com/pet.codex-pet.zip ');
    await screenshot(page, 'gallery-url-dialog');
    await importButton.click();
    await dialog.waitFor({ state: 'detached' });
    expect((await calls(page, 'import_url')).map((c) => c.args)).toEqual([{ url: 'https://example.com/pet.codex-pet.zip' }]);
    await context.close();
  });
});

// The Quest's art and sound in Chromium: a contact sheet of every atlas cell,
// the sound sprite in use (and the stand-ins when files are missing), and
// the battle, bag, book and evolution as a player sees them.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, ConsoleMessage, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { defaultSettings, pet, snapshot } from '../manager/fixtures';
import { gameView, heroView, item } from '../manager/quest/fixtures';
import type { BattleResult, GameView, Item } from '../manager/quest/types';
import { SPRITE_CLIPS, SPRITE_RATE } from '../manager/quest/audio';
import { launch, openPage, paintPetArt, screenshot, serveDist, type ShellConfig } from './harness';

const web = resolve(import.meta.dirname, '..');
const generated = join(web, 'theme', 'generated', 'quest');
let browser: Browser;
let server: Awaited<ReturnType<typeof serveDist>>;
let art: { sheets: string[]; thumbs: string[] };

/** The URL of a built asset by its name's start ("dungeon" finds assets/dungeon-1a2b.png). */
function asset(stem: string, ext: string): string {
  const name = readdirSync(join(web, 'dist', 'assets')).find((f) => f.startsWith(`${stem}-`) && f.endsWith(ext));
  if (!name) throw new Error(`no ${stem}*${ext} in dist/assets`);
  return `${server.url}assets/${name}`;
}

beforeAll(async () => {
  server = await serveDist();
  browser = await launch();
  const page = await browser.newPage();
  art = await page.evaluate(paintPetArt, ['#eec39a', '#9badb7', '#d77bba']);
  await page.close();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** A blank page on the pages' origin, so atlases can be read back from a canvas. */
async function blankPage(): Promise<{ page: Page; close: () => Promise<void> }> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  await page.route(`${server.url}contact.html`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><body style="margin:0;background:#6d6a78"></body>' }));
  await page.goto(`${server.url}contact.html`);
  return { page, close: () => context.close() };
}

interface Cell {
  label: string;
  /** Source rectangle in the atlas. */
  src: [number, number, number, number];
  /** Where the drawn pixels must lie, relative to the source rectangle. */
  box: [number, number, number, number];
  scale: number;
  /** Drawn on a dark ground (effects and glows). */
  glow?: boolean;
  /** Starts a new line of the sheet. */
  newLine?: boolean;
}

/**
 * Lays every cell out on one canvas (left to right with a gutter around each,
 * a new line when the width is used up or a cell asks for one), draws it from
 * the atlas, and reports cells that came out empty or drew outside their
 * box; then puts a ground and the labels under the cells for the screenshot.
 */
function drawContactSheet({ url, cells, width }: { url: string; cells: Cell[]; width: number }): Promise<string[]> {
  return new Promise((resolveSheet, reject) => {
    const image = new Image();
    image.onerror = () => reject(new Error(`could not load ${url}`));
    image.onload = () => {
      const gutter = 5;
      const label = 12;
      const spots: { x: number; y: number; w: number; h: number }[] = [];
      let x = 0;
      let y = 0;
      let rowH = 0;
      for (const c of cells) {
        const w = c.src[2] * c.scale + gutter * 2;
        const h = c.src[3] * c.scale + gutter * 2 + label;
        if (x > 0 && (x + w > width || c.newLine)) {
          x = 0;
          y += rowH;
          rowH = 0;
        }
        spots.push({ x: x + gutter, y: y + gutter, w, h });
        x += w;
        rowH = Math.max(rowH, h);
      }
      const canvas = document.createElement('canvas');
      canvas.id = 'contact';
      canvas.width = width;
      canvas.height = y + rowH;
      document.body.appendChild(canvas);
      const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
      ctx.imageSmoothingEnabled = false;
      const problems: string[] = [];
      cells.forEach((c, i) => ctx.drawImage(image, c.src[0], c.src[1], c.src[2], c.src[3], spots[i].x, spots[i].y, c.src[2] * c.scale, c.src[3] * c.scale));
      cells.forEach((c, i) => {
        const { x: cx, y: cy } = spots[i];
        const w = c.src[2] * c.scale + gutter * 2;
        const h = c.src[3] * c.scale + gutter * 2;
        const data = ctx.getImageData(cx - gutter, cy - gutter, w, h).data;
        let inBox = 0;
        let outside = 0;
        for (let j = 0; j < h; j++)
          for (let k = 0; k < w; k++) {
            if (data[(j * w + k) * 4 + 3] === 0) continue;
            const px = (k - gutter) / c.scale;
            const py = (j - gutter) / c.scale;
            if (px >= c.box[0] && py >= c.box[1] && px < c.box[2] && py < c.box[3]) inBox++;
            else outside++;
          }
        if (inBox === 0) problems.push(`${c.label || c.src.join(',')} is empty`);
        if (outside > 0) problems.push(`${c.label || c.src.join(',')} draws ${outside} pixels outside its box`);
      });
      ctx.globalCompositeOperation = 'destination-over';
      cells.forEach((c, i) => {
        ctx.fillStyle = c.glow ? '#1b1a20' : i % 2 ? '#8d8a98' : '#a3a0ae';
        ctx.fillRect(spots[i].x - gutter, spots[i].y - gutter, spots[i].w, spots[i].h);
      });
      ctx.globalCompositeOperation = 'source-over';
      ctx.font = '10px sans-serif';
      ctx.fillStyle = '#ffffff';
      cells.forEach((c, i) => c.label && ctx.fillText(c.label, spots[i].x - gutter + 2, spots[i].y - gutter + spots[i].h - 3));
      resolveSheet(problems);
    };
    image.src = url;
  });
}

type Box = [number, number, number, number];

describe('Quest atlases', () => {
  it('dungeon: every sprite frame and tile, at 1× and 2×', async () => {
    const meta = JSON.parse(readFileSync(join(generated, 'dungeon.json'), 'utf8')) as {
      sprites: Record<string, { w: number; h: number; idle: [number, number][]; run: [number, number][]; box: Box }>;
      tiles: Record<string, Box | Box[]>;
    };
    expect(Object.keys(meta.sprites)).toHaveLength(50);
    const cells: Cell[] = [];
    const kinds = Object.entries(meta.sprites);
    kinds.forEach(([kind, s], n) => {
      for (const scale of [1, 2])
        for (const [i, [x, y]] of [...s.idle, ...s.run].entries())
          if (scale === 1 || i === 0 || i === s.idle.length)
            cells.push({ label: scale === 2 && i === 0 ? kind : '', src: [x, y, s.w, s.h], box: s.box, scale, newLine: scale === 1 && i === 0 && (s.w > 16 || n % 2 === 0 || kinds[n - 1][1].w > 16) });
    });
    let first = true;
    for (const [name, t] of Object.entries(meta.tiles))
      for (const [i, r] of ((Array.isArray(t[0]) ? t : [t]) as Box[]).entries()) {
        cells.push({ label: i === 0 ? name.replace(/^wall_|_anim$/g, '') : '', src: r, box: [0, 0, r[2], r[3]], scale: 2, newLine: first });
        first = false;
      }
    const { page, close } = await blankPage();
    const problems = await page.evaluate(drawContactSheet, { url: asset('dungeon', '.png'), cells, width: 1180 });
    await screenshot(page, 'atlas-dungeon', '#contact');
    expect(problems).toEqual([]);
    await close();
  });

  it('effects: every frame of the seven effects and the eight glows', async () => {
    const meta = JSON.parse(readFileSync(join(generated, 'effects.json'), 'utf8')) as {
      effects: Record<string, { w: number; h: number; frames: [number, number][]; box: Box }>;
      glows: Record<string, Box>;
    };
    const cells: Cell[] = [];
    for (const [name, e] of Object.entries(meta.effects))
      for (const [i, [x, y]] of e.frames.entries()) cells.push({ label: `${name} ${i + 1}`, src: [x, y, e.w, e.h], box: [0, 0, e.w, e.h], scale: 1, glow: true, newLine: i === 0 });
    for (const [i, [name, r]] of Object.entries(meta.glows).entries()) cells.push({ label: name, src: r, box: [0, 0, 64, 64], scale: 1, glow: true, newLine: i === 0 });
    const { page, close } = await blankPage();
    const problems = await page.evaluate(drawContactSheet, { url: asset('effects', '.png'), cells, width: 1180 });
    await screenshot(page, 'atlas-effects', '#contact');
    expect(problems).toEqual([]);
    await close();
  });

  it('items: every weapon in every metal, look and row, and every named icon', async () => {
    const { NAMED_ICONS } = await import('../manager/quest/tuning');
    const kinds = ['rapier', 'sword', 'greatsword', 'katana', 'scimitar', 'spear', 'staff', 'trident', 'axe', 'mace', 'knife', 'cleaver', 'scythe', 'sickle', 'nunchaku', 'hammer'];
    const cells: Cell[] = [];
    for (const [metal, [qx, qy]] of Object.entries({ iron: [0, 0], steel: [384, 0], bronze: [0, 320], gold: [384, 320] }))
      kinds.forEach((kind, i) => {
        for (let row = 0; row < 10; row++)
          for (let look = 0; look < 3; look++)
            cells.push({
              label: row === 0 && look === 0 ? `${metal} ${kind}` : '',
              src: [qx + ((i % 8) * 3 + look) * 16, qy + (Math.floor(i / 8) * 10 + row) * 16, 16, 16],
              box: [0, 0, 16, 16],
              scale: 1,
              newLine: row === 0 && look === 0 && i % 2 === 0,
            });
      });
    for (const [i, [name, r]] of Object.entries(NAMED_ICONS).entries()) cells.push({ label: name, src: [...r] as Box, box: [0, 0, r[2], r[3]], scale: r[2] === 16 ? 2 : 1, newLine: i === 0 });
    const { page, close } = await blankPage();
    const problems = await page.evaluate(drawContactSheet, { url: asset('items', '.png'), cells, width: 1180 });
    await screenshot(page, 'atlas-items', '#contact');
    expect(problems).toEqual([]);
    await close();
  });
});

// ---- the Quest tab with its art and sound ----

const POLICY =
  "connect-src 'self' ipc: http://ipc.localhost purrlocke: http://purrlocke.localhost; default-src 'self'; font-src 'self' data:; img-src 'self' data: blob: purrlocke: http://purrlocke.localhost; style-src 'self' 'unsafe-inline'";

function questPets() {
  return ['Biscuit', 'Mochi', 'Pixel'].map((name, i) =>
    pet(`l_${name.toLowerCase()}`, name, { kind: ['person', 'animal', 'robot'][i], sheetUrl: art.sheets[i], thumbUrl: art.thumbs[i] }),
  );
}

const weapon = (id: number, base: number, rarity: Item['rarity']) => item({ id, slot: 'weapon', rarity, base, ilvl: 10 });

function questView(extra: Partial<GameView> = {}): GameView {
  return gameView({
    gold: 250000,
    income: 12,
    idleRate: 36,
    idleNext: 41.2,
    heroes: {
      l_biscuit: heroView({ level: 40, tier: 1, cap: 40, evolveCost: 90000, hat: 'crown', fx: 'explosion', gear: { ...heroView().gear, weapon: weapon(7, 37, 'rare'), helmet: item({ id: 8, slot: 'helmet', rarity: 'epic', base: 1 }) } }),
      l_mochi: heroView({ level: 30, tier: 1, fx: 'portal' }),
      l_pixel: heroView({ level: 28, tier: 1 }),
    },
    party: ['l_biscuit', 'l_mochi', 'l_pixel'],
    cleared: 12,
    record: 12,
    account: { level: 30, xp: 9000, into: 5, next: 500, bonus: 0.07 },
    bag: [
      { item: weapon(21, 0, 'common'), sell: 10 },
      { item: weapon(22, 1, 'uncommon'), sell: 10 },
      { item: weapon(23, 2, 'rare'), sell: 10 },
      { item: weapon(24, 3, 'epic'), sell: 10 },
      { item: weapon(25, 5, 'legendary'), sell: 10 },
      { item: weapon(26, 6, 'rare'), sell: 10 },
      { item: weapon(27, 8, 'uncommon'), sell: 10 },
      { item: weapon(28, 9, 'epic'), sell: 10 },
      { item: weapon(29, 12, 'common'), sell: 10 },
      { item: weapon(30, 15, 'legendary'), sell: 10 },
      { item: weapon(31, 14, 'rare'), sell: 10 },
      { item: item({ id: 32, slot: 'ring', rarity: 'legendary', effect: 'chill' }), sell: 10 },
      { item: item({ id: 33, slot: 'pants', rarity: 'rare', base: 1 }), sell: 10 },
      { item: item({ id: 34, slot: 'necklace', rarity: 'epic', base: 2 }), sell: 10 },
      { item: item({ id: 35, slot: 'boots', rarity: 'uncommon' }), sell: 10 },
    ],
    book: { goblin: 1200, slime: 140, elf_m: 30, elf_f: 12, skeleton: 5, zombie: 2, necromancer: 1, wisp: 3, dragon: 1, mimic: 2 },
    ...extra,
  });
}

function questShell(view: GameView, extra: Record<string, unknown> = {}): ShellConfig {
  const settings = { ...defaultSettings(), quest: true, questSound: true };
  return {
    answers: {
      get_snapshot: snapshot({ tab: 'quest', settings, pets: questPets() }),
      take_imports: [],
      manager_ready: null,
      update_settings: null,
      game_view: view,
      game_seen: view,
      ...extra,
    },
  };
}

function battleResult(view: GameView): BattleResult {
  return { gold: 900, firstClear: false, lucky: false, newRecord: false, idleUp: false, rebirthReady: false, hat: null, nextRegion: null, xp: 1, accountUp: null, unlocks: [], item: null, sold: 0, ranks: [], view };
}

/** Records what the page asks of Web Audio: every buffer source started (with its offset) and every oscillator. */
function recordAudio() {
  const log: { kind: string; args: number[] }[] = [];
  (window as unknown as { __audio: typeof log }).__audio = log;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args: number[]) {
    log.push({ kind: 'buffer', args });
    return start.apply(this, args as []);
  };
  const osc = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args: number[]) {
    log.push({ kind: 'oscillator', args });
    return osc.apply(this, args as []);
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (data: ArrayBuffer) {
    return decode.call(this, data).then((buffer: AudioBuffer) => {
      log.push({ kind: 'decoded', args: [buffer.length, buffer.sampleRate] });
      return buffer;
    });
  } as typeof decode;
}

/** Opens the Quest tab with the mock shell, the audio recorder and any files made to fail. */
async function quest(view: GameView, extra: Record<string, unknown> = {}, options: { missing?: string[]; policy?: boolean; width?: number; height?: number } = {}) {
  const warnings: string[] = [];
  const { context, page } = await openPage(browser, server.url, questShell(view, extra), {
    width: options.width ?? 980,
    height: options.height ?? 760,
    before: async (p: Page) => {
      p.on('console', (m: ConsoleMessage) => (m.type() === 'warning' || m.type() === 'error') && warnings.push(m.text()));
      await p.addInitScript(recordAudio);
      for (const stem of options.missing ?? []) await p.route(new RegExp(`/assets/${stem}-[^/]*$`), (route) => route.fulfill({ status: 404, body: 'gone' }));
      if (options.policy)
        await p.route(server.url, async (route) => {
          const response = await route.fetch();
          await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': POLICY } });
        });
    },
  });
  await page.waitForSelector('.quest-header');
  return { context, page, warnings, problems: (page as unknown as { problems: string[] }).problems };
}

const audioLog = (page: Page) => page.evaluate(() => (window as unknown as { __audio: { kind: string; args: number[] }[] }).__audio);
const clipAt = (name: keyof typeof SPRITE_CLIPS) => SPRITE_CLIPS[name].start / SPRITE_RATE;

describe('Quest sound sprite', () => {
  it('a normal start loads every atlas and the sprite under the pages’ policy, and plays clips from it', async () => {
    const { context, page, warnings, problems } = await quest(questView(), { game_battle: battleResult(questView({ rev: 2 })) }, { policy: true });
    await page.locator('.quest').click({ position: { x: 5, y: 5 } });
    await page.waitForFunction(() => (window as unknown as { __audio: { kind: string }[] }).__audio.some((e) => e.kind === 'decoded'), null, { timeout: 20_000 });
    const decoded = (await audioLog(page)).find((e) => e.kind === 'decoded')!;
    expect(decoded.args[0] / decoded.args[1]).toBeCloseTo(785281 / 32000, 2);
    await page.getByRole('button', { name: 'Fight!' }).click();
    await page.waitForFunction(() => (window as unknown as { __audio: { kind: string; args: number[] }[] }).__audio.some((e) => e.kind === 'buffer' && e.args.length === 3), null, { timeout: 20_000 });
    const clips = (await audioLog(page)).filter((e) => e.kind === 'buffer' && e.args.length === 3);
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-grid .quest-atlas-icon');
    await page.waitForFunction(() => performance.getEntriesByType('resource').some((r) => /\/items-[^/]*\.png$/.test(r.name)));
    // the opening "encounter" comes from its clip of the sprite
    expect(clips.some((e) => Math.abs(e.args[1] - clipAt('encounter')) < 1e-6 && Math.abs(e.args[2] - SPRITE_CLIPS.encounter.length / SPRITE_RATE) < 1e-6)).toBe(true);
    expect(await page.evaluate(() => performance.getEntriesByType('resource').map((r) => r.name.replace(/^.*\/assets\//, '')))).toEqual(
      expect.arrayContaining([expect.stringMatching(/^dungeon-.*\.png$/), expect.stringMatching(/^effects-.*\.png$/), expect.stringMatching(/^items-.*\.png$/), expect.stringMatching(/^sounds-.*\.wav$/)]),
    );
    // (the fixture pets' sheets are data: URLs, which the policy refuses as it should; they are not the Quest's files)
    expect(warnings.filter((w) => /Quest (art|sound)/.test(w) || /assets\/(dungeon|effects|items|sounds)-/.test(w))).toEqual([]);
    expect(problems).toEqual([]);
    await context.close();
  });

  it('without the sprite the synthesised sounds stand in, and without the atlases the tab still draws', async () => {
    const { context, page, warnings, problems } = await quest(questView(), { game_battle: battleResult(questView({ rev: 2 })) }, { missing: ['sounds', 'dungeon', 'effects', 'items'] });
    await page.locator('.quest').click({ position: { x: 5, y: 5 } });
    await page.getByRole('button', { name: 'Fight!' }).click();
    await page.waitForFunction(() => (window as unknown as { __audio: { kind: string }[] }).__audio.some((e) => e.kind === 'oscillator'), null, { timeout: 20_000 });
    const log = await audioLog(page);
    expect(log.filter((e) => e.kind === 'buffer' && e.args.length === 3)).toEqual([]);
    expect(log.some((e) => e.kind === 'decoded')).toBe(false);
    await expect.poll(() => warnings.join('\n'), { timeout: 10_000 }).toMatch(/Quest sound: the sound sprite did not load/);
    expect(warnings.join('\n')).toMatch(/Quest art: the dungeon atlas did not load/);
    expect(warnings.join('\n')).toMatch(/Quest art: the effects atlas did not load/);
    // the bag shows the drawn stand-ins
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-grid .quest-icon svg');
    await screenshot(page, 'quest-art-missing', '.quest');
    expect(problems).toEqual([]);
    await context.close();
  });
});

describe('Quest art on screen', () => {
  for (const [stage, name] of [
    [12, 'crypt'],
    [17, 'warcamp'],
    [22, 'frozen'],
    [37, 'pit'],
    [1, 'meadow'],
    [57, 'warcamp-loop-2'],
  ] as const)
    it(`stage ${stage + 1}: the ${name} scene with its monsters`, async () => {
      const { context, page, problems } = await quest(questView({ cleared: stage, record: stage }));
      await page.waitForTimeout(600);
      await screenshot(page, `quest-scene-${name}`, '.quest-arena');
      expect(problems).toEqual([]);
      await context.close();
    });

  it('a battle in the crypt shows the blows’ effects', async () => {
    const { context, page, problems } = await quest(questView(), { game_battle: battleResult(questView({ rev: 2 })) });
    await page.getByRole('button', { name: 'Fight!' }).click();
    for (let i = 1; i <= 6; i++) {
      await page.waitForTimeout(i === 1 ? 1200 : 300);
      await screenshot(page, `quest-dungeon-battle-${i}`, '.quest-arena');
    }
    await page.waitForFunction(() => document.querySelector('.quest-ribbon')?.textContent?.includes('+900 gold'), null, { timeout: 40_000 });
    expect(problems).toEqual([]);
    await context.close();
  });

  it('the result ribbon names the kept item with its icon, and the banner shows a chest', async () => {
    const loot = weapon(40, 37, 'rare');
    const { context, page, problems } = await quest(questView(), { game_battle: { ...battleResult(questView({ rev: 2 })), item: loot } });
    await page.getByRole('radio', { name: '4×' }).click();
    await page.getByRole('button', { name: 'Fight!' }).click();
    await page.waitForFunction(() => document.querySelector('.quest-ribbon')?.textContent?.includes("Knight's Spear"), null, { timeout: 40_000 });
    expect(await page.locator('.quest-ribbon .quest-ribbon__item .quest-atlas-icon').count()).toBe(1);
    await screenshot(page, 'quest-ribbon-loot', '.quest-adventure');
    expect(problems).toEqual([]);
    await context.close();
  });

  it('the bag shows each weapon kind with its own icon', async () => {
    const { context, page, problems } = await quest(questView());
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-grid .quest-atlas-icon');
    await page.getByRole('button', { name: 'Golden War Hammer' }).click();
    const positions = await page.$$eval('.quest-grid .quest-cell .quest-atlas-icon', (els) => els.map((e) => (e as HTMLElement).style.backgroundPosition));
    expect(new Set(positions).size).toBe(positions.length);
    await screenshot(page, 'quest-bag-weapons', '.quest-bag');
    await page.getByRole('button', { name: 'Weapons' }).click();
    expect(await page.locator('.quest-grid .quest-cell').count()).toBe(11);
    expect(problems).toEqual([]);
    await context.close();
  });

  it('the book shows met monsters in colour and unmet ones as shadows', async () => {
    const { context, page, problems } = await quest(questView(), {}, { height: 1400 });
    await page.getByRole('tab', { name: /Book/ }).click();
    await page.waitForSelector('.quest-book .quest-monster');
    expect(await page.locator('.quest-book .quest-monster.is-hidden').count()).toBe(33 - 10);
    await screenshot(page, 'quest-book-art', '.quest-panel');
    expect(problems).toEqual([]);
    await context.close();
  });

  it('evolving a hero plays the cutscene', async () => {
    const after = questView({ rev: 3, gold: 160000 });
    after.heroes.l_biscuit = { ...after.heroes.l_biscuit, tier: 2, cap: 60, evolveCost: null };
    const { context, page, problems } = await quest(questView(), { game_evolve: after });
    await page.getByRole('button', { name: /Evolve to/ }).click();
    await page.waitForTimeout(700);
    await screenshot(page, 'quest-evolve-1', '.quest-arena');
    await page.waitForTimeout(400);
    await screenshot(page, 'quest-evolve-2', '.quest-arena');
    expect(problems).toEqual([]);
    await context.close();
  });
});

describe('the hero tag', () => {
  it('on the Pets tab shows the hero class’s icon before its name', async () => {
    const config = questShell(questView());
    config.answers.get_snapshot = snapshot({ tab: 'pets', settings: { ...defaultSettings(), quest: true }, pets: questPets() });
    const { context, page } = await openPage(browser, server.url, config, { width: 980, height: 700 });
    await page.locator('.roster').getByText('Mochi').first().click();
    const tag = page.locator('.petsheet__hero');
    await tag.waitFor();
    expect(await tag.textContent()).toContain('Beast');
    expect(await tag.locator('.petsheet__class-icon svg rect').count()).toBeGreaterThan(10);
    await screenshot(page, 'pets-hero-tag', '.petsheet');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

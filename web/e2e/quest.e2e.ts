// The Quest tab in headless Chromium against a mock shell with a fixture game view.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, snapshot, threePets } from '../manager/fixtures';
import { gameView, heroView, item } from '../manager/quest/fixtures';
import type { BattleResult, GameView } from '../manager/quest/types';
import { emit, openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';
import { buttonFaults } from './layout-checks';

const session = useBrowser();

const heroes = {
  l_biscuit: heroView({ level: 40, tier: 1, cap: 40, evolveCost: 90000, hat: 'flower', gear: { ...heroView().gear, weapon: item({ id: 7, rarity: 'rare', base: 37, ilvl: 3 }) } }),
  l_mochi: heroView({ level: 3, perks: [0, 0, 0, 0] }),
  c_pixel: heroView({ level: 1 }),
};

function view(extra: Partial<GameView> = {}): GameView {
  return gameView({
    gold: 1500,
    income: 12,
    idleRate: 36,
    idleNext: 41.2,
    heroes,
    party: ['l_biscuit', 'l_mochi'],
    cleared: 3,
    record: 3,
    hats: ['flower'],
    account: { level: 3, xp: 70, into: 5, next: 55, bonus: 0.005 },
    bag: [
      { item: item({ id: 11, slot: 'ring', rarity: 'epic', effect: 'burn', ilvl: 3 }), sell: 120 },
      { item: item({ id: 12, slot: 'helmet', rarity: 'common', ilvl: 1 }), sell: 9 },
    ],
    shop: { offers: [{ item: item({ id: 20, slot: 'boots', rarity: 'uncommon', ilvl: 3 }), price: 800 }, null, null, null], refreshAt: 1_900_000_000, rerollCost: null },
    book: { goblin: 14, slime: 3 },
    bookBonus: 0.001,
    bounties: [
      { bounty: { id: 1, task: { type: 'wins' }, goal: 5, progress: 5, gold: 3, xp: 10, item: null }, gold: 120, done: true },
      { bounty: { id: 2, task: { type: 'kills', kind: 'slime' }, goal: 10, progress: 3, gold: 2, xp: 8, item: 'rare' }, gold: 80, done: false },
    ],
    ...extra,
  });
}

function battleResult(after: GameView): BattleResult {
  return { gold: 504, firstClear: true, lucky: false, newRecord: true, idleUp: false, rebirthReady: false, hat: null, nextRegion: null, xp: 5, accountUp: null, unlocks: [], item: null, sold: 0, ranks: [], view: after };
}

function shell(extra: Record<string, unknown> = {}): ShellConfig {
  const settings = { ...defaultSettings(), quest: true, questSound: false };
  return {
    answers: {
      get_snapshot: snapshot({ tab: 'quest', settings, pets: threePets }),
      take_imports: [],
      manager_ready: null,
      update_settings: null,
      game_view: view(),
      game_seen: view({ rev: 1 }),
      ...extra,
    },
  };
}

async function openQuest(extra: Record<string, unknown> = {}) {
  const { context, page } = await openPage(session.browser, session.server.url, shell(extra));
  await page.waitForSelector('.quest-header');
  return { context, page };
}

const calls = async (page: Page, name: string) => (await shellLog(page)).filter((e) => e.kind === 'call' && e.name === name);

describe('Quest tab', () => {
  it('shows the board, fights a stage and books the reply', async () => {
    const after = view({ gold: 2004, cleared: 4, record: 4, rev: 5 });
    const { context, page } = await openQuest({ game_battle: battleResult(after) });
    await page.waitForFunction(() => document.querySelector('.quest-ribbon')?.textContent?.includes('First clear'));
    expect(await page.locator('.quest-gold').textContent()).toContain('1.50K');
    expect(await page.locator('.quest-stagebar').textContent()).toContain('Stage 4');
    expect(await page.locator('.quest-stagebar').textContent()).toContain('Goblin Meadow 4');
    expect(await calls(page, 'game_seen')).toHaveLength(1);
    await screenshot(page, 'quest-board');
    await screenshot(page, 'quest-hero-sheet', '.quest-sheet');

    await page.getByRole('radio', { name: '4×' }).click();
    const offer = await page.locator('.quest-ribbon').textContent();
    await page.getByRole('button', { name: 'Fight!' }).click();
    // the back end saves the fight and says so while it plays: the board keeps its ending
    await page.waitForFunction(() => (window as unknown as { __shell: { log: { name: string }[] } }).__shell.log.some((e) => e.name === 'game_battle'));
    await emit(page, 'game-changed', after);
    const playing = await page.evaluate(
      () =>
        new Promise((done) =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() =>
              done({
                fighting: [...document.querySelectorAll('button')].some((b) => b.textContent === 'Fighting…'),
                best: document.querySelector('.quest-header')!.textContent!.includes('Best 3'),
                next: document.querySelector('.quest-node[aria-label="Stage 4"]')!.classList.contains('is-next'),
                ribbon: document.querySelector('.quest-ribbon')!.textContent,
              }),
            ),
          ),
        ),
    );
    expect(playing).toEqual({ fighting: true, best: true, next: true, ribbon: offer });
    await page.waitForFunction(() => document.querySelector('.quest-ribbon')?.textContent?.includes('+504 gold'), null, { timeout: 30_000 });
    expect(await page.locator('.quest-header').textContent()).toContain('Best 4');
    const battle = await calls(page, 'game_battle');
    expect(battle).toHaveLength(1);
    // The battle's seed comes from the clock, so whether a hero fell differs from run to run.
    expect(battle[0].args).toMatchObject({ stage: 3, won: true });
    expect(typeof (battle[0].args!.report as { flawless: unknown }).flawless).toBe('boolean');
    expect((battle[0].args!.report as { kills: string[] }).kills.sort()).toEqual(['goblin', 'goblin', 'slime']);
    await page.waitForFunction(() => document.querySelector('.quest-gold')?.textContent?.includes('2.00K'));
    expect(await page.locator('.quest-stagebar').textContent()).toContain('Stage 5');
    await screenshot(page, 'quest-after-battle');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('draws the board in the dark theme', async () => {
    const settings = { ...defaultSettings(), quest: true, questSound: false, theme: 'dark' as const };
    const config = shell();
    config.answers.get_snapshot = snapshot({ tab: 'quest', settings, pets: threePets });
    const { context, page } = await openPage(session.browser, session.server.url, config, { colorScheme: 'dark' });
    await page.waitForSelector('.quest-header');
    await page.getByRole('tab', { name: /Book/ }).click();
    await screenshot(page, 'quest-book-dark');
    await page.getByRole('tab', { name: /Adventure/ }).click();
    await screenshot(page, 'quest-board-dark');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('keeps the newest view from game-changed', async () => {
    const { context, page } = await openQuest();
    await emit(page, 'game-changed', view({ gold: 99000, rev: 9 }));
    await page.waitForFunction(() => document.querySelector('.quest-gold')?.textContent?.includes('99.0K'));
    await emit(page, 'game-changed', view({ gold: 5, rev: 8 }));
    await page.waitForTimeout(700);
    expect(await page.locator('.quest-gold').textContent()).toContain('99.0K');
    await context.close();
  });

  it('draws the bag and shop, the book and the bounties', async () => {
    const { context, page } = await openQuest({ game_act: { view: view({ rev: 3 }), gold: 120, item: null, xp: 10, accountUp: null, unlocks: [] } });
    await page.getByRole('tab', { name: /Bag & Shop/ }).click();
    await page.waitForSelector('.quest-bag');
    expect(await page.locator('.quest-bag').textContent()).toContain('Bag 2/20');
    expect(await page.locator('.quest-shop').textContent()).toContain('Silver Boots');
    await page.getByRole('button', { name: 'Ruby Ring of Embers' }).click();
    expect(await page.locator('.quest-card').textContent()).toContain('Burn:');
    await screenshot(page, 'quest-bag');

    await page.getByRole('tab', { name: /Book/ }).click();
    expect(await page.locator('.quest-panel').textContent()).toContain('2/33 met · 1 ranks');
    await screenshot(page, 'quest-book');

    await page.getByRole('tab', { name: /Bounties/ }).click();
    expect(await page.locator('.quest-panel').textContent()).toContain('Defeat 10 × Swamp Slime');
    await page.getByRole('button', { name: 'Claim' }).click();
    await page.waitForFunction(() => (window as unknown as { __shell: { log: { name: string }[] } }).__shell.log.some((e) => e.name === 'game_act'));
    expect((await calls(page, 'game_act'))[0].args).toEqual({ action: { type: 'claimBounty', id: 1 } });
    await screenshot(page, 'quest-bounties');
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

describe.each([
  [940, 620],
  [820, 520],
] as const)('the hero sheet at %i × %i', (width, height) => {
  /** The sheet's box against the panel's visible part. */
  const where = (page: Page) =>
    page.evaluate(() => {
      const main = document.querySelector<HTMLElement>('.quest-main')!;
      const top = main.getBoundingClientRect().top + main.clientTop;
      const sheet = document.querySelector('.quest-sheet')!.getBoundingClientRect();
      return { top: sheet.top - top, bottom: sheet.bottom - top, panel: main.clientHeight, name: document.querySelector('.quest-sheet')!.getAttribute('aria-label') };
    });

  it('opened from a party card at the fold, it comes into view, and its level buttons set the price apart', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell(), { width, height });
    await page.waitForSelector('.quest-dock');
    const card = page.locator('.quest-dock__party .quest-herocard[title="Mochi"]');
    // the party row at the panel's lower edge, the sheet below it out of sight
    await page.locator('.quest-main').evaluate((main, selector) => {
      const c = main.querySelector(selector)!.getBoundingClientRect();
      const bottom = main.getBoundingClientRect().top + main.clientTop + main.clientHeight;
      main.scrollTop += c.bottom - bottom + 2;
    }, '.quest-dock__party .quest-herocard[title="Mochi"]');
    const before = await where(page);
    expect(before.top).toBeGreaterThanOrEqual(before.panel - 4);
    await card.click();
    await page.waitForFunction(() => {
      const main = document.querySelector<HTMLElement>('.quest-main')!;
      const top = main.getBoundingClientRect().top + main.clientTop;
      const sheet = document.querySelector('.quest-sheet')!.getBoundingClientRect();
      return sheet.top >= top - 1 && (sheet.bottom <= top + main.clientHeight + 1 || sheet.top <= top + 1);
    });
    const after = await where(page);
    expect(after.name).toBe("Mochi's hero sheet");
    // all of it shows, or its top when it is taller than the panel
    expect(after.top).toBeGreaterThanOrEqual(-1);
    expect(Math.min(after.bottom, after.panel) - after.top).toBeGreaterThanOrEqual(Math.min(after.bottom - after.top, after.panel) - 2);
    const levels = page.locator('.quest-levelbuttons button');
    expect(await levels.allTextContents()).toEqual(['+1 · 300 gold', '+10 · 5.57K gold', 'Max +3 · 983 gold']);
    for (const b of await levels.all()) expect(await b.isVisible()).toBe(true);
    expect(await page.locator('.quest-stats button').first().textContent()).toBe('Train · 900 gold');
    expect(await page.evaluate(buttonFaults, { root: '.quest-sheet' })).toEqual([]);
    await screenshot(page, `quest-sheet-at-fold-${width}`);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });
});

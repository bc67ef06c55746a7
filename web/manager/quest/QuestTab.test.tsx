// @vitest-environment jsdom
// The Quest tab against a fake back end: what it shows first, what it asks
// for when it opens and closes, and the commands its controls send.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings, pet, threePets } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';
import { battleResult, gameView, heroView } from './fixtures';
import type { GameView } from './types';

// jsdom loads no images: the atlases count as missing, and the tab draws without them.
vi.mock('./art', async (original) => ({ ...(await original<typeof import('./art')>()), loadAtlas: async () => null, useAtlas: () => null }));

addPointerEventProperties();
// the tab pulls in many modules: give a busy machine time to load them
vi.setConfig({ testTimeout: 30_000, hookTimeout: 60_000 });
HTMLCanvasElement.prototype.getContext = (() => null) as never;
// sprite sheets never load here: the arena draws what it has
globalThis.fetch = (() => Promise.reject(new Error('offline'))) as never;

let QuestTab: typeof import('./QuestTab').QuestTab;
let appStore: typeof import('../app-store').appStore;
let resetGameView: typeof import('./game-store').resetGameView;

beforeAll(async () => {
  ({ QuestTab } = await import('./QuestTab'));
  ({ appStore } = await import('../app-store'));
  ({ resetGameView } = await import('./game-store'));
});

const root = document.createElement('div');
document.body.append(root);

beforeEach(() => {
  vi.useFakeTimers();
  resetGameView();
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
});

const heroes = Object.fromEntries(threePets.map((p) => [p.key, heroView({ level: 3, maxLevels: 7, maxCost: 2500 })]));

function show(view: GameView | Error, settings: Partial<Settings> = {}, pets = threePets, extra: Record<string, unknown> = {}) {
  const bridge = new FakeBridge('manager', {
    game_view: () => view,
    game_seen: () => (view instanceof Error ? view : { ...view, away: { gold: 0, minutes: 0, treasures: 0, treasureGold: 0 } }),
    update_settings: null,
    ...extra,
  });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'quest', pets, settings: { ...defaultSettings(), quest: true, ...settings } });
  act(() => render(h(QuestTab, null), root));
  return bridge;
}

async function flush(ms = 0) {
  // a few rounds: effects run after a render, and their commands answer later
  for (let i = 0; i < 4; i++)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(i === 0 ? ms : 0);
    });
}

const commands = (bridge: FakeBridge) => bridge.calls.map((c) => c.command);
const button = (text: string | RegExp) =>
  [...root.querySelectorAll('button')].find((b) => (typeof text === 'string' ? b.textContent?.trim() === text : text.test(b.textContent ?? ''))) as HTMLButtonElement;

describe('entry', () => {
  it('with Quest off it offers to turn it on', async () => {
    const bridge = show(gameView(), { quest: false });
    expect(root.textContent).toContain('Quest is off');
    act(() => button('Turn on Quest').click());
    await flush();
    expect(bridge.calls.find((c) => c.command === 'update_settings')?.args).toMatchObject({ settings: { quest: true } });
  });

  it('without pets it sends the user to the Pets tab', () => {
    show(gameView(), {}, []);
    expect(root.textContent).toContain('Your pets are the heroes');
    act(() => button('Go to Pets').click());
    expect(appStore.getState().tab).toBe('pets');
  });

  it('a view that cannot be read shows its sentence', async () => {
    show(new Error('The Quest is resting.'));
    await flush();
    expect(root.textContent).toContain('The Quest is resting.');
  });
});

describe('opening and closing', () => {
  it('reads the view, then marks it seen; closing marks it seen again', async () => {
    const bridge = show(gameView({ heroes, party: ['l_biscuit'] }));
    await flush();
    expect(commands(bridge).filter((c) => c.startsWith('game_'))).toEqual(['game_view', 'game_view', 'game_seen']);
    act(() => render(null, root));
    expect(commands(bridge).at(-1)).toBe('game_seen');
  });

  it('away rewards hold the gold until Collect, then game_seen follows the shower', async () => {
    const view = gameView({ heroes, party: ['l_biscuit'], gold: 1500, away: { gold: 400, minutes: 95, treasures: 2, treasureGold: 100 } });
    const bridge = show(view);
    await flush();
    expect(root.textContent).toContain('While you were away');
    expect(root.textContent).toContain('Your pets worked for 1h 35m and found 2 treasures.');
    expect(appStore.getState().heldGold).toBe(1000);
    expect(commands(bridge)).not.toContain('game_seen');
    act(() => button('Collect').click());
    await flush(1000);
    expect(commands(bridge)).not.toContain('game_seen');
    await flush(200);
    expect(commands(bridge)).toContain('game_seen');
    expect(appStore.getState().heldGold).toBeNull();
  });

  it('nine minutes away shows no dialog', async () => {
    const bridge = show(gameView({ heroes, party: ['l_biscuit'], away: { gold: 400, minutes: 9, treasures: 0, treasureGold: 0 } }));
    await flush();
    expect(root.textContent).not.toContain('While you were away');
    expect(commands(bridge)).toContain('game_seen');
  });

  it('a party of no library pet is replaced by the pets out, then the library', async () => {
    const bridge = show(gameView({ heroes, party: ['gone'] }), {}, threePets, { game_set_party: (a: { keys: string[] }) => gameView({ heroes, party: a.keys, rev: 1 }) });
    appStore.setState({ instances: [{ id: '00000001', petKey: 'c_pixel', scale: 1, x: 0, y: 0, stay: false, lane: 'bottom' }] as never });
    await flush();
    expect(bridge.calls.find((c) => c.command === 'game_set_party')?.args).toEqual({ keys: ['c_pixel', 'l_biscuit', 'l_mochi'] });
  });
});

describe('the hero sheet', () => {
  it('Max sends the largest count and a level-up cheers', async () => {
    const bridge = show(gameView({ heroes, party: ['l_biscuit'], gold: 5000 }), {}, threePets, {
      game_level_up: () => gameView({ heroes: { ...heroes, l_biscuit: heroView({ level: 10 }) }, party: ['l_biscuit'], rev: 2 }),
    });
    await flush();
    act(() => button(/^Max \+7/).click());
    await flush();
    expect(bridge.calls.find((c) => c.command === 'game_level_up')?.args).toEqual({ key: 'l_biscuit', count: 4294967295 });
    expect(root.textContent).toContain('Lv 10 / 20');
  });

  it('a refused command shows its sentence and keeps the view', async () => {
    show(gameView({ heroes, party: ['l_biscuit'], gold: 5000 }), {}, threePets, { game_level_up: new Error('Not enough gold.') });
    await flush();
    act(() => button(/^\+1/).click());
    await flush();
    expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toContainEqual(['Not enough gold.', true]);
    expect(root.textContent).toContain('Lv 3 / 20');
  });

  it('Leave is disabled for the last member; Join keeps the last three', async () => {
    const bridge = show(gameView({ heroes: { ...heroes, extra: heroView() }, party: ['l_biscuit', 'l_mochi', 'c_pixel'] }), {}, [...threePets, pet('extra', 'Extra')], {
      game_set_party: (a: { keys: string[] }) => gameView({ heroes, party: a.keys, rev: 3 }),
    });
    await flush();
    const extraCard = [...root.querySelectorAll('.quest-herocard')].find((b) => b.getAttribute('title') === 'Extra') as HTMLButtonElement;
    act(() => extraCard.click());
    act(() => button('Join').click());
    await flush();
    expect(bridge.calls.find((c) => c.command === 'game_set_party')?.args).toEqual({ keys: ['l_mochi', 'c_pixel', 'extra'] });
  });
});

describe('sheet actions', () => {
  const act_ = (view: GameView) => ({ view, gold: 0, item: null, xp: 0, accountUp: null, unlocks: [] });

  it('a chosen perk clicked again is taken back; an open row without a choice marks the Skills tab', async () => {
    const tiered = { ...heroes, l_biscuit: heroView({ tier: 2, cap: 60, perks: [1, 0, 0, 0] }) };
    const bridge = show(gameView({ heroes: tiered, party: ['l_biscuit'] }), {}, threePets, { game_act: act_(gameView({ heroes: tiered, party: ['l_biscuit'], rev: 1 })) });
    await flush();
    const skills = button(/^Skills/);
    expect(skills.querySelector('.quest-dot')).not.toBeNull();
    act(() => skills.click());
    const chosen = root.querySelector('.quest-perk.is-selected') as HTMLButtonElement;
    act(() => chosen.click());
    await flush();
    expect(bridge.calls.find((c) => c.command === 'game_act')?.args).toMatchObject({ action: { type: 'pickPerk', key: 'l_biscuit', row: 0 } });
    expect((bridge.calls.find((c) => c.command === 'game_act')?.args.action as { choice: number }).choice).toBe(0);
    expect([...root.querySelectorAll('.quest-perk')].filter((b) => (b as HTMLButtonElement).disabled)).toHaveLength(4);
  });

  it('an account level from an action is toasted with its unlocks', async () => {
    const after = gameView({ heroes, party: ['l_biscuit'], rev: 2, account: { level: 2, xp: 25, into: 0, next: 40, bonus: 0.0025 } });
    show(gameView({ heroes, party: ['l_biscuit'] }), {}, threePets, { game_act: { ...act_(after), accountUp: 2, unlocks: ['shop'] } });
    await flush();
    act(() => button(/^Gear/).click());
    act(() => button('Plain').click());
    await flush();
    expect(appStore.getState().toasts.map((t) => t.text)).toEqual(['Account level 2! Every hero is now +0.25% stronger, for good.', 'Unlocked: The shopkeeper.']);
  });
});

describe('rebirth', () => {
  it('fires only after the button is held for 1.2 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const due = gameView({ heroes, party: ['l_biscuit'], cleared: 62, record: 62, starGain: 3, nextStarAt: 65 });
    const bridge = show(due, {}, threePets, { game_rebirth: { gained: 3, hat: 'crown', view: gameView({ heroes, party: ['l_biscuit'], stars: 3, rev: 9 }) } });
    await flush();
    act(() => button('Rebirth +3').click());
    expect(root.textContent).toContain('+3 stars');
    expect(root.textContent).toContain('Clear stage 65 first for one more star.');
    const hold = button('Hold to Rebirth');
    act(() => void hold.dispatchEvent(new Event('pointerdown', { bubbles: true })));
    await flush(600);
    act(() => void hold.dispatchEvent(new Event('pointerup', { bubbles: true })));
    await flush(1000);
    expect(commands(bridge)).not.toContain('game_rebirth');
    act(() => void hold.dispatchEvent(new Event('pointerdown', { bubbles: true })));
    await flush(1300);
    expect(commands(bridge)).toContain('game_rebirth');
    expect(appStore.getState().toasts.map((t) => t.text)).toEqual(['Reborn with 3 stars: everything is ×1.3 for good!', 'New hat: Rebirth Crown!']);
    expect(root.querySelector('.quest-stagebar')?.textContent).toContain('Stage 1');
  });
});

describe('a battle', () => {
  it('fights the selected stage, reports it and takes the reply', async () => {
    let battleArgs: Record<string, unknown> | null = null;
    const after = gameView({ heroes, party: ['l_biscuit'], cleared: 1, record: 1, rev: 4, gold: 1504 });
    const bridge = show(gameView({ heroes: { ...heroes, l_biscuit: heroView({ level: 40, tier: 1, cap: 40 }) }, party: ['l_biscuit'] }), {}, threePets, {
      game_battle: (a: Record<string, unknown>) => {
        battleArgs = a;
        return { gold: 504, firstClear: true, lucky: false, newRecord: true, idleUp: false, rebirthReady: false, hat: null, nextRegion: null, xp: 5, accountUp: null, unlocks: [], item: null, sold: 0, ranks: [], view: after };
      },
    });
    await flush();
    act(() => button('Fight!').click());
    await flush();
    expect(battleArgs).toMatchObject({ stage: 0, won: true, report: { kills: ['goblin'], flawless: true } });
    expect(appStore.getState().heldGold).toBe(1000);
    expect(button('Fighting…').disabled).toBe(true);
    act(() => button('Skip').click());
    await flush();
    // skipping pays the coins at once and lets go of the held gold
    expect(appStore.getState().heldGold).toBeNull();
    expect(root.querySelector('.quest-ribbon')?.textContent).toContain('+504 gold');
    expect(root.querySelector('.quest-ribbon')?.textContent).toContain('First clear');
    expect(root.querySelector('.quest-stagebar')?.textContent).toContain('Stage 2');
    expect(appStore.getState().toasts).toEqual([]);
    await flush(1300);
    expect(button('Fight!').disabled).toBe(false);
    expect(commands(bridge).filter((c) => c === 'game_battle')).toHaveLength(1);
  });

  it('a refused battle releases the gold, says why and plays nothing', async () => {
    show(gameView({ heroes, party: ['l_biscuit'], cleared: 2 }), {}, threePets, { game_battle: new Error("That stage isn't open yet.") });
    await flush();
    act(() => button('Fight!').click());
    await flush();
    expect(appStore.getState().heldGold).toBeNull();
    expect(appStore.getState().toasts.map((t) => t.text)).toContain("That stage isn't open yet.");
    expect(button('Fight!').disabled).toBe(false);
  });
});

describe('a fight keeps its ending until it has played', () => {
  const strong = { ...heroes, l_biscuit: heroView({ level: 40, tier: 1, cap: 40 }) };
  const node = (n: number) => root.querySelector(`.quest-node[aria-label="Stage ${n}"]`)?.className ?? '';
  const header = () => root.querySelector('.quest-header')?.textContent ?? '';
  const ribbon = () => root.querySelector('.quest-ribbon')?.textContent ?? '';

  /** A back end that saves the fight, sends its event, then replies, as the real one does. */
  function fightStage(before: GameView, after: GameView, result: Partial<import('./types').BattleResult>) {
    let saved = before;
    const bridge = show(before, {}, threePets, {
      game_view: () => saved,
      game_seen: () => saved,
      game_battle: () => {
        saved = after;
        bridge.emit('game-changed', after);
        return battleResult({ ...result, view: after });
      },
    });
    return bridge;
  }

  /** Lets the arena play until Fight! is offered again. */
  async function playOut() {
    for (let i = 0; i < 200 && !button('Fight!'); i++) await flush(100);
    expect(button('Fight!')).toBeTruthy();
  }

  it('a first clear shows the map, Best, Rebirth and the reward line from before until the last blow', async () => {
    const before = gameView({ heroes: strong, party: ['l_biscuit'] });
    const after = gameView({ heroes: strong, party: ['l_biscuit'], cleared: 1, record: 1, won: 1, gold: 1504, rev: 4, account: { level: 1, xp: 5, into: 5, next: 25, bonus: 0 } });
    fightStage(before, after, { gold: 504, firstClear: true, newRecord: true, xp: 5 });
    await flush();
    const offer = ribbon();
    expect(offer).toMatch(/^First clear \+[\d.,K]+ gold$/);
    act(() => button('Fight!').click());
    await flush();
    for (const at of [0, 600, 600]) {
      await flush(at);
      expect(button('Fighting…')).toBeTruthy();
      expect([node(1), node(2)]).toEqual([expect.stringContaining('is-next'), expect.stringContaining('is-locked')]);
      expect(header()).toContain('Best 0');
      expect(header()).toContain('Rebirth 0/60');
      expect(ribbon()).toBe(offer);
    }
    // the result arrives with the fight's end
    await playOut();
    expect(ribbon()).toContain('+504 gold');
    expect(ribbon()).toContain('First clear');
    expect(ribbon()).not.toContain('Replay');
    expect(node(1)).toContain('is-done');
    expect(header()).toContain('Best 1');
    expect(header()).toContain('Rebirth 1/60');
    expect(root.querySelector('.quest-stagebar')?.textContent).toContain('Stage 2');
  });

  it('a lost fight keeps its offer while it plays and gives the advice after', async () => {
    const weak = { ...heroes, l_biscuit: heroView({ level: 1 }) };
    // the foes it took down finish a bounty even though the fight is lost
    const bounty = (progress: number) => [{ bounty: { id: 1, task: { type: 'kills' as const, kind: 'goblin' }, goal: 10, progress, gold: 2, xp: 8, item: null }, gold: 80, done: progress >= 10 }];
    const before = gameView({ heroes: weak, party: ['l_biscuit'], cleared: 30, record: 30, bounties: bounty(9) });
    const after = gameView({ heroes: weak, party: ['l_biscuit'], cleared: 30, record: 30, lost: 1, rev: 4, bounties: bounty(10) });
    const ready = () => root.querySelector('[role="tab"][title^="Tasks"] .quest-badge')?.textContent;
    const bridge = fightStage(before, after, { gold: 0, xp: 0 });
    await flush();
    const offer = ribbon();
    expect(offer).toMatch(/^First clear \+[\d.,K]+ gold/);
    act(() => button('Fight!').click());
    await flush(600);
    expect(bridge.calls.find((c) => c.command === 'game_battle')?.args).toMatchObject({ stage: 30, won: false });
    expect(ribbon()).toBe(offer);
    expect(ready()).toBe('');
    await playOut();
    expect(ready()).toBe('1');
    expect(ribbon()).not.toContain('First clear');
    expect(root.querySelector('.quest-ribbon__tip')?.textContent).toBeTruthy();
    expect(header()).toContain('Best 30');
  });

  it('Skip tells the result at once', async () => {
    const before = gameView({ heroes: strong, party: ['l_biscuit'] });
    const after = gameView({ heroes: strong, party: ['l_biscuit'], cleared: 1, record: 1, gold: 1504, rev: 4 });
    fightStage(before, after, { gold: 504, firstClear: true, newRecord: true });
    await flush();
    act(() => button('Fight!').click());
    await flush(300);
    expect(header()).toContain('Best 0');
    act(() => button('Skip').click());
    expect(header()).toContain('Best 1');
    expect(node(1)).toContain('is-done');
    expect(ribbon()).toContain('First clear');
  });

  it('a tab left while the fight plays comes back with its result', async () => {
    const before = gameView({ heroes: strong, party: ['l_biscuit'] });
    const after = gameView({ heroes: strong, party: ['l_biscuit'], cleared: 1, record: 1, gold: 1504, rev: 4 });
    fightStage(before, after, { gold: 504, firstClear: true, newRecord: true });
    await flush();
    act(() => button('Fight!').click());
    await flush(300);
    expect(header()).toContain('Best 0');
    act(() => render(null, root));
    act(() => render(h(QuestTab, null), root));
    await flush();
    expect(header()).toContain('Best 1');
    expect(node(1)).toContain('is-done');
    expect(appStore.getState().heldGold).toBeNull();
    expect(root.querySelector('.quest-gold')?.textContent).toContain('1.50K');
  });
});

// Game views for tests and previews, in the form the back end sends.
import type { BattleResult, GameView, HeroView, Item } from './types';

export function item(partial: Partial<Item> = {}): Item {
  return { id: 1, slot: 'weapon', rarity: 'common', ilvl: 0, base: 1, quality: 50, effect: null, locked: false, ...partial };
}

export function heroView(partial: Partial<HeroView> = {}): HeroView {
  return {
    level: 1,
    tier: 0,
    cap: 20,
    train: [0, 0, 0, 0],
    hat: null,
    gear: { weapon: null, helmet: null, armor: null, pants: null, gloves: null, boots: null, necklace: null, ring: null },
    perks: [0, 0, 0, 0],
    fx: null,
    careBuff: 0,
    hearts: 0,
    happy: false,
    levelCost: 300,
    cost10: 5577.6,
    maxLevels: 3,
    maxCost: 983.4,
    evolveCost: null,
    trainCosts: [900, 900, 900, 900],
    ...partial,
  };
}

export function gameView(partial: Partial<GameView> = {}): GameView {
  return {
    gold: 1000,
    income: 0,
    earners: [],
    idleRate: 36,
    idleNext: 41.2,
    heroes: {},
    cleared: 0,
    record: 0,
    stars: 0,
    rebirths: 0,
    starGain: 0,
    nextStarAt: 60,
    hats: [],
    party: [],
    reserve: null,
    won: 0,
    lost: 0,
    lucky: false,
    away: { gold: 0, minutes: 0, treasures: 0, treasureGold: 0 },
    rev: 0,
    account: { level: 1, xp: 0, into: 0, next: 25, bonus: 0 },
    bag: [],
    bagCap: 20,
    shop: null,
    book: {},
    bookBonus: 0,
    bounties: [],
    ...partial,
  };
}

/** A won battle with nothing special about it, as the back end answers `game_battle`. */
export function battleResult(partial: Partial<BattleResult> = {}): BattleResult {
  return {
    gold: 10,
    firstClear: false,
    lucky: false,
    newRecord: false,
    idleUp: false,
    rebirthReady: false,
    hat: null,
    nextRegion: null,
    xp: 1,
    accountUp: null,
    unlocks: [],
    item: null,
    sold: 0,
    ranks: [],
    view: gameView(),
    ...partial,
  };
}

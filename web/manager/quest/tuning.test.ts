import { describe, expect, it } from 'vitest';
import { item } from './fixtures';
import {
  QuestTuning as T,
  accountLevelOf,
  bookRank,
  bookRankSpan,
  effectLine,
  emptySlotIcon,
  isUnlocked,
  itemIcon,
  itemIconName,
  itemMessageName,
  itemName,
  percentText,
  powInt,
  stageReward,
  unlockLabel,
  unlockLadder,
  unlockLevel,
  weaponLook,
} from './tuning';

describe('golden values', () => {
  const g = T.golden;
  it.each([
    ['accountBonus12', (12 - 1) * T.accountBonus, g.accountBonus12],
    ['evolveCost2', T.levelBase * T.evolveCost * powInt(T.levelGrowth, 59), g.evolveCost2],
    ['firstClear59', stageReward(59, true), g.firstClear59],
    ['idleRate63Stars4', T.idleBase * powInt(T.rewardGrowth, 5 * Math.floor(63 / T.idleStep)) * (1 + T.starBonus * 4), g.idleRate63Stars4],
    ['itemPrice40Rare2Stars', T.rarityPrice[2] * T.itemPrice * (T.idleBase * powInt(T.rewardGrowth, 40) * (1 + T.starBonus * 2)), g.itemPrice40Rare2Stars],
    ['levelCost60', T.levelBase * powInt(T.levelGrowth, 60 - 1), g.levelCost60],
    ['levels10From37', Array.from({ length: 10 }, (_, i) => T.levelBase * powInt(T.levelGrowth, 37 + i - 1)).reduce((a, b) => a + b, 0), g.levels10From37],
    ['replay33Lucky', stageReward(33, false, true, 1, 2), g.replay33Lucky],
    ['starGain87', Math.floor((87 - T.starOffset) / T.starEvery), g.starGain87],
    ['trainCost6', T.levelBase * T.trainCost * powInt(T.levelGrowth, T.trainLevels * 6), g.trainCost6],
    ['xpToNext7', T.xpBase + T.xpStep * (7 - 1), g.xpToNext7],
  ])('%s', (_key, computed, expected) => expect(computed).toBe(expected));

  it('levelOf1000 and the star count of a rebirth at 60', () => {
    expect(accountLevelOf(1000)).toEqual(g.levelOf1000);
    expect(accountLevelOf(0)).toEqual([1, 0, 25]);
    expect(accountLevelOf(25)).toEqual([2, 0, 40]);
    expect(Math.floor((60 - T.starOffset) / T.starEvery)).toBe(3);
  });
});

describe('stage rewards', () => {
  it.each([
    [4, true, false, 1, 0, 36 * 1.07 ** 4 * 2 * 14],
    [0, false, false, 1, 0, 18],
    [0, true, false, 1, 0, 504],
    [5, false, false, 0.5, 0, 36 * 1.07 ** 5 * 0.25],
    [3, false, true, 1, 1, 36 * 1.07 ** 3 * 1.1 * 0.5 * 20],
  ])('stage %i first %s lucky %s pace %d stars %i', (stage, first, lucky, pace, stars, value) => {
    expect(stageReward(stage, first, lucky, pace, stars)).toBeCloseTo(value, 9);
  });
});

describe('unlocks', () => {
  const at = (level: number) => ({ account: { level, xp: 0, into: 0, next: 0, bonus: 0 } });
  it('levels and labels', () => {
    expect(unlockLevel('bag')).toBe(5);
    expect(unlockLevel('nothing')).toBe(0);
    expect(isUnlocked(at(7), 'reserve')).toBe(false);
    expect(isUnlocked(at(8), 'reserve')).toBe(true);
    expect(isUnlocked(at(99), 'nothing')).toBe(false);
    expect(unlockLabel('fx:splash')).toBe('Splash hit effect');
    expect(unlockLabel('fx:unknown')).toBe('fx:unknown');
    expect(unlockLabel('stock:epic')).toBe('Epic gear in the shop');
    expect(unlockLabel('other')).toBe('other');
  });

  it('the ladder has twelve groups and names a repeat once', () => {
    const ladder = unlockLadder();
    expect(ladder.map((g) => g.level)).toEqual([2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25]);
    expect(ladder[2].names).toEqual(['Splash hit effect', 'Flame hit effect']);
    expect(ladder[10].names).toEqual(['Legendary gear in the shop', 'More room in the bag', 'Blast hit effect']);
  });

  it.each([
    [0, 0.0025, '0.25%'],
    [0, 0.0275, '2.75%'],
    [0, 0.03, '3%'],
    [0, 0.012345, '1.23%'],
  ])('percent %#', (_i, value, text) => expect(percentText(value)).toBe(text));
});

describe('book ranks', () => {
  it.each([
    [0, 0],
    [9, 0],
    [10, 1],
    [99, 1],
    [100, 2],
    [1000, 3],
    [5000, 3],
  ])('%i kills is rank %i', (kills, rank) => expect(bookRank(kills)).toBe(rank));

  it('the bar runs from the previous threshold to the next', () => {
    expect(bookRankSpan(5)).toEqual([0, 10]);
    expect(bookRankSpan(50)).toEqual([10, 100]);
    expect(bookRankSpan(1000)).toBeNull();
  });
});

describe('item names and icons', () => {
  it.each([
    [item({ slot: 'weapon', rarity: 'common', base: 0 }), 'Iron Rapier', 'Iron Rapier'],
    [item({ slot: 'weapon', rarity: 'rare', base: 37 }), "Knight's Spear", "Rare Knight's Spear"],
    [item({ slot: 'helmet', rarity: 'common', base: 0 }), 'Leather Visor Helm', 'Leather Visor Helm'],
    [item({ slot: 'necklace', rarity: 'rare', base: 1 }), 'Azure Amulet', 'Rare Azure Amulet'],
    [item({ slot: 'ring', rarity: 'epic', effect: 'stun' }), 'Moonstone Ring of Thunder', 'Epic Moonstone Ring of Thunder'],
    [item({ slot: 'ring', rarity: 'legendary', effect: 'stun' }), 'Royal Moonstone Ring of Thunder', 'Legendary Royal Moonstone Ring of Thunder'],
    [item({ slot: 'ring', rarity: 'epic', effect: 'burn' }), 'Ruby Ring of Embers', 'Epic Ruby Ring of Embers'],
    [item({ slot: 'ring', rarity: 'uncommon', effect: 'burn' }), 'Silver Ring', 'Silver Ring'],
    [item({ slot: 'ring', rarity: 'rare', effect: null }), 'Gold Ring', 'Rare Gold Ring'],
  ])('%j', (it_, name, message) => {
    expect(itemName(it_)).toBe(name);
    expect(itemMessageName(it_)).toBe(message);
  });

  it('weapon looks and atlas cells', () => {
    const spear = item({ slot: 'weapon', rarity: 'rare', base: 37 });
    expect(weaponLook(spear)).toEqual({ kind: 'spear', look: 1, row: 6 });
    // steel quadrant (384, 0), spear index 5
    expect(itemIcon(spear)).toEqual([384 + (5 * 3 + 1) * 16, (0 * 10 + 6) * 16, 16, 16]);
    const hammer = item({ slot: 'weapon', rarity: 'legendary', base: 15 });
    expect(itemIcon(hammer)).toEqual([384 + (7 * 3 + 2) * 16, 320 + (10 + 6) * 16, 16, 16]);
  });

  it('named icons', () => {
    expect(itemIconName(item({ slot: 'ring', rarity: 'epic', effect: 'stun' }))).toBe('ring_02e');
    expect(itemIconName(item({ slot: 'ring', rarity: 'legendary', effect: 'stun' }))).toBe('ring_03e');
    expect(itemIconName(item({ slot: 'necklace', rarity: 'epic', base: 2 }))).toBe('necklace_03e');
    expect(itemIcon(item({ slot: 'helmet', rarity: 'common', base: 0 }))).toEqual([5 * 17, 640, 16, 16]);
    expect(itemIcon(item({ slot: 'pants', rarity: 'uncommon', base: 1 }))).toEqual([255 + 6 * 33, 657, 32, 32]);
    expect(emptySlotIcon('weapon')).toEqual([16, 0, 16, 16]);
    expect(emptySlotIcon('ring')).toEqual([0, 657, 16, 16]);
    expect(emptySlotIcon('armor')).toEqual([0, 640, 16, 16]);
  });

  it.each([
    [{ kind: 'burn', chance: 0.25, power: 0.32 }, '25% chance to burn for 32% of the hit, twice'],
    [{ kind: 'leech', chance: 1, power: 0.09 }, 'Heals 9% of damage dealt'],
    [{ kind: 'chill', chance: 0.2, power: 15 }, '20% chance to chill (−15% of a move)'],
    [{ kind: 'stun', chance: 0.065, power: 40 }, '7% chance to stun'],
  ] as const)('effect line %#', (effect, line) => expect(effectLine(effect)).toBe(line));
});

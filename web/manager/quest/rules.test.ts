import { describe, expect, it } from 'vitest';
import { battleResult, gameView, heroView, item } from './fixtures';
import type { HeroBuild } from './heroes';
import {
  accountToasts,
  awayRewards,
  bagOrder,
  battleTips,
  battleToasts,
  bountyProgress,
  bountyTaskText,
  junkIds,
  stageOffer,
  upgradeAffordable,
  viewBeforeFight,
  type PartyMember,
} from './rules';
import { foesForStage } from './stages';
import type { BattleResult, Bounty } from './types';

const build = (partial: Partial<HeroBuild> = {}): HeroBuild => ({
  cls: 'knight',
  level: 1,
  tier: 0,
  train: [0, 0, 0, 0],
  stars: 0,
  bonus: 0,
  gear: [null, null, null, null, null, null, null, null],
  frontier: 0,
  perks: [0, 0, 0, 0],
  ...partial,
});

describe('away rewards', () => {
  const away = (gold: number, minutes: number, treasures = 0, treasureGold = 0) => gameView({ away: { gold, minutes, treasures, treasureGold } });
  it.each([
    ['nine minutes show nothing', away(500, 9), null],
    ['less than one gold in all shows nothing', away(0.4, 600, 1, 0.5), null],
    ['minutes only', away(120, 42), { gold: 120, text: 'Your pets worked for 42m.' }],
    ['hours and one treasure', away(100, 135, 1, 50), { gold: 150, text: 'Your pets worked for 2h 15m and found 1 treasure.' }],
    ['several treasures', away(0, 60, 3, 30), { gold: 30, text: 'Your pets worked for 1h 0m and found 3 treasures.' }],
  ])('%s', (_name, view, expected) => expect(awayRewards(view)).toEqual(expected));
});

describe('tips after a loss', () => {
  const member = (name: string, hero = heroView(), b = build()): PartyMember => ({ key: name, name, hero, build: b });
  const base = { stage: 3, foes: foesForStage(3), outcome: null };

  it.each([
    ['an affordable evolution first', gameView({ gold: 5000 }), [member('Ada', heroView({ level: 20, evolveCost: 4000 }))], 10, 20, 'Ada can evolve now: ×1.6 stats!'],
    ['a cap that costs too much', gameView({ gold: 10 }), [member('Ada', heroView({ level: 20, evolveCost: 4000 }))], 10, 20, 'Ada is at the level cap: 4.00K gold to evolve.'],
    ['far behind names the weakest', gameView(), [member('Ada', heroView(), build({ level: 5 })), member('Bo')], 10, 15, 'About 50% short — roughly 6 more levels each. Level Bo first.'],
    ['one level short', gameView(), [member('Ada')], 100, 105, 'About 5% short — roughly 1 more level each. Level Ada first.'],
    ['close', gameView(), [member('Ada')], 100, 101, 'So close! Try again, or level up a little.'],
  ])('%s', (_name, view, party, pp, fp, text) => {
    expect(battleTips({ ...base, view, party, partyPower: pp, foePower: fp })).toBe(text);
  });

  it('adds a gear tip and the foe tip', () => {
    const view = gameView({ bag: [{ item: item({ id: 5, slot: 'boots' }), sell: 1 }] });
    const text = battleTips({ view, stage: 44, foes: foesForStage(44), outcome: null, party: [member('Ada')], partyPower: 100, foePower: 100 });
    expect(text).toBe("So close! Try again, or level up a little. Ada has no boots, and there's one in the bag. Armored foes: a Knight's Power Strike pierces armour.");
  });

  it('old gear while the shop is open; an enrage comes first among foe tips', () => {
    const old = item({ ilvl: 2 });
    const hero = heroView({ gear: { ...heroView().gear, weapon: old } });
    const view = gameView({ cleared: 30, shop: { offers: [], refreshAt: 0, rerollCost: null } });
    const outcome = { won: false, duration: 1, events: [{ t: 1, actor: 'f0', move: 'enrage' as const, element: 'rage' as const, hits: [] }] };
    const text = battleTips({ view, stage: 30, foes: foesForStage(30), outcome, party: [member('Ada', hero)], partyPower: 100, foePower: 100 });
    expect(text).toBe("So close! Try again, or level up a little. The party's gear is from around stage 3: the shopkeeper sells newer. The boss enraged: more ATK ends it sooner.");
  });
});

describe('toasts', () => {
  const result = (partial: Partial<BattleResult>): BattleResult =>
    battleResult({ view: gameView({ account: { level: 12, xp: 0, into: 0, next: 0, bonus: 0.0275 } }), ...partial });

  it('come in order after a battle', () => {
    const all = battleToasts(
      result({
        hat: 'flower',
        nextRegion: 5,
        rebirthReady: true,
        item: item({ slot: 'necklace', rarity: 'rare', base: 1 }),
        accountUp: 12,
        unlocks: ['bag', 'shop-slot', 'bag'],
        ranks: [{ kind: 'slime', rank: 1 }],
      }),
      true,
    );
    expect(all).toEqual([
      'New hat: Flower Crown! Put it on a pet in the hero sheet.',
      'Elven Wood is open!',
      'Rebirth is open! Start over for stars that make everything stronger.',
      "Found Rare Azure Amulet (Necklace): it's in the bag.",
      'Account level 12! Every hero is now +2.75% stronger, for good.',
      'Unlocked: More room in the bag, Another shop shelf.',
      'Monster book: Swamp Slime reached rank 1. Every hero is a little stronger.',
    ]);
  });

  it('a drop is told in manual mode or when epic or better; a sold one always', () => {
    const common = item({ slot: 'weapon', rarity: 'common', base: 0 });
    expect(battleToasts(result({ item: common }), false)).toEqual([]);
    expect(battleToasts(result({ item: item({ slot: 'ring', rarity: 'epic', effect: 'burn' }) }), false)).toEqual(["Found Epic Ruby Ring of Embers (Ring): it's in the bag."]);
    expect(battleToasts(result({ item: common, sold: 1234 }), false)).toEqual(['The bag is full: Iron Rapier went to the shopkeeper for 1.23K gold.']);
  });

  it('account toasts say nothing without a rise', () => {
    expect(accountToasts({ accountUp: null, unlocks: [], view: gameView() })).toEqual([]);
    expect(accountToasts({ accountUp: 4, unlocks: ['fx:splash', 'fx:fire'], view: gameView({ account: { level: 4, xp: 0, into: 0, next: 0, bonus: 0.0075 } }) })).toEqual([
      'Account level 4! Every hero is now +0.75% stronger, for good.',
      'Unlocked: Splash hit effect, Flame hit effect.',
    ]);
  });
});

describe('bounties', () => {
  const bounty = (task: Bounty['task'], goal = 5, progress = 2): Bounty => ({ id: 1, task, goal, progress, gold: 3, xp: 10, item: null });
  it.each([
    [bounty({ type: 'wins' }), 'Win 5 battles', [2, 5]],
    [bounty({ type: 'bosses' }), 'Beat 5 bosses', [2, 5]],
    [bounty({ type: 'kills', kind: 'elf_f' }), 'Defeat 5 × Elf Mystic', [2, 5]],
    [bounty({ type: 'flawless' }, 3, 7), 'Win 3 battles without anyone falling', [3, 3]],
    [bounty({ type: 'reach', stage: 20 }, 1, 0), 'Clear stage 20', [12, 20]],
  ] as const)('%j', (b, text, progress) => {
    expect(bountyTaskText(b)).toBe(text);
    expect(bountyProgress(b, 12)).toEqual(progress);
  });
});

describe('the bag', () => {
  it('sorts by rarity, then effective level, then id, all from high to low', () => {
    const entries = [
      { item: item({ id: 1, rarity: 'common', ilvl: 50 }) },
      { item: item({ id: 2, rarity: 'rare', ilvl: 3 }) },
      { item: item({ id: 3, rarity: 'rare', ilvl: 40 }) },
      { item: item({ id: 4, rarity: 'rare', ilvl: 30 }) },
      { item: item({ id: 5, rarity: 'legendary', ilvl: 0 }) },
    ];
    // with 10 cleared stages, levels 30 and 40 both count as 15: the higher id first
    expect(bagOrder(entries, 10).map((e) => e.item.id)).toEqual([5, 4, 3, 2, 1]);
  });

  it('junk is every unlocked item that makes nobody stronger', () => {
    const worn = item({ id: 9, slot: 'weapon', rarity: 'epic', ilvl: 10 });
    const party = [build({ frontier: 10, gear: [worn, null, null, null, null, null, null, null] })];
    const bag = [
      { item: item({ id: 1, slot: 'weapon', rarity: 'common', ilvl: 1 }) },
      { item: item({ id: 2, slot: 'weapon', rarity: 'common', ilvl: 1, locked: true }) },
      { item: item({ id: 3, slot: 'boots', rarity: 'common', ilvl: 1 }) },
    ];
    expect(junkIds(bag, party)).toEqual([1]);
  });
});

describe('upgrade marks and the offer', () => {
  it.each([
    [heroView({ level: 5, levelCost: 100 }), 100, true],
    [heroView({ level: 5, levelCost: 100, trainCosts: [900, 50, null, 900] }), 60, true],
    [heroView({ level: 5, levelCost: 100, trainCosts: [900, 900, null, 900] }), 60, false],
    [heroView({ level: 20, cap: 20, levelCost: 1, evolveCost: 500 }), 400, false],
    [heroView({ level: 20, cap: 20, levelCost: 1, evolveCost: 500 }), 500, true],
  ])('%#', (hero, gold, expected) => expect(upgradeAffordable(hero, gold)).toBe(expected));

  it.each([
    [gameView({ cleared: 2 }), 3, 10, false, 'Clear the stage before this one first.'],
    [gameView({ cleared: 2 }), 1, 10, true, 'A treasure mimic is lurking here! Beat it for ×20 gold.'],
    [gameView({ cleared: 2 }), 2, 1500, false, 'First clear +1.50K gold'],
    [gameView({ cleared: 4 }), 4, 1321.3, false, 'First clear +1.32K gold raises what your pets earn'],
    [gameView({ cleared: 9 }), 1, 19.26, false, 'Replay +19 gold'],
  ])('offer %#', (view, stage, reward, lucky, text) => expect(stageOffer(view, stage, reward, lucky)).toBe(text));
});

describe('the board while a fight plays', () => {
  const bounty = (id: number, progress: number) => ({ bounty: { id, task: { type: 'wins' as const }, goal: 5, progress, gold: 3, xp: 10, item: null }, gold: 120, done: progress >= 5 });
  const before = gameView({
    gold: 1000,
    cleared: 4,
    record: 4,
    heroes: { a: heroView({ level: 3 }) },
    bag: [{ item: item({ id: 11 }), sell: 9 }],
    bounties: [bounty(1, 5), bounty(2, 4)],
    account: { level: 2, xp: 30, into: 5, next: 40, bonus: 0.0025 },
    rev: 10,
  });
  const loot = item({ id: 30, rarity: 'rare' });
  const result = battleResult({ gold: 504, firstClear: true, item: loot, xp: 5, view: gameView({ rev: 11 }) });
  // the fight saved: the stage cleared, its gold, its drop, a bounty finished, the account's XP
  const fought = { ...before, gold: 1504, cleared: 5, record: 5, bag: [...before.bag, { item: loot, sell: 40 }], bounties: [bounty(1, 5), bounty(2, 5)], account: { ...before.account, xp: 35, into: 10 }, rev: 11 };

  it('keeps the outcome of the fight from before it', () => {
    const shown = viewBeforeFight(fought, before, result);
    expect(shown).toMatchObject({ gold: 1000, cleared: 4, record: 4, account: before.account, bounties: before.bounties, rev: 11 });
    expect(shown.bag.map((e) => e.item.id)).toEqual([11]);
  });

  it('shows what the player does meanwhile: a level bought, an item bought, a bounty claimed', () => {
    const bought = item({ id: 31, slot: 'boots' });
    const meanwhile = { ...fought, gold: 1504 - 300 - 800 + 120, heroes: { a: heroView({ level: 4 }) }, bag: [...fought.bag, { item: bought, sell: 50 }], bounties: [bounty(2, 5), bounty(3, 0)], rev: 14 };
    const shown = viewBeforeFight(meanwhile, before, result);
    expect(shown.gold).toBe(1000 - 300 - 800 + 120);
    expect(shown.heroes.a.level).toBe(4);
    expect(shown.bag.map((e) => e.item.id)).toEqual([11, 31]);
    // the claimed bounty goes; its replacement and the fight's progress wait
    expect(shown.bounties).toEqual([bounty(2, 4)]);
  });

  it('before the reply and before the fight is saved, the gold and the bag are those from before', () => {
    for (const live of [before, fought]) {
      const shown = viewBeforeFight(live, before, null);
      expect([shown.gold, shown.cleared, shown.bag.length]).toEqual([1000, 4, 1]);
    }
    // a reply whose fight the newest view doesn't have yet: nothing to take off
    expect(viewBeforeFight(before, before, result).gold).toBe(1000);
  });

  it('a drop sold for a full bag takes its price off too, and the bag shows as it is', () => {
    const sold = battleResult({ gold: 504, item: loot, sold: 60, view: gameView({ rev: 11 }) });
    const full = { ...fought, gold: 1564, bag: before.bag };
    const shown = viewBeforeFight(full, before, sold);
    expect(shown.gold).toBe(1000);
    expect(shown.bag.map((e) => e.item.id)).toEqual([11]);
  });
});

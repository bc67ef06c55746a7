import { describe, expect, it } from 'vitest';
import { gameView, heroView, item } from './fixtures';
import {
  classOf,
  defaultKit,
  foePower,
  gearPowerChange,
  heroBaseStats,
  heroBuild,
  heroPower,
  heroStats,
  itemStats,
  perkKit,
  reserveFloor,
  ringEffect,
  type HeroBuild,
} from './heroes';
import { foesForStage } from './stages';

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

describe('classes', () => {
  it.each([
    [{ key: 'a', kind: 'Person' }, 'knight'],
    [{ key: 'a', kind: 'monster' }, 'beast'],
    [{ key: 'a', kind: 'ROBOT' }, 'guardian'],
    [{ key: 'a', kind: 'person', layout: { kind: 'animation' } }, 'mystic'],
    [{ key: 'a', kind: 'plant' }, 'beast'], // 'a' = 97, 97 % 4 = 1
    [{ key: 'ac', kind: null }, 'guardian'], // 97 × 31 + 99 = 3106, % 4 = 2
    [{ key: '😀', kind: '' }, 'beast'], // one code point: only its first UTF-16 unit, 0xd83d, counts
  ])('%j is a %s', (pet, cls) => expect(classOf(pet)).toBe(cls));
});

describe('base stats', () => {
  it.each([
    ['knight', 1, [0, 0, 0, 0], 0, 0, { hp: 120, atk: 14, def: 8, spd: 10, crit: 0.06 }],
    ['mystic', 1, [0, 0, 0, 0], 0, 0, { hp: 85, atk: 15, def: 5, spd: 12, crit: 0.08 }],
    ['beast', 11, [0, 0, 0, 0], 0, 0, { hp: 95 * 1.08 ** 10, atk: 17 * 1.08 ** 10, def: 5 * 1.08 ** 10, spd: 14, crit: 0.12 }],
    ['guardian', 1, [1, 2, 3, 4], 2, 3, { hp: 150 * 2.56 * 1.3 * 1.05, atk: 10 * 2.56 * 1.3 * 1.05 ** 2, def: 12 * 2.56 * 1.3 * 1.05 ** 3, spd: 9 * 1.05 ** 4, crit: 0.04 }],
  ] as const)('%s level %i train %j tier %i stars %i', (cls, level, train, tier, stars, expected) => {
    const s = heroBaseStats(cls, level, train, tier, stars);
    for (const key of ['hp', 'atk', 'def', 'spd', 'crit'] as const) expect(s[key]).toBeCloseTo(expected[key], 9);
  });

  it('a missing training entry counts 0', () => {
    expect(heroBaseStats('knight', 1, [])).toEqual(heroBaseStats('knight', 1, [0, 0, 0, 0]));
  });

  it('the bonus multiplies hp, atk and def, gear adds after it', () => {
    const ring = item({ slot: 'ring', rarity: 'rare', ilvl: 0, quality: 50 });
    const s = heroStats(build({ bonus: 0.5, gear: [null, null, null, null, null, null, null, ring] }));
    const r = itemStats(ring, 0);
    expect(s.hp).toBeCloseTo(180 + r.hp, 9);
    expect(s.atk).toBeCloseTo(21 + r.atk, 9);
    expect(s.def).toBeCloseTo(12, 9);
    expect(s.crit).toBeCloseTo(0.06 + 0.02, 9);
  });

  it('builds from the view: bonus = account + book + care; none without a hero', () => {
    const view = gameView({
      stars: 2,
      cleared: 7,
      account: { level: 3, xp: 70, into: 5, next: 55, bonus: 0.005 },
      bookBonus: 0.002,
      heroes: { cat: heroView({ level: 4, careBuff: 0.03, perks: [1, 0, 0, 0] }) },
    });
    const b = heroBuild(view, 'cat', 'beast')!;
    expect(b).toMatchObject({ cls: 'beast', level: 4, stars: 2, frontier: 7, perks: [1, 0, 0, 0] });
    expect(b.bonus).toBeCloseTo(0.037, 12);
    expect(b.gear).toHaveLength(8);
    expect(heroBuild(view, 'dog', 'beast')).toBeNull();
  });
});

describe('items', () => {
  it('a common sword of level 0, quality 50', () => {
    const s = itemStats(item({ slot: 'weapon', base: 1, quality: 50 }), 0);
    expect(s).toEqual({ hp: 0, atk: 0.07 * 1 * 1 * 10, def: 0, spd: 0, crit: 0 });
  });

  it.each([
    ['legendary rapier trades atk for crit', item({ slot: 'weapon', base: 0, rarity: 'legendary', quality: 100 }), { atk: 0.07 * 2.3 * 1.1 * 10 * 0.8, crit: 0.2 * 0.14 + 0.02 }],
    ['epic gloves', item({ slot: 'gloves', rarity: 'epic', quality: 0 }), { atk: 0.03 * 1.9 * 0.9 * 10, def: 0.01 * 1.9 * 0.9 * 6, crit: 0.01 }],
    ['legendary boots', item({ slot: 'boots', rarity: 'legendary', quality: 0 }), { hp: 0.01 * 2.3 * 0.9 * 88, spd: 0.6 }],
    ['uncommon ring', item({ slot: 'ring', rarity: 'uncommon', quality: 0 }), { crit: 0.01 }],
  ])('%s', (_name, it_, expected) => {
    const s = itemStats(it_, 0);
    for (const [key, value] of Object.entries(expected)) expect(s[key as keyof typeof s]).toBeCloseTo(value as number, 9);
  });

  it('an item more than five levels beyond the frontier counts as frontier + 5', () => {
    const far = itemStats(item({ slot: 'armor', ilvl: 30 }), 10);
    const synced = itemStats(item({ slot: 'armor', ilvl: 15 }), 10);
    expect(far).toEqual(synced);
    expect(itemStats(item({ slot: 'armor', ilvl: 30 }), 40).hp).toBeGreaterThan(far.hp);
  });

  it('ring effects by rarity, fading behind the frontier but never below a quarter', () => {
    expect(ringEffect(item({ slot: 'ring', rarity: 'rare', effect: null }), 0)).toBeNull();
    expect(ringEffect(item({ slot: 'ring', rarity: 'epic', effect: 'burn', ilvl: 10 }), 10)).toEqual({ kind: 'burn', chance: 0.25, power: 0.32 });
    expect(ringEffect(item({ slot: 'ring', rarity: 'legendary', effect: 'leech', ilvl: 0 }), 20)).toEqual({ kind: 'leech', chance: 1, power: 0.18 * 0.5 });
    expect(ringEffect(item({ slot: 'ring', rarity: 'rare', effect: 'stun', ilvl: 0 }), 100)).toEqual({ kind: 'stun', chance: 0.05 * 0.25, power: 40 });
    expect(ringEffect(item({ slot: 'ring', rarity: 'rare', effect: 'chill', ilvl: 50 }), 10)).toEqual({ kind: 'chill', chance: 0.2, power: 15 });
  });

  it('the power change of putting an item on', () => {
    const b = build();
    const sword = item({ slot: 'weapon', ilvl: 5 });
    expect(gearPowerChange(b, sword)).toBeCloseTo(heroPower(heroStats({ ...b, gear: [sword, null, null, null, null, null, null, null] })) - heroPower(heroStats(b)), 12);
    expect(gearPowerChange(b, sword)).toBeGreaterThan(0);
    const worn = build({ gear: [sword, null, null, null, null, null, null, null] });
    expect(gearPowerChange(worn, sword)).toBe(0);
  });
});

describe('perks', () => {
  it('no choice gives no kit; rows apply in order', () => {
    expect(perkKit('mystic', [0, 0, 0, 0])).toBeNull();
    const kit = perkKit('guardian', [1, 0, 0, 1])!;
    expect(kit.every).toBe(2);
    expect(kit.rally.heal).toBeCloseTo(0.18 * 0.9, 12);
    expect(kit.rally.hit).toBe(0);
    expect(defaultKit.rally.heal).toBe(0.12);
  });

  it.each([
    ['knight', [2, 1, 1, 2], { strike: { pierce: 1, mult: 1.6, ward: 0.6 }, execute: 1.5, taken: 0.88 }],
    ['beast', [1, 2, 2, 1], { frenzy: { hits: 3, mult: 0.55 }, opener: true, crit: 0.08, pack: 0.05 }],
    ['mystic', [1, 2, 2, 2], { spark: { focus: true, mult: 1.9, surge: 12, crit: 2.4, siphon: 0.3 }, crit: 0.1 }],
    ['guardian', [2, 1, 2, 2], { rally: { heal: 0.09, hit: 1.1, pierce: 0.5, aegis: true, bless: 0.18 }, taken: 0.9, cover: 0.95 }],
  ] as const)('%s with %j', (cls, perks, expected) => {
    expect(perkKit(cls, perks)).toMatchObject(expected);
  });
});

describe('reserve floor and power', () => {
  it('lifts hp, atk and def to 0.8 of the party mean; leaves the rest', () => {
    const weak = { hp: 10, atk: 100, def: 1, spd: 7, crit: 0.3 };
    const party = [
      { hp: 100, atk: 10, def: 10, spd: 10, crit: 0 },
      { hp: 300, atk: 30, def: 20, spd: 10, crit: 0 },
    ];
    expect(reserveFloor(weak, party)).toEqual({ hp: 160, atk: 100, def: 12, spd: 7, crit: 0.3 });
    expect(reserveFloor(weak, [])).toEqual(weak);
  });

  it('power is sqrt(hp (atk + def)) sqrt(spd / 10), foes weighted by threat', () => {
    expect(heroPower({ hp: 100, atk: 20, def: 5, spd: 40, crit: 0 })).toBeCloseTo(100, 12);
    const foes = foesForStage(1);
    expect(foePower(foes)).toBeCloseTo(2 * 1.3 * heroPower(foes[0].stats), 9);
  });
});

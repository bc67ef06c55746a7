// Heroes as fighting numbers: classes, base stats, what the account, the book,
// care and gear add, ring hit effects, perks, the reserve's floor and power.
import { heroClassOf, type HeroClass } from '@shared/hero';
import type { FoeSpec, Stats } from './stages';
import { QuestTuning } from './tuning';
import { GEAR_SLOTS, RARITIES, type Gear, type GameView, type Item, type ItemEffect } from './types';

export type { HeroClass };

export const CLASS_SPECS: Readonly<Record<HeroClass, { special: string; hp: number; atk: number; def: number; spd: number; crit: number }>> = {
  knight: { special: 'Power Strike', hp: 120, atk: 14, def: 8, spd: 10, crit: 0.06 },
  beast: { special: 'Frenzy', hp: 95, atk: 17, def: 5, spd: 14, crit: 0.12 },
  guardian: { special: 'Rally', hp: 150, atk: 10, def: 12, spd: 8, crit: 0.04 },
  mystic: { special: 'Spark', hp: 85, atk: 15, def: 5, spd: 12, crit: 0.08 },
};

export const STAT_LABELS = ['HP', 'ATK', 'DEF', 'SPD'] as const;

/** A pet's hero class: by its kind when it says one, else by its key. */
export const classOf = (pet: { key: string; kind?: string | null; layout?: unknown }): HeroClass => heroClassOf(pet);

export interface Kit {
  every: number;
  strike: { mult: number; pierce: number; ward: number; cleave: number; heal: number };
  frenzy: { hits: number; mult: number; crit: number; drain: number; slow: number };
  rally: { heal: number; hit: number; pierce: number; aegis: boolean; bless: number; taunt: number };
  spark: { mult: number; focus: boolean; slow: number; burn: number; surge: number; crit: number; echo: number; siphon: number };
  execute: number;
  momentum: number;
  taken: number;
  guard: number;
  crit: number;
  pack: number;
  rage: number;
  thorns: number;
  cover: number;
  opener: boolean;
}

export const defaultKit: Readonly<Kit> = Object.freeze({
  every: 3,
  strike: { mult: 1.9, pierce: 0.5, ward: 0, cleave: 0, heal: 0 },
  frenzy: { hits: 2, mult: 0.75, crit: 1.6, drain: 0, slow: 0 },
  rally: { heal: 0.12, hit: 0.5, pierce: 0, aegis: false, bless: 0, taunt: 0 },
  spark: { mult: 0.6, focus: false, slow: 0, burn: 0, surge: 0, crit: 1.6, echo: 0, siphon: 0 },
  execute: 1,
  momentum: 0,
  taken: 1,
  guard: 1,
  crit: 0,
  pack: 0,
  rage: 1,
  thorns: 0,
  cover: 1,
  opener: false,
});

export function copyKit(kit: Readonly<Kit>): Kit {
  return { ...kit, strike: { ...kit.strike }, frenzy: { ...kit.frenzy }, rally: { ...kit.rally }, spark: { ...kit.spark } };
}

export interface Perk {
  id: string;
  name: string;
  blurb: string;
  apply(kit: Kit): void;
}

const perk = (id: string, name: string, blurb: string, apply: (kit: Kit) => void): Perk => ({ id, name, blurb, apply });

/** Four rows of two perks for each class; row r opens at the tier perkTiers[r]. */
export const PERKS: Readonly<Record<HeroClass, readonly (readonly [Perk, Perk])[]>> = {
  knight: [
    [
      perk('swift', 'Swift Strike', 'Power Strike every 2nd move instead of every 3rd, a little lighter (x1.6).', (k) => ((k.every = 2), (k.strike.mult = 1.6))),
      perk('sunder', 'Sunder', 'Power Strike ignores all armour (x1.6).', (k) => ((k.strike.pierce = 1), (k.strike.mult = 1.6))),
    ],
    [
      perk('wall', 'Shield Wall', 'After a Power Strike, the next blow on the Knight does 40% less damage.', (k) => (k.strike.ward = 0.6)),
      perk('cleave', 'Cleave', 'Power Strike also hits a second foe (x0.8).', (k) => (k.strike.cleave = 0.8)),
    ],
    [
      perk('executioner', 'Executioner', 'x1.5 damage to foes under 35% health.', (k) => (k.execute = 1.5)),
      perk('wind', 'Second Wind', 'Power Strike heals the Knight 8% of its health.', (k) => (k.strike.heal = 0.08)),
    ],
    [
      perk('momentum', 'Momentum', '+6% ATK for the rest of the fight with each Power Strike (up to 5).', (k) => (k.momentum = 0.06)),
      perk('bulwark', 'Bulwark', 'Takes 12% less damage.', (k) => (k.taken *= 0.88)),
    ],
  ],
  beast: [
    [
      perk('flurry', 'Flurry', 'Frenzy strikes three times (x0.55 each).', (k) => ((k.frenzy.hits = 3), (k.frenzy.mult = 0.55))),
      perk('maul', 'Maul', "Frenzy's critical hits deal x2.4 instead of x1.6.", (k) => (k.frenzy.crit = 2.4)),
    ],
    [
      perk('bloodlust', 'Bloodlust', 'Frenzy heals the Beast a quarter of the damage it deals.', (k) => (k.frenzy.drain = 0.25)),
      perk('pounce', 'Pounce', 'Starts the fight ready, with a Frenzy.', (k) => (k.opener = true)),
    ],
    [
      perk('hamstring', 'Hamstring', 'Each Frenzy hit slows its target a little.', (k) => (k.frenzy.slow = 15)),
      perk('savage', 'Savage', '+8% critical hit chance.', (k) => (k.crit += 0.08)),
    ],
    [
      perk('pack', 'Pack Hunter', '+5% ATK for each ally still standing.', (k) => (k.pack = 0.05)),
      perk('laststand', 'Last Stand', '+35% ATK below 40% health.', (k) => (k.rage = 1.35)),
    ],
  ],
  guardian: [
    [
      perk('mend', 'Mend', "Rally heals 18% instead of 12%, but doesn't hit.", (k) => ((k.rally.heal = 0.18), (k.rally.hit = 0))),
      perk('bash', 'Shield Bash', 'Rally heals 9%, and hits hard (x1.1, half armour).', (k) => ((k.rally.heal = 0.09), (k.rally.hit = 1.1), (k.rally.pierce = 0.5))),
    ],
    [
      perk('aegis', 'Aegis', 'Rally shields the most hurt ally from the next blow.', (k) => (k.rally.aegis = true)),
      perk('taunt', 'Taunt', "After a Rally, foes' next two single blows go for the Guardian.", (k) => (k.rally.taunt = 2)),
    ],
    [
      perk('thorns', 'Thorns', 'Deals back 10% of the damage it takes.', (k) => (k.thorns = 0.1)),
      perk('blessing', 'Blessing', 'Rally gives every ally +18% DEF for the fight (up to 3 times).', (k) => (k.rally.bless = 0.18)),
    ],
    [
      perk('devotion', 'Devotion', 'Rally every 2nd move instead of every 3rd, healing a little less.', (k) => ((k.every = 2), (k.rally.heal *= 0.9))),
      perk('stalwart', 'Stalwart', 'Takes 10% less damage; allies take 5% less while it stands.', (k) => ((k.taken *= 0.9), (k.cover = 0.95))),
    ],
  ],
  mystic: [
    [
      perk('focus', 'Focus', 'Spark hits only the toughest foe, much harder (x1.9).', (k) => ((k.spark.focus = true), (k.spark.mult = 1.9))),
      perk('nova', 'Frost Nova', 'Spark hits every foe a little lighter (x0.5) and slows them.', (k) => ((k.spark.mult = 0.5), (k.spark.slow = 20))),
    ],
    [
      perk('ignite', 'Ignite', 'Spark sets its targets alight (20% of the hit, twice).', (k) => (k.spark.burn = 0.2)),
      perk('surge', 'Arcane Surge', "Spark hurries every ally's next move.", (k) => (k.spark.surge = 12)),
    ],
    [
      perk('manashield', 'Mana Shield', 'Takes 20% less damage while above half health.', (k) => (k.guard = 0.8)),
      perk('overload', 'Overload', "+10% critical hit chance, and Spark's critical hits deal x2.4 instead of x1.6.", (k) => ((k.crit += 0.1), (k.spark.crit = 2.4))),
    ],
    [
      perk('echo', 'Echo', 'Spark has a 35% chance to go off twice.', (k) => (k.spark.echo = 0.35)),
      perk('siphon', 'Siphon', 'Spark heals the most hurt ally 30% of its damage.', (k) => (k.spark.siphon = 0.3)),
    ],
  ],
};

/** The kit of a hero's chosen perks, rows in order; none when no row has a choice. */
export function perkKit(cls: HeroClass, perks: readonly number[]): Kit | null {
  if (!perks.some((p) => p === 1 || p === 2)) return null;
  const kit = copyKit(defaultKit);
  PERKS[cls].forEach((row, r) => {
    const choice = perks[r];
    if (choice === 1 || choice === 2) row[choice - 1].apply(kit);
  });
  return kit;
}

/** The chosen perks, in row order. */
export function chosenPerks(cls: HeroClass, perks: readonly number[]): Perk[] {
  const out: Perk[] = [];
  PERKS[cls].forEach((row, r) => {
    const choice = perks[r];
    if (choice === 1 || choice === 2) out.push(row[choice - 1]);
  });
  return out;
}

export function heroBaseStats(cls: HeroClass, level: number, train: readonly number[], tier = 0, stars = 0): Stats {
  const base = CLASS_SPECS[cls];
  const m = 1.08 ** (level - 1) * 1.6 ** tier * (1 + 0.1 * stars);
  const t = (i: number) => 1.05 ** (train[i] ?? 0);
  return {
    hp: base.hp * m * t(0),
    atk: base.atk * m * t(1),
    def: base.def * m * t(2),
    spd: (base.spd + 0.5 * tier) * t(3),
    crit: base.crit,
  };
}

export interface HeroBuild {
  cls: HeroClass;
  level: number;
  tier: number;
  train: number[];
  stars: number;
  bonus: number;
  gear: (Item | null)[];
  frontier: number;
  perks: number[];
}

export function heroBonus(view: GameView, petKey: string): number {
  return view.account.bonus + view.bookBonus + (view.heroes[petKey]?.careBuff ?? 0);
}

export function gearList(gear: Partial<Gear> | null | undefined): (Item | null)[] {
  return GEAR_SLOTS.map((slot) => gear?.[slot] ?? null);
}

export function heroBuild(view: GameView, petKey: string, cls: HeroClass): HeroBuild | null {
  const hero = view.heroes[petKey];
  if (!hero) return null;
  return {
    cls,
    level: hero.level,
    tier: hero.tier,
    train: [...hero.train],
    stars: view.stars,
    bonus: heroBonus(view, petKey),
    gear: gearList(hero.gear),
    frontier: view.cleared,
    perks: [...hero.perks],
  };
}

/** Weapon kinds in the order base % 16 picks them. */
export const WEAPON_KINDS = [
  'rapier', 'sword', 'greatsword', 'katana', 'scimitar', 'spear', 'staff', 'trident',
  'axe', 'mace', 'knife', 'cleaver', 'scythe', 'sickle', 'nunchaku', 'hammer',
] as const;
export type WeaponKind = (typeof WEAPON_KINDS)[number];

const LIGHTNESS: Partial<Record<WeaponKind, number>> = { rapier: 0.2, katana: 0.2, knife: 0.2, scimitar: 0.1, sickle: 0.1, nunchaku: 0.1 };
const SLOT_SHARES: Readonly<Record<string, readonly [number, number, number]>> = {
  weapon: [0, 0.07, 0],
  helmet: [0.025, 0, 0.025],
  armor: [0.035, 0, 0.03],
  pants: [0.02, 0, 0.015],
  gloves: [0, 0.03, 0.01],
  boots: [0.01, 0, 0],
  necklace: [0.01, 0.015, 0],
  ring: [0.01, 0.015, 0],
};
const RARITY_MULT = [1, 1.25, 1.55, 1.9, 2.3];

export const weaponKind = (item: Pick<Item, 'base'>): WeaponKind => WEAPON_KINDS[item.base % 16];
export const rarityIndex = (item: Pick<Item, 'rarity'>): number => Math.max(0, RARITIES.indexOf(item.rarity));

/** The level an item counts as: never more than a few stages beyond the frontier. */
export function effectiveIlvl(item: Pick<Item, 'ilvl'>, frontier: number): number {
  return Math.min(item.ilvl, frontier + QuestTuning.gearSync);
}

export function itemStats(item: Item, frontier: number): Stats {
  const L = effectiveIlvl(item, frontier);
  const g = 1.1 ** L;
  const r = RARITY_MULT[rarityIndex(item)];
  const q = 0.9 + (0.2 * item.quality) / 100;
  const [sh, sa, sd] = SLOT_SHARES[item.slot] ?? [0, 0, 0];
  const out: Stats = { hp: sh * r * q * 88 * g, atk: sa * r * q * 10 * g, def: sd * r * q * 6 * g, spd: 0, crit: 0 };
  const s = item.rarity === 'legendary' ? 2 : item.rarity === 'epic' ? 1 : 0;
  switch (item.slot) {
    case 'weapon': {
      const light = LIGHTNESS[weaponKind(item)] ?? 0;
      out.atk *= 1 - light;
      out.crit = light * 0.14 + 0.01 * s;
      break;
    }
    case 'gloves':
      out.crit = 0.01 * s;
      break;
    case 'boots':
      out.spd = 0.3 * s;
      break;
    case 'ring':
      out.crit = 0.01 * rarityIndex(item);
      break;
  }
  return out;
}

export function gearTotals(items: readonly (Item | null)[], frontier: number): Stats {
  const sum: Stats = { hp: 0, atk: 0, def: 0, spd: 0, crit: 0 };
  for (const item of items) {
    if (!item) continue;
    const s = itemStats(item, frontier);
    sum.hp += s.hp;
    sum.atk += s.atk;
    sum.def += s.def;
    sum.spd += s.spd;
    sum.crit += s.crit;
  }
  return sum;
}

export interface OnHitEffect {
  kind: ItemEffect;
  chance: number;
  power: number;
}

const RING_EFFECTS: Readonly<Record<ItemEffect, { chance: readonly number[]; power: readonly number[] }>> = {
  burn: { chance: [0.2, 0.25, 0.3], power: [0.3, 0.32, 0.35] },
  leech: { chance: [1, 1, 1], power: [0.14, 0.16, 0.18] },
  chill: { chance: [0.2, 0.23, 0.26], power: [15, 17, 19] },
  stun: { chance: [0.05, 0.065, 0.08], power: [40, 40, 40] },
};

export function ringFalloff(item: Pick<Item, 'ilvl'>, frontier: number): number {
  return Math.min(1, Math.max(0.25, 1 - (frontier - item.ilvl) / 40));
}

export function ringEffect(item: Item | null | undefined, frontier: number): OnHitEffect | null {
  if (!item?.effect || !(item.effect in RING_EFFECTS)) return null;
  const tier = Math.max(0, rarityIndex(item) - 2);
  const f = ringFalloff(item, frontier);
  const spec = RING_EFFECTS[item.effect];
  if (item.effect === 'leech') return { kind: 'leech', chance: 1, power: spec.power[tier] * f };
  return { kind: item.effect, chance: spec.chance[tier] * f, power: spec.power[tier] };
}

export function heroStats(build: HeroBuild): Stats {
  const b = heroBaseStats(build.cls, build.level, build.train, build.tier, build.stars);
  const k = 1 + build.bonus;
  const gear = gearTotals(build.gear, build.frontier);
  return {
    hp: b.hp * k + gear.hp,
    atk: b.atk * k + gear.atk,
    def: b.def * k + gear.def,
    spd: b.spd + gear.spd,
    crit: b.crit + gear.crit,
  };
}

export function heroPower(stats: Stats): number {
  return Math.sqrt(stats.hp * (stats.atk + stats.def)) * Math.sqrt(stats.spd / 10);
}

/** How much stronger (or weaker) a hero gets by putting the item on. */
export function gearPowerChange(build: HeroBuild, item: Item): number {
  const index = GEAR_SLOTS.indexOf(item.slot);
  const gear = [...build.gear];
  gear[index] = item;
  return heroPower(heroStats({ ...build, gear })) - heroPower(heroStats(build));
}

/** The reserve is never much weaker than the party it joins. */
export function reserveFloor(stats: Stats, partyStats: readonly Stats[]): Stats {
  if (partyStats.length === 0) return { ...stats };
  const mean = (key: 'hp' | 'atk' | 'def') => partyStats.reduce((sum, s) => sum + s[key], 0) / partyStats.length;
  return {
    ...stats,
    hp: Math.max(stats.hp, 0.8 * mean('hp')),
    atk: Math.max(stats.atk, 0.8 * mean('atk')),
    def: Math.max(stats.def, 0.8 * mean('def')),
  };
}

export function partyPower(stats: readonly Stats[]): number {
  return stats.reduce((sum, s) => sum + heroPower(s), 0);
}

export function foePower(foes: readonly FoeSpec[]): number {
  return foes.reduce((sum, f) => sum + heroPower(f.stats) * f.threat, 0);
}

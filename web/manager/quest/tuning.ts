// The game's economy as the page sees it: the shared constants, the unlock
// table, reference results of the back end's formulas, and the names, colours
// and icons of rarities, slots, items, ring effects, hit effects, hats and tiers.
import { tierColour, tierName } from '@shared/hero';
import { isBossStage } from './stages';
import type { GameView, GearSlot, Item, ItemEffect, Rarity } from './types';

export { tierColour, tierName };

export const QuestTuning = {
  accountBonus: 0.0025,
  bagSize: 20,
  bagStep: 5,
  bookBonus: 0.001,
  bookKinds: 33,
  bookRanks: [10, 100, 1000],
  bossMult: 2,
  bountySlots: 3,
  careHappy: 0.03,
  careHeart: 0.01,
  dropBoss: 0.5,
  dropBossFirst: 1,
  dropFirst: 0.08,
  dropLucky: 0.3,
  dropReplay: 0.015,
  earnerWeights: [1.5, 1, 0.5],
  evolveCost: 3,
  firstClear: 14,
  gearSync: 5,
  idleBase: 36,
  idleStep: 5,
  itemPrice: 20,
  levelBase: 300,
  levelGrowth: 1.135,
  levelsPerTier: 20,
  luckyEvery: 12,
  luckyMult: 20,
  paceMin: 0.2,
  paceSecs: 6,
  perkTiers: [1, 2, 4, 6],
  rarityBoss: [0, 500, 350, 125, 25],
  rarityMimic: [300, 400, 220, 65, 15],
  rarityNormal: [600, 270, 100, 26, 4],
  rarityPrice: [1, 2.2, 5, 12, 30],
  rarityStock: [500, 330, 150, 18, 2],
  rebirthAt: 60,
  replay: 0.5,
  rerollCost: 15,
  rerollGrowth: 2,
  rewardGrowth: 1.07,
  sellRatio: 0.25,
  shopSecs: 14400,
  shopSlots: 4,
  slotWeights: [20, 12, 14, 12, 10, 10, 10, 12],
  starBonus: 0.1,
  starEvery: 5,
  starOffset: 45,
  startGold: 1000,
  trainCost: 3,
  trainLevels: 4,
  treasureMinutes: 5,
  treasurePerMin: 0.125,
  treasureSecs: 180,
  xpBase: 25,
  xpStep: 15,
  xpBoss: 3,
  xpFirst: 4,
  xpLucky: 3,
  xpWin: 1,
  /** The unlock table, in the order the back end reads it. */
  milestones: [
    { id: 'shop', level: 2 },
    { id: 'bounties', level: 3 },
    { id: 'fx:splash', level: 4 },
    { id: 'fx:fire', level: 4 },
    { id: 'bag', level: 5 },
    { id: 'reroll', level: 6 },
    { id: 'reserve', level: 8 },
    { id: 'stock:epic', level: 10 },
    { id: 'fx:wind', level: 10 },
    { id: 'bag', level: 12 },
    { id: 'shop-slot', level: 12 },
    { id: 'fx:spikes', level: 15 },
    { id: 'fx:bolt', level: 15 },
    { id: 'shop-slot', level: 18 },
    { id: 'stock:legendary', level: 20 },
    { id: 'bag', level: 20 },
    { id: 'bag', level: 20 },
    { id: 'fx:explosion', level: 20 },
    { id: 'fx:hearts', level: 25 },
    { id: 'fx:portal', level: 25 },
  ] as readonly { id: string; level: number }[],
  /** What the back end's formulas give for fixed inputs; kept for checking, not used at run time. */
  golden: {
    accountBonus12: 0.0275,
    evolveCost2: 1581241.9940486352,
    firstClear59: 54588.78341047644,
    idleRate63Stars4: 2920.499912460489,
    itemPrice40Rare2Stars: 64689.657865374036,
    levelCost60: 527080.6646828784,
    levelOf1000: [11, 75, 175] as readonly number[],
    levels10From37: 540509.2351059881,
    replay33Lucky: 4028.5467738264197,
    starGain87: 8,
    trainCost6: 18799.365264567987,
    xpToNext7: 115,
  },
} as const;

/** x to a whole power by repeated squaring, the way the back end takes it. */
export function powInt(x: number, n: number): number {
  let r = 1;
  let b = x;
  let e = Math.max(0, Math.floor(n));
  while (e > 0) {
    if (e & 1) r *= b;
    b *= b;
    e = Math.floor(e / 2);
  }
  return r;
}

export const starMult = (stars: number): number => 1 + QuestTuning.starBonus * stars;

/** The gold of one win as the tab shows it. */
export function stageReward(stage: number, firstClear: boolean, lucky = false, pace = 1, stars = 0): number {
  const t = QuestTuning;
  let a = t.idleBase * powInt(t.rewardGrowth, stage) * starMult(stars);
  if (isBossStage(stage)) a *= t.bossMult;
  if (firstClear) return a * t.firstClear;
  return a * t.replay * pace * (lucky ? t.luckyMult : 1);
}

/** Account level, experience into it and what it needs, from a total. */
export function accountLevelOf(xp: number): [number, number, number] {
  let level = 1;
  let left = xp;
  for (;;) {
    const need = QuestTuning.xpBase + QuestTuning.xpStep * (level - 1);
    if (left < need) return [level, left, need];
    left -= need;
    level += 1;
  }
}

export function isUnlocked(view: Pick<GameView, 'account'>, id: string): boolean {
  return QuestTuning.milestones.some((m) => m.id === id && m.level <= view.account.level);
}

export function unlockLevel(id: string): number {
  return QuestTuning.milestones.find((m) => m.id === id)?.level ?? 0;
}

// ---- hit effects, hats, unlock labels ----

export interface HitEffect {
  id: string;
  name: string;
  animation: string;
  glow: boolean;
  fps: number;
  anchor: 'centre' | 'bottom';
  sound: string;
}

export const HIT_EFFECTS: readonly HitEffect[] = [
  { id: 'splash', name: 'Splash', animation: 'splash', glow: false, fps: 22, anchor: 'centre', sound: 'water' },
  { id: 'fire', name: 'Flame', animation: 'fire', glow: false, fps: 22, anchor: 'centre', sound: 'fire' },
  { id: 'wind', name: 'Gust', animation: 'wind', glow: false, fps: 26, anchor: 'centre', sound: 'wind' },
  { id: 'spikes', name: 'Spikes', animation: 'spikes', glow: false, fps: 28, anchor: 'bottom', sound: 'earth' },
  { id: 'bolt', name: 'Lightning', animation: 'bolt_2', glow: true, fps: 0, anchor: 'centre', sound: 'thunder' },
  { id: 'explosion', name: 'Blast', animation: 'explosion', glow: false, fps: 24, anchor: 'centre', sound: 'blast' },
  { id: 'hearts', name: 'Hearts', animation: 'heart', glow: true, fps: 0, anchor: 'centre', sound: 'sparkle' },
  { id: 'portal', name: 'Rift', animation: 'portal', glow: false, fps: 18, anchor: 'centre', sound: 'rift' },
];

export const hitEffect = (id: string | null | undefined): HitEffect | null => HIT_EFFECTS.find((e) => e.id === id) ?? null;

export const HAT_NAMES: Readonly<Record<string, string>> = {
  flower: 'Flower Crown',
  leaf: 'Leaf Cap',
  miner: "Miner's Helmet",
  sunhat: 'Sun Hat',
  beanie: 'Beanie',
  lily: 'Lily Pad',
  pumpkin: 'Pumpkin Cap',
  flame: 'Flame Crown',
  crown: 'Rebirth Crown',
};

export const hatName = (id: string): string => HAT_NAMES[id] ?? id;

const UNLOCK_LABELS: Readonly<Record<string, string>> = {
  shop: 'The shopkeeper',
  bag: 'More room in the bag',
  reroll: 'Restocking the shop early',
  'shop-slot': 'Another shop shelf',
  'stock:epic': 'Epic gear in the shop',
  'stock:legendary': 'Legendary gear in the shop',
  reserve: 'A reserve hero',
  bounties: 'The bounty board',
};

export function unlockLabel(id: string): string {
  if (id.startsWith('fx:')) {
    const effect = hitEffect(id.slice(3));
    return effect ? `${effect.name} hit effect` : id;
  }
  return UNLOCK_LABELS[id] ?? id;
}

export function unlockLadder(): { level: number; names: string[] }[] {
  const groups: { level: number; names: string[] }[] = [];
  for (const row of QuestTuning.milestones) {
    const label = unlockLabel(row.id);
    const last = groups[groups.length - 1];
    if (last && last.level === row.level) {
      if (!last.names.includes(label)) last.names.push(label);
    } else groups.push({ level: row.level, names: [label] });
  }
  return groups;
}

export function bookRank(kills: number): number {
  return QuestTuning.bookRanks.filter((t) => t <= kills).length;
}

/** The kill counts that bound the bar to the next rank (null at the top rank). */
export function bookRankSpan(kills: number): [number, number] | null {
  const rank = bookRank(kills);
  if (rank >= QuestTuning.bookRanks.length) return null;
  return [rank === 0 ? 0 : QuestTuning.bookRanks[rank - 1], QuestTuning.bookRanks[rank]];
}

export function bookTotalRank(book: Readonly<Record<string, number>>): number {
  return Object.values(book).reduce((sum, kills) => sum + bookRank(kills), 0);
}

/** A bonus as a percentage with at most two decimals: 0.0025 is "0.25%". */
export function percentText(value: number): string {
  return `${Number((value * 100).toFixed(2))}%`;
}

// ---- rarities, slots and items ----

export interface RaritySpec {
  id: Rarity;
  name: string;
  colour: string;
  letter: string;
  metal: 'iron' | 'steel' | 'bronze' | 'gold';
  looks: readonly number[];
  weaponWord: string;
  materialWord: string;
}

export const RARITY_SPECS: Readonly<Record<Rarity, RaritySpec>> = {
  common: { id: 'common', name: 'Common', colour: '#cbdbfc', letter: 'a', metal: 'iron', looks: [0], weaponWord: 'Iron', materialWord: 'Leather' },
  uncommon: { id: 'uncommon', name: 'Uncommon', colour: '#99e550', letter: 'b', metal: 'steel', looks: [0, 1], weaponWord: 'Steel', materialWord: 'Silver' },
  rare: { id: 'rare', name: 'Rare', colour: '#5fcde4', letter: 'c', metal: 'steel', looks: [1, 2], weaponWord: "Knight's", materialWord: 'Azure' },
  epic: { id: 'epic', name: 'Epic', colour: '#d77bba', letter: 'e', metal: 'bronze', looks: [1, 2], weaponWord: 'Ember', materialWord: 'Crimson' },
  legendary: { id: 'legendary', name: 'Legendary', colour: '#df7126', letter: 'd', metal: 'gold', looks: [2], weaponWord: 'Golden', materialWord: 'Golden' },
};

export const rarityOf = (rarity: string): RaritySpec => RARITY_SPECS[rarity as Rarity] ?? RARITY_SPECS.common;

export const SLOT_NAMES: Readonly<Record<GearSlot, string>> = {
  weapon: 'Weapon',
  helmet: 'Helmet',
  armor: 'Armour',
  pants: 'Pants',
  gloves: 'Gloves',
  boots: 'Boots',
  necklace: 'Necklace',
  ring: 'Ring',
};

export type BagFilter = 'all' | 'weapons' | 'armour' | 'jewellery';

export const BAG_FILTERS: readonly { id: BagFilter; name: string; slots: readonly GearSlot[] }[] = [
  { id: 'all', name: 'All', slots: ['weapon', 'helmet', 'armor', 'pants', 'gloves', 'boots', 'necklace', 'ring'] },
  { id: 'weapons', name: 'Weapons', slots: ['weapon'] },
  { id: 'armour', name: 'Armour', slots: ['helmet', 'armor', 'pants', 'gloves', 'boots'] },
  { id: 'jewellery', name: 'Jewellery', slots: ['necklace', 'ring'] },
];

const ITEM_BASES: Readonly<Partial<Record<GearSlot, readonly (readonly [string, string])[]>>> = {
  helmet: [
    ['helmet_01', 'Visor Helm'],
    ['helmet_02', 'Horned Helm'],
    ['hat_01', 'Wizard Hat'],
  ],
  armor: [['armor_01', 'Armour']],
  pants: [
    ['pants_01', 'Trousers'],
    ['pants_02', 'Shorts'],
  ],
  gloves: [['gloves_01', 'Gauntlets']],
  boots: [['boots_01', 'Boots']],
  necklace: [
    ['necklace_01', 'Pendant'],
    ['necklace_02', 'Amulet'],
    ['necklace_03', 'Talisman'],
  ],
};

const WEAPON_KIND_LIST = ['rapier', 'sword', 'greatsword', 'katana', 'scimitar', 'spear', 'staff', 'trident', 'axe', 'mace', 'knife', 'cleaver', 'scythe', 'sickle', 'nunchaku', 'hammer'];
const WEAPON_NAMES = ['Rapier', 'Sword', 'Greatsword', 'Katana', 'Scimitar', 'Spear', 'Staff', 'Trident', 'Battle Axe', 'Mace', 'Dagger', 'Cleaver', 'Scythe', 'Sickle', 'Nunchaku', 'War Hammer'];

export interface RingEffectSpec {
  name: string;
  suffix: string;
  gem: string;
  letter: string;
  colour: string;
  blurb: string;
}

export const RING_EFFECT_SPECS: Readonly<Record<ItemEffect, RingEffectSpec>> = {
  burn: { name: 'Burn', suffix: 'of Embers', gem: 'Ruby Ring', letter: 'd', colour: '#df7126', blurb: 'Hits may set the target alight: it burns when it next acts, twice.' },
  leech: { name: 'Leech', suffix: 'of the Leech', gem: 'Emerald Ring', letter: 'a', colour: '#99e550', blurb: 'Heals the wearer by part of every hit.' },
  chill: { name: 'Chill', suffix: 'of Frost', gem: 'Sapphire Ring', letter: 'c', colour: '#5fcde4', blurb: 'Hits may chill the target, slowing its next move.' },
  stun: { name: 'Stun', suffix: 'of Thunder', gem: 'Moonstone Ring', letter: 'e', colour: '#fbf236', blurb: 'Hits may stun the target, knocking its next move right back (half as often on bosses).' },
};

const rarityRank = (r: Rarity) => ['common', 'uncommon', 'rare', 'epic', 'legendary'].indexOf(r);

export function weaponLook(item: Pick<Item, 'base' | 'rarity'>): { kind: string; look: number; row: number } {
  const looks = rarityOf(item.rarity).looks;
  return {
    kind: WEAPON_KIND_LIST[item.base % 16],
    look: looks[Math.floor(item.base / 16) % looks.length],
    row: Math.floor((item.base * 7) / 16) % 10,
  };
}

function ringParts(item: Pick<Item, 'rarity' | 'effect'>): { name: string; icon: string } {
  if (item.rarity === 'common') return { name: 'Copper Ring', icon: 'ring_01a' };
  if (item.rarity === 'uncommon') return { name: 'Silver Ring', icon: 'ring_01b' };
  const effect = item.effect ? RING_EFFECT_SPECS[item.effect] : undefined;
  if (!effect) return { name: 'Gold Ring', icon: 'ring_01d' };
  const legendary = item.rarity === 'legendary';
  return {
    name: `${legendary ? 'Royal ' : ''}${effect.gem} ${effect.suffix}`,
    icon: `${legendary ? 'ring_03' : 'ring_02'}${effect.letter}`,
  };
}

function baseOf(item: Pick<Item, 'slot' | 'base'>): readonly [string, string] {
  const bases = ITEM_BASES[item.slot] ?? [['armor_01', 'Armour']];
  return bases[item.base % bases.length];
}

export function itemName(item: Pick<Item, 'slot' | 'rarity' | 'base' | 'effect'>): string {
  const rarity = rarityOf(item.rarity);
  if (item.slot === 'weapon') return `${rarity.weaponWord} ${WEAPON_NAMES[item.base % 16]}`;
  if (item.slot === 'ring') return ringParts(item).name;
  return `${rarity.materialWord} ${baseOf(item)[1]}`;
}

/** The name as messages give it: rare and better items carry their rarity in front. */
export function itemMessageName(item: Pick<Item, 'slot' | 'rarity' | 'base' | 'effect'>): string {
  const name = itemName(item);
  return rarityRank(item.rarity) >= 2 ? `${rarityOf(item.rarity).name} ${name}` : name;
}

/** Rectangles [x, y, w, h] of the named icons in the items atlas. */
export const NAMED_ICONS: Readonly<Record<string, readonly [number, number, number, number]>> = (() => {
  const out: Record<string, [number, number, number, number]> = {};
  const letters = ['a', 'b', 'c', 'd', 'e'];
  const small = ['armor_01', 'helmet_01', 'helmet_02', 'hat_01', 'gloves_01', 'boots_01', 'necklace_01', 'necklace_02', 'necklace_03'];
  let i = 0;
  for (const base of small) for (const l of letters) out[base + l] = [17 * i++, 640, 16, 16];
  i = 0;
  for (const base of ['ring_01', 'ring_02', 'ring_03']) for (const l of letters) out[base + l] = [17 * i++, 657, 16, 16];
  i = 0;
  for (const base of ['pants_01', 'pants_02']) for (const l of letters) out[base + l] = [255 + 33 * i++, 657, 32, 32];
  ['fx_burn', 'fx_stun', 'fx_leech', 'fx_chill'].forEach((id, k) => (out[id] = [585 + 33 * k, 657, 32, 32]));
  return out;
})();

const QUADRANTS: Readonly<Record<RaritySpec['metal'], readonly [number, number]>> = {
  iron: [0, 0],
  steel: [384, 0],
  bronze: [0, 320],
  gold: [384, 320],
};

export function itemIconName(item: Pick<Item, 'slot' | 'rarity' | 'base' | 'effect'>): string | null {
  if (item.slot === 'weapon') return null;
  if (item.slot === 'ring') return ringParts(item).icon;
  return baseOf(item)[0] + rarityOf(item.rarity).letter;
}

export function itemIcon(item: Pick<Item, 'slot' | 'rarity' | 'base' | 'effect'>): readonly [number, number, number, number] {
  if (item.slot === 'weapon') {
    const { kind, look, row } = weaponLook(item);
    const [qx, qy] = QUADRANTS[rarityOf(item.rarity).metal];
    const i = WEAPON_KIND_LIST.indexOf(kind);
    return [qx + ((i % 8) * 3 + look) * 16, qy + (Math.floor(i / 8) * 10 + row) * 16, 16, 16];
  }
  return NAMED_ICONS[itemIconName(item)!] ?? NAMED_ICONS.armor_01a;
}

export function emptySlotIcon(slot: GearSlot): readonly [number, number, number, number] {
  if (slot === 'weapon') return [16, 0, 16, 16];
  if (slot === 'ring') return NAMED_ICONS.ring_01a;
  return NAMED_ICONS[`${ITEM_BASES[slot]![0][0]}a`];
}

export function effectLine(effect: { kind: ItemEffect; chance: number; power: number }): string {
  const pct = (v: number) => `${Math.round(v * 100)}%`;
  switch (effect.kind) {
    case 'burn':
      return `${pct(effect.chance)} chance to burn for ${pct(effect.power)} of the hit, twice`;
    case 'leech':
      return `Heals ${pct(effect.power)} of damage dealt`;
    case 'chill':
      return `${pct(effect.chance)} chance to chill (−${Math.round(effect.power)}% of a move)`;
    case 'stun':
      return `${pct(effect.chance)} chance to stun`;
  }
}

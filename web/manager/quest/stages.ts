// The stage model: which foes stand on every stage, how strong they are and
// what they are called. Eight regions of five stages make a loop of 40; every
// later loop comes back with a theme, affixes and rare monsters.

export type Backdrop = 'meadow' | 'wood' | 'crypt' | 'warcamp' | 'frozen' | 'mire' | 'hollow' | 'pit';

export interface RegionSpec {
  name: string;
  foes: readonly [string, string, string];
  bossKind: string;
  bossName: string;
  backdrop: Backdrop;
  sky: readonly [string, string];
  ground: readonly [string, string];
}

export const REGIONS: readonly RegionSpec[] = [
  { name: 'Goblin Meadow', foes: ['goblin', 'goblin', 'slime'], bossKind: 'goblin', bossName: 'Goblin King', backdrop: 'meadow', sky: ['#8fd3ff', '#cfefff'], ground: ['#6abe30', '#4b8e27'] },
  { name: 'Elven Wood', foes: ['elf_m', 'elf_f', 'elf_m'], bossKind: 'elf_f', bossName: 'Elf Queen', backdrop: 'wood', sky: ['#2e4f45', '#5d8f75'], ground: ['#37946e', '#245c45'] },
  { name: 'Bone Crypt', foes: ['skeleton', 'zombie', 'skeleton'], bossKind: 'necromancer', bossName: 'The Necromancer', backdrop: 'crypt', sky: ['#241d3a', '#3f3563'], ground: ['#595652', '#3c3b3a'] },
  { name: 'Orc Warcamp', foes: ['orc', 'masked_orc', 'orc_shaman'], bossKind: 'ogre', bossName: 'Ogre Warlord', backdrop: 'warcamp', sky: ['#3a2a22', '#6b4a33'], ground: ['#8f563b', '#5e3a28'] },
  { name: 'Frozen Graves', foes: ['ice_zombie', 'tiny_zombie', 'ice_zombie'], bossKind: 'big_zombie', bossName: 'The Frozen Hulk', backdrop: 'frozen', sky: ['#9fb6d6', '#e0ecf7'], ground: ['#cbdbfc', '#9badb7'] },
  { name: 'Mossy Mire', foes: ['muddy', 'tiny_slug', 'slug'], bossKind: 'slug', bossName: 'Slug Queen', backdrop: 'mire', sky: ['#3b4a2a', '#6f7f4a'], ground: ['#5b6b2f', '#3f4a22'] },
  { name: 'Pumpkin Hollow', foes: ['pumpkin_dude', 'doc', 'pumpkin_dude'], bossKind: 'pumpkin_dude', bossName: 'Pumpkin King', backdrop: 'hollow', sky: ['#2a1f45', '#8a4f5f'], ground: ['#4f3b2a', '#35271c'] },
  { name: 'Demon Pit', foes: ['imp', 'chort', 'wogol'], bossKind: 'big_demon', bossName: 'Demon Lord', backdrop: 'pit', sky: ['#3a1d1d', '#7a2f22'], ground: ['#ac3232', '#6b1f1f'] },
];

export interface LoopTheme {
  name: string;
  tint: string;
  glow: string;
  wash: string;
}

const THEMES: readonly LoopTheme[] = [
  { name: 'Shadow', tint: 'rgba(38,22,70,0.72)', glow: 'rgba(203,160,255,0.9)', wash: 'rgba(80,50,150,0.24)' },
  { name: 'Ember', tint: 'rgba(120,30,10,0.6)', glow: 'rgba(255,150,60,0.9)', wash: 'rgba(200,70,20,0.2)' },
  { name: 'Frost', tint: 'rgba(40,90,150,0.6)', glow: 'rgba(170,230,255,0.9)', wash: 'rgba(120,190,255,0.24)' },
  { name: 'Void', tint: 'rgba(10,8,20,0.82)', glow: 'rgba(120,255,220,0.8)', wash: 'rgba(20,10,40,0.34)' },
  { name: 'Gilded', tint: 'rgba(170,120,20,0.55)', glow: 'rgba(255,230,120,0.95)', wash: 'rgba(255,200,60,0.16)' },
];

export type AffixId = 'armored' | 'swift' | 'vampiric' | 'fierce' | 'giant' | 'shielded';

export interface Affix {
  id: AffixId;
  name: string;
  blurb: string;
  hp: number;
  atk: number;
  def: number;
  spd: number;
}

export const AFFIXES: Readonly<Record<AffixId, Affix>> = {
  armored: { id: 'armored', name: 'Armored', blurb: 'Triple defence, less health. Power Strike pierces armour.', hp: 0.8, atk: 1, def: 3, spd: 1 },
  swift: { id: 'swift', name: 'Swift', blurb: 'Acts 30% more often, less health.', hp: 0.8, atk: 1, def: 1, spd: 1.3 },
  vampiric: { id: 'vampiric', name: 'Vampiric', blurb: 'Heals a quarter of the damage it deals.', hp: 1, atk: 0.9, def: 1, spd: 1 },
  fierce: { id: 'fierce', name: 'Fierce', blurb: 'Hits much harder, but is frail.', hp: 0.75, atk: 1.35, def: 1, spd: 1 },
  giant: { id: 'giant', name: 'Giant', blurb: 'Huge and hardy, but slow and clumsy.', hp: 1.8, atk: 0.8, def: 1, spd: 0.8 },
  shielded: { id: 'shielded', name: 'Shielded', blurb: 'The first hit on each one is blocked.', hp: 0.85, atk: 1, def: 1, spd: 1 },
};

const MONSTER_NAMES: Readonly<Record<string, string>> = {
  goblin: 'Goblin',
  slime: 'Swamp Slime',
  elf_m: 'Elf Ranger',
  elf_f: 'Elf Mystic',
  skeleton: 'Skeleton',
  zombie: 'Zombie',
  tiny_zombie: 'Ghoul',
  necromancer: 'Necromancer',
  orc: 'Orc Warrior',
  masked_orc: 'Masked Orc',
  orc_shaman: 'Orc Shaman',
  ogre: 'Ogre',
  ice_zombie: 'Ice Zombie',
  big_zombie: 'Hulk',
  muddy: 'Mudling',
  slug: 'Bog Slug',
  tiny_slug: 'Sluglet',
  pumpkin_dude: 'Pumpkin Head',
  doc: 'Plague Doctor',
  imp: 'Imp',
  chort: 'Chort',
  wogol: 'Wogol',
  big_demon: 'Demon',
  mimic: 'Mimic',
  dragon: 'Elder Dragon',
};

/** Rare monsters by base kind, in the order the stage hash picks them. */
export const RARES: readonly (readonly [string, string])[] = [
  ['batilisk', 'Batilisk'],
  ['bogslime', 'Bogslime'],
  ['wisp', 'Wisp'],
  ['spear_goblin', 'Goblin Spearman'],
  ['lizard_monk', 'Lizard Monk'],
  ['minotaur', 'Minotaur'],
  ['orc_archer', 'Orc Archer'],
  ['bone_squire', 'Bone Squire'],
];
const RARE_NAMES: Readonly<Record<string, string>> = Object.fromEntries(RARES);

/** Every kind of the monster book, in book order. */
export const BOOK_KINDS: readonly string[] = (() => {
  const kinds: string[] = [];
  for (const region of REGIONS)
    for (const kind of [...region.foes, region.bossKind]) if (!kinds.includes(kind)) kinds.push(kind);
  return [...kinds, 'mimic', ...RARES.map(([kind]) => kind), 'dragon'];
})();

/** Drops one trailing underscore and digit: the look of a rare monster. */
export function baseKind(kind: string): string {
  return /_\d$/.test(kind) ? kind.slice(0, -2) : kind;
}

export function monsterName(kind: string): string {
  return MONSTER_NAMES[kind] ?? RARE_NAMES[baseKind(kind)] ?? kind;
}

/** The home region of a book kind (rare monsters and the dragon have none). */
export function homeRegion(kind: string): RegionSpec | null {
  return REGIONS.find((r) => r.foes.includes(kind) || r.bossKind === kind) ?? null;
}

export function stageHash(stage: number): number {
  let h = Math.imul(stage + 374761393, 668265263);
  h = Math.imul(h ^ (h >>> 13), 3266489917);
  return (h ^ (h >>> 16)) >>> 0;
}

export const loopOf = (stage: number): number => Math.floor(stage / 40);
export const regionIndexOf = (stage: number): number => Math.floor(stage / 5) % 8;
export const regionOf = (stage: number): RegionSpec => REGIONS[regionIndexOf(stage)];
export const isBossStage = (stage: number): boolean => stage % 5 === 4;

export function romanNumeral(n: number): string {
  const pairs: [number, string][] = [
    [10, 'X'],
    [9, 'IX'],
    [5, 'V'],
    [4, 'IV'],
    [1, 'I'],
  ];
  let out = '';
  for (const [value, text] of pairs)
    while (n >= value) {
      out += text;
      n -= value;
    }
  return out;
}

export function loopTheme(stage: number): LoopTheme | null {
  const loop = loopOf(stage);
  if (loop < 1) return null;
  const theme = THEMES[(loop - 1) % 5];
  if (loop < 6) return theme;
  return { ...theme, name: `${theme.name} ${romanNumeral(Math.floor((loop - 1) / 5) + 1)}` };
}

export function loopAffixes(stage: number): AffixId[] {
  const loop = loopOf(stage);
  if (loop < 1) return [];
  const pool: AffixId[] = loop === 1 ? ['armored', 'swift', 'vampiric', 'fierce'] : ['armored', 'swift', 'vampiric', 'fierce', 'giant', 'shielded'];
  const h = stageHash(stage);
  const first = pool[h % pool.length];
  if (loop === 1) return [first];
  const candidates = pool.filter(
    (a) => a !== first && !(first === 'armored' && a === 'vampiric') && !(first === 'vampiric' && a === 'armored'),
  );
  return [first, candidates[(h >>> 8) % candidates.length]];
}

export interface Boss {
  kind: string;
  name: string;
}

export function bossOf(stage: number): Boss {
  if (stage % 40 === 39 && loopOf(stage) >= 1) return { kind: 'dragon', name: 'Elder Dragon' };
  const region = regionOf(stage);
  return { kind: region.bossKind, name: region.bossName };
}

export interface RareMonster {
  kind: string;
  name: string;
}

/** The rare monster of a themed stage (none in the first loop). */
export function rareMonsterOf(stage: number): RareMonster | null {
  const theme = loopTheme(stage);
  if (!theme) return null;
  const [base, name] = RARES[(stageHash(stage) >>> 4) % 8];
  return { kind: `${base}_${Math.min(3, loopOf(stage))}`, name: `${theme.name} ${name}` };
}

export function stageTitle(stage: number): string {
  const theme = loopTheme(stage);
  return (theme ? theme.name + ' ' : '') + regionOf(stage).name;
}

export function stageLabel(stage: number): string {
  const title = stageTitle(stage);
  if (isBossStage(stage)) {
    const theme = loopTheme(stage);
    return `${title} — ${theme ? theme.name + ' ' : ''}${bossOf(stage).name}`;
  }
  return `${title} ${(stage % 5) + 1}`;
}

export interface Stats {
  hp: number;
  atk: number;
  def: number;
  spd: number;
  crit: number;
}

export type Formation = 'single' | 'pair' | 'trio' | 'boss';

const FORMATION_FACTORS: Readonly<Record<Formation, readonly [number, number, number]>> = {
  single: [1.9, 1.35, 1],
  pair: [1, 1, 1],
  trio: [0.62, 0.8, 1],
  boss: [2.7, 1.6, 1.1],
};
const EARLY_BOSS: readonly [number, number, number] = [2, 1.4, 1.05];
const THREAT: Readonly<Record<Formation, number>> = { single: 1.5, pair: 1.3, trio: 1.2, boss: 1.3 };

export function foeBaseStats(level: number, formation: Formation): Stats {
  const g = 1.1 ** level;
  const [a, b, c] = formation === 'boss' && level < 10 ? EARLY_BOSS : FORMATION_FACTORS[formation];
  return { hp: 90 * g * a, atk: 26 * g * b, def: 7 * g * c, spd: formation === 'boss' ? 8 : 9, crit: 0.05 };
}

export function applyAffixes(stats: Stats, affixes: readonly AffixId[]): Stats {
  const out = { ...stats };
  for (const id of affixes) {
    const a = AFFIXES[id];
    out.hp *= a.hp;
    out.atk *= a.atk;
    out.def *= a.def;
    out.spd *= a.spd;
  }
  return out;
}

export interface FoeSpec {
  name: string;
  kind: string;
  boss: boolean;
  stats: Stats;
  threat: number;
  affixes: AffixId[];
  lucky: boolean;
}

export function foesForStage(stage: number, lucky = false, affixes: readonly AffixId[] = loopAffixes(stage)): FoeSpec[] {
  const region = regionOf(stage);
  const theme = loopTheme(stage);
  const named = (name: string) => (theme ? `${theme.name} ${name}` : name);
  const foe = (name: string, kind: string, formation: Formation, level = stage, boss = false, threat = THREAT[formation]): FoeSpec => ({
    name,
    kind,
    boss,
    stats: applyAffixes(foeBaseStats(level, formation), affixes),
    threat,
    affixes: [...affixes],
    lucky: false,
  });

  if (isBossStage(stage)) {
    const boss = bossOf(stage);
    const list = [foe(named(boss.name), boss.kind, 'boss', stage, true)];
    if (stage >= 10) {
      const kind = region.foes[0];
      list.push(foe(named(monsterName(kind)), kind, 'trio', stage - 1, false, THREAT.boss));
    }
    return list;
  }

  const p = stage % 5;
  const count = [1, 2, 2, 3][p];
  const formation: Formation = count === 1 ? 'single' : count === 2 ? 'pair' : 'trio';
  const rare = rareMonsterOf(stage);
  const rareSlot = rare ? stageHash(stage) % count : -1;
  const list: FoeSpec[] = [];
  for (let i = 0; i < count; i++) {
    if (i === rareSlot && rare) list.push(foe(rare.name, rare.kind, formation));
    else {
      const kind = region.foes[(p + i) % 3];
      list.push(foe(named(monsterName(kind)), kind, formation));
    }
  }
  if (!lucky) return list;

  let hp = 0;
  let atk = 0;
  let def = 0;
  for (const f of list) {
    hp += f.stats.hp;
    atk = Math.max(atk, f.stats.atk);
    def += f.stats.def;
  }
  return [
    {
      name: 'Mimic',
      kind: 'mimic',
      boss: false,
      stats: { hp: 1.5 * hp, atk: 0.3 * atk, def: def / list.length, spd: 7, crit: 0.05 },
      threat: 1.5,
      affixes: [],
      lucky: true,
    },
  ];
}

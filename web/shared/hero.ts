// The Quest game's hero rules that pages show outside the game: a pet's hero
// class with its icon, and the names and colours of the tiers.
import type { PixelArt } from './pixel-art';

export type HeroClass = 'knight' | 'beast' | 'guardian' | 'mystic';

export const HERO_CLASSES: Readonly<Record<HeroClass, { name: string; blurb: string }>> = {
  knight: { name: 'Knight', blurb: 'Steady all-rounder; every third move hits twice as hard and pierces armour.' },
  beast: { name: 'Beast', blurb: 'Fast and fierce; strikes twice in a flurry.' },
  guardian: { name: 'Guardian', blurb: 'Tough as nails; patches the whole party up.' },
  mystic: { name: 'Mystic', blurb: 'Fragile but clever; zaps every enemy at once.' },
};

export const HERO_CLASS_NAMES: Readonly<Record<HeroClass, string>> = {
  knight: HERO_CLASSES.knight.name,
  beast: HERO_CLASSES.beast.name,
  guardian: HERO_CLASSES.guardian.name,
  mystic: HERO_CLASSES.mystic.name,
};

const BY_HASH: readonly HeroClass[] = ['knight', 'beast', 'guardian', 'mystic'];

/** h = h × 31 + c over the first UTF-16 unit of each character, as an unsigned 32-bit number. */
export function stringHash(text: string): number {
  let h = 0;
  for (const ch of text) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return h;
}

export function heroClassOf(pet: { key: string; kind?: string | null; layout?: unknown }): HeroClass {
  const layout = pet.layout as { kind?: string } | null | undefined;
  if (layout?.kind === 'animation') return 'mystic';
  switch ((pet.kind ?? '').toLowerCase()) {
    case 'person':
    case 'human':
      return 'knight';
    case 'animal':
    case 'creature':
    case 'monster':
      return 'beast';
    case 'robot':
    case 'machine':
      return 'guardian';
  }
  return BY_HASH[stringHash(pet.key) % 4];
}

const TIER_NAMES = ['Sprout', 'Scout', 'Adept', 'Ace', 'Paragon', 'Legend', 'Mythic', 'Astral', 'Cosmic'];
const TIER_COLOURS = ['#99e550', '#5fcde4', '#639bff', '#d77bba', '#fbf236', '#df7126', '#d95763', '#cbdbfc', '#ffffff'];

export function tierName(tier: number): string {
  const t = Math.max(0, Math.floor(tier));
  return t < TIER_NAMES.length ? TIER_NAMES[t] : `Cosmic +${t - 8}`;
}

export function tierColour(tier: number): string {
  const t = Math.max(0, Math.floor(tier));
  return TIER_COLOURS[Math.min(t, TIER_COLOURS.length - 1)];
}

/** What the manager's pages know of one hero from the Quest view. */
export interface HeroTag {
  level: number;
  tier: number;
}

const OUTLINE = '#1b1a20';

/** Each class's small icon: a sword, a paw, a shield and a spark. */
export const HERO_CLASS_ICONS: Readonly<Record<HeroClass, PixelArt>> = {
  knight: {
    rows: ['.......kk', '......kwk', '.....kwk.', '.k..kwk..', '.kkkwk...', '..khk....', '.khkkk...', 'khk..k...', 'kk.......'],
    palette: { k: OUTLINE, w: '#cbdbfc', h: '#e1b85f' },
  },
  beast: {
    rows: ['.kk...kk.', 'kppk.kppk', '.kk...kk.', 'kk.....kk', 'kpk.k.kpk', '.k.kpk.k.', '..kpppk..', '.kpppppk.', '..kkkkk..'],
    palette: { k: OUTLINE, p: '#d9a066' },
  },
  guardian: {
    rows: ['kkkkkkkkk', 'kbbbybbbk', 'kbbbybbbk', 'kyyyyyyyk', 'kbbbybbbk', '.kbbybbk.', '.kbbybbk.', '..kbybk..', '...kkk...'],
    palette: { k: OUTLINE, b: '#5b6ee1', y: '#fbf236' },
  },
  mystic: {
    rows: ['....k....', '...kyk...', '...kyk...', 'kkkyyykkk', 'kyyywyyyk', '.kkyyykk.', '..kykyk..', '.kyk.kyk.', '.kk...kk.'],
    palette: { k: OUTLINE, y: '#d77bba', w: '#ffffff' },
  },
};

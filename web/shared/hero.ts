// The Quest game's hero rules that pages show outside the game: a pet's
// hero class and the names of the tiers.
export type HeroClass = 'knight' | 'beast' | 'guardian' | 'mystic';

export const HERO_CLASS_NAMES: Readonly<Record<HeroClass, string>> = {
  knight: 'Knight',
  beast: 'Beast',
  guardian: 'Guardian',
  mystic: 'Mystic',
};

const ORDER: readonly HeroClass[] = ['knight', 'beast', 'guardian', 'mystic'];

export function heroClassOf(pet: { key: string; kind?: string; layout?: unknown }): HeroClass {
  const layout = pet.layout as { kind?: string } | null | undefined;
  if (layout && layout.kind === 'animation') return 'mystic';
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
  let h = 0;
  for (let i = 0; i < pet.key.length; i++) h = (Math.imul(h, 31) + pet.key.charCodeAt(i)) >>> 0;
  return ORDER[h % 4];
}

const TIERS = ['Sprout', 'Scout', 'Adept', 'Ace', 'Paragon', 'Legend', 'Mythic', 'Astral', 'Cosmic'];

export function tierName(tier: number): string {
  return tier < TIERS.length ? TIERS[Math.max(0, tier)] : `Cosmic +${tier - 8}`;
}

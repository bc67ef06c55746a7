// The game view and the replies of the game commands, as the back end sends them.

export type GearSlot = 'weapon' | 'helmet' | 'armor' | 'pants' | 'gloves' | 'boots' | 'necklace' | 'ring';
export type Rarity = 'common' | 'uncommon' | 'rare' | 'epic' | 'legendary';
export type ItemEffect = 'burn' | 'leech' | 'chill' | 'stun';

export const GEAR_SLOTS: readonly GearSlot[] = ['weapon', 'helmet', 'armor', 'pants', 'gloves', 'boots', 'necklace', 'ring'];
export const RARITIES: readonly Rarity[] = ['common', 'uncommon', 'rare', 'epic', 'legendary'];

export interface Item {
  id: number;
  slot: GearSlot;
  rarity: Rarity;
  ilvl: number;
  base: number;
  quality: number;
  effect: ItemEffect | null;
  locked: boolean;
}

export type Gear = Record<GearSlot, Item | null>;

export interface HeroView {
  level: number;
  tier: number;
  cap: number;
  train: number[];
  hat: string | null;
  gear: Gear;
  perks: number[];
  fx: string | null;
  careBuff: number;
  hearts: number;
  happy: boolean;
  levelCost: number;
  cost10: number;
  maxLevels: number;
  maxCost: number;
  evolveCost: number | null;
  trainCosts: (number | null)[];
}

export type Task =
  | { type: 'wins' }
  | { type: 'bosses' }
  | { type: 'kills'; kind: string }
  | { type: 'flawless' }
  | { type: 'reach'; stage: number };

export interface Bounty {
  id: number;
  task: Task;
  goal: number;
  progress: number;
  gold: number;
  xp: number;
  item: Rarity | null;
}

export interface ShopView {
  offers: ({ item: Item; price: number } | null)[];
  refreshAt: number;
  rerollCost: number | null;
}

export interface GameView {
  gold: number;
  income: number;
  earners: string[];
  idleRate: number;
  idleNext: number;
  heroes: Record<string, HeroView>;
  cleared: number;
  record: number;
  stars: number;
  rebirths: number;
  starGain: number;
  nextStarAt: number;
  hats: string[];
  party: string[];
  reserve: string | null;
  won: number;
  lost: number;
  lucky: boolean;
  away: { gold: number; minutes: number; treasures: number; treasureGold: number };
  rev: number;
  account: { level: number; xp: number; into: number; next: number; bonus: number };
  bag: { item: Item; sell: number }[];
  bagCap: number;
  shop: ShopView | null;
  book: Record<string, number>;
  bookBonus: number;
  bounties: { bounty: Bounty; gold: number; done: boolean }[];
}

export interface RankUp {
  kind: string;
  rank: number;
}

export interface BattleResult {
  gold: number;
  firstClear: boolean;
  lucky: boolean;
  newRecord: boolean;
  idleUp: boolean;
  rebirthReady: boolean;
  hat: string | null;
  nextRegion: number | null;
  xp: number;
  accountUp: number | null;
  unlocks: string[];
  item: Item | null;
  sold: number;
  ranks: RankUp[];
  view: GameView;
}

export interface ActResult {
  view: GameView;
  gold: number;
  item: Item | null;
  xp: number;
  accountUp: number | null;
  unlocks: string[];
}

export interface RebirthResult {
  gained: number;
  hat: string | null;
  view: GameView;
}

export type GameAction =
  | { type: 'equipItem'; key: string; item: number }
  | { type: 'unequip'; key: string; slot: GearSlot }
  | { type: 'sell'; items: number[] }
  | { type: 'lock'; item: number; locked: boolean }
  | { type: 'shopBuy'; index: number }
  | { type: 'shopReroll' }
  | { type: 'pickPerk'; key: string; row: number; choice: number }
  | { type: 'setReserve'; key: string | null }
  | { type: 'setFx'; key: string; fx: string | null }
  | { type: 'claimBounty'; id: number };

// The care rules the pages draw: mood labels, bond hearts and the need
// meters' kinds and colours. Shared by the card page and the care panel.
import { ENERGY_ICON, FOOD_ICONS, FUN_ICON, HEART_EMPTY, HEART_FULL, HEART_HALF } from './care-icons';
import type { Mood } from './mood';
import type { PixelArt } from './pixel-art';

export { moodOf } from './mood';
export type { Mood, Needs } from './mood';

export const MOOD_LABELS: Readonly<Record<Mood, string>> = {
  ok: 'Content',
  happy: 'Happy',
  hungry: 'Hungry',
  tired: 'Sleepy',
  bored: 'Bored',
  sad: 'Sad',
};

/** Half a heart per 15 bond points, 5 hearts from 150. */
export function heartsOf(bond: number): number {
  return Math.min(5, Math.floor(bond / 15) / 2);
}

/** The five heart icons for a number of hearts (in halves). */
export function heartIcons(hearts: number): PixelArt[] {
  return [1, 2, 3, 4, 5].map((n) => (hearts >= n ? HEART_FULL : hearts >= n - 0.5 ? HEART_HALF : HEART_EMPTY));
}

export type NeedKind = 'food' | 'energy' | 'fun';

export const NEED_KINDS: readonly NeedKind[] = ['food', 'energy', 'fun'];

export const NEED_LOOK: Readonly<Record<NeedKind, { label: string; fill: string; light: string; icon: PixelArt }>> = {
  food: { label: 'Food', fill: '#df7126', light: '#f5a35f', icon: FOOD_ICONS.meal },
  energy: { label: 'Energy', fill: '#6abe30', light: '#99e550', icon: ENERGY_ICON },
  fun: { label: 'Fun', fill: '#d77bba', light: '#f0a8d8', icon: FUN_ICON },
};

export const LOW_LOOK = { fill: '#ac3232', light: '#d95763' };

/** What a meter shows: the value rounded (halves up) within 0..100, the
 * target after a previewed change, and whether it counts as low. */
export function meterValues(value: number, change = 0): { shown: number; target: number; low: boolean } {
  const clamp = (v: number) => Math.min(100, Math.max(0, v));
  const shown = clamp(Math.floor(value + 0.5));
  const target = clamp(shown + change);
  return { shown, target, low: shown < 30 };
}

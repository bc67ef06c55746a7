// The care panel's rules: its buttons, what each would change and the
// words that say so.
import { FOOD_ICONS, FUN_ICON, SLEEP_ICON, type Food } from '@shared/care-icons';
import { DELIVERY_ICONS } from '@shared/care-icons';
import type { Needs } from '@shared/care';
import type { PixelArt } from '@shared/pixel-art';

/**
 * What the panel shows: care off; a pet never looked after (no needs, not
 * out); a pet that is out whose needs have not reached the page yet; or the
 * needs.
 */
export type CarePanelState = 'off' | 'never' | 'waiting' | 'needs';

export function carePanelState(care: boolean, needs: Needs | null, outCount: number): CarePanelState {
  if (!care) return 'off';
  if (needs) return 'needs';
  return outCount > 0 ? 'waiting' : 'never';
}

export interface Change {
  food: number;
  energy: number;
  fun: number;
}

export const NO_CHANGE: Change = { food: 0, energy: 0, fun: 0 };

export type PanelAction = { type: 'feed'; food: Food } | { type: 'play' } | { type: 'sleep' } | { type: 'wake' };

export interface PanelButton {
  id: string;
  label: string;
  action: PanelAction;
  icon: PixelArt;
  change: Change;
  words: string;
  /** Food and play: refused while asleep. */
  needsAwake: boolean;
}

const NAMES: readonly [keyof Change, string][] = [
  ['food', 'Food'],
  ['energy', 'Energy'],
  ['fun', 'Fun'],
];

/** "+15" or "-8". */
export function signed(n: number): string {
  return n > 0 ? `+${n}` : String(n);
}

/** The non-zero entries as words: "Food -3, Energy -8, Fun +20". */
export function changeWords(change: Change): string {
  return NAMES.filter(([k]) => change[k] !== 0)
    .map(([k, name]) => `${name} ${signed(change[k])}`)
    .join(', ');
}

const feed = (food: Food, label: string, change: Change): PanelButton => ({
  id: food,
  label,
  action: { type: 'feed', food },
  icon: FOOD_ICONS[food],
  change,
  words: changeWords(change),
  needsAwake: true,
});

/** The buttons for a pet's needs, in order; the last is Nap or Wake up. */
export function panelButtons(needs: Needs): PanelButton[] {
  const play: Change = { food: -3, energy: -8, fun: 20 };
  const buttons = [
    feed('snack', 'Snack', { food: 15, energy: 0, fun: 3 }),
    feed('meal', 'Meal', { food: 40, energy: 5, fun: 0 }),
    feed('treat', 'Treat', { food: 10, energy: 0, fun: 15 }),
    { id: 'play', label: 'Play', action: { type: 'play' } as const, icon: FUN_ICON, change: play, words: changeWords(play), needsAwake: true },
  ];
  if (needs.asleep) {
    const change = needs.energy < 50 ? { food: 0, energy: 0, fun: -5 } : NO_CHANGE;
    const words = needs.energy < 50 ? `Not rested yet: ${changeWords(change)}` : "It's rested enough";
    buttons.push({ id: 'wake', label: 'Wake up', action: { type: 'wake' }, icon: DELIVERY_ICONS.sun, change, words, needsAwake: false });
  } else {
    buttons.push({
      id: 'sleep',
      label: 'Nap',
      action: { type: 'sleep' },
      icon: SLEEP_ICON,
      change: NO_CHANGE,
      words: 'Energy refills while it sleeps',
      needsAwake: false,
    });
  }
  return buttons;
}

export const NEED_COLOURS: Readonly<Record<keyof Change, string>> = {
  food: '#df7126',
  energy: '#6abe30',
  fun: '#d77bba',
};

/** The chips of a change: one per non-zero need, in order. */
export function chips(change: Change): { need: keyof Change; text: string }[] {
  return NAMES.filter(([k]) => change[k] !== 0).map(([k]) => ({ need: k, text: signed(change[k]) }));
}

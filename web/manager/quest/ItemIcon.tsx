// An item's small picture: a square of its rarity's colour with the slot's mark.
import { rarityOf, SLOT_NAMES } from './tuning';
import type { GearSlot, Item } from './types';

const MARKS: Readonly<Record<GearSlot, string>> = {
  weapon: '⚔',
  helmet: '⛑',
  armor: '🛡',
  pants: '👖',
  gloves: '🧤',
  boots: '👢',
  necklace: '📿',
  ring: '💍',
};

export function ItemIcon({ item, slot }: { item: Item | null; slot: GearSlot }) {
  const colour = item ? rarityOf(item.rarity).colour : 'transparent';
  return (
    <span class={`quest-icon${item ? '' : ' is-empty'}`} style={{ borderColor: colour }} title={SLOT_NAMES[slot]} aria-hidden="true">
      {MARKS[slot]}
    </span>
  );
}

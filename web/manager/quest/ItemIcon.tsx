// An item's small picture: the slot's shape in the rarity's colour.
import type { PixelIconData } from '@shared/PixelIcon';
import { PixelIcon } from '@shared/PixelIcon';
import { rarityOf, SLOT_NAMES } from './tuning';
import type { GearSlot, Item } from './types';

const SHAPES: Readonly<Record<GearSlot, string[]>> = {
  weapon: ['......kk', '.....krk', '....krk.', 'k..krk..', '.kkrk...', '..kk....', '.k.k....', 'k.......'],
  helmet: ['..kkkk..', '.krrrrk.', 'krrrrrrk', 'krwrrrrk', 'krrkkrrk', 'krk..krk', 'kk....kk', '........'],
  armor: ['.kk..kk.', 'krrkkrrk', 'krrrrrrk', '.krrwrk.', '.krrrrk.', '.krrrrk.', '.kkkkkk.', '........'],
  pants: ['.kkkkkk.', '.krrrrk.', '.krrrrk.', '.krkkrk.', '.krk.krk', '.krk.krk', '.kkk.kkk', '........'],
  gloves: ['..k.k...', '.krkrk..', '.krrrrk.', '.krrrrkk', '.krrrrrk', '..krrrk.', '..kkkk..', '........'],
  boots: ['..kkk...', '..krk...', '..krk...', '..krk...', '..krrkk.', '..krrrrk', '..kkkkkk', '........'],
  necklace: ['k......k', '.k....k.', '..k..k..', '...kk...', '..krrk..', '..krwk..', '...kk...', '........'],
  ring: ['...kk...', '..kwwk..', '...kk...', '.kkkkkk.', 'kr....rk', 'kr....rk', '.kkkkkk.', '........'],
};

const made = new Map<string, PixelIconData>();

export function itemIconData(slot: GearSlot, colour: string): PixelIconData {
  const key = `${slot}${colour}`;
  let icon = made.get(key);
  if (!icon) made.set(key, (icon = { rows: SHAPES[slot], palette: { k: '#1b1a20', r: colour, w: '#ffffff' } }));
  return icon;
}

export function ItemIcon({ item, slot }: { item: Item | null; slot: GearSlot }) {
  const colour = item ? rarityOf(item.rarity).colour : '#9badb7';
  return (
    <span class={`quest-icon${item ? '' : ' is-empty'}`} style={{ borderColor: item ? colour : 'transparent' }} title={SLOT_NAMES[slot]} aria-hidden="true">
      <PixelIcon icon={itemIconData(slot, colour)} scale={2} />
    </span>
  );
}

// An item's picture from the items atlas, in a frame of its rarity's colour;
// an empty slot shows the slot's plain icon, faded. While the atlas cannot
// be had, each slot has a small drawn shape instead.
import type { PixelIconData } from '@shared/PixelIcon';
import { PixelIcon } from '@shared/PixelIcon';
import { ITEMS_ATLAS, useAtlas } from './art';
import { emptySlotIcon, itemIcon, rarityOf, SLOT_NAMES } from './tuning';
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

/** The atlas picture at `size` CSS pixels square. */
export function AtlasIcon({ rect, size = 32 }: { rect: readonly [number, number, number, number]; size?: number }) {
  const [x, y, w, h] = rect;
  const k = size / w;
  return (
    <span
      class="quest-atlas-icon"
      style={{
        width: `${w * k}px`,
        height: `${h * k}px`,
        backgroundImage: `url(${ITEMS_ATLAS.url})`,
        backgroundPosition: `${-x * k}px ${-y * k}px`,
        backgroundSize: `${ITEMS_ATLAS.width * k}px ${ITEMS_ATLAS.height * k}px`,
      }}
    />
  );
}

export function ItemIcon({ item, slot, size = 32 }: { item: Item | null; slot: GearSlot; size?: number }) {
  const atlas = useAtlas('items');
  const colour = item ? rarityOf(item.rarity).colour : '#9badb7';
  return (
    <span class={`quest-icon${item ? '' : ' is-empty'}`} style={{ borderColor: item ? colour : 'transparent' }} title={SLOT_NAMES[slot]} aria-hidden="true">
      {atlas === null ? <PixelIcon icon={itemIconData(slot, colour)} scale={2} /> : <AtlasIcon rect={item ? itemIcon(item) : emptySlotIcon(slot)} size={size} />}
    </span>
  );
}

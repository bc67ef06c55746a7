// The Quest's pictures and sound as the pages build made them: where they are
// served, their metadata, and loading each atlas once. A picture that fails
// to load is reported once and left out; whoever draws with it falls back.
import { useEffect, useState } from 'preact/hooks';
import dungeonMetaJson from '../../theme/generated/quest/dungeon.json';
import effectsMetaJson from '../../theme/generated/quest/effects.json';
import dungeonUrl from '../../theme/generated/quest/dungeon.png?url';
import effectsUrl from '../../theme/generated/quest/effects.png?url';
import itemsUrl from '../../theme/generated/quest/items.png?url';
import soundSpriteUrl from '../../theme/generated/quest/sounds.wav?url';
import type { DungeonMeta, EffectsMeta, Rect, SpriteMeta } from './atlas-types';

export const DUNGEON: DungeonMeta = dungeonMetaJson as unknown as DungeonMeta;
export const EFFECTS: EffectsMeta = effectsMetaJson as unknown as EffectsMeta;
export const ITEMS_ATLAS = { url: itemsUrl, width: 768, height: 689 } as const;
export { dungeonUrl, effectsUrl, soundSpriteUrl };

export type AtlasName = 'dungeon' | 'effects' | 'items';
const URLS: Readonly<Record<AtlasName, string>> = { dungeon: dungeonUrl, effects: effectsUrl, items: itemsUrl };

const loads = new Map<AtlasName, Promise<HTMLImageElement | null>>();
const settled = new Map<AtlasName, HTMLImageElement | null>();

/** Loads an atlas once; resolves to null (and says so in the log) when it cannot be had. */
export function loadAtlas(name: AtlasName): Promise<HTMLImageElement | null> {
  let p = loads.get(name);
  if (!p) {
    p = new Promise<HTMLImageElement | null>((resolve) => {
      if (typeof Image === 'undefined') return resolve(null);
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => {
        console.warn(`Quest art: the ${name} atlas did not load; drawing without it.`);
        resolve(null);
      };
      image.src = URLS[name];
    }).then((image) => {
      settled.set(name, image);
      return image;
    });
    loads.set(name, p);
  }
  return p;
}

/** The atlas once loaded, or undefined while loading, or null when it failed. */
export function atlasNow(name: AtlasName): HTMLImageElement | null | undefined {
  return settled.has(name) ? settled.get(name)! : undefined;
}

/** An atlas for a component: 'loading', the image, or null when it failed. */
export function useAtlas(name: AtlasName): HTMLImageElement | null | 'loading' {
  const [state, setState] = useState<HTMLImageElement | null | 'loading'>(() => {
    const now = atlasNow(name);
    return now === undefined ? 'loading' : now;
  });
  useEffect(() => {
    if (state !== 'loading') return;
    let live = true;
    void loadAtlas(name).then((image) => live && setState(image));
    return () => {
      live = false;
    };
  }, [name]);
  return state;
}

/** The sprite of a monster kind; a rare base kind (the book's) shows its first look, an unknown look the first. */
export function spriteOf(kind: string): SpriteMeta | null {
  return DUNGEON.sprites[kind] ?? DUNGEON.sprites[`${kind}_1`] ?? DUNGEON.sprites[kind.replace(/_\d+$/, '_1')] ?? null;
}

/** The rectangle of a tile, or of one frame of an animated tile. */
export function tileRect(name: string, frame = 0): Rect | null {
  const t = DUNGEON.tiles[name];
  if (!t) return null;
  return Array.isArray(t[0]) ? (t as Rect[])[frame % (t as Rect[]).length] : (t as Rect);
}

export function tileFrames(name: string): number {
  const t = DUNGEON.tiles[name];
  return t && Array.isArray(t[0]) ? t.length : 1;
}

// The shapes of the Quest's atlas metadata, as the art build writes them and
// the renderer reads them.

export type Rect = [number, number, number, number];

export interface SpriteMeta {
  w: number;
  h: number;
  /** Top left corners of the frames in the atlas. */
  idle: [number, number][];
  run: [number, number][];
  /** The body inside the cell: left, top, right, bottom (right and bottom exclusive), over all frames. */
  box: [number, number, number, number];
  /** x of the head inside the cell. */
  head: number;
}

export interface DungeonMeta {
  width: number;
  height: number;
  sprites: Record<string, SpriteMeta>;
  /** One rectangle, or the frames of an animated tile. */
  tiles: Record<string, Rect | Rect[]>;
}

export interface EffectMeta {
  w: number;
  h: number;
  frames: [number, number][];
  /** Where the effect lies in a 64 × 64 frame: x, y, w, h. */
  box: Rect;
}

export interface EffectsMeta {
  width: number;
  height: number;
  effects: Record<string, EffectMeta>;
  /** 64 × 64 glows, drawn additively. */
  glows: Record<string, Rect>;
}

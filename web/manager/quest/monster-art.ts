// Small pixel figures for the foes: a few body shapes, coloured by kind.
import type { PixelArt } from '@shared/pixel-art';
import { baseKind } from './stages';

const SHAPES = {
  blob: ['....kkkk....', '..kkbbbbkk..', '.kbbbbbbbbk.', 'kbbwkbbwkbbk', 'kbbkkbbkkbbk', 'kbbbbbbbbbbk', 'kbbbmmmmbbbk', '.kbbbbbbbbk.', '..kkkkkkkk..'],
  biped: ['...kkkkk...', '..kbbbbbk..', '..kbwbwbk..', '..kbbbbbk..', '...kmmmk...', '.kkccccckk.', 'kbkcccccckb', 'kbkcccccckb', '..kccccck..', '..kbk.kbk..', '..kbk.kbk..', '.kkk...kkk.'],
  brute: ['..kkkkkkkkk..', '.kbbbbbbbbbk.', '.kbbwkbbwkbbk', '.kbbbbbbbbbk.', '.kbbmmmmmbbk.', 'kkcccccccccckk', 'kbccccccccccbk', 'kbccccccccccbk', 'kbccccccccccbk', '..kcccccccck..', '..kbbk..kbbk..', '..kbbk..kbbk..', '.kkkkk..kkkkk.'],
  flyer: ['k.........k', 'kk..kkk..kk', 'kbk.kbk.kbk', '.kbkbbbkbk.', '..kbwbwbk..', '...kbbbk...', '....kmk....', '.....k.....'],
} as const;

const SHAPE_OF: Readonly<Record<string, keyof typeof SHAPES>> = {
  slime: 'blob', muddy: 'blob', slug: 'blob', tiny_slug: 'blob', bogslime: 'blob', mimic: 'blob',
  ogre: 'brute', big_zombie: 'brute', big_demon: 'brute', dragon: 'brute', minotaur: 'brute',
  batilisk: 'flyer', wisp: 'flyer', imp: 'flyer',
};

function hue(kind: string): number {
  let h = 0;
  for (const ch of kind) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return h % 360;
}

export function monsterArt(kind: string): PixelArt {
  const base = baseKind(kind);
  const shape = SHAPES[SHAPE_OF[base] ?? 'biped'];
  const h = hue(base);
  const body = base === 'mimic' ? '#b07a1e' : `hsl(${h} 45% 48%)`;
  const cloth = base === 'mimic' ? '#8f563b' : `hsl(${(h + 150) % 360} 35% 38%)`;
  return { rows: shape, palette: { k: '#1b1a20', b: body, c: cloth, w: '#ffffff', m: '#ac3232' } };
}

const faces = new Map<string, PixelArt>();

/** A monster's figure for the map and the book, all black while it is hidden. */
export function monsterFace(kind: string, hidden: boolean): PixelArt {
  const key = `${kind}${hidden}`;
  let face = faces.get(key);
  if (!face) {
    const art = monsterArt(kind);
    const palette = hidden ? Object.fromEntries(Object.keys(art.palette).map((k) => [k, '#1b1a20'])) : { ...art.palette };
    faces.set(key, (face = { rows: [...art.rows], palette }));
  }
  return face;
}

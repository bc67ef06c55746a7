// The dungeon atlas: every monster's idle and run frames, made from its
// standing pose (monsters.ts), and the tiles of the dungeon rooms and the
// interface, drawn here in code.
import { figureOf, INK, SPRITE_KINDS, type Figure } from './monsters';
import { ShelfPacker } from './pack';
import { mix, Pix, seeded } from './raster';
import type { DungeonMeta, Rect, SpriteMeta } from '../../../manager/quest/atlas-types';

export const DUNGEON_SIZE = { width: 256, height: 844 } as const;

export type { DungeonMeta, Rect, SpriteMeta };

// ---- monsters ----

interface Move {
  upper?: [number, number];
  legL?: [number, number];
  legR?: [number, number];
  wings?: [number, number];
  all?: [number, number];
  sx?: number;
  sy?: number;
}

const WALK_IDLE: Move[] = [{}, {}, { upper: [0, 1] }, { upper: [0, 1] }];
const WALK_RUN: Move[] = [
  { legL: [-1, 0], legR: [1, -1], upper: [1, 0] },
  { all: [0, -1], upper: [1, 0] },
  { legL: [1, -1], legR: [-1, 0], upper: [1, 0] },
  { all: [0, -1], upper: [1, 0] },
];
const MOTIONS: Readonly<Record<Figure['motion'], { idle: Move[]; run: Move[] }>> = {
  walk: { idle: WALK_IDLE, run: WALK_RUN },
  glide: {
    idle: [{}, { all: [0, -1] }, { all: [0, -1] }, {}],
    run: [{ all: [1, 0] }, { all: [1, -1] }, { all: [1, -2] }, { all: [1, -1] }],
  },
  hop: {
    idle: [{}, { sx: 1.08, sy: 0.9 }, { sx: 1.08, sy: 0.9 }, { sx: 0.96, sy: 1.05 }],
    run: [{ sx: 1.15, sy: 0.82 }, { sx: 0.9, sy: 1.1, all: [1, -2] }, { all: [2, -3] }, { sx: 0.95, sy: 1.05, all: [1, -1] }],
  },
  fly: {
    idle: [{ wings: [0, 0] }, { all: [0, -1], wings: [0, -2] }, { all: [0, -2], wings: [0, 0] }, { all: [0, -1], wings: [0, 1] }],
    run: [{ all: [1, 0], wings: [0, -2] }, { all: [1, -1], wings: [0, 1] }, { all: [1, -2], wings: [0, -2] }, { all: [1, -1], wings: [0, 1] }],
  },
  float: {
    idle: [{}, { all: [0, -1] }, { all: [0, -2] }, { all: [0, -1] }],
    run: [{ all: [1, -1] }, { all: [1, -2] }, { all: [2, -2] }, { all: [1, -1] }],
  },
  crawl: {
    idle: [{}, { sx: 1.04 }, { sx: 1.07, sy: 0.94 }, { sx: 1.04 }],
    run: [{ sx: 1.12, sy: 0.9 }, { all: [1, 0] }, { sx: 0.9, sy: 1.08, all: [2, 0] }, { all: [1, 0] }],
  },
  chomp: {
    idle: [{}, {}, { upper: [0, -1] }, { upper: [0, -2] }],
    run: [{ upper: [0, -3] }, { upper: [0, -1], all: [0, -2] }, { upper: [0, -3], all: [0, -3] }, { all: [0, -1] }],
  },
};

const WING = new Set(['W', 'V']);
const FLAME = new Set(['F', 'G']);

type Part = 'upper' | 'legL' | 'legR' | 'wings';

/** Splits the pose into its moving parts, placed in a cell. */
function poseParts(fig: Figure): { parts: Record<Part, Pix>; flames: Set<number> } {
  const parts: Record<Part, Pix> = { upper: new Pix(fig.w, fig.h), legL: new Pix(fig.w, fig.h), legR: new Pix(fig.w, fig.h), wings: new Pix(fig.w, fig.h) };
  const mapW = Math.max(...fig.rows.map((r) => r.replace(/\.+$/, '').length));
  if (mapW > fig.w - 2 || fig.rows.length > fig.h - 2) throw new Error(`figure ${mapW}x${fig.rows.length} does not fit its ${fig.w}x${fig.h} cell`);
  const x0 = Math.floor((fig.w - mapW) / 2);
  const y0 = fig.h - 1 - fig.rows.length - (fig.lift ?? 0);
  // where the legs part: the middle of the lowest row's pixels
  const last = fig.rows[fig.rows.length - 1];
  const filled = [...last].map((c, i) => (c !== '.' ? i : -1)).filter((i) => i >= 0);
  const split = filled.length ? (filled[0] + filled[filled.length - 1]) / 2 : mapW / 2;
  const flames = new Set<number>();
  fig.rows.forEach((row, j) =>
    [...row].forEach((ch, i) => {
      const colour = fig.palette[ch];
      if (!colour) return;
      let part: Part = 'upper';
      if (WING.has(ch)) part = 'wings';
      else if (fig.motion === 'walk' && fig.hip !== undefined && j >= fig.hip) part = i < split ? 'legL' : 'legR';
      else if (fig.motion === 'chomp' && fig.hip !== undefined && j >= fig.hip) part = 'legL';
      parts[part].set(x0 + i, y0 + j, colour);
      if (FLAME.has(ch)) flames.add((y0 + j) * fig.w + x0 + i);
    }),
  );
  return { parts, flames };
}

function scaled(src: Pix, sx: number, sy: number): Pix {
  if (sx === 1 && sy === 1) return src;
  const b = src.bounds();
  if (!b) return src;
  const out = new Pix(src.width, src.height);
  const cx = (b[0] + b[2]) / 2;
  const base = b[3];
  for (let y = 0; y < out.height; y++)
    for (let x = 0; x < out.width; x++) {
      const fx = Math.floor(cx + (x + 0.5 - cx) / sx);
      const fy = Math.floor(base + (y + 0.5 - base) / sy);
      const c = src.get(fx, fy);
      if (c !== null) out.set(x, y, c);
    }
  return out;
}

/** Shifts a moved figure back so that it and its outline stay inside the cell. */
function inside(src: Pix): Pix {
  const b = src.bounds();
  if (!b) return src;
  const dx = b[0] < 1 ? 1 - b[0] : b[2] > src.width - 1 ? src.width - 1 - b[2] : 0;
  const dy = b[1] < 1 ? 1 - b[1] : b[3] > src.height - 1 ? src.height - 1 - b[3] : 0;
  if (!dx && !dy) return src;
  const out = new Pix(src.width, src.height);
  out.blit(src, dx, dy);
  return out;
}

function drawFrame(fig: Figure, pose: ReturnType<typeof poseParts>, move: Move, n: number): Pix {
  const out = new Pix(fig.w, fig.h);
  const all = move.all ?? [0, 0];
  const at = (p: [number, number] | undefined): [number, number] => [all[0] + (p?.[0] ?? 0), all[1] + (p?.[1] ?? 0)];
  const put = (part: Pix, [dx, dy]: [number, number], flameShift = false) => {
    for (let y = 0; y < part.height; y++)
      for (let x = 0; x < part.width; x++) {
        let c = part.get(x, y);
        if (c === null) continue;
        if (flameShift && pose.flames.has(y * fig.w + x)) {
          // flames trade their two colours in a moving pattern and lick upwards
          const f = fig.palette.F;
          const g = fig.palette.G ?? f;
          if ((x + y + n) % 3 === 0) c = c === f ? g : f;
          if (part.get(x, y - 1) === null && (x + n) % 2 === 0) {
            out.set(x + dx, y + dy - 1, f);
          }
        }
        out.set(x + dx, y + dy, c);
      }
  };
  put(pose.parts.wings, at(move.wings));
  put(pose.parts.legL, at(move.legL));
  put(pose.parts.legR, at(move.legR));
  put(pose.parts.upper, at(move.upper), true);
  const width = Math.max(...fig.rows.map((r) => r.replace(/\.+$/, '').length));
  const result = inside(scaled(out, Math.min(move.sx ?? 1, Math.max(1, (fig.w - 2) / width)), move.sy ?? 1));
  result.outline(fig.ink ?? INK);
  return result;
}

/** The idle and run frames of one kind. */
export function monsterFrames(kind: string): { idle: Pix[]; run: Pix[] } {
  const fig = figureOf(kind);
  const pose = poseParts(fig);
  const motion = MOTIONS[fig.motion];
  const wingFlap = (m: Move, i: number): Move => (m.wings || pose.parts.wings.bounds() === null ? m : { ...m, wings: [0, [0, -1, 0, 1][i]] });
  return {
    idle: motion.idle.map((m, i) => drawFrame(fig, pose, wingFlap(m, i), i)),
    run: motion.run.map((m, i) => drawFrame(fig, pose, wingFlap(m, i), i + 1)),
  };
}

function unionBox(frames: Pix[]): [number, number, number, number] {
  let box: [number, number, number, number] | null = null;
  for (const f of frames) {
    const b = f.bounds();
    if (!b) continue;
    box = box ? [Math.min(box[0], b[0]), Math.min(box[1], b[1]), Math.max(box[2], b[2]), Math.max(box[3], b[3])] : b;
  }
  if (!box) throw new Error('a sprite with no pixels');
  return box;
}

/** x of the head: the middle of the pixels in the upper quarter of the standing frame. */
function headX(frame: Pix): number {
  const b = frame.bounds()!;
  const rows = Math.max(3, Math.round((b[3] - b[1]) / 4));
  let sum = 0;
  let n = 0;
  for (let y = b[1]; y < b[1] + rows; y++)
    for (let x = b[0]; x < b[2]; x++)
      if (frame.get(x, y) !== null) {
        sum += x;
        n++;
      }
  return Math.round(n ? sum / n : (b[0] + b[2]) / 2);
}

// ---- tiles ----

const STONE = { base: '#595652', light: '#847e87', dark: '#3c3b3a', gap: '#2b2a2e', moss: '#4b692f' };

function floorTile(n: number): Pix {
  const p = new Pix(16, 16);
  const r = seeded(0x51ab + n * 977);
  p.fill(0, 0, 16, 16, STONE.base);
  // four slabs with mortar lines, offset differently per variant
  const off = [0, 4, 8, 2, 6, 10, 3, 7][n - 1];
  for (let i = 0; i < 16; i++) {
    p.set(i, 7, STONE.gap);
    p.set(i, 15, STONE.gap);
  }
  for (let j = 0; j < 7; j++) p.set((off + 8) % 16, j, STONE.gap);
  for (let j = 8; j < 15; j++) p.set(off % 16, j, STONE.gap);
  // highlights on the top edge of each slab
  for (let i = 0; i < 16; i++) {
    if (p.get(i, 0) === STONE.base) p.set(i, 0, STONE.light);
    if (p.get(i, 8) === STONE.base) p.set(i, 8, STONE.light);
  }
  for (let k = 0; k < 6; k++) p.set(Math.floor(r() * 16), Math.floor(r() * 16), r() < 0.5 ? STONE.dark : STONE.light);
  switch (n) {
    case 2:
      p.line(3, 2, 7, 5, STONE.gap);
      break;
    case 3:
      p.set(11, 11, STONE.light);
      p.set(12, 11, STONE.light);
      p.set(11, 12, STONE.dark);
      p.set(4, 3, STONE.dark);
      break;
    case 4:
      for (let k = 0; k < 7; k++) p.set(1 + Math.floor(r() * 6), 9 + Math.floor(r() * 5), STONE.moss);
      break;
    case 5:
      p.line(9, 9, 14, 13, STONE.gap);
      p.line(12, 11, 10, 14, STONE.gap);
      break;
    case 6:
      p.fill(2, 10, 4, 3, STONE.dark);
      break;
    case 7:
      p.line(4, 11, 9, 11, '#eae4d3');
      p.set(3, 10, '#eae4d3');
      p.set(3, 12, '#eae4d3');
      p.set(10, 10, '#eae4d3');
      p.set(10, 12, '#eae4d3');
      break;
    case 8:
      p.fill(3, 2, 10, 4, STONE.gap);
      for (let i = 4; i < 13; i += 2) p.fill(i, 2, 1, 4, STONE.dark);
      break;
  }
  return p;
}

const BRICK = { face: '#6b6470', light: '#8b8490', dark: '#4a4450', gap: '#2b2a2e', cap: '#9b94a0', capDark: '#5e5866' };

function wallBricks(p: Pix, x0 = 0, w = 16): void {
  p.fill(x0, 0, w, 16, BRICK.face);
  for (let row = 0; row < 4; row++) {
    const y = row * 4;
    for (let i = x0; i < x0 + w; i++) p.set(i, y + 3, BRICK.gap);
    const shift = row % 2 ? 4 : 0;
    for (let i = x0; i < x0 + w; i++) if ((i + shift) % 8 === 0) p.fill(i, y, 1, 3, BRICK.gap);
    for (let i = x0; i < x0 + w; i++) if (p.get(i, y) === BRICK.face) p.set(i, y, BRICK.light);
    for (let i = x0; i < x0 + w; i++) if (p.get(i, y + 2) === BRICK.face && (i + row) % 3 === 0) p.set(i, y + 2, BRICK.dark);
  }
}

function wallTile(kind: 'left' | 'mid' | 'right'): Pix {
  const p = new Pix(16, 16);
  wallBricks(p);
  if (kind === 'left') p.fill(0, 0, 2, 16, BRICK.dark);
  if (kind === 'right') p.fill(14, 0, 2, 16, BRICK.dark);
  return p;
}

function wallTop(kind: 'left' | 'mid' | 'right'): Pix {
  const p = new Pix(16, 16);
  // a ledge in the lower part of the tile, sitting on the wall below
  p.fill(0, 10, 16, 6, BRICK.cap);
  p.fill(0, 14, 16, 2, BRICK.capDark);
  for (let i = 0; i < 16; i += 5) p.set(i, 11, BRICK.light);
  if (kind === 'left') p.fill(0, 10, 2, 6, BRICK.capDark);
  if (kind === 'right') p.fill(14, 10, 2, 6, BRICK.capDark);
  return p;
}

const BANNERS: Readonly<Record<string, [string, string, string]>> = {
  red: ['#ac3232', '#d95763', '#fbf236'],
  blue: ['#306082', '#5b6ee1', '#cbdbfc'],
  green: ['#37946e', '#6abe30', '#fbf236'],
  yellow: ['#8a6f30', '#e1b85f', '#ac3232'],
};

function bannerTile(colour: string): Pix {
  const [dark, main, mark] = BANNERS[colour];
  const p = wallTile('mid');
  p.fill(3, 0, 10, 1, '#8f563b');
  p.fill(4, 1, 8, 11, main);
  p.fill(4, 1, 1, 11, dark);
  p.fill(11, 1, 1, 11, dark);
  // swallow-tail hem
  p.fill(4, 12, 3, 2, main);
  p.fill(9, 12, 3, 2, main);
  p.set(4, 14, main);
  p.set(11, 14, main);
  // emblem: a small diamond
  p.set(8, 4, mark);
  p.set(7, 5, mark);
  p.set(8, 5, mark);
  p.set(9, 5, mark);
  p.set(8, 6, mark);
  p.set(8, 7, mark);
  p.set(7, 8, mark);
  p.set(9, 8, mark);
  return p;
}

function columnTile(): Pix {
  const p = new Pix(16, 48);
  const shaft = (y: number, h: number) => {
    p.fill(3, y, 10, h, BRICK.face);
    p.fill(3, y, 2, h, BRICK.light);
    p.fill(11, y, 2, h, BRICK.dark);
    for (let j = y; j < y + h; j += 6) p.fill(3, j, 10, 1, BRICK.gap);
  };
  p.fill(1, 0, 14, 3, BRICK.cap);
  p.fill(2, 3, 12, 2, BRICK.capDark);
  shaft(5, 36);
  p.fill(2, 41, 12, 2, BRICK.capDark);
  p.fill(1, 43, 14, 5, BRICK.cap);
  p.fill(1, 46, 14, 2, BRICK.capDark);
  p.outline(INK);
  return p;
}

function skullTile(): Pix {
  const p = new Pix(16, 16);
  p.map(3, 6, ['..bbbbb...', '.bbbbbbb..', '.bkkbkkb..', '.bkkbkkb..', '.bbbkbbb..', '..btbtb...', '..bbbbb...'], { b: '#eae4d3', k: '#222034', t: '#595652' });
  p.map(11, 11, ['b', 'bb'], { b: '#eae4d3' });
  p.outline(INK);
  return p;
}

function crateTile(): Pix {
  const p = new Pix(16, 16);
  p.fill(1, 2, 14, 13, '#8f563b');
  p.fill(1, 2, 14, 2, '#d9a066');
  p.fill(1, 13, 14, 2, '#663931');
  p.fill(1, 2, 2, 13, '#663931');
  p.fill(13, 2, 2, 13, '#663931');
  p.line(3, 4, 12, 12, '#663931');
  p.line(4, 4, 13, 12, '#663931');
  p.outline(INK);
  return p;
}

function heartTile(fill: 'full' | 'half' | 'empty'): Pix {
  const p = new Pix(16, 16);
  const rows = ['.rr...rr.', 'rrrr.rrrr', 'rrrrrrrrr', 'rrrrrrrrr', '.rrrrrrr.', '..rrrrr..', '...rrr...', '....r....'];
  const red = '#d95763';
  const dim = '#45283c';
  rows.forEach((row, j) =>
    [...row].forEach((ch, i) => {
      if (ch !== 'r') return;
      const on = fill === 'full' || (fill === 'half' && i < 4.5);
      p.set(4 + i, 4 + j, on ? red : dim);
    }),
  );
  if (fill !== 'empty') {
    p.set(5, 5, '#ffffff');
    p.set(5, 6, '#f4b4c0');
  }
  p.outline(INK);
  return p;
}

function fountainTop(): Pix {
  const p = new Pix(16, 16);
  wallBricks(p);
  p.fill(3, 6, 10, 10, BRICK.cap);
  p.fill(4, 7, 8, 8, BRICK.capDark);
  p.fill(6, 9, 4, 3, BRICK.cap);
  return p;
}

function fountainMid(liquid: [string, string], n: number): Pix {
  const p = new Pix(16, 16);
  wallBricks(p);
  // the spout's mouth and the stream falling from it
  p.fill(5, 0, 6, 4, BRICK.capDark);
  p.fill(6, 1, 4, 2, '#222034');
  for (let y = 3; y < 16; y++) {
    const wob = (y + n) % 3 === 0 ? 1 : 0;
    p.fill(6 + wob, y, 4, 1, liquid[0]);
    if ((y + n * 2) % 4 === 0) p.set(7 + wob, y, liquid[1]);
  }
  return p;
}

function fountainBasin(liquid: [string, string], n: number): Pix {
  const p = new Pix(16, 16);
  wallBricks(p);
  p.fill(0, 6, 16, 10, BRICK.cap);
  p.fill(1, 7, 14, 6, liquid[0]);
  for (let i = 0; i < 14; i++) if ((i + n * 3) % 5 === 0) p.set(1 + i, 7, liquid[1]);
  for (let i = 0; i < 14; i++) if ((i + n * 2) % 6 === 0) p.set(1 + i, 9, liquid[1]);
  p.fill(0, 13, 16, 3, BRICK.capDark);
  // the stream lands in the middle
  for (let y = 0; y < 7; y++) p.fill(6 + ((y + n) % 3 === 0 ? 1 : 0), y, 4, 1, liquid[0]);
  return p;
}

function coinFrame(n: number): Pix {
  const p = new Pix(8, 8);
  const widths = [6, 4, 2, 4];
  const w = widths[n];
  const x = Math.floor((8 - w) / 2);
  p.fill(x, 1, w, 6, '#fbf236');
  p.fill(x, 1, w, 1, '#ffffff');
  if (w > 2) p.fill(x + w - 1, 1, 1, 6, '#df7126');
  p.fill(x, 6, w, 1, '#df7126');
  if (w >= 4) p.fill(x + Math.floor(w / 2) - 1 + (w === 6 ? 0 : 0), 3, 1, 2, '#df7126');
  p.outline(INK);
  return p;
}

function chestFrame(n: number, full: boolean): Pix {
  const p = new Pix(16, 16);
  const wood = '#8f563b';
  const dark = '#663931';
  const band = '#e1b85f';
  // body
  p.fill(1, 8, 14, 7, wood);
  p.fill(1, 14, 14, 1, dark);
  p.fill(1, 8, 1, 7, dark);
  p.fill(14, 8, 1, 7, dark);
  p.fill(7, 8, 2, 3, band);
  if (n === 0) {
    p.fill(1, 3, 14, 5, wood);
    p.fill(1, 3, 14, 1, '#d9a066');
    p.fill(1, 7, 14, 1, band);
    p.fill(7, 6, 2, 3, band);
  } else {
    const lidH = n === 1 ? 3 : 2;
    p.fill(1, 8 - lidH - (n === 2 ? 4 : 1), 14, lidH, dark);
    p.fill(2, 8, 12, 2, '#222034');
    if (full) {
      p.fill(3, 7, 10, 2, '#fbf236');
      for (const x of [4, 7, 10]) p.set(x, 6, '#fbf236');
      p.set(6, 7, '#ffffff');
      if (n === 2) {
        p.set(5, 5, '#5fcde4');
        p.set(10, 5, '#d95763');
      }
    }
  }
  p.outline(INK);
  return p;
}

export function dungeonTiles(): Record<string, Pix | Pix[]> {
  const red: [string, string] = ['#ac3232', '#d95763'];
  const blue: [string, string] = ['#306082', '#5fcde4'];
  const tiles: Record<string, Pix | Pix[]> = {};
  for (let n = 1; n <= 8; n++) tiles[`floor_${n}`] = floorTile(n);
  tiles.wall_left = wallTile('left');
  tiles.wall_mid = wallTile('mid');
  tiles.wall_right = wallTile('right');
  tiles.wall_top_left = wallTop('left');
  tiles.wall_top_mid = wallTop('mid');
  tiles.wall_top_right = wallTop('right');
  for (const c of Object.keys(BANNERS)) tiles[`wall_banner_${c}`] = bannerTile(c);
  tiles.column = columnTile();
  tiles.skull = skullTile();
  tiles.crate = crateTile();
  tiles.ui_heart_full = heartTile('full');
  tiles.ui_heart_half = heartTile('half');
  tiles.ui_heart_empty = heartTile('empty');
  tiles.wall_fountain_top = fountainTop();
  tiles.wall_fountain_mid_red_anim = [0, 1, 2].map((n) => fountainMid(red, n));
  tiles.wall_fountain_basin_red_anim = [0, 1, 2].map((n) => fountainBasin(red, n));
  tiles.wall_fountain_mid_blue_anim = [0, 1, 2].map((n) => fountainMid(blue, n));
  tiles.wall_fountain_basin_blue_anim = [0, 1, 2].map((n) => fountainBasin(blue, n));
  tiles.coin_anim = [0, 1, 2, 3].map(coinFrame);
  tiles.chest_full_open_anim = [0, 1, 2].map((n) => chestFrame(n, true));
  tiles.chest_empty_open_anim = [0, 1, 2].map((n) => chestFrame(n, false));
  return tiles;
}

// ---- the atlas ----

/** Draws the dungeon atlas and its metadata. */
export function buildDungeon(): { pix: Pix; meta: DungeonMeta } {
  const pix = new Pix(DUNGEON_SIZE.width, DUNGEON_SIZE.height);
  const packer = new ShelfPacker(DUNGEON_SIZE.width, DUNGEON_SIZE.height);
  const sprites: Record<string, SpriteMeta> = {};
  const kinds = [...SPRITE_KINDS].map((k, i) => ({ k, i, fig: figureOf(k) }));
  kinds.sort((a, b) => b.fig.h - a.fig.h || b.fig.w - a.fig.w || a.i - b.i);
  for (const { k, fig } of kinds) {
    const { idle, run } = monsterFrames(k);
    const put = (f: Pix): [number, number] => {
      const at = packer.place(fig.w, fig.h);
      pix.blit(f, at.x, at.y);
      return [at.x, at.y];
    };
    sprites[k] = { w: fig.w, h: fig.h, idle: idle.map(put), run: run.map(put), box: unionBox([...idle, ...run]), head: headX(idle[0]) };
  }
  const tiles: Record<string, Rect | Rect[]> = {};
  const drawn = Object.entries(dungeonTiles());
  const tileList = drawn.flatMap(([name, t]) => (Array.isArray(t) ? t.map((f, i) => ({ name, f, i, many: true })) : [{ name, f: t, i: 0, many: false }]));
  tileList.sort((a, b) => b.f.height - a.f.height);
  for (const { name, f, many } of tileList) {
    const at = packer.place(f.width, f.height);
    pix.blit(f, at.x, at.y);
    const rect: Rect = [at.x, at.y, f.width, f.height];
    if (many) ((tiles[name] as Rect[] | undefined) ?? (tiles[name] = [] as Rect[]) as Rect[]).push(rect);
    else tiles[name] = rect;
  }
  const ordered: Record<string, SpriteMeta> = {};
  for (const k of SPRITE_KINDS) ordered[k] = sprites[k];
  const orderedTiles: Record<string, Rect | Rect[]> = {};
  for (const [name] of drawn) orderedTiles[name] = tiles[name];
  return { pix, meta: { width: DUNGEON_SIZE.width, height: DUNGEON_SIZE.height, sprites: ordered, tiles: orderedTiles } };
}

/** A darker shade, for figures drawn in code. */
export const shade = (c: string, t = 0.35) => mix(c, '#000000', t);

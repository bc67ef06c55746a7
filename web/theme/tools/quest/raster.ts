// Pixel grids for the Quest's atlases and the indexed PNG writer they are
// saved with. Colours are '#rrggbb' or '#rrggbbaa' texts; null is clear.
import { deflateSync } from 'node:zlib';

export type Colour = string | null;

/** A small picture to draw on: one colour text (or null) per pixel. */
export class Pix {
  readonly cells: Colour[];
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.cells = new Array<Colour>(width * height).fill(null);
  }

  get(x: number, y: number): Colour {
    return x >= 0 && y >= 0 && x < this.width && y < this.height ? this.cells[y * this.width + x] : null;
  }

  set(x: number, y: number, c: Colour): void {
    x = Math.round(x);
    y = Math.round(y);
    if (x >= 0 && y >= 0 && x < this.width && y < this.height) this.cells[y * this.width + x] = c;
  }

  /** Sets a pixel only where the picture is still clear. */
  under(x: number, y: number, c: Colour): void {
    if (this.get(Math.round(x), Math.round(y)) === null) this.set(x, y, c);
  }

  fill(x: number, y: number, w: number, h: number, c: Colour): void {
    for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.set(i, j, c);
  }

  /** A filled ellipse inside the box (x, y, w, h). */
  ellipse(x: number, y: number, w: number, h: number, c: Colour): void {
    const cx = x + w / 2;
    const cy = y + h / 2;
    for (let j = Math.floor(y); j < y + h; j++)
      for (let i = Math.floor(x); i < x + w; i++) {
        const dx = (i + 0.5 - cx) / (w / 2);
        const dy = (j + 0.5 - cy) / (h / 2);
        if (dx * dx + dy * dy <= 1) this.set(i, j, c);
      }
  }

  /** A ring: the ellipse of the outer box less the ellipse `thick` pixels in. */
  ring(cx: number, cy: number, r: number, thick: number, c: Colour, from = 0, to = Math.PI * 2): void {
    for (let j = Math.floor(cy - r - 1); j <= cy + r + 1; j++)
      for (let i = Math.floor(cx - r - 1); i <= cx + r + 1; i++) {
        const d = Math.hypot(i + 0.5 - cx, j + 0.5 - cy);
        if (d > r || d < r - thick) continue;
        let a = Math.atan2(j + 0.5 - cy, i + 0.5 - cx);
        if (a < from) a += Math.PI * 2;
        if (a >= from && a <= to) this.set(i, j, c);
      }
  }

  line(x0: number, y0: number, x1: number, y1: number, c: Colour, width = 1): void {
    const steps = Math.max(1, Math.ceil(Math.hypot(x1 - x0, y1 - y0) * 2));
    for (let s = 0; s <= steps; s++) {
      const x = x0 + ((x1 - x0) * s) / steps;
      const y = y0 + ((y1 - y0) * s) / steps;
      if (width <= 1) this.set(Math.floor(x), Math.floor(y), c);
      else this.ellipse(x - width / 2, y - width / 2, width, width, c);
    }
  }

  /** Draws a text map: one character per pixel, looked up in `palette`; others are skipped. */
  map(x: number, y: number, rows: readonly string[], palette: Readonly<Record<string, Colour>>): void {
    rows.forEach((row, j) => [...row].forEach((ch, i) => ch in palette && palette[ch] !== undefined && this.set(x + i, y + j, palette[ch])));
  }

  /** Copies another picture in; clear pixels of the source leave this one as it is. */
  blit(src: Pix, x: number, y: number, flip = false): void {
    for (let j = 0; j < src.height; j++)
      for (let i = 0; i < src.width; i++) {
        const c = src.get(flip ? src.width - 1 - i : i, j);
        if (c !== null) this.set(x + i, y + j, c);
      }
  }

  /** Rings everything drawn with a one-pixel line of `c` (four neighbours). */
  outline(c: string): void {
    const add: number[] = [];
    for (let y = 0; y < this.height; y++)
      for (let x = 0; x < this.width; x++) {
        if (this.get(x, y) !== null) continue;
        if (this.get(x - 1, y) !== null || this.get(x + 1, y) !== null || this.get(x, y - 1) !== null || this.get(x, y + 1) !== null) add.push(y * this.width + x);
      }
    for (const i of add) this.cells[i] = c;
  }

  /** The box of the drawn pixels: [left, top, right, bottom], right and bottom exclusive; null when empty. */
  bounds(): [number, number, number, number] | null {
    let l = Infinity;
    let t = Infinity;
    let r = -1;
    let b = -1;
    for (let y = 0; y < this.height; y++)
      for (let x = 0; x < this.width; x++)
        if (this.get(x, y) !== null) {
          l = Math.min(l, x);
          t = Math.min(t, y);
          r = Math.max(r, x + 1);
          b = Math.max(b, y + 1);
        }
    return r < 0 ? null : [l, t, r, b];
  }

  clone(): Pix {
    const p = new Pix(this.width, this.height);
    p.cells.splice(0, p.cells.length, ...this.cells);
    return p;
  }

  /** Replaces colours through a table; colours not in it stay. */
  recolour(table: Readonly<Record<string, string>>): Pix {
    const p = this.clone();
    for (let i = 0; i < p.cells.length; i++) {
      const c = p.cells[i];
      if (c !== null && table[c] !== undefined) p.cells[i] = table[c];
    }
    return p;
  }
}

function rgba(c: string): [number, number, number, number] {
  const m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(c);
  if (!m) throw new Error(`bad colour ${c}`);
  const n = parseInt(m[1], 16);
  return [n >> 16, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) : 255];
}

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/**
 * Saves a picture as an 8-bit indexed PNG: a palette of the colours used
 * (clear first), with their alpha in a tRNS chunk. More than 256 colours is
 * an error of the drawing, not something to quantise away.
 */
export function encodeIndexedPng(pix: Pix): Buffer {
  const index = new Map<string, number>([['clear', 0]]);
  const entries: [number, number, number, number][] = [[0, 0, 0, 0]];
  const raw = Buffer.alloc((pix.width + 1) * pix.height);
  for (let y = 0; y < pix.height; y++) {
    raw[y * (pix.width + 1)] = 0;
    for (let x = 0; x < pix.width; x++) {
      const c = pix.get(x, y);
      let i = 0;
      if (c !== null) {
        const v = rgba(c);
        const key = v[3] === 0 ? 'clear' : v.join(',');
        let found = index.get(key);
        if (found === undefined) {
          found = entries.length;
          if (found > 255) throw new Error('more than 256 colours in one atlas');
          index.set(key, found);
          entries.push(v);
        }
        i = found;
      }
      raw[y * (pix.width + 1) + 1 + x] = i;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(pix.width, 0);
  header.writeUInt32BE(pix.height, 4);
  header[8] = 8;
  header[9] = 3;
  const plte = Buffer.from(entries.flatMap(([r, g, b]) => [r, g, b]));
  // tRNS may stop after the last entry that is not opaque.
  let last = 0;
  entries.forEach((e, i) => e[3] < 255 && (last = i));
  const trns = Buffer.from(entries.slice(0, last + 1).map((e) => e[3]));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('PLTE', plte),
    chunk('tRNS', trns),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Mixes two '#rrggbb' colours: t = 0 gives a, 1 gives b. */
export function mix(a: string, b: string, t: number): string {
  const x = rgba(a);
  const y = rgba(b);
  const c = [0, 1, 2].map((i) => Math.round(x[i] + (y[i] - x[i]) * t));
  return '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
}

/** The colour with an alpha of a (0 to 1), quantised to `steps` levels so palettes stay small. */
export function alpha(c: string, a: number, steps = 16): string | null {
  const q = Math.round(Math.max(0, Math.min(1, a)) * steps) / steps;
  if (q <= 0) return null;
  return c.slice(0, 7) + Math.round(q * 255).toString(16).padStart(2, '0');
}

/** A small seeded random stream, so every build draws the same pixels. */
export function seeded(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

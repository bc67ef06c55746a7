// Per-cell masks of the opaque pixels, so only the pet itself catches the
// mouse, and each cell's head point for the hat.
import type { SheetLayout } from '@shared/sheet';

const ALPHA_LIMIT = 32;

export interface CellMask {
  width: number;
  height: number;
  /** whether a mask pixel is set (opaque, after dilation) */
  at(x: number, y: number): boolean;
}

/** One cell's pixels: `w` × `h` of them from (x0, y0) of an RGBA buffer `stride` pixels wide. */
interface CellPixels {
  rgba: ArrayLike<number>;
  stride: number;
  x0: number;
  y0: number;
  w: number;
  h: number;
}

function bitAt(bits: Uint8Array, i: number): boolean {
  return (bits[i >> 3] & (1 << (i & 7))) !== 0;
}

export class HitMasks {
  private constructor(
    readonly down: number,
    readonly width: number,
    readonly height: number,
    private readonly masks: Map<number, Uint8Array>,
    private readonly heads: Map<number, { x: number; y: number }>,
  ) {}

  /** Builds the masks from the sheet's RGBA pixels (row by row, 4 bytes a pixel). */
  static fromPixels(rgba: ArrayLike<number>, sheetW: number, sheetH: number, layout: SheetLayout): HitMasks {
    return HitMasks.build(layout, (sx, sy) => ({
      rgba,
      stride: sheetW,
      x0: sx,
      y0: sy,
      w: Math.min(layout.cellW, sheetW - sx),
      h: Math.min(layout.cellH, sheetH - sy),
    }));
  }

  /**
   * Builds the masks from a decoded sheet one cell at a time through a
   * cell-sized canvas: a sheet-sized canvas and its pixel copy would cost
   * each pet page tens of megabytes that the engine keeps once freed.
   */
  static fromSheet(sheet: ImageBitmap | HTMLImageElement, layout: SheetLayout): HitMasks {
    const sheetW = 'naturalWidth' in sheet ? sheet.naturalWidth : sheet.width;
    const sheetH = 'naturalHeight' in sheet ? sheet.naturalHeight : sheet.height;
    const cw = layout.cellW;
    const ch = layout.cellH;
    const canvas = Object.assign(document.createElement('canvas'), { width: cw, height: ch });
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('no 2d context for the hit masks');
    const masks = HitMasks.build(layout, (sx, sy) => {
      const w = Math.max(0, Math.min(cw, sheetW - sx));
      const h = Math.max(0, Math.min(ch, sheetH - sy));
      ctx.clearRect(0, 0, cw, ch);
      if (w > 0 && h > 0) ctx.drawImage(sheet, sx, sy, w, h, 0, 0, w, h);
      return { rgba: ctx.getImageData(0, 0, cw, ch).data, stride: cw, x0: 0, y0: 0, w, h };
    });
    canvas.width = 0;
    canvas.height = 0;
    return masks;
  }

  /** Builds every cell's mask from the pixels `read` gives for the cell at (sx, sy). */
  private static build(layout: SheetLayout, read: (sx: number, sy: number) => CellPixels): HitMasks {
    const down = layout.cellW >= 96 ? 2 : 1;
    const width = Math.ceil(layout.cellW / down);
    const height = Math.ceil(layout.cellH / down);
    const radius = Math.max(1, Math.round(2 / down));
    const masks = new Map<number, Uint8Array>();
    const heads = new Map<number, { x: number; y: number }>();
    // One byte per pixel while building; one bit per pixel kept.
    const mask = new Uint8Array(width * height);
    const across = new Uint8Array(width * height);
    for (const cell of layout.cells) {
      const { sx, sy } = layout.cellOrigin(cell);
      const { rgba, stride, x0, y0, w, h } = read(sx, sy);
      mask.fill(0);
      for (let y = 0; y < h; y++) {
        let i = ((y0 + y) * stride + x0) * 4 + 3;
        const row = Math.floor(y / down) * width;
        for (let x = 0; x < w; x++, i += 4) {
          if (rgba[i] > ALPHA_LIMIT) mask[row + Math.floor(x / down)] = 1;
        }
      }
      const head = headPoint(mask, width, height, down);
      if (head) heads.set(cell, head);
      masks.set(cell, dilate(mask, across, width, height, radius));
    }
    return new HitMasks(down, width, height, masks, heads);
  }

  /** Whether the point (cell pixels) is on an opaque pixel of the cell. */
  hit(cell: number, x: number, y: number): boolean {
    const mask = this.masks.get(cell);
    if (!mask) return false;
    const mx = Math.floor(x / this.down);
    const my = Math.floor(y / this.down);
    if (mx < 0 || my < 0 || mx >= this.width || my >= this.height) return false;
    return bitAt(mask, my * this.width + mx);
  }

  get(cell: number): CellMask | null {
    const bits = this.masks.get(cell);
    const width = this.width;
    return bits ? { width, height: this.height, at: (x, y) => bitAt(bits, y * width + x) } : null;
  }

  /** The top of the figure in cell pixels, or null when the cell is empty. */
  head(cell: number): { x: number; y: number } | null {
    return this.heads.get(cell) ?? null;
  }
}

function headPoint(mask: Uint8Array, width: number, height: number, down: number): { x: number; y: number } | null {
  let top = -1;
  for (let y = 0; y < height && top < 0; y++) {
    for (let x = 0; x < width; x++) {
      if (mask[y * width + x]) {
        top = y;
        break;
      }
    }
  }
  if (top < 0) return null;
  const band = Math.max(2, Math.round(height * 0.08));
  let sum = 0;
  let count = 0;
  for (let y = top; y < Math.min(height, top + band); y++) {
    for (let x = 0; x < width; x++) {
      if (mask[y * width + x]) {
        sum += x;
        count++;
      }
    }
  }
  return { x: (sum / count + 0.5) * down, y: top * down };
}

/** Sets every pixel within `r` of a set pixel in both directions (a square); packed into bits. */
function dilate(mask: Uint8Array, across: Uint8Array, width: number, height: number, r: number): Uint8Array {
  across.fill(0);
  for (let y = 0; y < height; y++) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      if (!mask[row + x]) continue;
      const x0 = Math.max(0, x - r);
      const x1 = Math.min(width - 1, x + r);
      for (let i = x0; i <= x1; i++) across[row + i] = 1;
    }
  }
  const out = new Uint8Array(Math.ceil((width * height) / 8));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (!across[y * width + x]) continue;
      const y0 = Math.max(0, y - r);
      const y1 = Math.min(height - 1, y + r);
      for (let j = y0; j <= y1; j++) {
        const i = j * width + x;
        out[i >> 3] |= 1 << (i & 7);
      }
    }
  }
  return out;
}

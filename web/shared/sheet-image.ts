// Loading a sprite sheet and painting its cells on a canvas.
import { smoothingFor, type SheetLayout } from './sheet';

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** Fetches a sheet and decodes it into a bitmap with premultiplied alpha. */
export async function loadSheet(url: string): Promise<ImageBitmap> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load ${url}: ${response.status}`);
  const blob = await response.blob();
  return createImageBitmap(blob, { premultiplyAlpha: 'premultiply' });
}

/** Where a sheet's cells lie: their size and each one's top left corner. */
export type CellGrid = Pick<SheetLayout, 'cellW' | 'cellH' | 'cellOrigin'>;

/**
 * A sheet's frames redrawn at the size they are shown, packed in a grid of
 * their own: a pet page keeps this instead of the decoded sheet, which at
 * the usual scales is several times larger.
 */
export interface SheetCopy extends CellGrid {
  image: CanvasImageSource;
  /** whether every cell of `cells` is in the copy */
  covers(cells: readonly number[]): boolean;
  close(): void;
}

/** The grid a copy of `count` cells of w × h packs them into. */
export function copyGrid(count: number, w: number, h: number): { cols: number; rows: number; width: number; height: number } {
  const cols = Math.max(1, Math.ceil(Math.sqrt(count)));
  const rows = Math.max(1, Math.ceil(count / cols));
  return { cols, rows, width: cols * w, height: rows * h };
}

/**
 * Redraws every frame cell of `layout` from `sheet` at w × h pixels, with
 * the smoothing the pet is drawn with at that size, and gives them back as
 * an image element: the engine draws an image element straight from its
 * decoded pixels, where a canvas or bitmap source is copied on every draw.
 */
export async function copyCells(sheet: CanvasImageSource, layout: SheetLayout, w: number, h: number): Promise<SheetCopy> {
  const grid = copyGrid(layout.cells.length, w, h);
  const canvas = Object.assign(document.createElement('canvas'), { width: grid.width, height: grid.height });
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no 2d context for the sheet copy');
  setSmoothing(ctx, w / layout.cellW, layout.pixelated);
  const slots = new Map<number, { sx: number; sy: number }>();
  layout.cells.forEach((cell, i) => {
    const slot = { sx: (i % grid.cols) * w, sy: Math.floor(i / grid.cols) * h };
    slots.set(cell, slot);
    const { sx, sy } = layout.cellOrigin(cell);
    ctx.drawImage(sheet, sx, sy, layout.cellW, layout.cellH, slot.sx, slot.sy, w, h);
  });
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  canvas.width = 0;
  canvas.height = 0;
  if (!blob) throw new Error('could not copy the sheet at its drawn size');
  const url = URL.createObjectURL(blob);
  const image = new Image();
  try {
    image.src = url;
    await image.decode();
  } finally {
    URL.revokeObjectURL(url);
  }
  return {
    image,
    cellW: w,
    cellH: h,
    cellOrigin: (cell) => slots.get(cell) ?? { sx: 0, sy: 0 },
    covers: (cells) => cells.every((c) => slots.has(c)),
    close: () => image.removeAttribute('src'),
  };
}

/** Paints one cell scaled into a rectangle, mirrored inside it with `flip`. */
export function drawCell(
  ctx: Context2D,
  sheet: CanvasImageSource,
  layout: CellGrid,
  cell: number,
  x: number,
  y: number,
  w: number,
  h: number,
  flip: boolean,
): void {
  const { sx, sy } = layout.cellOrigin(cell);
  if (!flip) {
    ctx.drawImage(sheet, sx, sy, layout.cellW, layout.cellH, x, y, w, h);
    return;
  }
  ctx.save();
  ctx.translate(x + w, y);
  ctx.scale(-1, 1);
  ctx.drawImage(sheet, sx, sy, layout.cellW, layout.cellH, 0, 0, w, h);
  ctx.restore();
}

export function setSmoothing(ctx: Context2D, factor: number, pixelated: boolean): void {
  const on = smoothingFor(factor, pixelated);
  ctx.imageSmoothingEnabled = on;
  if (on) ctx.imageSmoothingQuality = 'high';
}

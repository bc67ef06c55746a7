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

/** Paints one cell scaled into a rectangle, mirrored inside it with `flip`. */
export function drawCell(
  ctx: Context2D,
  sheet: CanvasImageSource,
  layout: SheetLayout,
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

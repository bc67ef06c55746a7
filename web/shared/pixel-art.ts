// Small pixel icons drawn on canvases: rows of characters, one per pixel, and a
// palette from character to CSS colour. Characters without a colour (by
// convention ".") are transparent.
import type { Context2D } from './sheet-image';

export interface PixelArt {
  rows: readonly string[];
  palette: Readonly<Record<string, string>>;
}

export function pixelArtSize(art: PixelArt): { w: number; h: number } {
  let w = 0;
  for (const row of art.rows) w = Math.max(w, row.length);
  return { w, h: art.rows.length };
}

/** Fills one square of side ceil(px) per coloured pixel, up to `columns` columns. */
export function drawPixelArt(ctx: Context2D, art: PixelArt, x: number, y: number, px: number, columns = Infinity): void {
  const side = Math.ceil(px);
  art.rows.forEach((row, r) => {
    const n = Math.min(row.length, columns);
    for (let c = 0; c < n; c++) {
      const colour = art.palette[row[c]];
      if (!colour) continue;
      ctx.fillStyle = colour;
      ctx.fillRect(Math.round(x + c * px), Math.round(y + r * px), side, side);
    }
  });
}

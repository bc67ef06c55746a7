import { describe, expect, it } from 'vitest';
import { drawParts, geometry, palettes } from './parts.mjs';
import { drawAppIcon } from './pictures.mjs';
import { encodePng } from './png.mjs';
import { inflateSync } from 'node:zlib';

type Grid = { width: number; height: number; get(x: number, y: number): string | null };

describe('theme parts', () => {
  for (const [name, palette] of Object.entries(palettes)) {
    const parts = drawParts(palette) as Record<string, Grid>;

    it(`${name}: every part has its geometry's size`, () => {
      for (const [part, geo] of Object.entries(geometry) as [string, { w: number; h: number }][]) {
        expect([parts[part]?.width * 2, parts[part]?.height * 2], part).toEqual([geo.w, geo.h]);
      }
    });

    // The nine-slice rules stretch the edges: a frame whose edge pixels change
    // along the stretched run would smear.
    it(`${name}: frame edges are uniform along their stretched length`, () => {
      for (const [part, geo] of Object.entries(geometry) as [string, { slice?: number[] }][]) {
        if (!geo.slice) continue;
        const g = parts[part];
        const [top, right, bottom, left] = geo.slice;
        for (let y = 0; y < g.height; y++) {
          const run = new Set<string | null>();
          for (let x = left; x < g.width - right; x++) run.add(g.get(x, y));
          expect(run.size, `${part} row ${y}`).toBe(1);
        }
        for (let x = 0; x < g.width; x++) {
          const run = new Set<string | null>();
          for (let y = top; y < g.height - bottom; y++) run.add(g.get(x, y));
          expect(run.size, `${part} column ${x}`).toBe(1);
        }
      }
    });
  }

  it('the app icon keeps its tile, band and paw colours', () => {
    const icon = drawAppIcon() as Grid;
    expect([icon.get(3, 3), icon.get(3, 10), icon.get(10, 10), icon.get(10, 28), icon.get(10, 30)]).toEqual([
      null,
      '#000000',
      '#d3cbbe',
      '#7c909f',
      '#000000',
    ]);
    const colours = new Set<string | null>();
    for (let y = 0; y < 32; y++) for (let x = 0; x < 32; x++) colours.add(icon.get(x, y));
    expect([...colours].sort()).toEqual(['#000000', '#7c909f', '#d3cbbe', '#ff5555', null].sort());
  });
});

describe('PNG writer', () => {
  it('writes RGBA rows behind a filter byte', () => {
    const png = encodePng(2, 1, new Uint8Array([255, 0, 0, 255, 0, 0, 0, 0]));
    expect([...png.subarray(1, 4)].map((c) => String.fromCharCode(c)).join('')).toBe('PNG');
    const idat = png.indexOf(Buffer.from('IDAT'));
    const length = png.readUInt32BE(idat - 4);
    expect([...inflateSync(png.subarray(idat + 4, idat + 4 + length))]).toEqual([0, 255, 0, 0, 255, 0, 0, 0, 0]);
  });
});

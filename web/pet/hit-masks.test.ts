import { describe, expect, it } from 'vitest';
import { buildSheetLayout, type SheetLayout } from '@shared/sheet';
import { HitMasks } from './hit-masks';

/** A 2-cell animation sheet of 8 × 8 cells (mask at full resolution). */
function smallLayout(frames = 2): SheetLayout {
  return buildSheetLayout(
    {
      layout: { kind: 'animation', cellW: 8, cellH: 8, cols: 2, delays: [100, 100], faces: 'right', pixelated: true },
      rows: [{ frames, top: 0, bottom: 8, left: 0, right: 8 }],
      runFacing: null,
      version: 1,
    },
    false,
  );
}

function sheet(w: number, h: number, opaque: [number, number, number][]): Uint8ClampedArray {
  const data = new Uint8ClampedArray(w * h * 4);
  for (const [x, y, a] of opaque) data[(y * w + x) * 4 + 3] = a;
  return data;
}

describe('hit masks', () => {
  it('counts only pixels above alpha 32 and grows them by 2 at full resolution', () => {
    // Cell 0: one opaque pixel at (4, 4) and a faint one at (0, 0). Cell 1 (x 8..15): empty.
    const masks = HitMasks.fromPixels(sheet(16, 8, [[4, 4, 255], [0, 0, 32]]), 16, 8, smallLayout());
    expect(masks.down).toBe(1);
    expect(masks.hit(0, 4, 4)).toBe(true);
    expect(masks.hit(0, 2, 6)).toBe(true); // within 2 in both directions
    expect(masks.hit(0, 1, 4)).toBe(false);
    expect(masks.hit(0, 0.5, 0.5)).toBe(false);
    expect(masks.hit(0, -1, 4)).toBe(false);
    expect(masks.hit(0, 4, 8)).toBe(false);
  });

  it('an empty cell is never hit and has no head point', () => {
    const masks = HitMasks.fromPixels(sheet(16, 8, [[4, 4, 255]]), 16, 8, smallLayout());
    expect(masks.hit(1, 4, 4)).toBe(false);
    expect(masks.head(1)).toBeNull();
    expect(masks.hit(7, 4, 4)).toBe(false); // no such cell
  });

  it('finds the head from the undilated top rows', () => {
    const masks = HitMasks.fromPixels(sheet(16, 8, [[2, 3, 255], [5, 3, 255], [3, 4, 255], [7, 7, 255]]), 16, 8, smallLayout());
    // Rows 3 and 4 form the band: columns 2, 5 and 3, mean 10/3, plus half a pixel.
    expect(masks.head(0)!.y).toBe(3);
    expect(masks.head(0)!.x).toBeCloseTo(10 / 3 + 0.5, 9);
  });

  it('works at half resolution for wide cells and ignores pixels off the sheet', () => {
    const layout = buildSheetLayout(
      {
        layout: { kind: 'codex' },
        rows: [{ frames: 2, top: 0, bottom: 208, left: 0, right: 192 }],
        runFacing: null,
        version: 1,
      },
      false,
    );
    // A sheet cut short: only the first cell and a bit of the second exist.
    const w = 200;
    const h = 208;
    const masks = HitMasks.fromPixels(sheet(w, h, [[100, 50, 255], [195, 10, 255]]), w, h, layout);
    expect(masks.down).toBe(2);
    expect([masks.width, masks.height]).toEqual([96, 104]);
    expect(masks.hit(0, 101, 51)).toBe(true);
    expect(masks.hit(0, 103, 50)).toBe(true); // dilated by one mask pixel (2 sheet pixels)
    expect(masks.hit(0, 104, 50)).toBe(false);
    expect(masks.hit(1, 3, 10)).toBe(true);
    expect(masks.head(0)).toEqual({ x: 101, y: 50 });
  });
});

import { describe, expect, it } from 'vitest';
import { SPOT_STEP, stackPlace, toastSpot, type Box, type Obstacle } from './toast-place';

const area: Box = { left: 8, top: 50, right: 928, bottom: 570 };
const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });
const control = (b: Box): Obstacle => ({ box: b, kind: 'clear' });
const content = (b: Box): Obstacle => ({ box: b, kind: 'content' });
const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function stackAt(obstacles: Obstacle[], w = 300, h = 60): Box {
  const { left, top } = toastSpot(area, w, h, obstacles);
  return box(left, top, left + w, top + h);
}

describe('where the toasts go', () => {
  it('sits in the bottom-right corner when nothing is there', () => {
    expect(stackAt([content(box(8, 50, 400, 200))])).toEqual(box(628, 510, 928, 570));
  });

  it.each([
    // A report's Dismiss button along the bottom: the stack goes just above it, still at the right edge.
    ['a button row along the bottom', control(box(8, 540, 928, 566)), (at: Box) => 540 - at.bottom, (at: Box) => at.right, 928],
    // A tall column of buttons on the right: the stack goes just left of it, still at the bottom.
    ['a column of buttons on the right', control(box(700, 50, 928, 570)), (at: Box) => 700 - at.right, (at: Box) => at.bottom, 570],
  ] as const)('moves next to %s, no further', (_, obstacle, gap, edge, edgeAt) => {
    const at = stackAt([obstacle]);
    expect(overlaps(at, obstacle.box)).toBe(false);
    expect(gap(at)).toBeGreaterThanOrEqual(0);
    expect(gap(at)).toBeLessThan(SPOT_STEP);
    expect(edge(at)).toBe(edgeAt);
  });

  it('finds the one clear place, however far from the corner', () => {
    // Controls everywhere but a band at the top right.
    const obstacles = [control(box(8, 150, 928, 570)), control(box(8, 50, 420, 150))];
    const at = stackAt(obstacles);
    for (const o of obstacles) expect(overlaps(at, o.box)).toBe(false);
    expect(at.right).toBe(928);
  });

  it('would rather cover words than a control, and words rather than move a little', () => {
    const words = content(box(500, 400, 928, 570));
    // The controls leave only the corner's words free.
    expect(overlaps(stackAt([words, control(box(8, 50, 500, 570)), control(box(500, 50, 928, 400))]), words.box)).toBe(true);
    // With room above the words, the stack goes there.
    const above = stackAt([words, control(box(8, 50, 500, 570))]);
    expect(overlaps(above, words.box)).toBe(false);
    expect(400 - above.bottom).toBeLessThan(SPOT_STEP);
  });

  it('covers as little of the controls as it can when every spot covers some', () => {
    const at = stackAt([control(box(8, 50, 928, 560))]);
    expect(at.bottom).toBe(570);
  });

  it('keeps a stack too large for the area in the corner', () => {
    expect(toastSpot(area, 2000, 60, [])).toEqual({ left: 928 - 2000, top: 510 });
  });

  describe('at the width that finds a clear place', () => {
    // Its own width, then narrower ones that wrap to more lines.
    const sizes = [
      { width: 420, height: 130 },
      { width: 300, height: 170 },
      { width: 240, height: 220 },
    ];
    const placed = (obstacles: Obstacle[]) => {
      const { size, left, top } = stackPlace(area, sizes, obstacles);
      return { size, at: box(left, top, left + sizes[size].width, top + sizes[size].height) };
    };

    it('keeps its own width where that is clear', () => {
      expect(placed([content(box(8, 50, 400, 200))])).toEqual({ size: 0, at: box(508, 440, 928, 570) });
    });

    it.each([
      // A picture 310 px wide between controls: only the two narrower widths fit over it.
      ['over a picture between controls', [control(box(8, 50, 600, 570)), content(box(600, 50, 910, 570)), control(box(910, 50, 928, 570))], 1],
      // Controls leave a column 250 px wide and 300 px tall: only the narrowest fits.
      ['in a narrow clear column', [control(box(8, 50, 670, 570)), control(box(670, 50, 928, 270)), control(box(920, 270, 928, 570))], 2],
    ] as const)('narrows %s', (_, obstacles, size) => {
      const got = placed([...obstacles]);
      expect(got.size).toBe(size);
      for (const o of obstacles) if (o.kind === 'clear') expect(overlaps(got.at, o.box)).toBe(false);
    });

    it('with no clear place at any width, covers the least of the controls', () => {
      // Controls everywhere but a strip 100 px wide on the right: over the
      // strip, 320 × 130 px of them at its own width, 200 × 170 at 300 px and
      // 140 × 220 at 240 px.
      const got = placed([control(box(8, 50, 828, 570))]);
      expect(got.at.right).toBe(928);
      expect(got.at.bottom).toBe(570);
      expect(got.size).toBe(2);
    });
  });
});

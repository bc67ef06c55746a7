import { describe, expect, it } from 'vitest';
import { dragTarget, roundHalfUp, rowShift } from './tab-drag';

describe('tab editor drag', () => {
  it.each([
    [-0.5, 0],
    [0.5, 1],
    [-1.5, -1],
    [1.49, 1],
    [-0.51, -1],
  ])('roundHalfUp(%s) = %s', (x, r) => expect(roundHalfUp(x)).toBe(r));

  // Seven rows, 36 px apart.
  it.each([
    ['under half a pitch down stays', 2, 17, 2],
    ['exactly half a pitch down moves one', 2, 18, 3],
    ['exactly half a pitch up stays', 2, -18, 2],
    ['just over half a pitch up moves one', 2, -19, 1],
    ['far beyond the end lands last', 2, 5000, 6],
    ['far beyond the start lands first', 4, -5000, 0],
    ['two and a half pitches down', 0, 90, 3],
  ])('target: %s', (_name, from, dy, target) => expect(dragTarget({ from, dy, pitch: 36 }, 7)).toBe(target));

  it('slides the rows between start and target toward the gap, and clamps the held row', () => {
    const shifts = (from: number, dy: number) => Array.from({ length: 7 }, (_, i) => rowShift(i, { from, dy, pitch: 36 }, 7));
    expect(shifts(1, 80)).toEqual([0, 80, -36, -36, 0, 0, 0]);
    expect(shifts(4, -50)).toEqual([0, 0, 0, 36, -50, 0, 0]);
    expect(shifts(5, 400)).toEqual([0, 0, 0, 0, 0, 36, -36]);
    expect(shifts(1, -400)).toEqual([36, -36, 0, 0, 0, 0, 0]);
    expect(shifts(3, 10)).toEqual([0, 0, 0, 10, 0, 0, 0]);
  });

  it('a row alone moves nowhere', () => {
    expect(dragTarget({ from: 0, dy: 300, pitch: 36 }, 1)).toBe(0);
    expect(rowShift(0, { from: 0, dy: 300, pitch: 36 }, 1)).toBe(0);
  });
});

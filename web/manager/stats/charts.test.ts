// Where the goal label of a day chart goes: clear of the goal line and of
// the bars that reach over the goal.
import { describe, expect, it } from 'vitest';
import { goalLabelPlace, PLOT_BOTTOM } from './charts';

const bar = (left: number, top: number) => ({ left, right: left + 20, top });
const LEFT = 40;
const RIGHT = 388;

describe('the goal label', () => {
  it.each([
    // name, goal line y, bars, expected right end and baseline
    ['no bars: the plot end, above the line', 40, [], { x: RIGHT, y: 36 }],
    ['bars under the goal do not matter', 40, [bar(360, 60), bar(300, 45)], { x: RIGHT, y: 36 }],
    ['a bar over the goal at the end: just left of it', 40, [bar(300, 60), bar(360, 20)], { x: 356, y: 36 }],
    ['a bar reaching into the label only by its gap counts', 40, [bar(360, 36)], { x: 356, y: 36 }],
    ['bars over the goal near the end: the free stretch before them', 40, [bar(330, 20), bar(360, 20)], { x: 326, y: 36 }],
    ['a gap too narrow for the label is passed over', 40, [bar(250, 20), bar(300, 20), bar(360, 20)], { x: 246, y: 36 }],
    ['the goal at the top of the plot: below the line', 12, [], { x: RIGHT, y: 27 }],
    ['nowhere free: the plot end, above the line', 40, [bar(40, 20), bar(100, 20), bar(160, 20), bar(220, 20), bar(280, 20), bar(340, 20)], { x: RIGHT, y: 36 }],
    ['the goal at the top among bars: below the line, left of them', 12, [bar(360, 12)], { x: 356, y: 27 }],
  ])('%s', (_name, lineY, bars, expected) => {
    expect(goalLabelPlace(lineY, 60, bars, LEFT, RIGHT)).toEqual(expected);
  });

  it('keeps inside the plot, whatever is in the way', () => {
    const crowded = Array.from({ length: 17 }, (_, i) => bar(LEFT + i * 20, 12));
    for (const lineY of [12, 30, 60, 90, PLOT_BOTTOM]) {
      const { x, y } = goalLabelPlace(lineY, 60, crowded, LEFT, RIGHT);
      expect(x).toBe(RIGHT);
      expect(y).toBeLessThanOrEqual(PLOT_BOTTOM);
      expect(y).toBeGreaterThan(0);
    }
  });
});

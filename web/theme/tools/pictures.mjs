// The cursors and the app icon, drawn on their pixel grids.
import { Grid } from './png.mjs';

const ink = { '#': '#000000', o: '#ffffff' };

/** Cursors on a 16 × 16 theme-pixel grid; hot spots in CSS pixels of the 32 × 32 picture. */
export const cursors = {
  default: {
    hot: [0, 0],
    rows: [
      '#...............',
      '##..............',
      '#o#.............',
      '#oo#............',
      '#ooo#...........',
      '#oooo#..........',
      '#ooooo#.........',
      '#oooooo#........',
      '#ooooooo#.......',
      '#oooo#####......',
      '#oo#o#..........',
      '#o#.#o#.........',
      '##..#o#.........',
      '#....#o#........',
      '.....#o#........',
      '......#.........',
    ],
  },
  pointer: {
    hot: [10, 6],
    rows: [
      '................',
      '................',
      '................',
      '.....##.........',
      '....#oo#........',
      '....#oo#........',
      '....#oo###......',
      '....#oo#oo##....',
      '.##.#oo#oo#o##..',
      '#oo##ooooooo#o#.',
      '#ooo#oooooooooo#',
      '.#oooooooooooo#.',
      '..#ooooooooooo#.',
      '...#oooooooooo#.',
      '....#oooooooo#..',
      '.....########...',
    ],
  },
  grab: {
    hot: [16, 16],
    rows: [
      '................',
      '......##.##.....',
      '....##oo#oo##...',
      '...#oo#oo#oo#...',
      '...#oo#oo#oo##..',
      '...#oo#oo#oo#o#.',
      '.##.#oo#oo#oo#o#',
      '#oo##oooooooooo#',
      '#ooo#oooooooooo#',
      '.#ooooooooooooo#',
      '..#oooooooooooo#',
      '...#oooooooooo#.',
      '....#ooooooooo#.',
      '.....#ooooooo#..',
      '......#######...',
      '................',
    ],
  },
  move: {
    hot: [0, 0],
    rows: [
      '#...............',
      '##..............',
      '#o#.............',
      '#oo#............',
      '#ooo#...........',
      '#oooo#...#......',
      '#ooooo#.#o#.....',
      '#oooooo#ooo#....',
      '#oooo####o####..',
      '#oo#o#.#ooooooo#',
      '#o#.#o#.##o####.',
      '##..#o#..#ooo#..',
      '#....#o#..#o#...',
      '.....#o#...#....',
      '......#.........',
      '................',
    ],
  },
};

export function drawCursor(name) {
  const g = new Grid(16, 16);
  g.map(0, 0, cursors[name].rows, ink);
  return g;
}

const iconColors = { outline: '#000000', face: '#d3cbbe', band: '#7c909f', paw: '#ff5555' };

/** The program's icon on its 32 × 32 grid: a bevelled tile with a band along its foot and a paw print. */
export function drawAppIcon() {
  const g = new Grid(32, 32);
  const { outline, face, band, paw } = iconColors;
  g.fill(4, 4, 26, 26, face);
  g.fill(4, 27, 26, 3, band);
  g.hline(4, 3, 26, outline);
  g.hline(4, 30, 26, outline);
  g.vline(3, 4, 26, outline);
  g.vline(30, 4, 26, outline);
  // Cut corners.
  for (const [x, y] of [
    [4, 4],
    [29, 4],
    [4, 29],
    [29, 29],
  ])
    g.set(x, y, outline);

  // The paw: toes and pad in red, then an outline around every red cell.
  const red = new Grid(32, 32);
  const blob = (rows, x, y) => red.map(x, y, rows, { r: paw });
  blob(['.rr.', 'rrrr', 'rrrr', 'rrrr', '.rr.'], 12, 7); // upper toes, 4 wide
  blob(['.rr.', 'rrrr', 'rrrr', 'rrrr', '.rr.'], 18, 7);
  blob(['.r.', 'rrr', 'rrr', 'rrr', '.r.'], 8, 12); // outer toes, 3 wide
  blob(['.r.', 'rrr', 'rrr', 'rrr', '.r.'], 23, 12);
  blob(
    ['...rrrr...', '..rrrrrr..', '.rrrrrrrr.', 'rrrrrrrrrr', 'rrrrrrrrrr', 'rrrrrrrrrr', '.rrrrrrrr.', '..rr..rr..'],
    13 - 1,
    15,
  );
  for (let y = 0; y < 32; y++)
    for (let x = 0; x < 32; x++) {
      if (red.get(x, y)) g.set(x, y, paw);
      else if ([[1, 0], [-1, 0], [0, 1], [0, -1]].some(([dx, dy]) => red.get(x + dx, y + dy))) g.set(x, y, outline);
    }
  return g;
}

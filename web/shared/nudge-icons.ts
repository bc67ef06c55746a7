// Small pixel pictures of the buddy's nudges, for PixelIcon and canvases.
import type { PixelIconData } from './PixelIcon';

const ink = { '#': 'currentColor' };

export const moonIcon: PixelIconData = {
  rows: ['..###.', '.##...', '##....', '##....', '##...#', '.##.##', '..###.'],
  palette: ink,
};

export const bellIcon: PixelIconData = {
  rows: ['...#...', '..###..', '.#####.', '.#####.', '.#####.', '#######', '...#...'],
  palette: ink,
};

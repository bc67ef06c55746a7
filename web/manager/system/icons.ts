// The System tab's pixel icons, drawn in the text colour.
import type { PixelIconData } from '@shared/PixelIcon';

const ink = { '#': 'currentColor' };

export const icons: Record<'cpu' | 'memory' | 'gpu' | 'disk' | 'network' | 'temps' | 'plug' | 'battery', PixelIconData> = {
  cpu: {
    rows: ['.#.#.#.#.', '#########', '.#.....#.', '##.###.##', '.#.###.#.', '##.###.##', '.#.....#.', '#########', '.#.#.#.#.'],
    palette: ink,
  },
  memory: {
    rows: ['#########', '#.#.#.#.#', '#.#.#.#.#', '#########', '.#.#.#.#.'],
    palette: ink,
  },
  gpu: {
    rows: ['#########', '#.......#', '#.##.##.#', '#.##.##.#', '#.......#', '#########', '.#.#.#...'],
    palette: ink,
  },
  disk: {
    rows: ['.#######.', '#.......#', '#.......#', '#########', '#.....#.#', '#########'],
    palette: ink,
  },
  network: {
    rows: ['..#...#..', '.###..#..', '#.#.#.#..', '..#...#..', '..#.#.#.#', '..#..###.', '..#...#..'],
    palette: ink,
  },
  temps: {
    rows: ['..##...', '.#..#..', '.#..#..', '.#.##..', '.#.##..', '#.###.#', '#.###.#', '.#####.', '..###..'],
    palette: ink,
  },
  plug: {
    rows: ['.#..#.', '.#..#.', '######', '######', '.####.', '..##..', '..##..', '..#...'],
    palette: ink,
  },
  battery: {
    rows: ['..##..', '.####.', '.#..#.', '.#..#.', '.####.', '.####.', '.####.', '.####.'],
    palette: ink,
  },
};

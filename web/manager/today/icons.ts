// The Today tab's own pixel icons; the delivery icons (tomato, drop, bell,
// sun, moon, hourglass) come from the shared care icons.
import type { PixelIconData } from '@shared/PixelIcon';

const K = '#1b1a20';

export const stopwatchIcon: PixelIconData = {
  rows: ['...kkk...', '....k..k.', '..kkkkk..', '.kwwwwwk.', 'kwwwkwwwk', 'kwwwkwwwk', 'kwwwwkwwk', '.kwwwwwk.', '..kkkkk..'],
  palette: { k: K, w: '#ffffff' },
};

export const checklistIcon: PixelIconData = {
  rows: ['kkkkkkkkk', 'kwwwwwwwk', 'kgwkkkkwk', 'kwwwwwwwk', 'kgwkkkkwk', 'kwwwwwwwk', 'kgwkkkkwk', 'kwwwwwwwk', 'kkkkkkkkk'],
  palette: { k: K, w: '#ffffff', g: '#6abe30' },
};

export const glassIcon: PixelIconData = {
  rows: ['k.....k', 'k.....k', 'kbbbbbk', 'kbwbbbk', 'kbwbbbk', '.kbbbk.', '.kkkkk.'],
  palette: { k: K, b: '#5fcde4', w: '#ffffff' },
};

export const bottleIcon: PixelIconData = {
  rows: ['..kkk..', '..kbk..', '.kbbbk.', 'kbwbbbk', 'kbwbbbk', 'kbbbbbk', 'kbbbbbk', 'kbbbbbk', '.kkkkk.'],
  palette: { k: K, b: '#5fcde4', w: '#ffffff' },
};

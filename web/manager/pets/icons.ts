// The Pets tab's pixel icons. `k` is the ink outline everywhere.
import type { PixelArt } from '@shared/pixel-art';

const K = '#1b1a20';

export const PAW_ICON: PixelArt = {
  rows: [
    '..kk...kk..',
    '.kpk..kpk..',
    '.kpk.kkpkk.',
    'kk.kkpkk.pk',
    'kpk.kk..kpk',
    '.k.kkkk.kk.',
    '...kppppk..',
    '..kppppppk.',
    '..kppppppk.',
    '...kkkkkk..',
  ],
  palette: { k: K, p: '#eec39a' },
};

export const HOUSE_ICON: PixelArt = {
  rows: ['....k....', '...krk...', '..krrrk..', '.krrrrrk.', 'krrrrrrrk', '.kwwwwwk.', '.kwwdwwk.', '.kwwdwwk.', '.kkkkkkk.'],
  palette: { k: K, r: '#d95763', w: '#eec39a', d: '#8f563b' },
};

export const SPARKLE_ICON: PixelArt = {
  rows: ['....k....', '...kyk...', '...kyk...', '.kkywykk.', 'kyywwwyyk', '.kkywykk.', '...kyk...', '...kyk...', '....k....'],
  palette: { k: K, y: '#fbf236', w: '#ffffff' },
};

const folderCache = new Map<string, PixelArt>();

/** The folder icon in a collection's colour, made once per colour. */
export function folderIcon(colour: string): PixelArt {
  let icon = folderCache.get(colour);
  if (!icon) {
    icon = {
      rows: ['kkkk......', 'kcckkkkkk.', 'kwwwwwwwwk', 'kcccccccck', 'kcccccccck', 'kcccccccck', 'kkkkkkkkkk'],
      palette: { k: K, c: colour, w: '#ffffff' },
    };
    folderCache.set(colour, icon);
  }
  return icon;
}

export const PENCIL_ICON: PixelArt = {
  rows: ['.....kk.', '....kppk', '...kyykk', '..kyyyk.', '.kyyyk..', 'kwyyk...', 'kwwk....', 'kkk.....'],
  palette: { k: K, p: '#d77bba', y: '#fbf236', w: '#eec39a' },
};

export const BIN_ICON: PixelArt = {
  rows: ['...kkk...', 'kkkkkkkkk', 'kgggggggk', '.kkkkkkk.', '.kgdgdgk.', '.kgdgdgk.', '.kgdgdgk.', '.kgdgdgk.', '..kkkkk..'],
  palette: { k: K, g: '#9badb7', d: '#696a6a' },
};

export const INFO_ICON: PixelArt = {
  rows: ['.kkkkk.', 'kbbwbbk', 'kbbbbbk', 'kbbwbbk', 'kbbwbbk', 'kbbwbbk', '.kkkkk.'],
  palette: { k: K, b: '#5b6ee1', w: '#ffffff' },
};

export const SCREEN_ICON: PixelArt = {
  rows: ['kkkkkkkkk', 'kllllllbk', 'klllllbbk', 'kllgglbbk', 'kbbbbbbbk', 'kkkkkkkkk', '...kbk...', '.kkkkkkk.'],
  palette: { k: K, b: '#306082', l: '#cbdbfc', g: '#99e550' },
};

export const PLUS_ICON: PixelArt = {
  rows: ['..kk..', '..kk..', 'kkkkkk', 'kkkkkk', '..kk..', '..kk..'],
  palette: { k: 'currentColor' },
};

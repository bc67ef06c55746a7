// Care and delivery icons of the pages: foods, hearts, need meters and the
// icons that mark a waiting delivery. `k` is the outline colour everywhere.
import type { PixelArt } from './pixel-art';

const K = '#1b1a20';

export type Food = 'snack' | 'meal' | 'treat';

export const FOOD_ICONS: Readonly<Record<Food, PixelArt>> = {
  meal: {
    rows: ['....kkk..', '...kbbbk.', '..kbbhbbk', '..kbbbbbk', '.kbbbbbk.', 'kwkbbbk..', 'kwwkkk...', '.kwk.....', '..k......'],
    palette: { k: K, b: '#c8682c', h: '#f0a060', w: '#f4efe6' },
  },
  snack: {
    rows: ['..kkkk..', '.kccdck.', 'kcccccck', 'kcdccdck', 'kcccccck', 'kccdccck', '.kcccck.', '..kkkk..'],
    palette: { k: K, c: '#d9a05b', d: '#5b3a1e' },
  },
  treat: {
    rows: ['...kk...', '..kwpk..', '.kppppk.', 'kppwpppk', 'kkkkkkkk', '.kyyyyk.', '.kyyyyk.', '..kkkk..'],
    palette: { k: K, p: '#ff8fb1', w: '#ffffff', y: '#e1b85f' },
  },
};

const HEART_ROWS = ['.kk.kk.', 'krrkrrk', 'krrrrrk', '.krrrk.', '..krk..', '...k...'];

export const HEART_FULL: PixelArt = { rows: HEART_ROWS, palette: { k: K, r: '#ff5555' } };
export const HEART_HALF: PixelArt = {
  rows: ['.kk.kk.', 'krrkggk', 'krrrggk', '.krrgk.', '..krk..', '...k...'],
  palette: { k: K, r: '#ff5555', g: '#6e6e7a' },
};
export const HEART_EMPTY: PixelArt = { rows: HEART_ROWS, palette: { k: K, r: '#6e6e7a' } };

export const ENERGY_ICON: PixelArt = {
  rows: ['...kkkk', '..kyyyk', '..kyyk.', '.kyyk..', 'kyyyykk', 'kkkyyyk', '..kyyk.', '.kyyk..', '.kkk...'],
  palette: { k: K, y: '#99e550' },
};

/** The fun meter's icon, also the sparkle around a cheering pet. */
export const FUN_ICON: PixelArt = {
  rows: ['...k...', '..kpk..', 'kkkpkkk', 'kpppppk', 'kkkpkkk', '..kpk..', '...k...'],
  palette: { k: K, p: '#f0a8d8' },
};

/** Letters z: a pet asleep. */
export const SLEEP_ICON: PixelArt = {
  rows: ['....zzzz.', '.......z.', '......z..', '.....zzzz', 'zzz......', '..z......', '.z.......', 'zzz......'],
  palette: { z: '#639bff' },
};

export type DeliveryIcon = 'bell' | 'drop' | 'sun' | 'moon' | 'tomato' | 'hourglass' | 'coffee';

export const DELIVERY_ICONS: Readonly<Record<DeliveryIcon, PixelArt>> = {
  bell: {
    rows: ['....k....', '...kyk...', '..kywyk..', '..kwyyk..', '.kyyyyyk.', 'kyyyyyyyk', 'kkkkkkkkk', '...kyk...', '....k....'],
    palette: { k: K, y: '#fbf236', w: '#ffffff' },
  },
  drop: {
    rows: ['...k...', '..kbk..', '..kbk..', '.kbbbk.', 'kbwbbbk', 'kbwbbbk', 'kbbbbdk', '.kbbdk.', '..kkk..'],
    palette: { k: K, b: '#5fcde4', w: '#ffffff', d: '#306082' },
  },
  sun: {
    rows: ['....o....', '.o.....o.', '...kkk...', '..kyyyk..', 'o.kywyk.o', '..kyyyk..', '...kkk...', '.o.....o.', '....o....'],
    palette: { k: K, y: '#fbf236', w: '#ffffff', o: '#df7126' },
  },
  moon: {
    rows: ['..kkk...', '.kyyk...', 'kyyk....', 'kyyk..s.', 'kyyk....', 'kyyyk..k', '.kyyykkk', '..kkkkk.'],
    palette: { k: K, y: '#f7e26b', s: '#cbdbfc' },
  },
  tomato: {
    rows: ['...g.g...', '....g....', '..kkgkk..', '.krrrrrk.', 'krwrrrrrk', 'krwrrrrrk', 'krrrrrrrk', '.krrrrrk.', '..kkkkk..'],
    palette: { k: K, r: '#d95763', w: '#ffffff', g: '#6abe30' },
  },
  hourglass: {
    rows: ['kkkkkkk', '.kyyyk.', '.kyyyk.', '..kyk..', '...k...', '..k.k..', '.k.y.k.', '.kyyyk.', 'kkkkkkk'],
    palette: { k: K, y: '#d9a066' },
  },
  coffee: {
    rows: ['..w.w....', '...ww....', '..kkkkk..', '.kbbbbbk.', '.kbwbbbkk', '.kbwbbbk.', '.kbbbbbkk', '..kbbbk..', '..kkkkk..'],
    palette: { k: K, w: '#ffffff', b: '#8f563b' },
  },
};

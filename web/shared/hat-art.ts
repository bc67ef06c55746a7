// Quest hats and the treasure coin as pixel art, drawn on the pets' heads and
// in their bubbles. The two lowest rows of a hat overlap the head.
import type { PixelArt } from './pixel-art';

const K = '#1b1a20';

export const HAT_ART: Readonly<Record<string, PixelArt>> = {
  flower: {
    rows: ['..p...y...p..', '.pwp.yoy.pwp.', '..p.g.y.g.p..', 'kgggggggggggk', '.kkkkkkkkkkk.'],
    palette: { k: K, g: '#6abe30', p: '#ff8fb1', w: '#ffffff', y: '#fbf236', o: '#df7126' },
  },
  leaf: {
    rows: ['......kk...', '....kkggk..', '..kkgglgk..', '.kgglggggk.', 'kgggggggggk', '.kkkkkkkkk.'],
    palette: { k: K, g: '#6abe30', l: '#99e550' },
  },
  miner: {
    rows: ['....kkkkk....', '..kkyywyykk..', '.kyyywwwyyyk.', '.kyyyyyyyyyk.', 'kkkkkkkkkkkkk', 'kbbbbbbbbbbbk'],
    palette: { k: K, y: '#e1b85f', w: '#fbf236', b: '#8f563b' },
  },
  sunhat: {
    rows: ['....kkkkk....', '...kyyyyyk...', '...krrrrrk...', '.kkyyyyyyykk.', 'kyyyyyyyyyyyk', '.kkkkkkkkkkk.'],
    palette: { k: K, y: '#f7e26b', r: '#d95763' },
  },
  beanie: {
    rows: ['.....w.....', '....kwk....', '..kkbbbkk..', '.kbbbbbbbk.', 'kbbbbbbbbbk', 'kwwwwwwwwwk', '.kkkkkkkkk.'],
    palette: { k: K, b: '#5b6ee1', w: '#cbdbfc' },
  },
  lily: {
    rows: ['.....p.....', '....pwp....', '..kgggggk..', '.kglgggggk.', 'kggggggglgk', '.kkkkkkkkk.'],
    palette: { k: K, g: '#37946e', l: '#6abe30', p: '#ff8fb1', w: '#ffffff' },
  },
  pumpkin: {
    rows: ['.....g.....', '....gk.....', '..kkkkkkk..', '.koooyoook.', 'koooyoooyok', 'kkkkkkkkkkk'],
    palette: { k: K, g: '#6abe30', o: '#df7126', y: '#f5a35f' },
  },
  flame: {
    rows: ['..r...r...r..', '.ryr.ryr.ryr.', '.ryyrryyrryr.', 'kryyyyyyyyyrk', 'koooooooooook', '.kkkkkkkkkkk.'],
    palette: { k: K, r: '#ac3232', y: '#fbf236', o: '#df7126' },
  },
  crown: {
    rows: ['.y...y...y.', 'kyk.kyk.kyk', 'kyykyyykyyk', 'kyyyyryyyyk', 'kyyyyyyyyyk', '.kkkkkkkkk.'],
    palette: { k: K, y: '#fbf236', r: '#d95763' },
  },
};

export const COIN_ICON: PixelArt = {
  rows: ['..kkkk..', '.kyyyyk.', 'kyywyyok', 'kywyyyok', 'kyyyyyok', 'kyyyyook', '.koooook', '..kkkk..'],
  palette: { k: K, y: '#fbf236', w: '#ffffff', o: '#e1b85f' },
};

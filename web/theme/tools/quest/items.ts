// The items atlas: every weapon kind in three looks, ten grip-and-gem rows
// and four metals, and the named icons of the other slots, the rings and the
// ring effects. Places come from the page's item rules (tuning.ts), so the
// icons lie where the bag, shop and hero sheet look for them.
import { NAMED_ICONS } from '../../../manager/quest/tuning';
import { INK } from './monsters';
import { Pix } from './raster';

export const ITEMS_SIZE = { width: 768, height: 689 } as const;

export const WEAPON_KINDS = ['rapier', 'sword', 'greatsword', 'katana', 'scimitar', 'spear', 'staff', 'trident', 'axe', 'mace', 'knife', 'cleaver', 'scythe', 'sickle', 'nunchaku', 'hammer'] as const;

// Weapons on a 14 × 14 grid, tip to the top right. B blade, E its bright
// edge, D its dark side; G guard, H grip, P pommel, O an orb; '1' shows from
// the second look on, '2' (a gem) on the third.
const WEAPONS: Readonly<Record<(typeof WEAPON_KINDS)[number], readonly string[]>> = {
  rapier: [
    '.............E',
    '............EB',
    '...........EB.',
    '..........EB..',
    '.........EB...',
    '........EB....',
    '.......EB.....',
    '......EB......',
    '..1.GEB.......',
    '..1GGG........',
    '...GHG1.......',
    '..2H.G........',
    '.PH...........',
    'PP............',
  ],
  sword: [
    '...........EE.',
    '..........EBBD',
    '.........EBBD.',
    '........EBBD..',
    '.......EBBD...',
    '......EBBD....',
    '.....EBBD.....',
    '..1.EBBD......',
    '..GGBBD.......',
    '...GGD........',
    '...HGG1.......',
    '..HH.G........',
    '.2H...........',
    'PP............',
  ],
  greatsword: [
    '..........EEE.',
    '.........EBBBD',
    '........EBBBD.',
    '.......EBBBD..',
    '......EBBBD...',
    '.....EBBBD....',
    '....EBBBD.....',
    '.1.EBBBD......',
    '.GGGBBD.......',
    '..GGGD........',
    '..GHGG........',
    '.HHG.G1.......',
    '2HH...........',
    'PP............',
  ],
  katana: [
    '.............E',
    '............EB',
    '...........EB.',
    '..........EB..',
    '.........EB...',
    '........EBD...',
    '.......EBD....',
    '.....EBD......',
    '...1GGD.......',
    '...GGG........',
    '...HH1........',
    '..HH..........',
    '.HH...........',
    '2P............',
  ],
  scimitar: [
    '..........EE..',
    '.........EBBE.',
    '........EBBBB.',
    '.......EBBBD..',
    '......EBBBD...',
    '.....EBBD.....',
    '....EBBD......',
    '...EBD........',
    '..GGD.........',
    '.1GG1.........',
    '..HG..........',
    '.HH...........',
    '2H............',
    'P.............',
  ],
  spear: [
    '...........EE.',
    '..........EBBE',
    '.........EBBD.',
    '........EBBD..',
    '.........DD...',
    '........1H....',
    '.......HH1....',
    '......HH......',
    '.....HH.......',
    '....HH........',
    '...HH.........',
    '..H2..........',
    '.HH...........',
    'HH............',
  ],
  staff: [
    '..........GGG.',
    '.........GOEOG',
    '.........GOOOG',
    '..........GGG1',
    '.........H.1..',
    '........HH....',
    '.......HH.....',
    '......HH......',
    '.....HH.......',
    '....HH........',
    '...HH2........',
    '..HH..........',
    '.HH...........',
    'HH............',
  ],
  trident: [
    '.....E.....E..',
    '......B....B..',
    '.......B..BE.E',
    '....E..BEBD.B.',
    '.....B.EBDDB..',
    '......BBBDD...',
    '.......GDD....',
    '......1HG.....',
    '......HH1.....',
    '.....HH.......',
    '....HH........',
    '...H2.........',
    '..HH..........',
    '.HH...........',
  ],
  axe: [
    '........BB....',
    '.......EBBB...',
    '......EBBBBH..',
    '......BBBBHBB.',
    '.......BBHBBBD',
    '........HBBBBD',
    '.......H1.BBD.',
    '......HH...D..',
    '.....HH.......',
    '....HH........',
    '...HH.........',
    '..HH..........',
    '.2H...........',
    'PP............',
  ],
  mace: [
    '..........E...',
    '.......E.BBB.E',
    '........BBBBB.',
    '.......BBEBBBD',
    '.......BBBBBD.',
    '........BBBD..',
    '.......GDE....',
    '......H1......',
    '.....HH.......',
    '....HH........',
    '...HH.........',
    '..HH..........',
    '.2H...........',
    'PP............',
  ],
  knife: [
    '..............',
    '..............',
    '..............',
    '..............',
    '.........EE...',
    '........EBBD..',
    '.......EBBD...',
    '......EBBD....',
    '....1EBD......',
    '....GGD.......',
    '.....GG1......',
    '....HH........',
    '...2H.........',
    '..PP..........',
  ],
  cleaver: [
    '..............',
    '......EEEEE...',
    '.....EBBBBBE..',
    '....EBBBBBBB..',
    '....BBBBBBBD..',
    '....BBBBB2BD..',
    '....DBBBBD....',
    '.....DBBD.....',
    '.....GD.......',
    '....HG1.......',
    '...HH.........',
    '..HH..........',
    '.HH...........',
    'PP............',
  ],
  scythe: [
    '..EEEEEE......',
    '.EBBBBBBBH....',
    'EBBDDD..H1....',
    'BBD.....H.....',
    'BD.....HH.....',
    'D......H......',
    '......HH......',
    '.....HH.......',
    '.....H........',
    '....HH........',
    '...HH.........',
    '...H..........',
    '..2H..........',
    '.PP...........',
  ],
  sickle: [
    '..............',
    '......EEEE....',
    '.....EBBBBE...',
    '....EBD..DBE..',
    '....BD....BB..',
    '....D......B..',
    '..........BD..',
    '........GBD...',
    '.......HG1....',
    '......HH......',
    '.....HH.......',
    '....HH........',
    '...2H.........',
    '..PP..........',
  ],
  nunchaku: [
    '..........BB..',
    '.........HHB..',
    '........HHH...',
    '.......HHH....',
    '......GHH.....',
    '.....1.G......',
    '.....G........',
    '.....G........',
    '.....BBB......',
    '.....HHH......',
    '.....HHH......',
    '.....H2H......',
    '.....HHH......',
    '.....BBB......',
  ],
  hammer: [
    '.......EEEE...',
    '......EBBBBE..',
    '.....EBBBBBBD.',
    '....BBBBBBBD..',
    '....DBBBBBD...',
    '.....DBBBD.1..',
    '......DHD.....',
    '......HH......',
    '.....HH.......',
    '....HH........',
    '...HH.........',
    '..HH..........',
    '.2H...........',
    'PP............',
  ],
};

const METALS = {
  iron: { B: '#847e87', E: '#b8b4bc', D: '#595652', accent: '#9badb7' },
  steel: { B: '#cbdbfc', E: '#ffffff', D: '#9badb7', accent: '#e1b85f' },
  bronze: { B: '#d9a066', E: '#eec39a', D: '#8f563b', accent: '#fbf236' },
  gold: { B: '#fbf236', E: '#ffffff', D: '#df7126', accent: '#ffffff' },
} as const;

export const QUADRANTS: Readonly<Record<keyof typeof METALS, [number, number]>> = { iron: [0, 0], steel: [384, 0], bronze: [0, 320], gold: [384, 320] };

const GRIPS = ['#663931', '#8f563b', '#45283c', '#306082', '#ac3232', '#37946e', '#222034', '#76428a', '#8a6f30', '#595652'];
const GEMS = ['#d95763', '#5fcde4', '#99e550', '#d77bba', '#fbf236', '#639bff', '#df7126', '#ffffff', '#76428a', '#ac3232'];

export function weaponIcon(kind: (typeof WEAPON_KINDS)[number], metal: keyof typeof METALS, look: number, row: number): Pix {
  const m = METALS[metal];
  const grip = GRIPS[row];
  const gem = GEMS[row];
  const palette: Record<string, string | undefined> = {
    B: m.B,
    E: look === 2 ? '#ffffff' : m.E,
    D: m.D,
    G: look >= 1 ? m.accent : m.D,
    H: grip,
    P: look >= 1 ? m.accent : m.D,
    O: gem,
    '1': look >= 1 ? m.accent : undefined,
    '2': look >= 2 ? gem : undefined,
  };
  const p = new Pix(16, 16);
  WEAPONS[kind].forEach((r, y) => [...r].forEach((ch, x) => palette[ch] && p.set(1 + x, 1 + y, palette[ch]!)));
  p.outline(INK);
  return p;
}

// ---- named icons ----

const MATERIALS: Readonly<Record<string, { M: string; L: string; N: string; A: string }>> = {
  a: { M: '#8f563b', L: '#d9a066', N: '#663931', A: '#eec39a' },
  b: { M: '#9badb7', L: '#cbdbfc', N: '#595652', A: '#ffffff' },
  c: { M: '#5b6ee1', L: '#5fcde4', N: '#3f3f74', A: '#cbdbfc' },
  e: { M: '#ac3232', L: '#d95763', N: '#45283c', A: '#fbf236' },
  d: { M: '#e1b85f', L: '#fbf236', N: '#8a6f30', A: '#ffffff' },
};

/** Gem colours of the ring letters: the ring effects' colours, and white for b. */
const RING_GEMS: Readonly<Record<string, string>> = { a: '#99e550', b: '#ffffff', c: '#5fcde4', d: '#df7126', e: '#fbf236' };
const RING_METALS: Readonly<Record<string, [string, string]>> = {
  a: ['#df7126', '#8f563b'],
  b: ['#cbdbfc', '#847e87'],
  c: ['#5fcde4', '#306082'],
  d: ['#fbf236', '#8a6f30'],
  e: ['#d95763', '#663931'],
};

// Slot icons on 14 × 14 grids: M material, L its light, N its dark, A trim, g gem.
const NAMED: Readonly<Record<string, readonly string[]>> = {
  armor_01: [
    '..............',
    '..NN......NN..',
    '.NMMN....NMMN.',
    'NMLMMNAANMMLMN',
    'NMLMMMAAMMMLMN',
    '.NMLMMMMMMLMN.',
    '..NMLMMMMLMN..',
    '..NMMMAAMMMN..',
    '..NMMMMMMMMN..',
    '..NAAAAAAAAN..',
    '..NMMMMMMMMN..',
    '..NMMMMMMMMN..',
    '...NNNNNNNN...',
  ],
  helmet_01: [
    '..............',
    '.....NNNN.....',
    '...NMLLMMN....',
    '..NMLMMMMMN...',
    '..NMLMMMMMMN..',
    '.NMLMMMMMMMN..',
    '.NMMMMMMMMMMN.',
    '.NAAAAAAAAAAN.',
    '.NMNNNNNNNNMN.',
    '.NMMMMMMMMMMN.',
    '.NMMNMMMMNMMN.',
    '..NNN.NN.NNN..',
  ],
  helmet_02: [
    'A............A',
    'AA..........AA',
    '.AA..NNNN..AA.',
    '..ANMLLMMMNA..',
    '...NLMMMMMMN..',
    '..NMLMMMMMMMN.',
    '..NMMMMMMMMMN.',
    '..NAAAgAAAAAN.',
    '..NMMMNNMMMMN.',
    '..NMMN..NMMMN.',
    '..NMMN..NMMMN.',
    '...NN....NNN..',
  ],
  hat_01: [
    '.........NN...',
    '........NMMN..',
    '.......NMLMN..',
    '......NMLMMN..',
    '.....NMLMMN...',
    '....NMLMMMN...',
    '....NMMgMMN...',
    '...NMLMMMMMN..',
    '...NMMMMMMMN..',
    '..NAAAAAAAAAN.',
    'NNMMMMMMMMMMMN',
    'NMMMMMMMMMMMMN',
    '.NNNNNNNNNNNN.',
  ],
  gloves_01: [
    '..............',
    '....N.N.N.....',
    '...NMNMNMN....',
    '...NMNMNMNN...',
    '...NMLMLMMN...',
    '.N.NMLMMMMN...',
    'NMNNMMMMMMN...',
    'NMMNMMMMMMN...',
    '.NMMMMMMMMN...',
    '..NMMMMMMN....',
    '..NAAAAAAN....',
    '..NAgAAAAN....',
    '...NNNNNN.....',
  ],
  boots_01: [
    '..............',
    '...NNNNNN.....',
    '...NAAAAN.....',
    '...NMLMMN.....',
    '...NMLMMN.....',
    '...NMLMMN.....',
    '...NMLMMN.....',
    '...NMMMMNN....',
    '...NMMMMMMNN..',
    '...NMLMMMMMMN.',
    '...NMMMMMMMMN.',
    '...NNNNNNNNNN.',
    '..............',
  ],
  necklace_01: [
    '..N........N..',
    '..M........M..',
    '...M......M...',
    '...M......M...',
    '....M....M....',
    '.....M..M.....',
    '......AA......',
    '.....NggN.....',
    '.....NggN.....',
    '......NN......',
  ],
  necklace_02: [
    '.M..........M.',
    '..M........M..',
    '...M......M...',
    '....M....M....',
    '.....MMMM.....',
    '....NAAAAN....',
    '...NAMggMAN...',
    '...NAggggAN...',
    '...NAMggMAN...',
    '....NAAAAN....',
    '.....NNNN.....',
  ],
  necklace_03: [
    '.M..........M.',
    '..M........M..',
    '...M......M...',
    '....M....M....',
    '.....M..M.....',
    '......AA......',
    '.....NAAN.....',
    '....NAggAN....',
    '...NAggggAN...',
    '....NAggAN....',
    '.....NAAN.....',
    '......NN......',
  ],
  pants_01: [
    '..............',
    '..NNNNNNNNNN..',
    '..NAAAAAAAAN..',
    '..NMMMgMMMMN..',
    '..NMLMMMMLMN..',
    '..NMLMMNMLMN..',
    '..NMLMN.NLMN..',
    '..NMLMN.NLMN..',
    '..NMLMN.NLMN..',
    '..NMLMN.NLMN..',
    '..NMMMN.NMMN..',
    '..NAAAN.NAAN..',
    '..NNNNN.NNNN..',
  ],
  pants_02: [
    '..............',
    '..............',
    '..NNNNNNNNNN..',
    '..NAAAAAAAAN..',
    '..NMMMgMMMMN..',
    '..NMLMMMMLMN..',
    '..NMLMMNMLMN..',
    '..NMLMN.NLMN..',
    '..NMMMN.NMMN..',
    '..NAAAN.NAAN..',
    '..NNNNN.NNNN..',
  ],
};

const NECKLACE_GEMS: Readonly<Record<string, string>> = { a: '#df7126', b: '#5fcde4', c: '#639bff', e: '#d95763', d: '#99e550' };

function namedIcon(base: string, letter: string, size: 16 | 32): Pix {
  const m = MATERIALS[letter];
  const palette: Record<string, string> = { ...m, g: NECKLACE_GEMS[letter] };
  return fromMap(NAMED[base], palette, size);
}

function fromMap(rows: readonly string[], palette: Readonly<Record<string, string>>, size: 16 | 32): Pix {
  const small = new Pix(16, 16);
  const h = rows.length;
  const y0 = Math.floor((16 - h) / 2);
  rows.forEach((r, y) => [...r].forEach((ch, x) => palette[ch] && small.set(1 + x, y0 + y, palette[ch])));
  small.outline(INK);
  if (size === 16) return small;
  const big = new Pix(32, 32);
  for (let y = 0; y < 32; y++) for (let x = 0; x < 32; x++) big.set(x, y, small.get(x >> 1, y >> 1));
  return big;
}

function ringIcon(kind: 'ring_01' | 'ring_02' | 'ring_03', letter: string): Pix {
  const [metal, dark] = kind === 'ring_01' ? RING_METALS[letter] : kind === 'ring_02' ? RING_METALS.d : ['#fbf236', '#df7126'];
  const gem = RING_GEMS[letter];
  const rows =
    kind === 'ring_01'
      ? ['..............', '..............', '.....MMMM.....', '...MMLLLLMM...', '..MLM....MNM..', '..ML......NM..', '..ML......NM..', '..MM......NM..', '...MN....NM...', '....MNNNNM....']
      : kind === 'ring_02'
        ? ['......gg......', '.....gLgg.....', '.....gggg.....', '......MM......', '...MMMLLMM....', '..MLM....MNM..', '..ML......NM..', '..ML......NM..', '...MN....NM...', '....MNNNNM....']
        : ['...M..M..M....', '...MMgMMgMM...', '....MgLggM....', '....MggggM....', '...MMMMMMMM...', '..MLM....MNM..', '..ML......NM..', '..ML......NM..', '...MN....NM...', '....MNNNNM....'];
  return fromMap(rows, { M: metal, L: '#ffffff', N: dark, g: gem }, 16);
}

const FX_ICONS: Readonly<Record<string, { rows: readonly string[]; palette: Record<string, string> }>> = {
  fx_burn: {
    rows: ['......a.......', '.....aa.......', '.....aba......', '....abba..a...', '...abbba.aa...', '...abbbbaba...', '..abbcbbbba...', '..abbccbbba...', '..abcccccba...', '..abccwccba...', '...abcccba....', '....aaaaa.....'],
    palette: { a: '#ac3232', b: '#df7126', c: '#fbf236', w: '#ffffff' },
  },
  fx_stun: {
    rows: ['.......aaaa...', '......abba....', '.....abba.....', '....abba......', '...abbbaaaa...', '...aaaabbba...', '......abba....', '.....abba.....', '....abba......', '...aba........', '..aa..........'],
    palette: { a: '#8a6f30', b: '#fbf236' },
  },
  fx_leech: {
    rows: ['......a.......', '.....aba......', '.....aba......', '....abbba.....', '....abbba.....', '...abbbbba....', '..abbwbbbba...', '..abwbbbbba...', '..abbbbbbba...', '...abbbbba....', '....aaaaa.....'],
    palette: { a: '#45283c', b: '#99e550', w: '#ffffff' },
  },
  fx_chill: {
    rows: ['......a.......', '..a...a...a...', '...a..a..a....', '....a.a.a.....', '.....aaa......', 'aaaaaawaaaaaa.', '.....aaa......', '....a.a.a.....', '...a..a..a....', '..a...a...a...', '......a.......'],
    palette: { a: '#5fcde4', w: '#ffffff' },
  },
};

/** Draws the items atlas. */
export function buildItems(): Pix {
  const pix = new Pix(ITEMS_SIZE.width, ITEMS_SIZE.height);
  for (const [metal, [qx, qy]] of Object.entries(QUADRANTS) as [keyof typeof METALS, [number, number]][])
    WEAPON_KINDS.forEach((kind, i) => {
      for (let look = 0; look < 3; look++)
        for (let row = 0; row < 10; row++) pix.blit(weaponIcon(kind, metal, look, row), qx + ((i % 8) * 3 + look) * 16, qy + (Math.floor(i / 8) * 10 + row) * 16);
    });
  for (const [name, [x, y, w]] of Object.entries(NAMED_ICONS)) {
    const m = /^(.*)([a-e])$/.exec(name);
    let icon: Pix;
    if (name.startsWith('fx_')) icon = fromMap(FX_ICONS[name].rows, FX_ICONS[name].palette, 32);
    else if (m && m[1].startsWith('ring_')) icon = ringIcon(m[1] as 'ring_01', m[2]);
    else if (m) icon = namedIcon(m[1], m[2], w === 32 ? 32 : 16);
    else throw new Error(`no drawing for icon ${name}`);
    pix.blit(icon, x, y);
  }
  return pix;
}

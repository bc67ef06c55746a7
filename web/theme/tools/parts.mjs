// The theme's parts, drawn on the theme-pixel grid (one theme pixel is 2 CSS
// pixels; part images are written at 4 image pixels per theme pixel). Frames
// are drawn as rings from the outside in, so every edge is uniform along its
// length and can be stretched by the nine-slice rules.
import { Grid } from './png.mjs';

export const palettes = {
  light: {
    outline: '#000000',
    text: '#000000',
    face: '#d3cbbe',
    btnFace: '#e4ddd1',
    btnHot: '#f2ede4',
    btnHi: '#ffffff',
    btnShade: '#a99f92',
    focus: '#7c909f',
    pressFace: '#7c909f',
    pressShade: '#4d5f6c',
    pressHi: '#9db0bd',
    well: '#ffffff',
    wellShade: '#8f8578',
    wellHi: '#f2ede4',
    titlebar: '#7c909f',
    titleHi: '#adcade',
    tabFace: '#bdb4a6',
    tabHi: '#e4ddd1',
    tabShade: '#948a7d',
    tabActive: '#7d929e',
    tabActiveHi: '#a4b8c4',
    tabActiveShade: '#56656f',
    track: '#c4bbad',
    fillFace: '#d63c3c',
    fillHi: '#f07070',
    fillShade: '#962230',
    tooltip: '#fff8dc',
    shadow: '#00000040',
    thumb: '#a99f92',
    thumbHot: '#7c909f',
    thumbHi: '#cfc6b9',
    checkFace: '#ffffff',
    disabledFace: '#d3cbbe',
    disabledInk: '#786659',
    arrowSelected: '#ffffff',
    folder: '#e1b85f',
    folderShade: '#a8802f',
    eyeInk: '#2c2c30',
    eyeWhite: '#ffffff',
    eyeIris: '#4a6fa5',
  },
  dark: {
    outline: '#000000',
    text: '#c0c0c0',
    face: '#2c2c30',
    btnFace: '#484c53',
    btnHot: '#575b63',
    btnHi: '#6a6f78',
    btnShade: '#2a2b30',
    focus: '#e1b85f',
    pressFace: '#26272b',
    pressShade: '#141417',
    pressHi: '#3a3c42',
    well: '#41444a',
    wellShade: '#1b1c1f',
    wellHi: '#575b61',
    titlebar: '#41444a',
    titleHi: '#575b61',
    tabFace: '#232327',
    tabHi: '#313136',
    tabShade: '#18181b',
    tabActive: '#333333',
    tabActiveHi: '#4a4a4a',
    tabActiveShade: '#1f1f1f',
    track: '#2a2b30',
    fillFace: '#4a6f96',
    fillHi: '#6b90b8',
    fillShade: '#2d4a69',
    tooltip: '#41444a',
    shadow: '#00000066',
    thumb: '#5c6068',
    thumbHot: '#7a7f88',
    thumbHi: '#767b84',
    checkFace: '#41444a',
    disabledFace: '#2c2c30',
    disabledInk: '#9093a0',
    arrowSelected: '#ffffff',
    folder: '#e1b85f',
    folderShade: '#a8802f',
    eyeInk: '#1b1c1f',
    eyeWhite: '#d6d6d6',
    eyeIris: '#4a6fa5',
  },
};

/**
 * A framed box: `sides` lists, per side, ring colours from the outside in;
 * pixels beyond every list take `fill`. `cut` names corners drawn with a
 * one-pixel bevel (t l, t r, b r, b l).
 */
export function frame(w, h, { top = [], right = [], bottom = [], left = [], fill, cut = 'tl tr br bl' }) {
  const g = new Grid(w, h);
  const order = [
    ['bottom', bottom],
    ['right', right],
    ['top', top],
    ['left', left],
  ];
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const dist = { top: y, bottom: h - 1 - y, left: x, right: w - 1 - x };
      let color = fill;
      let best = Infinity;
      for (const [side, list] of order) {
        const d = dist[side];
        if (d < list.length && d < best) {
          best = d;
          color = list[d];
        }
      }
      g.set(x, y, color);
    }
  const corners = { tl: [0, 0, 1, 1], tr: [w - 1, 0, -1, 1], br: [w - 1, h - 1, -1, -1], bl: [0, h - 1, 1, -1] };
  for (const name of cut.split(/\s+/).filter(Boolean)) {
    const [x, y, dx, dy] = corners[name];
    const outline = (dy > 0 ? top : bottom)[0] ?? (dx > 0 ? left : right)[0];
    g.set(x, y, null);
    g.set(x + dx, y + dy, outline);
  }
  return g;
}

function bevel(p, { face, hi, shade, ring, bottomExtra = 1 }) {
  const o = p.outline;
  const inner = ring ? [ring] : [];
  return {
    top: [o, ...inner, hi],
    left: [o, ...inner, hi],
    right: [o, ...inner, shade],
    bottom: [o, ...inner, ...Array(bottomExtra).fill(shade)],
    fill: face,
  };
}

const pressed = (p, bottomExtra = 1) => ({
  top: [p.outline, p.pressShade],
  left: [p.outline, p.pressShade],
  right: [p.outline, p.pressFace],
  bottom: [p.outline, ...Array(bottomExtra).fill(p.pressHi)],
  fill: p.pressFace,
});

const buttonStates = (p, bottomExtra) => ({
  normal: bevel(p, { face: p.btnFace, hi: p.btnHi, shade: p.btnShade, bottomExtra }),
  hot: bevel(p, { face: p.btnHot, hi: p.btnHi, shade: p.btnShade, bottomExtra }),
  focused: bevel(p, { face: p.btnFace, hi: p.btnHi, shade: p.btnShade, ring: p.focus, bottomExtra }),
  selected: pressed(p, bottomExtra),
});

function tab(p, w, active) {
  const face = active ? p.tabActive : p.tabFace;
  const hi = active ? p.tabActiveHi : p.tabHi;
  const shade = active ? p.tabActiveShade : p.tabShade;
  const g = frame(w, 12, { top: [p.outline, hi], left: [p.outline, hi], right: [p.outline, shade], fill: face, cut: 'tl tr' });
  // The bottom two rows lie over the strip below the tabs: an active tab
  // merges into it, the others sit behind its top line.
  if (active) {
    g.fill(1, 10, w - 2, 2, face);
    g.hline(0, 11, w, face);
  } else {
    g.hline(0, 10, w, p.outline);
    g.hline(0, 11, w, p.tabActiveHi);
  }
  return g;
}

const masks = {
  window_close_icon: ['#...#', '##.##', '.###.', '.###.', '##.##', '#...#'],
  icon_close: ['#.....#', '##...##', '.##.##.', '..###..', '.##.##.', '##...##', '#.....#'],
  icon_search: ['.###....', '#...#...', '#...#...', '#...#...', '.####...', '....##..', '.....##.', '......#.'],
  icon_add: ['..#..', '..#..', '#####', '..#..', '..#..'],
  ani_play: ['#....', '###..', '#####', '###..', '#....'],
  ani_stop: ['#####', '#####', '#####', '#####', '#####'],
  spin_up: ['..#..', '.###.', '#####'],
  spin_down: ['#####', '.###.', '..#..'],
};

function mapPart(w, h, rows, palette, x = 0, y = 0) {
  const g = new Grid(w, h);
  g.map(x, y, rows, palette);
  return g;
}

/** Every part as { name: Grid } for one palette. */
export function drawParts(p) {
  const o = p.outline;
  const parts = {};
  for (const [state, spec] of Object.entries(buttonStates(p, 2))) parts[`button_${state}`] = frame(14, 16, spec);
  const set = buttonStates(p, 2);
  parts.buttonset_item_normal = frame(16, 16, set.normal);
  parts.buttonset_item_hot = frame(16, 16, set.hot);
  parts.buttonset_item_focused = frame(16, 16, set.focused);
  parts.buttonset_item_pushed = frame(16, 16, set.selected);
  const tool = buttonStates(p, 1);
  parts.toolbutton_normal = frame(16, 16, tool.normal);
  parts.toolbutton_hot = frame(16, 16, tool.hot);
  parts.toolbutton_pushed = frame(16, 16, tool.selected);

  for (const [state, spec] of Object.entries(buttonStates(p, 2))) {
    parts[`drop_down_button_left_${state}`] = frame(8, 16, { ...spec, cut: 'tl bl' });
    // The right half leans on the left half's outline, which divides the two.
    const right = { ...spec, left: spec.left.slice(1), cut: 'tr br' };
    const wide = state === 'focused' || state === 'selected';
    parts[`drop_down_button_right_${state}`] = frame(wide ? 7 : 6, 16, right);
  }

  const well = (ring) => ({ top: [p.wellShade, ring], left: [p.wellShade, ring], right: [p.wellHi, ring], bottom: [p.wellHi, ring], fill: p.well, cut: '' });
  parts.sunken_normal = frame(12, 12, well(o));
  parts.sunken_focused = frame(12, 12, well(p.focus));

  const titleRows = [o, p.titleHi, ...Array(12).fill(p.titlebar), o];
  parts.window = frame(13, 24, { top: titleRows, left: [o, p.btnHi], right: [o, p.btnShade], bottom: [o, p.btnShade], fill: p.face, cut: 'tl tr' });
  parts.window_button_normal = frame(9, 11, bevel(p, { face: p.btnFace, hi: p.btnHi, shade: p.btnShade, bottomExtra: 1 }));
  parts.window_button_hot = frame(9, 11, bevel(p, { face: p.btnHot, hi: p.btnHi, shade: p.btnShade, bottomExtra: 1 }));
  parts.window_button_selected = frame(9, 11, pressed(p));

  parts.tab_normal = tab(p, 14, false);
  parts.tab_active = tab(p, 16, true);
  parts.tab_bottom_active = frame(16, 5, { top: [o, p.tabActiveHi], bottom: [o], fill: p.tabActive, cut: '' });

  const track = (ring) => ({ top: [ring, p.wellShade], left: [ring, p.wellShade], right: [ring, p.wellHi], bottom: [ring, p.wellHi], fill: p.track });
  const full = (ring) => ({ top: [ring, p.fillHi], left: [ring, p.fillHi], right: [ring, p.fillShade], bottom: [ring, p.fillShade, p.fillShade], fill: p.fillFace });
  parts.slider_empty = frame(16, 16, track(o));
  parts.slider_empty_focused = frame(16, 16, track(p.focus));
  parts.slider_full = frame(16, 16, full(o));
  parts.slider_full_focused = frame(16, 16, full(p.focus));

  parts.tooltip = frame(16, 16, { top: [o], left: [o], right: [null, o], bottom: [null, o], fill: p.tooltip, cut: '' });
  for (const [x, y] of [
    [0, 0],
    [14, 0],
    [0, 14],
    [14, 14],
  ]) {
    // Bevelled corners of the note box.
    parts.tooltip.set(x, y, null);
  }
  parts.tooltip.set(1, 1, o);
  parts.tooltip.set(13, 1, o);
  parts.tooltip.set(1, 13, o);
  parts.tooltip.set(13, 13, o);
  parts.tooltip.hline(2, 15, 13, p.shadow);
  parts.tooltip.vline(15, 2, 13, p.shadow);

  const thumb = (face) => ({ top: [o, p.thumbHi], left: [o, p.thumbHi], right: [o, face], bottom: [o, face], fill: face });
  parts.mini_scrollbar_thumb = frame(8, 8, thumb(p.thumb));
  parts.mini_scrollbar_thumb_hot = frame(8, 8, thumb(p.thumbHot));

  const box = (face, edge) => frame(8, 8, { top: [edge], left: [edge], right: [edge], bottom: [edge], fill: face, cut: '' });
  parts.check_normal = box(p.checkFace, o);
  parts.check_selected = box(p.checkFace, o);
  parts.check_selected.map(1, 1, ['......', '.....#', '....##', '#..##.', '####..', '.##...'], { '#': p.text });
  parts.check_disabled = box(p.disabledFace, p.disabledInk);
  // Disabled controls still show their value.
  parts.check_disabled_selected = box(p.disabledFace, p.disabledInk);
  parts.check_disabled_selected.map(1, 1, ['......', '.....#', '....##', '#..##.', '####..', '.##...'], { '#': p.disabledInk });
  const circle = ['..####..', '.#----#.', '#------#', '#------#', '#------#', '#------#', '.#----#.', '..####..'];
  parts.radio_normal = mapPart(8, 8, circle, { '#': o, '-': p.checkFace });
  parts.radio_selected = mapPart(8, 8, circle, { '#': o, '-': p.checkFace });
  parts.radio_selected.map(3, 2, ['##', '##', '##', '##'], { '#': p.text });
  parts.radio_selected.map(2, 3, ['####', '####'], { '#': p.text });
  parts.radio_disabled = mapPart(8, 8, circle, { '#': p.disabledInk, '-': p.disabledFace });
  parts.radio_disabled_selected = mapPart(8, 8, circle, { '#': p.disabledInk, '-': p.disabledFace });
  parts.radio_disabled_selected.map(3, 2, ['##', '##', '##', '##'], { '#': p.disabledInk });
  parts.radio_disabled_selected.map(2, 3, ['####', '####'], { '#': p.disabledInk });
  parts.check_focus = frame(10, 10, { top: [p.focus], left: [p.focus], right: [p.focus], bottom: [p.focus], fill: null });

  parts.separator_horz = new Grid(9, 5);
  parts.separator_horz.hline(0, 2, 9, p.btnShade);
  parts.separator_horz.hline(0, 3, 9, p.btnHi);

  const down = ['#####', '.###.', '..#..'];
  parts.combobox_arrow_down = mapPart(9, 8, down, { '#': p.text }, 2, 3);
  parts.combobox_arrow_down_selected = mapPart(9, 8, down, { '#': p.arrowSelected }, 2, 3);
  parts.combobox_arrow_right = mapPart(9, 8, ['#..', '##.', '###', '##.', '#..'], { '#': p.text }, 3, 1);
  parts.folder_icon_small = mapPart(
    10,
    8,
    ['.####.....', '#yyyy#####', '#yyyyyyyy#', '#yyyyyyyy#', '#yyyyyyyy#', '#ssssssss#', '##########'],
    { '#': o, y: p.folder, s: p.folderShade },
    0,
    1,
  );

  const eye = { '#': p.eyeInk, w: p.eyeWhite, i: p.eyeIris };
  parts.timeline_open_eye_normal = mapPart(
    12,
    12,
    ['...######...', '.##wwwwww##.', '#wwww##wwww#', '#www#ii#www#', '#www#ii#www#', '.##ww##ww##.', '...######...'],
    eye,
    0,
    2,
  );
  parts.timeline_closed_eye_normal = mapPart(12, 12, ['#..........#', '.##......##.', '...######...', '..#..#..#...'], eye, 0, 5);

  for (const [name, rows] of Object.entries(masks)) {
    const w = Math.max(...rows.map((r) => r.length));
    parts[name] = mapPart(w, rows.length, rows, { '#': '#000000' });
  }
  return parts;
}

/** Parts that are masks: one image serves both palettes. */
export const maskParts = new Set(Object.keys(masks));

/** CSS geometry: size in CSS px and, for frames, the nine-slice insets in theme pixels (top right bottom left). */
export const geometry = {};
const geo = (names, w, h, slice) => names.forEach((n) => (geometry[n] = { w, h, slice }));
geo(['button_normal', 'button_hot', 'button_focused', 'button_selected'], 28, 32, [4, 4, 6, 4]);
geo(['buttonset_item_normal', 'buttonset_item_hot', 'buttonset_item_focused', 'buttonset_item_pushed'], 32, 32, [3, 3, 5, 3]);
geo(['toolbutton_normal', 'toolbutton_hot', 'toolbutton_pushed'], 32, 32, [3, 3, 4, 3]);
geo(['drop_down_button_left_normal', 'drop_down_button_left_hot', 'drop_down_button_left_focused', 'drop_down_button_left_selected'], 16, 32, [4, 3, 6, 3]);
geo(['drop_down_button_right_normal', 'drop_down_button_right_hot'], 12, 32, [4, 3, 6, 2]);
geo(['drop_down_button_right_focused', 'drop_down_button_right_selected'], 14, 32, [4, 3, 6, 2]);
geo(['sunken_normal', 'sunken_focused'], 24, 24, [4, 4, 4, 4]);
geo(['window'], 26, 48, [15, 3, 5, 3]);
geo(['window_button_normal', 'window_button_hot', 'window_button_selected'], 18, 22);
geo(['window_close_icon'], 10, 12);
geo(['tab_normal'], 28, 24, [4, 5, 2, 4]);
geo(['tab_active'], 32, 24, [4, 5, 2, 4]);
geo(['tab_bottom_active'], 32, 10, [2, 5, 2, 4]);
geo(['slider_empty', 'slider_empty_focused', 'slider_full', 'slider_full_focused'], 32, 32, [5, 5, 6, 5]);
geo(['tooltip'], 32, 32, [5, 5, 6, 5]);
geo(['mini_scrollbar_thumb', 'mini_scrollbar_thumb_hot'], 16, 16, [3, 3, 3, 3]);
geo(
  ['check_normal', 'check_selected', 'check_disabled', 'check_disabled_selected', 'radio_normal', 'radio_selected', 'radio_disabled', 'radio_disabled_selected'],
  16,
  16,
);
geo(['check_focus'], 20, 20, [2, 2, 2, 2]);
geo(['separator_horz'], 18, 10);
geo(['combobox_arrow_down', 'combobox_arrow_down_selected', 'combobox_arrow_right'], 18, 16);
geo(['folder_icon_small'], 20, 16);
geo(['icon_close'], 14, 14);
geo(['icon_search'], 16, 16);
geo(['icon_add', 'ani_play', 'ani_stop'], 10, 10);
geo(['spin_up', 'spin_down'], 10, 6);
geo(['timeline_open_eye_normal', 'timeline_closed_eye_normal'], 24, 24);

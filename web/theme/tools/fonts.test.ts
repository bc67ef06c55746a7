// The glyph maps of the two pixel faces, as the font build composes them.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import * as f from '../../manager/system/format';
import { sample } from '../../manager/system/fixtures';
import { pageEntry, pageIds } from '../../manager/system/model';

interface Face {
  family: string;
  glyphs: Record<string, { advance: number; rows: string[] }>;
}

const faces = JSON.parse(
  execFileSync('/usr/bin/python3', [resolve(import.meta.dirname, 'build-fonts.py'), '--glyphs'], { encoding: 'utf8', maxBuffer: 1 << 26 }),
) as Record<'pixel' | 'mini', Face>;
const hex = (ch: string) => ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0');
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => String.fromCodePoint(from + i));

/** The 461 characters both faces carry: printable ASCII, Latin-1 without the soft hyphen, U+0100-U+0135, Cyrillic U+0400-U+0471 and U+0490-U+0491, and further Latin letters. */
const required = [
  ...range(0x20, 0x7e),
  ...range(0xa0, 0xff).filter((c) => c !== '\u00ad'),
  ...range(0x100, 0x135),
  ...range(0x400, 0x471),
  '\u0490',
  '\u0491',
  ...'ąčęėįšųūžőűğşİıŁłŃńŚśŹźŻżĽľĹĺŔŕŘřŤťŮůĎďŇňĚěĞğŞşŒœŠšŽžŸƒƏəẞȘșȚț',
];
// Signs the pages write in these faces.
const signs = [...'–—‘’“”•…‹›←↑→↓↗−∞⋯▲▶▸▾◀★♡♥⚑✓'];

/** Ink, the glyph's box, and whether the ink is only the outline of a filled-out box. */
function shape(rows: string[]) {
  const cells: [number, number][] = [];
  rows.forEach((row, y) => [...row].forEach((c, x) => c === '#' && cells.push([x, y])));
  if (!cells.length) return { ink: 0, box: false };
  const xs = cells.map(([x]) => x);
  const ys = cells.map(([, y]) => y);
  const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const outline = (x: number, y: number) => x === x0 || x === x1 || y === y0 || y === y1;
  let box = x1 - x0 >= 2 && y1 - y0 >= 2;
  for (let y = y0; y <= y1 && box; y++) {
    for (let x = x0; x <= x1 && box; x++) box = (rows[y][x] === '#') === outline(x, y);
  }
  return { ink: cells.length, box };
}

const script = (ch: string) => (/\p{Script=Cyrillic}/u.test(ch) ? 'Cyrillic' : /\p{Script=Latin}/u.test(ch) ? 'Latin' : 'other');

// Letters that are one shape in both scripts' own use: the Croatian and the
// Icelandic D with stroke; under the mini face's one row below the baseline a
// cedilla and a comma are the same mark.
const sameShape: Record<'pixel' | 'mini', string[]> = {
  pixel: ['ÐĐ'],
  mini: ['ÐĐ', 'ŞȘ', 'şș', 'ŢȚ', 'ţț'],
};

describe.each(['pixel', 'mini'] as const)('the %s face', (key) => {
  const face = faces[key];
  const glyph = (ch: string) => face.glyphs[hex(ch)];

  it('carries every required character and the signs the pages write', () => {
    const lacking = [...required, ...signs].filter((ch) => !glyph(ch));
    expect(lacking).toEqual([]);
    expect(Object.keys(face.glyphs).length).toBeGreaterThanOrEqual(461 + signs.length);
  });

  it('draws every character: no empty glyph but the spaces, no placeholder box', () => {
    const faults: string[] = [];
    for (const [code, g] of Object.entries(face.glyphs)) {
      const ch = String.fromCodePoint(parseInt(code, 16));
      const { ink, box } = shape(g.rows);
      if (/\s/u.test(ch) !== (ink === 0)) faults.push(`${ch} U+${code} has ${ink} ink`);
      if (box) faults.push(`${ch} U+${code} is a hollow box`);
      if (g.rows.some((r) => r.length !== g.advance - 1)) faults.push(`${ch} U+${code} is wider than its advance`);
    }
    expect(faults).toEqual([]);
  });

  it('never draws two letters of one script alike', () => {
    const seen = new Map<string, string>();
    const alike: string[] = [];
    for (const code of Object.keys(face.glyphs)) {
      const ch = String.fromCodePoint(parseInt(code, 16));
      if (!/\p{L}/u.test(ch)) continue;
      const key = `${script(ch)} ${face.glyphs[code].rows.join('/')}`;
      const other = seen.get(key);
      if (other !== undefined && !sameShape[face.family.includes('Mini') ? 'mini' : 'pixel'].includes(other + ch)) alike.push(other + ch);
      if (other === undefined) seen.set(key, ch);
    }
    expect(alike).toEqual([]);
  });

  it('shows the accent of every accented letter', () => {
    const plain: string[] = [];
    for (const code of Object.keys(face.glyphs)) {
      const ch = String.fromCodePoint(parseInt(code, 16));
      const base = ch.normalize('NFD')[0];
      if (base !== ch && glyph(base) && glyph(base).rows.join('/') === glyph(ch).rows.join('/')) plain.push(ch);
    }
    expect(plain).toEqual([]);
  });
});

type Cells = [number, number][];

/** Ink cells of a glyph as [column, row] of the whole grid. */
function cells(rows: string[]): Cells {
  const out: Cells = [];
  rows.forEach((row, y) => [...row].forEach((c, x) => c === '#' && out.push([x, y])));
  return out;
}

const top = (rows: string[]) => rows.findIndex((r) => r.includes('#'));

/** Sizes of the blank regions the ink closes in, by the four neighbours of a cell. */
function holes(rows: string[]): number[] {
  const [h, w] = [rows.length, Math.max(...rows.map((r) => r.length))];
  const blank = (x: number, y: number) => x < 0 || y < 0 || x >= w || y >= h || rows[y][x] !== '#';
  const seen = new Set<string>();
  const out: number[] = [];
  for (let y = -1; y <= h; y++) {
    for (let x = -1; x <= w; x++) {
      if (!blank(x, y) || seen.has(`${x},${y}`)) continue;
      const todo: [number, number][] = [[x, y]];
      seen.add(`${x},${y}`);
      let [size, open] = [0, false];
      while (todo.length) {
        const [cx, cy] = todo.pop()!;
        size++;
        open ||= cx < 0 || cy < 0 || cx >= w || cy >= h;
        for (const [nx, ny] of [[cx + 1, cy], [cx - 1, cy], [cx, cy + 1], [cx, cy - 1]]) {
          if (nx < -1 || ny < -1 || nx > w || ny > h || !blank(nx, ny) || seen.has(`${nx},${ny}`)) continue;
          seen.add(`${nx},${ny}`);
          todo.push([nx, ny]);
        }
      }
      if (!open) out.push(size);
    }
  }
  return out;
}

/** The share of ink in rows `from` to `to`, cut to the columns the ink spans there. */
function inkShare(rows: string[], from: number, to: number): number {
  const part = rows.slice(from, to + 1);
  const xs = cells(part).map(([x]) => x);
  const width = Math.max(...xs) - Math.min(...xs) + 1;
  return xs.length / (width * part.length);
}

/** The column offset at which every cell of `part` is ink in `whole`, if any. */
function placed(whole: string[], part: string[]): number | null {
  for (let dx = -2; dx <= 3; dx++) {
    if (cells(part).every(([x, y]) => whole[y]?.[x + dx] === '#')) return dx;
  }
  return null;
}

/** What an accented letter adds to its base letter, moved to the origin; null when the base is not drawn whole in it. */
function mark(glyph: string[], base: string[]): string | null {
  const dx = placed(glyph, base);
  if (dx === null) return null;
  const own = new Set(cells(base).map(([x, y]) => `${x + dx},${y}`));
  const extra = cells(glyph).filter(([x, y]) => !own.has(`${x},${y}`));
  const x0 = Math.min(...extra.map(([x]) => x));
  const y0 = Math.min(...extra.map(([, y]) => y));
  return extra
    .map(([x, y]) => `${x - x0},${y - y0}`)
    .sort()
    .join(' ');
}

/** Accents over the letter (below-the-line marks left out). */
const marksAbove = (ch: string) => [...ch.normalize('NFD').slice(1)].filter((m) => !'\u0326\u0327\u0328'.includes(m));

describe.each(['pixel', 'mini'] as const)('capitals and accents in the %s face', (key) => {
  const face = faces[key];
  const rowsAbove = faces[key].glyphs[hex('A')].rows.findIndex((r) => r.includes('#'));
  const glyph = (ch: string) => face.glyphs[hex(ch)]?.rows;
  const letters = Object.keys(face.glyphs).map((h) => String.fromCodePoint(parseInt(h, 16)));
  const accentedCapitals = letters.filter((ch) => /\p{Lu}/u.test(ch) && marksAbove(ch).length > 0);

  it('reaches the cap line with every capital letter, Æ and Ø too', () => {
    const low = letters.filter((ch) => /\p{Lu}/u.test(ch) && top(glyph(ch)) > rowsAbove);
    expect(low).toEqual([]);
    expect(accentedCapitals.length).toBeGreaterThan(80);
  });

  it('draws no capital narrower than its lower-case letter (but for the stroke beside ď, đ and ť)', () => {
    const narrow = letters.filter((ch) => {
      const lower = ch.toLowerCase();
      return /\p{Lu}/u.test(ch) && !'ďđť'.includes(lower) && face.glyphs[hex(lower)] && face.glyphs[hex(ch)].advance < face.glyphs[hex(lower)].advance;
    });
    expect(narrow).toEqual([]);
  });

  // The small face has one row above its capitals: a capital keeps its whole
  // height under the accents it can draw in that row (acute, dot, macron,
  // diaeresis, caron), as long as its top is a bar the accent can sit on. Over
  // letters open at the top (A, H, N, U...) and under the other accents it
  // takes a three-row form, and so do Ë, Ǐ and Ǒ, whose diaeresis or caron
  // would be the row of their other letter.
  const oneRow = '\u0301\u0304\u0307\u0308\u030c';
  const openTop = 'AHJKLNUWYИКУ';
  const tall: Record<'pixel' | 'mini', (ch: string) => boolean> = {
    pixel: () => true,
    mini: (ch) =>
      !'ËǏǑ'.includes(ch) && !openTop.includes(ch.normalize('NFD')[0]) && marksAbove(ch).every((m) => oneRow.includes(m)),
  };

  it('draws the capital whole under its accent', () => {
    const flattened = accentedCapitals.filter((ch) => {
      const base = ch.normalize('NFD')[0];
      return tall[key](ch) && glyph(base) && placed(glyph(ch), glyph(base)) === null;
    });
    expect(flattened).toEqual([]);
  });

  it.each(['Čaj pro Žluťoučký', 'ĆĎÉĚÍÓÖŔŘŚŠŤŹŻŽ', 'ЁЃ'])('keeps the capitals of "%s" at capital height', (text) => {
    for (const ch of [...text].filter((c) => /\p{Lu}/u.test(c))) {
      expect(placed(glyph(ch), glyph(ch.normalize('NFD')[0])), ch).not.toBeNull();
    }
  });

  it('tells apart the accents one letter takes by their shape, not only by where they stand', () => {
    const groups = ['źżž', 'ŹŻŽ', 'ćċčĉ', 'ĆĊČ', 'éėěè', 'ÉĖĚ', 'śšŝ', 'ŚŠ', 'ńňñ', 'ŕř', 'ŘŔ'];
    const alike: string[] = [];
    for (const group of groups) {
      const base = glyph(group.normalize('NFD')[0]);
      const shapes = new Map<string, string>();
      for (const ch of group) {
        const m = mark(glyph(ch), base);
        expect(m, `${ch} draws its letter whole`).not.toBeNull();
        if (shapes.has(m!)) alike.push(shapes.get(m!)! + ch);
        shapes.set(m!, ch);
      }
    }
    expect(alike).toEqual([]);
  });

  it('never draws a sign as two other characters side by side', () => {
    // Signs that are other signs repeated on purpose.
    const repeats = ['"', '…', '⋯'];
    const shapes = new Map<string, string>();
    for (const ch of letters) {
      const rows = glyph(ch);
      const xs = cells(rows).map(([x]) => x);
      if (!xs.length) continue;
      const [x0, x1] = [Math.min(...xs), Math.max(...xs)];
      const drawn = rows.map((r) => r.slice(x0, x1 + 1)).join('/');
      if (!shapes.has(drawn)) shapes.set(drawn, ch);
    }
    const split: string[] = [];
    for (const ch of letters) {
      if (/\p{L}/u.test(ch) || repeats.includes(ch)) continue;
      const rows = glyph(ch);
      const inked = [...rows[0]].map((_, x) => rows.some((r) => r[x] === '#'));
      const pieces: [number, number][] = [];
      inked.forEach((on, x) => {
        if (!on) return;
        const last = pieces[pieces.length - 1];
        if (last && last[1] === x - 1) last[1] = x;
        else pieces.push([x, x]);
      });
      if (pieces.length < 2) continue;
      const read = pieces.map(([a, b]) => shapes.get(rows.map((r) => r.slice(a, b + 1)).join('/')));
      if (read.every((r) => r !== undefined)) split.push(`${ch} reads as ${read.join('')}`);
    }
    expect(split).toEqual([]);
    // The percent sign is one figure: no blank column splits it.
    const percent = glyph('%');
    const columns = [...percent[0]].map((_, x) => percent.some((r) => r[x] === '#'));
    expect(columns.every(Boolean)).toBe(true);
  });

  it.each([
    ['ø', 'o'],
    ['Ø', 'O'],
  ])('strikes through the %s with a stroke that runs out of its %s at both ends', (ch, base) => {
    const o = cells(glyph(base));
    const slashed = cells(glyph(ch));
    const [oTop, oBottom] = [Math.min(...o.map(([, y]) => y)), Math.max(...o.map(([, y]) => y))];
    const [oLeft, oRight] = [Math.min(...o.map(([x]) => x)), Math.max(...o.map(([x]) => x))];
    // Above the o on the right, below it on the left.
    expect(slashed.some(([x, y]) => y < oTop && x >= oRight - 1)).toBe(true);
    expect(slashed.some(([x, y]) => y > oBottom && x <= oLeft + 1)).toBe(true);
  });

  // A slashed o drawn too tight reads as a filled blot: the stroke must cross
  // an open counter, leaving a hole on either side of it.
  it.each([
    ['ø', 'o'],
    ['Ø', 'O'],
  ])('crosses an open counter in %s: two holes, and more than a third of its %s rows blank', (ch, base) => {
    expect(holes(glyph(ch))).toHaveLength(2);
    const rows = cells(glyph(base)).map(([, y]) => y);
    expect(inkShare(glyph(ch), Math.min(...rows), Math.max(...rows))).toBeLessThan(2 / 3);
  });

  // An s whose middle runs down its whole height reads as the stem of an r
  // ("Thir note ir too long"): its strokes turn, none goes straight through.
  it('draws s without a stem: no column inked in every row of its ink', () => {
    const rows = glyph('s');
    const used = rows.filter((r) => r.includes('#'));
    const stems = [...used[0]].map((_, x) => x).filter((x) => used.every((r) => r[x] === '#'));
    expect(stems).toEqual([]);
  });

  // An s is a turn to the left over a turn to the right. Drawn as one slant
  // from its top right to its bottom left it reads as z or / ("Thiz note iz
  // too long", "My/tic"): a row of it must hold its left side without its
  // right, and a row below it its right side without its left.
  it('draws s turning left over right', () => {
    const used = glyph('s').filter((r) => r.includes('#'));
    const inked = used.flatMap((r) => [...r].flatMap((c, x) => (c === '#' ? [x] : [])));
    const [left, right] = [Math.min(...inked), Math.max(...inked)];
    const leftOnly = used.findIndex((r) => r[left] === '#' && r[right] !== '#');
    const rightBelow = used.findIndex((r, y) => y > leftOnly && r[right] === '#' && r[left] !== '#');
    expect(leftOnly).toBeGreaterThanOrEqual(0);
    expect(rightBelow).toBeGreaterThan(leftOnly);
  });

  // An 8 whose top is a solid bar reads as a 2 or a Z beside a 1 ("18").
  it('draws 8 with two closed loops', () => {
    expect(holes(glyph('8'))).toHaveLength(2);
  });

  // A ligature drawn as a block reads as a lump: it keeps the outer sides of
  // the letters it joins, the left one's left side and the right one's right.
  it.each([
    ['æ', 'a', 'e'],
    ['œ', 'o', 'e'],
  ])('joins %s from the left side of %s and the right side of %s', (ch, left, right) => {
    const side = (rows: string[], end: 'first' | 'last') => {
      const xs = cells(rows).map(([x]) => x);
      const x = end === 'first' ? Math.min(...xs) : Math.max(...xs);
      return rows.map((r) => r[x]).join('');
    };
    expect(side(glyph(ch), 'first')).toBe(side(glyph(left), 'first'));
    expect(side(glyph(ch), 'last')).toBe(side(glyph(right), 'last'));
  });

  // Letters of one language a reader must never take for one another: laid
  // over each other wherever they match best, they still differ in at least a
  // third of the cells either of them inks.
  it.each([
    ['ø', 'o'],
    ['Ø', 'O'],
    ['æ', 'a'],
    ['æ', 'e'],
  ])('tells %s from %s', (one, other) => {
    const a = new Set(cells(glyph(one)).map(([x, y]) => `${x},${y}`));
    let nearest = 1;
    for (let dx = -4; dx <= 4; dx++) {
      const b = new Set(cells(glyph(other)).map(([x, y]) => `${x + dx},${y}`));
      const both = [...a].filter((c) => b.has(c)).length;
      nearest = Math.min(nearest, 1 - both / (a.size + b.size - both));
    }
    expect(nearest).toBeGreaterThanOrEqual(1 / 3);
  });

  if (key === 'pixel') {
    // The ring keeps its open three-row form over å and ů, which reaches as
    // high as the ring over Å and Ů; their rings differ in shape.
    it('sets an accented capital a row above its accented lower-case letter', () => {
      const level: string[] = [];
      for (const upper of accentedCapitals.filter((ch) => !marksAbove(ch).includes('\u030a'))) {
        const lower = upper.toLowerCase();
        const lowerBase = glyph(lower.normalize('NFD')[0]);
        if (lower === upper || !glyph(lower) || !lowerBase || top(lowerBase) <= rowsAbove) continue;
        if (lower.normalize('NFD').slice(1) !== upper.normalize('NFD').slice(1)) continue;
        if (top(glyph(upper)) >= top(glyph(lower))) level.push(upper + lower);
      }
      expect(level).toEqual([]);
    });
  }
});

describe('the System tab', () => {
  const GB = 1024 ** 3;
  // Each unit and label the list and its pages write, at sizes from bytes to
  // the largest unit.
  const texts = [
    ...[0, 512, 2048, 1.5 * GB, 24 * GB, 3.2 * 1024 ** 4, 5 * 1024 ** 5].flatMap((v) => [f.memorySize(v), f.diskSize(v), f.rate(v)]),
    f.temperature(52, false),
    f.temperature(52, true),
    f.percent(37.5, 1),
    f.load(5),
    f.load(12.25),
    f.number(null),
    f.watts(7.25),
    ...[30, 600, 3_900, 90_000, 200_000].map(f.duration),
    f.span(30, 2),
    ...pageIds.flatMap((id) =>
      [false, true].flatMap((fahrenheit) => {
        const s = sample({
          cpu: { load: { one: 5, five: 4.25, fifteen: 3 } },
          memory: { total: 24 * GB, used: 1.5 * GB },
          gpus: [{ model: 'Graphics', cores: null, usage: 8, renderer: null, tiler: null, memoryInUse: null }],
          disks: { volumes: [{ name: 'System', mount: '/', total: 512e9, available: 187e9, startup: true }] },
          network: { rxRate: 1.25e6, txRate: 48e3 },
          power: { source: 'battery', battery: { percent: 64, state: 'discharging', minutesLeft: 95 } },
        });
        const entry = pageEntry(id, s, fahrenheit);
        return [entry.label, entry.value, entry.detail];
      }),
    ),
  ];

  it.each(['pixel', 'mini'] as const)('writes its units and labels only in characters the %s face carries', (key) => {
    expect(texts).toContain('1.5 GB');
    expect(texts).toContain('5.00');
    const lacking = new Set(texts.flatMap((t) => [...t].filter((ch) => !/\s/u.test(ch) && !faces[key].glyphs[hex(ch)]).map((ch) => `${ch} in "${t}"`)));
    expect([...lacking]).toEqual([]);
  });
});

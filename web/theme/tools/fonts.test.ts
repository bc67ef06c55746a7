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

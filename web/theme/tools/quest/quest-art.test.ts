// The Quest's art and sound as the build makes them: atlas sizes, counts and
// placements, the icons the item rules point at, and the sound sprite's
// header and clips.
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { SPRITE_CLIPS, SPRITE_RATE } from '../../../manager/quest/audio';
import { emptySlotIcon, itemIcon, NAMED_ICONS, weaponLook } from '../../../manager/quest/tuning';
import { GEAR_SLOTS, RARITIES, type Item } from '../../../manager/quest/types';
import { BOOK_KINDS } from '../../../manager/quest/stages';
import { buildDungeon } from './dungeon';
import { buildEffects } from './effects';
import { buildItems } from './items';
import { encodeIndexedPng, Pix } from './raster';
import { buildSoundSprite, SPRITE_SAMPLES } from './sounds';

const dungeon = buildDungeon();
const effects = buildEffects();
const items = buildItems();

type Box = [number, number, number, number];

/** The drawn pixels of a rectangle of an atlas, as [count, box relative to the rectangle]. */
function inside(pix: Pix, [x, y, w, h]: Box): { count: number; box: Box | null } {
  let count = 0;
  let box: Box | null = null;
  for (let j = 0; j < h; j++)
    for (let i = 0; i < w; i++) {
      if (pix.get(x + i, y + j) === null) continue;
      count++;
      box = box ? [Math.min(box[0], i), Math.min(box[1], j), Math.max(box[2], i + 1), Math.max(box[3], j + 1)] : [i, j, i + 1, j + 1];
    }
  return { count, box };
}

/** Every rectangle may be claimed once: two cells on the same pixels would draw each other. */
function expectNoOverlap(rects: Box[]) {
  const taken = new Uint8Array(4096 * 4096);
  const twice: string[] = [];
  for (const [x, y, w, h] of rects)
    for (let j = y; j < y + h; j++)
      for (let i = x; i < x + w; i++) {
        if (taken[j * 4096 + i]) twice.push(`${i},${j}`);
        taken[j * 4096 + i] = 1;
      }
  expect(twice.slice(0, 5), 'pixels in two cells').toEqual([]);
}

describe('dungeon atlas', () => {
  const { meta, pix } = dungeon;
  const regionKinds = BOOK_KINDS.slice(0, 23);
  const rareLooks = ['batilisk', 'bogslime', 'wisp', 'spear_goblin', 'lizard_monk', 'minotaur', 'orc_archer', 'bone_squire'].flatMap((k) => [1, 2, 3].map((n) => `${k}_${n}`));

  it('is 256 × 844 with the fifty kinds in order', () => {
    expect([meta.width, meta.height, pix.width, pix.height]).toEqual([256, 844, 256, 844]);
    expect(Object.keys(meta.sprites)).toEqual([...regionKinds, 'mimic', 'shopkeeper', ...rareLooks, 'dragon']);
  });

  it('every frame is inside the atlas, drawn, and inside its sprite box', () => {
    const rects: Box[] = [];
    for (const [kind, s] of Object.entries(meta.sprites)) {
      expect(s.idle.length, kind).toBeGreaterThanOrEqual(2);
      expect(s.run.length, kind).toBeGreaterThanOrEqual(2);
      const [l, t, r, b] = s.box;
      expect(l >= 0 && t >= 0 && r <= s.w && b <= s.h && l < r && t < b, `${kind} box ${s.box}`).toBe(true);
      expect(s.head >= l && s.head < r, `${kind} head`).toBe(true);
      for (const [x, y] of [...s.idle, ...s.run]) {
        expect(x + s.w <= meta.width && y + s.h <= meta.height, kind).toBe(true);
        const { count, box } = inside(pix, [x, y, s.w, s.h]);
        expect(count, kind).toBeGreaterThan(20);
        expect(box![0] >= l && box![1] >= t && box![2] <= r && box![3] <= b, `${kind} frame at ${x},${y}`).toBe(true);
        rects.push([x, y, s.w, s.h]);
      }
    }
    for (const t of Object.values(meta.tiles)) for (const r of (Array.isArray(t[0]) ? t : [t]) as Box[]) rects.push(r);
    expectNoOverlap(rects);
  });

  it('has the room, interface and animation tiles', () => {
    const names = Object.keys(meta.tiles);
    for (const n of [1, 2, 3, 4, 5, 6, 7, 8]) expect(names).toContain(`floor_${n}`);
    for (const n of ['wall_left', 'wall_mid', 'wall_right', 'wall_top_mid', 'wall_banner_red', 'column', 'skull', 'crate', 'ui_heart_full', 'ui_heart_half', 'ui_heart_empty', 'wall_fountain_top'])
      expect(names).toContain(n);
    for (const [name, frames] of [
      ['coin_anim', 4],
      ['chest_full_open_anim', 3],
      ['chest_empty_open_anim', 3],
      ['wall_fountain_mid_red_anim', 3],
      ['wall_fountain_basin_blue_anim', 3],
    ] as const) {
      const t = meta.tiles[name] as Box[];
      expect(t, name).toHaveLength(frames);
      for (const r of t) expect(inside(pix, r).count, name).toBeGreaterThan(0);
    }
    for (const t of Object.values(meta.tiles)) for (const r of (Array.isArray(t[0]) ? t : [t]) as Box[]) expect(inside(pix, r).count).toBeGreaterThan(0);
  });

  it('every kind has a figure of its own; rare looks share their base kind’s shape in other colours', () => {
    const picture = (kind: string) => {
      const s = meta.sprites[kind];
      const [x, y] = s.idle[0];
      const cells: (string | null)[] = [];
      for (let j = 0; j < s.h; j++) for (let i = 0; i < s.w; i++) cells.push(pix.get(x + i, y + j));
      return { shape: cells.map((c) => (c === null ? '.' : '#')).join(''), colours: cells.join(',') };
    };
    const bases = [...regionKinds, 'mimic', 'shopkeeper', 'dragon', ...rareLooks.filter((k) => k.endsWith('_1'))];
    const shapes = new Set(bases.map((k) => picture(k).shape));
    expect(shapes.size).toBe(bases.length);
    for (const k of rareLooks.filter((k) => k.endsWith('_1'))) {
      const base = k.slice(0, -2);
      const looks = [1, 2, 3].map((n) => picture(`${base}_${n}`));
      expect(new Set(looks.map((l) => l.shape)).size, base).toBe(1);
      expect(new Set(looks.map((l) => l.colours)).size, base).toBe(3);
    }
  });
});

describe('effects atlas', () => {
  const { meta, pix } = effects;
  it('is 512 × 289 with the seven effects at their sizes and frame counts', () => {
    expect([meta.width, meta.height, pix.width, pix.height]).toEqual([512, 289, 512, 289]);
    const sizes = Object.fromEntries(Object.entries(meta.effects).map(([k, e]) => [k, [e.w, e.h, e.frames.length]]));
    expect(sizes).toEqual({
      explosion: [53, 55, 6],
      fire: [39, 32, 5],
      spear: [19, 64, 12],
      wind: [48, 35, 10],
      splash: [25, 49, 5],
      spikes: [61, 33, 9],
      portal: [41, 41, 5],
    });
    expect(Object.keys(meta.glows)).toEqual(['glow', 'glow_bright', 'bolt_1', 'bolt_2', 'bolt_3', 'glimmer', 'flare', 'heart']);
  });

  it('every frame and glow is drawn, inside the atlas, on cells of its own; boxes fit a 64 × 64 frame', () => {
    const rects: Box[] = [];
    for (const [name, e] of Object.entries(meta.effects)) {
      const [bx, by, bw, bh] = e.box;
      expect(bx >= 0 && by >= 0 && bx + bw <= 64 && by + bh <= 64 && bw === e.w && bh === e.h, name).toBe(true);
      for (const [x, y] of e.frames) {
        expect(inside(pix, [x, y, e.w, e.h]).count, name).toBeGreaterThan(0);
        rects.push([x, y, e.w, e.h]);
      }
    }
    for (const [name, r] of Object.entries(meta.glows)) {
      expect(r.slice(2), name).toEqual([64, 64]);
      expect(inside(pix, r).count, name).toBeGreaterThan(0);
      rects.push(r);
    }
    for (const [, , w, h] of rects) expect(w * h).toBeGreaterThan(0);
    expectNoOverlap(rects);
  });

  it('bottom-anchored effects stand on the frame’s floor', () => {
    for (const name of ['spikes', 'fire', 'splash']) {
      const e = meta.effects[name];
      expect(e.box[1] + e.box[3], name).toBe(64);
    }
  });
});

describe('items atlas', () => {
  const item = (slot: Item['slot'], rarity: Item['rarity'], base: number, effect: Item['effect'] = null): Item => ({ id: 1, slot, rarity, ilvl: 1, base, quality: 50, effect, locked: false });

  it('is 768 × 689', () => {
    expect([items.width, items.height]).toEqual([768, 689]);
  });

  it('every item the rules can make points at a drawn icon', () => {
    for (const rarity of RARITIES)
      for (const slot of GEAR_SLOTS)
        for (let base = 0; base < 256; base += slot === 'weapon' ? 1 : 17)
          for (const effect of slot === 'ring' ? ([null, 'burn', 'leech', 'chill', 'stun'] as const) : [null]) {
            const rect = itemIcon(item(slot, rarity, base, effect)) as Box;
            expect(inside(items, rect).count, `${rarity} ${slot} ${base} ${effect}`).toBeGreaterThan(10);
          }
    for (const slot of GEAR_SLOTS) expect(inside(items, emptySlotIcon(slot) as Box).count, slot).toBeGreaterThan(10);
    for (const [name, rect] of Object.entries(NAMED_ICONS)) expect(inside(items, rect as Box).count, name).toBeGreaterThan(10);
  });

  it('each weapon kind has a shape of its own, and its metal, look and row change the picture', () => {
    const picture = (rect: Box, shapeOnly: boolean) => {
      const out: string[] = [];
      for (let j = 0; j < rect[3]; j++) for (let i = 0; i < rect[2]; i++) out.push(shapeOnly ? (items.get(rect[0] + i, rect[1] + j) ? '#' : '.') : String(items.get(rect[0] + i, rect[1] + j)));
      return out.join('');
    };
    const kinds = new Map<string, string>();
    for (let base = 0; base < 16; base++) {
      const it = item('weapon', 'common', base);
      kinds.set(weaponLook(it).kind, picture(itemIcon(it) as Box, true));
    }
    expect(kinds.size).toBe(16);
    expect(new Set(kinds.values()).size).toBe(16);
    // a rare spear of base 37 and the same base in other rarities
    const looks = (['common', 'uncommon', 'rare', 'epic', 'legendary'] as const).map((r) => picture(itemIcon(item('weapon', r, 37)) as Box, false));
    expect(new Set(looks).size).toBe(5);
    const rows = [5, 21, 37, 53].map((b) => picture(itemIcon(item('weapon', 'rare', b)) as Box, false));
    expect(new Set(rows).size).toBe(4);
  });

  it('rarity letters colour the named icons differently', () => {
    for (const base of ['armor_01', 'helmet_02', 'necklace_03', 'pants_01', 'ring_02']) {
      const pics = ['a', 'b', 'c', 'd', 'e'].map((l) => {
        const r = NAMED_ICONS[base + l] as Box;
        const out: string[] = [];
        for (let j = 0; j < r[3]; j++) for (let i = 0; i < r[2]; i++) out.push(String(items.get(r[0] + i, r[1] + j)));
        return out.join();
      });
      expect(new Set(pics).size, base).toBe(5);
    }
  });
});

describe('indexed PNG', () => {
  it('writes a palette image whose rows index the palette', () => {
    const p = new Pix(3, 2);
    p.set(0, 0, '#ff0000');
    p.set(1, 0, '#00ff0080');
    p.set(2, 1, '#ff0000');
    const png = encodeIndexedPng(p);
    const chunk = (type: string) => {
      const at = png.indexOf(Buffer.from(type));
      return png.subarray(at + 4, at + 4 + png.readUInt32BE(at - 4));
    };
    const ihdr = chunk('IHDR');
    expect([ihdr.readUInt32BE(0), ihdr.readUInt32BE(4), ihdr[8], ihdr[9]]).toEqual([3, 2, 8, 3]);
    expect([...chunk('PLTE')]).toEqual([0, 0, 0, 255, 0, 0, 0, 255, 0]);
    expect([...chunk('tRNS')]).toEqual([0, 255, 128]);
    expect([...inflateSync(chunk('IDAT'))]).toEqual([0, 1, 2, 0, 0, 0, 0, 1]);
  });

  it('the shipped atlases are indexed images of their sizes', () => {
    for (const [pix, w, h] of [
      [dungeon.pix, 256, 844],
      [effects.pix, 512, 289],
      [items, 768, 689],
    ] as const) {
      const png = encodeIndexedPng(pix);
      const ihdr = png.subarray(png.indexOf(Buffer.from('IHDR')) + 4);
      expect([ihdr.readUInt32BE(0), ihdr.readUInt32BE(4), ihdr[9]]).toEqual([w, h, 3]);
    }
  });
});

describe('sound sprite', () => {
  const wav = buildSoundSprite();
  const sample = (i: number) => wav.readInt16LE(44 + i * 2);

  it('is RIFF PCM mono 16-bit at 32,000 samples a second, 785,281 samples long', () => {
    expect(wav.toString('ascii', 0, 4)).toBe('RIFF');
    expect(wav.readUInt32LE(4)).toBe(wav.length - 8);
    expect(wav.toString('ascii', 8, 16)).toBe('WAVEfmt ');
    expect([wav.readUInt32LE(16), wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt32LE(28), wav.readUInt16LE(32), wav.readUInt16LE(34)]).toEqual([
      16, 1, 1, 32000, 64000, 2, 16,
    ]);
    expect(wav.toString('ascii', 36, 40)).toBe('data');
    expect(wav.readUInt32LE(40)).toBe(785281 * 2);
    expect(SPRITE_SAMPLES).toBe(785281);
    expect(SPRITE_RATE).toBe(32000);
  });

  it('the page plays the 26 clips at the places they are written to', () => {
    expect(Object.keys(SPRITE_CLIPS)).toHaveLength(26);
    expect(SPRITE_CLIPS.hit).toEqual({ start: 0, length: 8284 });
    expect(SPRITE_CLIPS.encounter).toEqual({ start: 124714, length: 51200 });
    expect(SPRITE_CLIPS.buy_sell).toEqual({ start: 761588, length: 22093 });
    const clips = Object.values(SPRITE_CLIPS).sort((a, b) => a.start - b.start);
    for (let i = 1; i < clips.length; i++) expect(clips[i].start).toBeGreaterThanOrEqual(clips[i - 1].start + clips[i - 1].length);
    expect(clips[clips.length - 1].start + clips[clips.length - 1].length).toBeLessThanOrEqual(785281);
  });

  it('every clip sounds, starts and ends quietly, and the gaps between clips are silent', () => {
    const inClip = new Uint8Array(SPRITE_SAMPLES);
    for (const [name, { start, length }] of Object.entries(SPRITE_CLIPS)) {
      let peak = 0;
      let energy = 0;
      for (let i = start; i < start + length; i++) {
        const s = Math.abs(sample(i));
        peak = Math.max(peak, s);
        energy += s * s;
        inClip[i] = 1;
      }
      expect(peak, name).toBeGreaterThan(20000);
      expect(peak, name).toBeLessThanOrEqual(32767);
      expect(Math.sqrt(energy / length), name).toBeGreaterThan(800);
      expect(Math.abs(sample(start + length - 1)), `${name} ends on a click`).toBeLessThan(300);
    }
    for (let i = 0; i < SPRITE_SAMPLES; i += 7) if (!inClip[i]) expect(sample(i)).toBe(0);
  });
});

// The effects atlas: seven hit animations and eight glows, drawn in code
// from a few colour ramps. Every frame is a pure function of the effect,
// the frame number and a fixed seed.
import { ShelfPacker } from './pack';
import { alpha, Pix, seeded } from './raster';
import type { EffectMeta, EffectsMeta } from '../../../manager/quest/atlas-types';

export const EFFECTS_SIZE = { width: 512, height: 289 } as const;

/** Each effect's frame size, frame count and where it sits in a 64 × 64 frame. */
export const EFFECT_SPECS = {
  explosion: { w: 53, h: 55, frames: 6, anchor: 'centre' },
  fire: { w: 39, h: 32, frames: 5, anchor: 'bottom' },
  spear: { w: 19, h: 64, frames: 12, anchor: 'centre' },
  wind: { w: 48, h: 35, frames: 10, anchor: 'centre' },
  splash: { w: 25, h: 49, frames: 5, anchor: 'bottom' },
  spikes: { w: 61, h: 33, frames: 9, anchor: 'bottom' },
  portal: { w: 41, h: 41, frames: 5, anchor: 'centre' },
} as const;

export const GLOW_NAMES = ['glow', 'glow_bright', 'bolt_1', 'bolt_2', 'bolt_3', 'glimmer', 'flare', 'heart'] as const;

export type { EffectMeta, EffectsMeta };

const FIRE = ['#ffffff', '#fbf236', '#f7b23b', '#df7126', '#ac3232', '#6b2a2a'];
const SMOKE = ['#847e87', '#595652', '#3c3b3a'];
const WATER = ['#ffffff', '#cbdbfc', '#5fcde4', '#306082'];
const AIR = ['#ffffff', '#cbdbfc', '#9badb7'];
const ROCK = ['#cbdbfc', '#9badb7', '#847e87', '#595652', '#3c3b3a'];
const VOID = ['#ffffff', '#d77bba', '#76428a', '#3f3f74', '#222034'];
const LIGHT = ['#ffffff', '#fbf236', '#e1b85f', '#8a6f30'];

/** Picks from a ramp: 0 is its first colour, 1 its last. */
const ramp = (r: readonly string[], t: number) => r[Math.max(0, Math.min(r.length - 1, Math.floor(t * r.length)))];

function explosion(n: number): Pix {
  const { w, h } = EFFECT_SPECS.explosion;
  const p = new Pix(w, h);
  const rnd = seeded(0xe1 + n * 31);
  const cx = w / 2;
  const cy = h / 2;
  const grow = [0.25, 0.55, 0.8, 0.95, 1, 1][n];
  const heat = [0, 0.1, 0.3, 0.55, 0.8, 1][n];
  const R = 26 * grow;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const a = Math.atan2(y - cy, x - cx);
      const lump = 1 + 0.18 * Math.sin(a * 5 + n) + 0.1 * Math.sin(a * 9 - n * 2);
      const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy) / (R * lump);
      if (d > 1) continue;
      if (n >= 4 && d < 0.35 + (n - 4) * 0.3) continue; // the ball burns out from the middle
      const t = d * 0.6 + heat * 0.55 + (rnd() - 0.5) * 0.15;
      p.set(x, y, n >= 4 && d > 0.7 ? ramp(SMOKE, (t - 0.5) * 1.5) : ramp(FIRE, t));
    }
  // sparks flying out
  for (let k = 0; k < 10; k++) {
    const a = rnd() * Math.PI * 2;
    const d = R * (1 + 0.2 * n * rnd());
    p.set(cx + Math.cos(a) * d, cy + Math.sin(a) * d, FIRE[1 + (k % 2)]);
  }
  return p;
}

function fire(n: number): Pix {
  const { w, h } = EFFECT_SPECS.fire;
  const p = new Pix(w, h);
  const rnd = seeded(0xf1 + n * 17);
  const tongues = [
    { x: 19, hgt: 30, wid: 9 },
    { x: 11, hgt: 20, wid: 6 },
    { x: 27, hgt: 22, wid: 6 },
    { x: 6, hgt: 12, wid: 4 },
    { x: 33, hgt: 13, wid: 4 },
  ];
  for (const [i, t] of tongues.entries()) {
    const hgt = t.hgt * (0.8 + 0.2 * Math.sin(n * 1.7 + i * 2));
    for (let y = 0; y < hgt; y++) {
      const f = y / hgt;
      const sway = Math.sin(f * 3 + n * 1.3 + i) * 2 * f;
      const half = t.wid * (1 - f * f) * (0.9 + rnd() * 0.2);
      for (let x = Math.floor(t.x + sway - half); x <= t.x + sway + half; x++) {
        const edge = Math.abs(x - t.x - sway) / Math.max(1, half);
        p.set(x, h - 1 - y, ramp(FIRE, 0.15 + f * 0.55 + edge * 0.35));
      }
    }
  }
  for (let k = 0; k < 4; k++) p.set(5 + rnd() * 29, 2 + rnd() * 8, FIRE[1]);
  return p;
}

function spear(n: number): Pix {
  const { w, h } = EFFECT_SPECS.spear;
  const p = new Pix(w, h);
  // thrust in (0-3), hold and shimmer (4-8), fade (9-11)
  const reach = n < 4 ? (n + 1) / 4 : 1;
  const fade = n > 8 ? (n - 8) / 4 : 0;
  const len = Math.round(h * reach);
  const cx = Math.floor(w / 2);
  const half = Math.max(1, Math.round(4 * (1 - fade)));
  for (let y = 0; y < len; y++) {
    const f = y / h;
    const tip = len - y < 10 ? (len - y) / 10 : 1;
    const wid = Math.max(0, Math.round(half * tip));
    for (let dx = -wid; dx <= wid; dx++) {
      const e = Math.abs(dx) / Math.max(1, wid);
      const shimmer = (y + n * 3) % 7 === 0 ? -0.2 : 0;
      p.set(cx + dx, y, ramp(LIGHT, e * 0.8 + f * 0.2 + fade * 0.5 + shimmer));
    }
  }
  // the guard and a trail of motes
  if (n >= 3 && fade < 1) p.fill(cx - 6, 8, 13, 2, LIGHT[2]);
  for (let k = 0; k < 6; k++) p.set(cx + ((k * 5 + n) % 11) - 5, (k * 11 + n * 5) % Math.max(1, len), LIGHT[0]);
  return p;
}

function wind(n: number): Pix {
  const { w, h } = EFFECT_SPECS.wind;
  const p = new Pix(w, h);
  const turn = (n / 10) * Math.PI * 2;
  const strength = n < 7 ? 1 : 1 - (n - 6) / 4;
  for (let k = 0; k < 3; k++) {
    const r = 7 + k * 5;
    const start = turn + k * 2.1;
    const arc = Math.PI * (0.9 + 0.3 * strength);
    for (let s = 0; s < 140; s++) {
      const a = start + (arc * s) / 140;
      const x = w / 2 + Math.cos(a) * r * 1.35;
      const y = h / 2 + Math.sin(a) * r * 0.8;
      const t = s / 140;
      const c = ramp(AIR, 1 - t + (1 - strength) * 0.5);
      p.set(x, y, c);
      if (t > 0.4 && strength > 0.3) p.set(x, y + 1, c);
    }
  }
  // streaks crossing the gust
  for (let k = 0; k < 4; k++) {
    const y = 5 + k * 8;
    const x0 = ((n * 7 + k * 13) % w) - 10;
    for (let i = 0; i < 10 * strength; i++) p.set(x0 + i, y, AIR[1 + (i % 2)]);
  }
  return p;
}

function splash(n: number): Pix {
  const { w, h } = EFFECT_SPECS.splash;
  const p = new Pix(w, h);
  const rnd = seeded(0x5a + n * 7);
  const cx = w / 2;
  // the column rises (0-2) and falls apart (3-4)
  const top = [30, 8, 2, 10, 26][n];
  const wid = [4, 5, 6, 5, 3][n];
  for (let y = top; y < h; y++) {
    const f = (y - top) / Math.max(1, h - top);
    const half = wid * (0.5 + f * 0.8);
    for (let x = Math.floor(cx - half); x <= cx + half; x++) {
      if (n >= 3 && rnd() < 0.35 * (n - 2)) continue;
      const e = Math.abs(x - cx) / Math.max(1, half);
      p.set(x, y, ramp(WATER, 0.2 + e * 0.7 - (1 - f) * 0.2));
    }
  }
  // crown of droplets
  for (let k = 0; k < 8; k++) {
    const a = Math.PI * (1.1 + (0.8 * k) / 7);
    const d = 6 + n * 3;
    const x = cx + Math.cos(a) * d;
    const y = top + 4 - Math.sin(a) * d * 0.5 + n * n;
    p.set(x, y, WATER[1]);
    p.set(x, y + 1, WATER[2]);
  }
  // the pool at the foot
  p.fill(0, h - 3, w, 3, WATER[2]);
  p.fill(2, h - 3, w - 4, 1, WATER[1]);
  return p;
}

function spikes(n: number): Pix {
  const { w, h } = EFFECT_SPECS.spikes;
  const p = new Pix(w, h);
  const rise = [0.2, 0.55, 0.9, 1, 1, 0.95, 0.7, 0.4, 0.15][n];
  const list = [
    { x: 30, hgt: 32, half: 6 },
    { x: 17, hgt: 22, half: 5 },
    { x: 43, hgt: 24, half: 5 },
    { x: 7, hgt: 13, half: 4 },
    { x: 53, hgt: 14, half: 4 },
  ];
  for (const s of list) {
    const hgt = Math.round(s.hgt * rise);
    for (let y = 0; y < hgt; y++) {
      const f = y / Math.max(1, s.hgt);
      const half = s.half * (1 - y / Math.max(1, hgt));
      for (let x = Math.floor(s.x - half); x <= s.x + half; x++) p.set(x, h - 1 - y, ramp(ROCK, x < s.x ? 0.25 + f * 0.2 : 0.55 + f * 0.2));
      p.set(s.x, h - 1 - y, ROCK[x0Light(y, hgt)]);
    }
  }
  // dust at the foot
  if (n < 6) for (let x = 0; x < w; x += 3) p.set(x, h - 1 - ((x + n) % 3), SMOKE[0]);
  return p;
}

const x0Light = (y: number, hgt: number) => (y > hgt - 4 ? 0 : 1);

function portal(n: number): Pix {
  const { w, h } = EFFECT_SPECS.portal;
  const p = new Pix(w, h);
  const cx = w / 2;
  const cy = h / 2;
  const open = [0.4, 0.75, 1, 1, 0.8][n];
  const R = 19 * open;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const dx = x + 0.5 - cx;
      const dy = y + 0.5 - cy;
      const d = Math.hypot(dx, dy) / R;
      if (d > 1) continue;
      const a = Math.atan2(dy, dx);
      const swirl = Math.sin(a * 3 + d * 6 - n * 1.3);
      p.set(x, y, ramp(VOID, d < 0.3 ? 0.7 + d : 0.15 + (1 - d) * 0.5 + swirl * 0.2));
    }
  p.ring(cx, cy, R, 1.5, VOID[1]);
  for (let k = 0; k < 6; k++) {
    const a = (k / 6) * Math.PI * 2 + n * 0.5;
    p.set(cx + Math.cos(a) * (R + 2), cy + Math.sin(a) * (R + 2), VOID[0]);
  }
  return p;
}

const DRAW: Readonly<Record<keyof typeof EFFECT_SPECS, (n: number) => Pix>> = { explosion, fire, spear, wind, splash, spikes, portal };

/** Every frame of one effect. */
export function effectFrames(name: keyof typeof EFFECT_SPECS): Pix[] {
  return Array.from({ length: EFFECT_SPECS[name].frames }, (_, n) => DRAW[name](n));
}

// ---- glows: soft shapes in one colour, their alpha falling off outwards ----

function radial(colour: string, power: number, scale = 1): Pix {
  const p = new Pix(64, 64);
  for (let y = 0; y < 64; y++)
    for (let x = 0; x < 64; x++) {
      const d = Math.hypot(x + 0.5 - 32, y + 0.5 - 32) / (31 * scale);
      if (d >= 1) continue;
      p.set(x, y, alpha(colour, (1 - d) ** power));
    }
  return p;
}

function bolt(seed: number, colour: string): Pix {
  const p = new Pix(64, 64);
  const rnd = seeded(seed);
  // a jagged stroke from the top to the bottom, with one fork
  let x = 32;
  const points: [number, number][] = [];
  for (let y = 0; y < 64; y += 6) {
    points.push([x, y]);
    x = Math.max(12, Math.min(52, x + (rnd() - 0.5) * 18));
  }
  points.push([32 + (rnd() - 0.5) * 8, 63]);
  const stroke = (pts: [number, number][]) => {
    for (let i = 1; i < pts.length; i++) {
      const [x0, y0] = pts[i - 1];
      const [x1, y1] = pts[i];
      // halo, then core
      p.line(x0, y0, x1, y1, alpha(colour, 0.35), 5);
      p.line(x0, y0, x1, y1, alpha(colour, 0.8), 3);
      p.line(x0, y0, x1, y1, '#ffffff', 1);
    }
  };
  stroke(points);
  const from = points[3 + Math.floor(rnd() * 3)];
  const fork: [number, number][] = [from];
  for (let k = 1; k < 4; k++) fork.push([from[0] + k * (rnd() < 0.5 ? -5 : 5), from[1] + k * 6]);
  stroke(fork);
  return p;
}

function glimmer(): Pix {
  const p = radial('#fbf236', 3, 0.4);
  for (let i = 0; i < 30; i++) {
    const a = alpha('#ffffff', 1 - i / 30);
    p.set(32 + i, 32, a);
    p.set(31 - i, 32, a);
    p.set(32, 32 + i, a);
    p.set(32, 31 - i, a);
    if (i < 12) {
      const b = alpha('#fbf236', 0.8 - i / 15);
      p.set(32 + i, 32 + i, b);
      p.set(31 - i, 31 - i, b);
      p.set(32 + i, 31 - i, b);
      p.set(31 - i, 32 + i, b);
    }
  }
  return p;
}

function flare(): Pix {
  const p = radial('#df7126', 2, 0.6);
  for (let i = 0; i < 32; i++) {
    const a = alpha('#fbf236', (1 - i / 32) ** 1.5);
    for (const dy of [-1, 0]) {
      p.set(32 + i, 32 + dy, a);
      p.set(31 - i, 32 + dy, a);
    }
  }
  p.ellipse(28, 28, 8, 8, alpha('#ffffff', 0.9));
  return p;
}

function heartGlow(): Pix {
  const p = radial('#d77bba', 2, 0.9);
  for (let y = 0; y < 64; y++)
    for (let x = 0; x < 64; x++) {
      // a heart curve: (x² + y² − 1)³ − x² y³ ≤ 0
      const u = (x + 0.5 - 32) / 16;
      const v = -(y + 0.5 - 34) / 16;
      const f = (u * u + v * v - 1) ** 3 - u * u * v ** 3;
      if (f <= 0) p.set(x, y, f > -0.02 ? '#ffffff' : alpha('#ff8fb1', 0.95));
    }
  return p;
}

export function glowFrames(): Record<(typeof GLOW_NAMES)[number], Pix> {
  return {
    glow: radial('#fbf236', 2),
    glow_bright: radial('#ffffff', 1.2),
    bolt_1: bolt(0xb01, '#5fcde4'),
    bolt_2: bolt(0xb02, '#fbf236'),
    bolt_3: bolt(0xb03, '#cbdbfc'),
    glimmer: glimmer(),
    flare: flare(),
    heart: heartGlow(),
  };
}

/** Draws the effects atlas and its metadata. */
export function buildEffects(): { pix: Pix; meta: EffectsMeta } {
  const pix = new Pix(EFFECTS_SIZE.width, EFFECTS_SIZE.height);
  const packer = new ShelfPacker(EFFECTS_SIZE.width, EFFECTS_SIZE.height);
  const glows: EffectsMeta['glows'] = {};
  for (const [name, g] of Object.entries(glowFrames())) {
    const at = packer.place(64, 64);
    pix.blit(g, at.x, at.y);
    glows[name] = [at.x, at.y, 64, 64];
  }
  const effects: Record<string, EffectMeta> = {};
  const names = Object.keys(EFFECT_SPECS) as (keyof typeof EFFECT_SPECS)[];
  for (const name of [...names].sort((a, b) => EFFECT_SPECS[b].h - EFFECT_SPECS[a].h)) {
    const spec = EFFECT_SPECS[name];
    const frames = effectFrames(name).map((f): [number, number] => {
      const at = packer.place(spec.w, spec.h);
      pix.blit(f, at.x, at.y);
      return [at.x, at.y];
    });
    const x = Math.floor((64 - spec.w) / 2);
    const y = spec.anchor === 'bottom' ? 64 - spec.h : Math.floor((64 - spec.h) / 2);
    effects[name] = { w: spec.w, h: spec.h, frames, box: [x, y, spec.w, spec.h] };
  }
  const ordered: Record<string, EffectMeta> = {};
  for (const name of names) ordered[name] = effects[name];
  return { pix, meta: { width: EFFECTS_SIZE.width, height: EFFECTS_SIZE.height, effects: ordered, glows } };
}

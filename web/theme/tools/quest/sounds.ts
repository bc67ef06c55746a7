// The Quest's sound sprite: one mono 16-bit WAV at 32 kHz holding 26 clips at
// the places the page plays them from (audio.ts). Each clip is synthesised
// here from a short recipe of voices: tones with pitch glides, and noise
// through a resonant filter, each under its own envelope.
import { SPRITE_CLIPS, SPRITE_RATE } from '../../../manager/quest/audio';
import { seeded } from './raster';

export const SPRITE_SAMPLES = 785281;

type Wave = 'sine' | 'square' | 'saw' | 'triangle' | 'noise';

interface Voice {
  wave: Wave;
  /** Start and end frequency in Hz (for noise: the filter's centre). */
  f: number;
  to?: number;
  /** Start and length in seconds, inside the clip. */
  at?: number;
  dur: number;
  gain: number;
  /** Attack in seconds; the rest decays exponentially. */
  attack?: number;
  /** Filter resonance for noise (higher is narrower). */
  q?: number;
  /** Vibrato depth (fraction of the pitch) and rate (Hz). */
  vib?: [number, number];
  /** Tremolo rate (Hz): the voice pulses. */
  trem?: number;
}

const tone = (wave: Wave, f: number, at: number, dur: number, gain: number, more: Partial<Voice> = {}): Voice => ({ wave, f, at, dur, gain, ...more });
const arp = (wave: Wave, notes: number[], step: number, dur: number, gain: number): Voice[] => notes.map((f, i) => tone(wave, f, i * step, dur, gain));

/** What each clip sounds like. */
export const RECIPES: Readonly<Record<keyof typeof SPRITE_CLIPS, Voice[]>> = {
  hit: [tone('noise', 1800, 0, 0.09, 0.9, { to: 600, q: 1.2 }), tone('sine', 180, 0, 0.1, 0.7, { to: 70 })],
  impact: [tone('noise', 900, 0, 0.35, 1, { to: 200, q: 0.8 }), tone('sine', 140, 0, 0.45, 0.9, { to: 40 }), tone('square', 90, 0, 0.12, 0.25, { to: 50 })],
  block: [tone('triangle', 1250, 0, 0.5, 0.45), tone('triangle', 1890, 0, 0.35, 0.3), tone('noise', 4000, 0, 0.05, 0.6, { q: 2 }), tone('sine', 2650, 0.01, 0.25, 0.15)],
  slash: [tone('noise', 2500, 0, 0.3, 0.9, { to: 6000, q: 3, attack: 0.06 })],
  claw: [tone('noise', 3200, 0, 0.1, 0.8, { to: 1500, q: 2 }), tone('noise', 3600, 0.09, 0.1, 0.8, { to: 1700, q: 2 }), tone('noise', 4000, 0.18, 0.12, 0.7, { to: 1900, q: 2 })],
  enemy_death: [tone('square', 520, 0, 0.7, 0.3, { to: 60, vib: [0.04, 18] }), tone('noise', 700, 0.05, 0.9, 0.5, { to: 150, q: 0.7 }), tone('sine', 110, 0.2, 0.8, 0.4, { to: 40 })],
  encounter: [...arp('square', [196, 247, 294, 392], 0.12, 0.5, 0.22), tone('saw', 98, 0, 1.5, 0.25, { vib: [0.01, 5] }), tone('noise', 400, 0.45, 1.0, 0.25, { q: 0.6 })],
  fire: [tone('noise', 900, 0, 1.1, 0.8, { to: 400, q: 0.5, attack: 0.05, trem: 17 }), tone('noise', 3000, 0.05, 0.7, 0.3, { q: 3, trem: 23 }), tone('sine', 90, 0, 0.6, 0.4, { to: 55 })],
  ice: [tone('triangle', 2093, 0, 0.6, 0.3), tone('triangle', 2637, 0.07, 0.55, 0.25), tone('triangle', 3136, 0.14, 0.5, 0.22), tone('noise', 6000, 0, 0.35, 0.5, { q: 4 }), tone('sine', 4186, 0.2, 0.4, 0.12)],
  thunder: [tone('noise', 3000, 0, 0.12, 1, { to: 800, q: 0.7 }), tone('noise', 300, 0.08, 1.2, 1, { to: 60, q: 0.5, trem: 9 }), tone('sine', 60, 0.05, 1.1, 0.7, { to: 35 })],
  water: [tone('noise', 1200, 0, 0.8, 0.5, { to: 500, q: 1, trem: 13 }), tone('sine', 600, 0.05, 0.12, 0.4, { to: 1400 }), tone('sine', 500, 0.25, 0.12, 0.35, { to: 1300 }), tone('sine', 700, 0.45, 0.12, 0.3, { to: 1600 })],
  wind: [tone('noise', 500, 0, 0.95, 0.8, { to: 1600, q: 4, attack: 0.35 }), tone('noise', 900, 0.1, 0.8, 0.4, { to: 400, q: 6, attack: 0.3 })],
  earth: [tone('noise', 250, 0, 1.2, 1, { to: 80, q: 0.6, trem: 7 }), tone('sine', 55, 0, 1.2, 0.9, { to: 35 }), tone('noise', 1500, 0.1, 0.3, 0.3, { q: 1.5 })],
  charge: [tone('saw', 110, 0, 1.5, 0.35, { to: 880, attack: 1.1, vib: [0.02, 8] }), tone('square', 220, 0, 1.5, 0.15, { to: 1760, attack: 1.2 }), tone('noise', 800, 0, 1.5, 0.2, { to: 4000, q: 2, attack: 1.2 })],
  heal: [...arp('sine', [523, 659, 784, 1047], 0.09, 0.6, 0.3), tone('triangle', 2093, 0.3, 0.6, 0.12, { vib: [0.01, 6] })],
  atk_buff: [...arp('square', [262, 330, 392, 523, 659], 0.08, 0.35, 0.16), tone('saw', 131, 0, 1.0, 0.2, { to: 262 })],
  def_buff: [tone('triangle', 392, 0, 0.7, 0.35), tone('triangle', 523, 0.1, 0.65, 0.3), tone('sine', 784, 0.2, 0.5, 0.2), tone('noise', 2500, 0, 0.1, 0.3, { q: 3 })],
  debuff: [...arp('square', [523, 466, 392, 330, 262], 0.1, 0.35, 0.15), tone('saw', 220, 0, 1.1, 0.15, { to: 110, vib: [0.03, 7] })],
  revive: [tone('sine', 262, 0, 1.6, 0.3, { to: 1047, attack: 0.5 }), ...arp('triangle', [784, 988, 1175, 1568], 0.12, 0.8, 0.18).map((v) => ({ ...v, at: (v.at ?? 0) + 0.6 }))],
  sleep: [tone('sine', 440, 0, 0.5, 0.35, { to: 330 }), tone('sine', 392, 0.45, 0.5, 0.3, { to: 294 }), tone('sine', 349, 0.9, 0.3, 0.25, { to: 262 }), tone('triangle', 880, 0, 1.1, 0.08, { vib: [0.02, 4] })],
  confirm: [tone('square', 880, 0, 0.09, 0.25), tone('square', 1319, 0.07, 0.2, 0.25)],
  decline: [tone('square', 660, 0, 0.07, 0.25), tone('square', 440, 0.06, 0.12, 0.25)],
  denied: [tone('square', 196, 0, 0.1, 0.3), tone('square', 185, 0.12, 0.13, 0.3)],
  equip: [tone('noise', 3500, 0, 0.08, 0.7, { q: 5 }), tone('triangle', 1568, 0.02, 0.3, 0.25), tone('triangle', 2349, 0.05, 0.25, 0.18)],
  unequip: [tone('noise', 2000, 0, 0.08, 0.7, { q: 5 }), tone('triangle', 1175, 0.02, 0.3, 0.25, { to: 880 })],
  buy_sell: [tone('square', 1568, 0, 0.08, 0.2), tone('square', 2093, 0.07, 0.18, 0.2), tone('noise', 7000, 0.06, 0.35, 0.25, { q: 6, trem: 30 }), tone('triangle', 3136, 0.12, 0.4, 0.1)],
};

/** A two-pole band-pass filter (the usual biquad recipe), one sample at a time. */
class BandPass {
  private x1 = 0;
  private x2 = 0;
  private y1 = 0;
  private y2 = 0;
  next(x: number, f: number, q: number): number {
    const w = (2 * Math.PI * Math.min(f, SPRITE_RATE * 0.45)) / SPRITE_RATE;
    const alpha = Math.sin(w) / (2 * q);
    const a0 = 1 + alpha;
    const y = ((alpha * x - alpha * this.x2) - (-2 * Math.cos(w)) * this.y1 - (1 - alpha) * this.y2) / a0;
    this.x2 = this.x1;
    this.x1 = x;
    this.y2 = this.y1;
    this.y1 = y;
    return y;
  }
}

function renderVoice(v: Voice, out: Float32Array, rnd: () => number): void {
  const start = Math.round((v.at ?? 0) * SPRITE_RATE);
  const n = Math.round(v.dur * SPRITE_RATE);
  const attack = Math.max(1, Math.round((v.attack ?? 0.004) * SPRITE_RATE));
  const filter = new BandPass();
  let phase = 0;
  for (let i = 0; i < n && start + i < out.length; i++) {
    const t = i / n;
    const f = v.to ? v.f * (v.to / v.f) ** t : v.f;
    const fv = v.vib ? f * (1 + v.vib[0] * Math.sin((2 * Math.PI * v.vib[1] * i) / SPRITE_RATE)) : f;
    let s: number;
    if (v.wave === 'noise') s = filter.next(rnd() * 2 - 1, fv, v.q ?? 1) * 2.5;
    else {
      phase = (phase + fv / SPRITE_RATE) % 1;
      s = v.wave === 'sine' ? Math.sin(2 * Math.PI * phase) : v.wave === 'square' ? (phase < 0.5 ? 1 : -1) * 0.6 : v.wave === 'saw' ? (2 * phase - 1) * 0.7 : 1 - 4 * Math.abs(phase - 0.5);
    }
    // attack, then an exponential fall to silence at the voice's end
    const env = i < attack ? i / attack : Math.exp(-4 * ((i - attack) / Math.max(1, n - attack))) * (1 - ((i - attack) / Math.max(1, n - attack)) ** 8);
    const trem = v.trem ? 0.65 + 0.35 * Math.sin((2 * Math.PI * v.trem * i) / SPRITE_RATE) : 1;
    out[start + i] += s * env * trem * v.gain;
  }
}

/** One clip's samples, at most `length` long, peaking just under full scale. */
export function renderClip(name: keyof typeof SPRITE_CLIPS, length: number): Float32Array {
  const out = new Float32Array(length);
  const rnd = seeded(0x50d + name.length * 101 + name.charCodeAt(0));
  for (const v of RECIPES[name]) renderVoice(v, out, rnd);
  let peak = 0;
  for (const s of out) peak = Math.max(peak, Math.abs(s));
  const k = peak > 0 ? 0.85 / peak : 0;
  // a short fade at the end so a clip never stops on a click
  const fade = Math.min(length, 320);
  for (let i = 0; i < length; i++) out[i] *= k * (i >= length - fade ? (length - i) / fade : 1);
  return out;
}

/** The whole sprite as a WAV file: RIFF, PCM, mono, 16-bit, 32,000 samples a second. */
export function buildSoundSprite(): Buffer {
  const data = Buffer.alloc(SPRITE_SAMPLES * 2);
  for (const [name, clip] of Object.entries(SPRITE_CLIPS) as [keyof typeof SPRITE_CLIPS, { start: number; length: number }][]) {
    const samples = renderClip(name, clip.length);
    samples.forEach((s, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), (clip.start + i) * 2));
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8, 'ascii');
  header.write('fmt ', 12, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(SPRITE_RATE, 24);
  header.writeUInt32LE(SPRITE_RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

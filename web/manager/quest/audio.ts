// The Quest tab's sounds: clips of a sound sprite where one is loaded, tones
// and filtered noise otherwise. One audio context, made on the first gesture.

export interface ClipSpec {
  start: number;
  length: number;
}

/** Where each clip lies in the sound sprite (samples at 32 kHz). */
export const SPRITE_CLIPS: Readonly<Record<string, ClipSpec>> = {
  hit: { start: 0, length: 8284 },
  impact: { start: 9884, length: 19200 },
  block: { start: 30684, length: 22400 },
  slash: { start: 54684, length: 15064 },
  claw: { start: 71348, length: 14966 },
  enemy_death: { start: 87914, length: 35200 },
  encounter: { start: 124714, length: 51200 },
  fire: { start: 177514, length: 38400 },
  ice: { start: 217514, length: 28800 },
  thunder: { start: 247914, length: 41600 },
  water: { start: 291114, length: 32000 },
  wind: { start: 324714, length: 32000 },
  earth: { start: 358314, length: 41600 },
  charge: { start: 401514, length: 51200 },
  heal: { start: 454314, length: 32000 },
  atk_buff: { start: 487914, length: 38400 },
  def_buff: { start: 527914, length: 25600 },
  debuff: { start: 555114, length: 38400 },
  revive: { start: 595114, length: 51200 },
  sleep: { start: 647914, length: 38400 },
  confirm: { start: 687914, length: 25600 },
  decline: { start: 715114, length: 6041 },
  denied: { start: 722755, length: 8087 },
  equip: { start: 732442, length: 14271 },
  unequip: { start: 748313, length: 11675 },
  buy_sell: { start: 761588, length: 22093 },
};

export const SPRITE_RATE = 32000;

export interface SoundSpec {
  clip: string;
  gain: number;
  rate: number;
  vary: boolean;
}

const s = (clip: string, gain: number, rate = 1, vary = false): SoundSpec => ({ clip, gain, rate, vary });

/** Sounds played from the sprite. */
export const SPRITE_SOUNDS: Readonly<Record<string, SoundSpec>> = {
  hit: s('hit', 0.8, 1, true),
  crit: s('impact', 1, 1, true),
  smash: s('impact', 1, 0.75),
  block: s('block', 0.8),
  heal: s('heal', 0.5),
  koFoe: s('enemy_death', 0.7),
  enrage: s('charge', 0.8, 0.8),
  freeze: s('ice', 0.6),
  stun: s('sleep', 0.6),
  encounter: s('encounter', 0.5),
  join: s('revive', 0.6),
  slash: s('slash', 0.7, 1, true),
  claw: s('claw', 0.7, 1, true),
  thunder: s('thunder', 0.6),
  earth: s('earth', 0.7),
  fire: s('fire', 0.6),
  water: s('water', 0.6),
  wind: s('wind', 0.6),
  blast: s('fire', 0.6, 0.8),
  sparkle: s('heal', 0.5, 1.25),
  rift: s('charge', 0.5, 1.2),
  guard: s('def_buff', 0.4),
  boost: s('atk_buff', 0.4),
  taunt: s('debuff', 0.4),
  equip: s('equip', 0.6),
  unequip: s('unequip', 0.6),
  buy: s('buy_sell', 0.6),
  sell: s('buy_sell', 0.6, 1.12),
  click: s('confirm', 0.5),
  confirm: s('confirm', 0.5),
  decline: s('decline', 0.5),
  denied: s('denied', 0.5),
};

export const URGENT = new Set(['victory', 'bossVictory', 'defeat', 'jackpot', 'loot', 'levelUp', 'levelUpBig']);
export const MAX_VOICES = 12;

export function masterGain(volume: number): number {
  return 0.5 * (volume / 0.7) ** 2;
}

/**
 * Decides whether a sound may start now and at which pitch: the same id is
 * not replayed within 0.03 s (a crit or smash also holds back hit); coins
 * climb a semitone for each coin within 0.4 s of the last, up to 12.
 */
export class SoundGate {
  private last = new Map<string, number>();
  private coinStep = 0;
  private lastCoin = -Infinity;
  voices = 0;

  admit(id: string, now: number): { ok: boolean; semitones: number } {
    if (id === 'coin') {
      this.coinStep = now - this.lastCoin <= 0.4 ? Math.min(12, this.coinStep + 1) : 0;
      this.lastCoin = now;
    } else {
      const prev = this.last.get(id);
      if (prev !== undefined && now - prev < 0.03) return { ok: false, semitones: 0 };
      if (id === 'hit') {
        for (const blocker of ['crit', 'smash']) {
          const t = this.last.get(blocker);
          if (t !== undefined && now - t < 0.03) return { ok: false, semitones: 0 };
        }
      }
    }
    if (this.voices >= MAX_VOICES && !URGENT.has(id)) return { ok: false, semitones: 0 };
    this.last.set(id, now);
    return { ok: true, semitones: id === 'coin' ? this.coinStep : 0 };
  }
}

type Tone = { f: number; to?: number; at: number; dur: number; type?: OscillatorType; gain?: number };
type Noise = { at: number; dur: number; freq: number; q?: number; gain?: number };

/** Tone recipes of the synthesised sounds (and of the sprite sounds while it loads). */
const RECIPES: Readonly<Record<string, { tones?: Tone[]; noise?: Noise[] }>> = {
  coin: { tones: [{ f: 1318, at: 0, dur: 0.06, type: 'square', gain: 0.25 }, { f: 1760, at: 0.05, dur: 0.12, type: 'square', gain: 0.25 }] },
  jackpot: { tones: [523, 659, 784, 1047, 1319, 1568].map((f, i) => ({ f, at: i * 0.07, dur: 0.2, type: 'square' as const, gain: 0.22 })) },
  levelUp: { tones: [523, 659, 784, 1047].map((f, i) => ({ f, at: i * 0.06, dur: 0.16, type: 'triangle' as const, gain: 0.35 })) },
  levelUpBig: { tones: [392, 523, 659, 784, 1047, 1319].map((f, i) => ({ f, at: i * 0.06, dur: 0.22, type: 'triangle' as const, gain: 0.35 })) },
  evolve: { tones: [{ f: 220, to: 1760, at: 0, dur: 0.9, type: 'sawtooth', gain: 0.15 }, { f: 1047, at: 0.9, dur: 0.4, type: 'triangle', gain: 0.35 }] },
  victory: { tones: [523, 659, 784, 1047].map((f, i) => ({ f, at: i * 0.11, dur: i === 3 ? 0.45 : 0.12, type: 'square' as const, gain: 0.2 })) },
  bossVictory: { tones: [392, 523, 659, 784, 1047, 784, 1047].map((f, i) => ({ f, at: i * 0.1, dur: i === 6 ? 0.6 : 0.11, type: 'square' as const, gain: 0.2 })) },
  defeat: { tones: [392, 330, 262, 196].map((f, i) => ({ f, at: i * 0.18, dur: 0.22, type: 'triangle' as const, gain: 0.3 })) },
  rebirth: { tones: [{ f: 110, to: 880, at: 0, dur: 1.2, type: 'sine', gain: 0.4 }, { f: 1319, at: 1.1, dur: 0.5, type: 'triangle', gain: 0.3 }] },
  loot: { tones: [{ f: 784, at: 0, dur: 0.1, type: 'triangle', gain: 0.3 }, { f: 1175, at: 0.08, dur: 0.25, type: 'triangle', gain: 0.3 }] },
  ko: { tones: [{ f: 330, to: 80, at: 0, dur: 0.35, type: 'sawtooth', gain: 0.2 }] },
  burn: { noise: [{ at: 0, dur: 0.25, freq: 1200, q: 0.8, gain: 0.4 }] },
  hit: { noise: [{ at: 0, dur: 0.08, freq: 900, gain: 0.6 }] },
  crit: { noise: [{ at: 0, dur: 0.14, freq: 600, gain: 0.8 }], tones: [{ f: 160, to: 60, at: 0, dur: 0.15, type: 'sine', gain: 0.5 }] },
  smash: { noise: [{ at: 0, dur: 0.25, freq: 300, gain: 0.8 }], tones: [{ f: 110, to: 40, at: 0, dur: 0.25, type: 'sine', gain: 0.6 }] },
  block: { tones: [{ f: 1200, at: 0, dur: 0.12, type: 'square', gain: 0.15 }] },
  heal: { tones: [{ f: 660, to: 990, at: 0, dur: 0.3, type: 'sine', gain: 0.3 }] },
  koFoe: { tones: [{ f: 440, to: 110, at: 0, dur: 0.3, type: 'square', gain: 0.15 }] },
  slash: { noise: [{ at: 0, dur: 0.1, freq: 3000, gain: 0.5 }] },
  claw: { noise: [{ at: 0, dur: 0.06, freq: 2200, gain: 0.5 }, { at: 0.07, dur: 0.06, freq: 2400, gain: 0.5 }] },
  thunder: { noise: [{ at: 0, dur: 0.4, freq: 200, gain: 0.9 }] },
  encounter: { tones: [{ f: 196, at: 0, dur: 0.15, type: 'square', gain: 0.2 }, { f: 294, at: 0.15, dur: 0.3, type: 'square', gain: 0.2 }] },
  confirm: { tones: [{ f: 880, at: 0, dur: 0.07, type: 'square', gain: 0.15 }, { f: 1320, at: 0.06, dur: 0.08, type: 'square', gain: 0.15 }] },
  click: { tones: [{ f: 1000, at: 0, dur: 0.04, type: 'square', gain: 0.12 }] },
  decline: { tones: [{ f: 660, at: 0, dur: 0.07, type: 'square', gain: 0.15 }, { f: 440, at: 0.06, dur: 0.08, type: 'square', gain: 0.15 }] },
  denied: { tones: [{ f: 180, at: 0, dur: 0.16, type: 'square', gain: 0.2 }] },
  equip: { noise: [{ at: 0, dur: 0.08, freq: 2500, q: 4, gain: 0.4 }] },
  unequip: { noise: [{ at: 0, dur: 0.08, freq: 1500, q: 4, gain: 0.4 }] },
  buy: { tones: [{ f: 1568, at: 0, dur: 0.08, type: 'square', gain: 0.15 }, { f: 2093, at: 0.07, dur: 0.14, type: 'square', gain: 0.15 }] },
};

const FALLBACK = { tones: [{ f: 700, at: 0, dur: 0.08, type: 'triangle' as OscillatorType, gain: 0.2 }] };

export class QuestAudio {
  enabled = true;
  volume = 0.7;
  private ctx: AudioContext | null = null;
  private master: GainNode | null = null;
  private sprite: AudioBuffer | null = null;
  private spriteTried = false;
  private spriteFailed = false;
  private gate = new SoundGate();
  private previewTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly spriteUrl: string | null = null) {}

  /** Makes the audio context; call it from a user gesture. */
  unlock(): void {
    if (typeof AudioContext === 'undefined') return;
    try {
      if (!this.ctx) {
        this.ctx = new AudioContext();
        const compressor = this.ctx.createDynamicsCompressor();
        compressor.threshold.value = -12;
        compressor.ratio.value = 4;
        this.master = this.ctx.createGain();
        this.master.connect(compressor).connect(this.ctx.destination);
      }
      if (this.ctx.state === 'suspended' && this.enabled) void this.ctx.resume();
      void this.loadSprite();
    } catch {
      this.ctx = null;
    }
  }

  /** Whether the sound sprite is in use: until it is, the synthesised sounds stand in. */
  get spriteState(): 'none' | 'loading' | 'ready' | 'failed' {
    return this.sprite ? 'ready' : !this.spriteTried ? 'none' : this.spriteFailed ? 'failed' : 'loading';
  }

  private async loadSprite(): Promise<void> {
    if (this.spriteTried || !this.spriteUrl || !this.ctx) return;
    this.spriteTried = true;
    try {
      const response = await fetch(this.spriteUrl);
      if (!response.ok) throw new Error(`status ${response.status}`);
      this.sprite = await this.ctx.decodeAudioData(await response.arrayBuffer());
    } catch (e) {
      this.sprite = null;
      this.spriteFailed = true;
      console.warn(`Quest sound: the sound sprite did not load (${e instanceof Error ? e.message : String(e)}); using synthesised sounds.`);
    }
  }

  suspend(): void {
    if (this.ctx && this.ctx.state === 'running') void this.ctx.suspend();
  }

  preview(id: string): void {
    this.unlock();
    const ctx = this.ctx;
    if (!ctx || !this.enabled) return;
    void ctx.resume().then(() => this.play(id), () => {});
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.previewTimer = setTimeout(() => this.suspend(), 1500);
  }

  play(id: string, gainScale = 1): void {
    const ctx = this.ctx;
    if (!ctx || !this.master || !this.enabled) return;
    if (typeof document !== 'undefined' && document.hidden) return;
    if (ctx.state !== 'running') return;
    const admit = this.gate.admit(id, ctx.currentTime);
    if (!admit.ok) return;
    this.master.gain.value = masterGain(this.volume);
    const pitch = 2 ** (admit.semitones / 12);
    const end = this.sprite && SPRITE_SOUNDS[id] ? this.playClip(ctx, SPRITE_SOUNDS[id], gainScale, pitch) : this.synth(ctx, id, gainScale, pitch);
    this.gate.voices += 1;
    setTimeout(() => (this.gate.voices = Math.max(0, this.gate.voices - 1)), Math.max(50, end * 1000));
  }

  private playClip(ctx: AudioContext, spec: SoundSpec, gainScale: number, pitch: number): number {
    const clip = SPRITE_CLIPS[spec.clip];
    const source = ctx.createBufferSource();
    source.buffer = this.sprite;
    const rate = spec.rate * pitch * (spec.vary ? 0.95 + Math.random() * 0.1 : 1);
    source.playbackRate.value = rate;
    const gain = ctx.createGain();
    gain.gain.value = spec.gain * gainScale;
    source.connect(gain).connect(this.master!);
    const secs = clip.length / SPRITE_RATE;
    source.start(0, clip.start / SPRITE_RATE, secs);
    return secs / rate;
  }

  private synth(ctx: AudioContext, id: string, gainScale: number, pitch: number): number {
    const recipe = RECIPES[id] ?? FALLBACK;
    const now = ctx.currentTime;
    let end = 0;
    const envelope = (at: number, dur: number, level: number) => {
      const g = ctx.createGain();
      g.gain.setValueAtTime(0.0001, now + at);
      g.gain.exponentialRampToValueAtTime(Math.max(0.0002, level * gainScale), now + at + 0.008);
      g.gain.exponentialRampToValueAtTime(0.0001, now + at + dur);
      g.connect(this.master!);
      end = Math.max(end, at + dur);
      return g;
    };
    for (const t of recipe.tones ?? []) {
      const osc = ctx.createOscillator();
      osc.type = t.type ?? 'sine';
      osc.frequency.setValueAtTime(t.f * pitch, now + t.at);
      if (t.to) osc.frequency.exponentialRampToValueAtTime(t.to * pitch, now + t.at + t.dur);
      osc.connect(envelope(t.at, t.dur, t.gain ?? 0.3));
      osc.start(now + t.at);
      osc.stop(now + t.at + t.dur + 0.02);
    }
    for (const n of recipe.noise ?? []) {
      const length = Math.max(1, Math.floor(ctx.sampleRate * n.dur));
      const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < length; i++) data[i] = Math.random() * 2 - 1;
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      const filter = ctx.createBiquadFilter();
      filter.type = 'bandpass';
      filter.frequency.value = n.freq * pitch;
      filter.Q.value = n.q ?? 1;
      source.connect(filter).connect(envelope(n.at, n.dur, n.gain ?? 0.4));
      source.start(now + n.at);
    }
    return end;
  }
}

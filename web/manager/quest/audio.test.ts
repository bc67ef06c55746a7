import { describe, expect, it } from 'vitest';
import { masterGain, MAX_VOICES, SoundGate, SPRITE_CLIPS, SPRITE_SOUNDS } from './audio';

describe('sound rules', () => {
  it('master gain is 0.5 at the default volume and grows with its square', () => {
    expect(masterGain(0.7)).toBeCloseTo(0.5, 12);
    expect(masterGain(1.4)).toBeCloseTo(2, 12);
    expect(masterGain(0)).toBe(0);
  });

  it('the same sound is not replayed within 0.03 s; a crit holds back a hit', () => {
    const gate = new SoundGate();
    expect(gate.admit('slash', 1).ok).toBe(true);
    expect(gate.admit('slash', 1.02).ok).toBe(false);
    expect(gate.admit('slash', 1.04).ok).toBe(true);
    expect(gate.admit('crit', 2).ok).toBe(true);
    expect(gate.admit('hit', 2.01).ok).toBe(false);
    expect(gate.admit('hit', 2.05).ok).toBe(true);
  });

  it('coins climb a semitone each within 0.4 s, up to 12, and start over after a pause', () => {
    const gate = new SoundGate();
    const steps = Array.from({ length: 15 }, (_, i) => gate.admit('coin', i * 0.1).semitones);
    expect(steps).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12]);
    expect(gate.admit('coin', 5).semitones).toBe(0);
  });

  it('at most twelve voices, except the urgent sounds', () => {
    const gate = new SoundGate();
    gate.voices = MAX_VOICES;
    expect(gate.admit('hit', 1).ok).toBe(false);
    expect(gate.admit('victory', 1).ok).toBe(true);
  });

  it('every sprite sound names a clip that lies inside the sprite', () => {
    for (const spec of Object.values(SPRITE_SOUNDS)) expect(SPRITE_CLIPS[spec.clip]).toBeDefined();
    for (const clip of Object.values(SPRITE_CLIPS)) expect(clip.start + clip.length).toBeLessThanOrEqual(785281);
  });
});

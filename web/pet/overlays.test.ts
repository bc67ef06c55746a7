import { describe, expect, it } from 'vitest';
import {
  addHearts,
  foodBites,
  newOverlayState,
  nextBobChange,
  bob,
  overlayKey,
  pruneOverlays,
  selectEmote,
  type EmoteInputs,
} from './overlays';

const inputs = (over: Partial<EmoteInputs> = {}): EmoteInputs => ({
  nudge: null,
  treasure: null,
  quiet: false,
  needsKnown: true,
  mood: 'ok',
  mode: 'idle',
  nextEmote: 0,
  ...over,
});

const never = () => {
  throw new Error('no random draw expected');
};

describe('emote priority', () => {
  it.each([
    ['nudge over sleep', { nudge: 'bell', mode: 'rest' }, 'nudge'],
    ['sleep over treasure', { mode: 'wake', treasure: { amount: 5, until: 1e9 } }, 'sleep'],
    ['treasure over a mood', { mood: 'hungry', treasure: { amount: 5, until: 1e9 } }, 'treasure'],
    ['a mood when nothing else', { mood: 'hungry' }, 'hungry'],
    ['no mood while quiet', { mood: 'hungry', quiet: true }, null],
    ['no mood without needs', { mood: 'sad', needsKnown: false }, null],
    ['no mood before its time', { mood: 'bored', nextEmote: 1001 }, null],
    ['no bubble for a content pet', { mood: 'happy' }, null],
  ] as const)('%s', (_name, over, kind) => {
    const ov = newOverlayState();
    selectEmote(ov, inputs(over as Partial<EmoteInputs>), 1000, () => 0.5);
    expect(ov.emote?.kind ?? null).toBe(kind);
  });

  it('a mood bubble never replaces another emote nor shows with food', () => {
    const ov = newOverlayState();
    ov.emote = { kind: 'no', since: 900 };
    selectEmote(ov, inputs({ mood: 'hungry' }), 1000, never);
    expect(ov.emote.kind).toBe('no');

    const fed = newOverlayState();
    fed.food = { food: 'meal', since: 900 };
    selectEmote(fed, inputs({ mood: 'hungry' }), 1000, never);
    expect(fed.emote).toBeNull();
  });

  it('sets the next mood bubble 25 to 45 s later', () => {
    const page = inputs({ mood: 'tired' });
    selectEmote(newOverlayState(), page, 1000, () => 0.5);
    expect(page.nextEmote).toBe(1000 + 25000 + 10000);
  });

  it('a new nudge icon restarts the bubble; a cleared nudge ends it', () => {
    const ov = newOverlayState();
    selectEmote(ov, inputs({ nudge: 'bell' }), 1000, never);
    selectEmote(ov, inputs({ nudge: 'bell' }), 2000, never);
    expect(ov.emote).toEqual({ kind: 'nudge', since: 1000, icon: 'bell' });
    selectEmote(ov, inputs({ nudge: 'moon' }), 3000, never);
    expect(ov.emote).toEqual({ kind: 'nudge', since: 3000, icon: 'moon' });
    selectEmote(ov, inputs({ nudge: null, nextEmote: Infinity }), 4000, never);
    expect(ov.emote).toBeNull();
  });

  it('drops an offered treasure after its time even when not collected', () => {
    const ov = newOverlayState();
    const page = inputs({ treasure: { amount: 3, until: 181000 }, nextEmote: Infinity });
    selectEmote(ov, page, 180999, never);
    expect(ov.emote?.kind).toBe('treasure');
    selectEmote(ov, page, 181000, never);
    expect(page.treasure).toBeNull();
    expect(ov.emote).toBeNull();
  });
});

describe('lifetimes', () => {
  it.each([
    ['a mood emote', (o: ReturnType<typeof newOverlayState>) => (o.emote = { kind: 'bored', since: 0 }), 2600],
    ['food', (o: ReturnType<typeof newOverlayState>) => (o.food = { food: 'snack', since: 0 }), 2600],
    ['gold', (o: ReturnType<typeof newOverlayState>) => (o.gold = { amount: 12, since: 0 }), 1300],
    ['a cheer', (o: ReturnType<typeof newOverlayState>) => (o.cheer = { text: 'LV UP!', since: 0 }), 1800],
    ['a heart', (o: ReturnType<typeof newOverlayState>) => o.hearts.push({ dx: 0, since: 0 }), 1400],
  ])('%s lives %s ms', (_name, set, life) => {
    const ov = newOverlayState();
    set(ov);
    expect(pruneOverlays(ov, life - 1)).toBe(true);
    expect(pruneOverlays(ov, life)).toBe(false);
  });

  it('persistent bubbles stay while their cause lasts', () => {
    const ov = newOverlayState();
    ov.emote = { kind: 'treasure', since: 0 };
    expect(pruneOverlays(ov, 1e7)).toBe(true);
  });

  it('hearts fan out and start one after another, also in the future', () => {
    const ov = newOverlayState();
    addHearts(ov, 5000, 3);
    expect(ov.hearts).toEqual([
      { dx: -0.35, since: 5000 },
      { dx: 0, since: 5140 },
      { dx: 0.35, since: 5280 },
    ]);
    // Hearts queued 2.6 s ahead of a meal survive pruning until they have lived.
    expect(pruneOverlays(ov, 1000)).toBe(true);
    expect(ov.hearts).toHaveLength(3);
  });

  it('food shrinks in three bites', () => {
    expect([0, 649, 650, 1299, 1300, 1950, 2599].map(foodBites)).toEqual([0, 0, 1, 1, 2, 3, 3]);
  });
});

describe('overlay key and due time', () => {
  it('animates continuously while hearts, gold, a cheer or z\'s show', () => {
    const cases = [
      (o: ReturnType<typeof newOverlayState>) => o.hearts.push({ dx: 0, since: 900 }),
      (o: ReturnType<typeof newOverlayState>) => (o.gold = { amount: 1, since: 900 }),
      (o: ReturnType<typeof newOverlayState>) => (o.cheer = { text: 'x', since: 900 }),
      (o: ReturnType<typeof newOverlayState>) => (o.emote = { kind: 'sleep', since: 0 }),
    ];
    for (const set of cases) {
      const ov = newOverlayState();
      set(ov);
      expect(overlayKey(ov, 1000)).toEqual({ key: null, due: 0 });
    }
  });

  it('a bubble animates while popping in and fading out, and is still between', () => {
    const ov = newOverlayState();
    ov.emote = { kind: 'no', since: 0 };
    expect(overlayKey(ov, 100).key).toBeNull();
    expect(overlayKey(ov, 1000)).toEqual({ key: 'eno', due: 1440 });
    expect(overlayKey(ov, 2440).key).toBeNull();
  });

  it('food changes at each bite; a heart yet to start sets the due time', () => {
    const ov = newOverlayState();
    ov.food = { food: 'meal', since: 0 };
    addHearts(ov, 2600, 3);
    expect(overlayKey(ov, 700)).toEqual({ key: 'fmeal1', due: 600 });
    expect(overlayKey(ov, 2000)).toEqual({ key: 'fmeal3', due: 600 });
  });

  it('a persistent bubble redraws only when its bob changes', () => {
    const ov = newOverlayState();
    ov.emote = { kind: 'nudge', since: 0, icon: 'sun' };
    const { key, due } = overlayKey(ov, 200);
    expect(key).toBe(`enudgesun${bob(200)}`);
    expect(bob(200 + due - 0.5)).toBe(bob(200));
    expect(bob(200 + due + 0.5)).not.toBe(bob(200));
  });

  it.each([0, 100, 500, 1000, 5000, 12345])('the bob changes exactly at the next mark after %s ms', (age) => {
    const due = nextBobChange(age);
    expect(due).toBeGreaterThan(0);
    expect(due).toBeLessThanOrEqual(180 * ((4 * Math.PI) / 6) + 1e-9);
    expect(bob(age + due - 0.01)).toBe(bob(age));
    expect(bob(age + due + 0.01)).not.toBe(bob(age));
  });
});

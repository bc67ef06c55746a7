import { describe, expect, it } from 'vitest';
import type { BattleEvent } from './battle';
import { buildTimeline, coinsFor, hitStop, layChips, placeUnits, timelineRate } from './scene';

const event = (partial: Partial<BattleEvent> = {}): BattleEvent => ({ t: 0, actor: 'h0', move: 'attack', element: 'hit', hits: [], ...partial });
const hit = (partial = {}) => ({ target: 'f0', amount: 1, crit: false, heal: false, hp: 1, ko: false, ...partial });

describe('playback timeline', () => {
  it('a fight of 40 events lasts 25.85 s of timeline', () => {
    const { cues, end } = buildTimeline(Array.from({ length: 40 }, () => event()));
    expect(cues).toHaveLength(80);
    expect(cues[0]).toMatchObject({ at: 0.4, kind: 'move' });
    expect(cues[1].at).toBeCloseTo(0.57, 9);
    expect(cues[79].at).toBeCloseTo(0.4 + 39 * 0.62 + 0.17, 9);
    expect(end).toBeCloseTo(25.85, 9);
  });

  it('runs at most 1.5× before the first move and 2× after the last landing', () => {
    expect(timelineRate(0.1, 4, 0.4, 5)).toBe(1.5);
    expect(timelineRate(1, 4, 0.4, 5)).toBe(4);
    expect(timelineRate(5.5, 8, 0.4, 5)).toBe(2);
    expect(timelineRate(0.1, 1, 0.4, 5)).toBe(1);
  });

  it.each([
    ['the last foe falling', event({ hits: [hit({ ko: true })] }), true, 1, 0.25],
    ['a knock-out', event({ hits: [hit({ ko: true })] }), false, 1, 0.12],
    ['a crit', event({ move: 'strike', hits: [hit({ crit: true })] }), false, 1, 0.08],
    ['a basic blow', event(), false, 1, 0.025],
    ['a special', event({ move: 'spark' }), false, 1, 0.045],
    ['shorter at speed 2', event({ hits: [hit({ ko: true })] }), true, 2, 0.125],
  ])('hit-stop after %s', (_n, e, last, speed, seconds) => expect(hitStop(e, last, speed, false, false)).toBeCloseTo(seconds, 9));

  it('light playback has no hit-stop, reduced motion caps it', () => {
    const e = event({ hits: [hit({ ko: true })] });
    expect(hitStop(e, true, 1, true, false)).toBe(0);
    expect(hitStop(e, true, 1, false, true)).toBe(0.03);
  });
});

describe('layout and coins', () => {
  it('places the party leftwards, foes rightwards, the boss apart', () => {
    const three = placeUnits(3, false, [{ boss: false }, { boss: false }]);
    expect(three.party.map((x) => +x.toFixed(2))).toEqual([0.4, 0.25, 0.1]);
    expect(three.foes.map((x) => +x.toFixed(2))).toEqual([0.62, 0.76]);
    expect(three.reserve).toBeNull();
    const withReserve = placeUnits(2, true, [{ boss: true }, { boss: false }]);
    expect(withReserve.party.map((x) => +x.toFixed(2))).toEqual([0.45, 0.32]);
    expect(withReserve.reserve).toBe(0.06);
    expect(withReserve.foes).toEqual([0.8, 0.62]);
    expect(placeUnits(1, false, [{ boss: true }]).foes).toEqual([0.7]);
  });

  it('a mimic drops 24 coins, a boss 8, others 4', () => {
    expect(coinsFor({ lucky: true, boss: false })).toBe(24);
    expect(coinsFor({ lucky: false, boss: true })).toBe(8);
    expect(coinsFor({ lucky: false, boss: false })).toBe(4);
  });
});

describe('a played-back fight', () => {
  it('skipping a won mimic fight pays 24 coins of a 24th each and ends with the outcome', async () => {
    const { BattleScene } = await import('./scene');
    const { foesForStage } = await import('./stages');
    const canvas = { width: 720, height: 260, getContext: () => null } as unknown as HTMLCanvasElement;
    const scene = new BattleScene(canvas, false);
    const [mimic] = foesForStage(3, true);
    await scene.setup(3, [], [{ id: 'f0', spec: mimic }]);
    const coins: number[] = [];
    const sounds: string[] = [];
    let done: boolean | null = null;
    scene.onCoin = (v) => coins.push(v);
    scene.sound = (id) => sounds.push(id);
    scene.onDone = (won) => (done = won);
    const events: BattleEvent[] = [event({ hits: [hit({ amount: 10, hp: 5 })] }), event({ hits: [hit({ amount: 5, hp: 0, ko: true })] })];
    scene.play({ won: true, events, duration: 1 }, 1, { gold: 480, firstClear: false, lucky: true, newRecord: false, idleUp: false, boss: false, item: null });
    expect(sounds).toEqual(['encounter']);
    scene.skip();
    expect(coins).toHaveLength(24);
    expect(coins.every((c) => c === 20)).toBe(true);
    expect(done).toBe(true);
    expect(sounds).toContain('jackpot');
    scene.dispose();
  });
});

describe('what the atlases add to a fight', () => {
  it('each blow kind shows its effect; a chosen hit effect joins basic attacks unless effects are few', async () => {
    const { effectsFor } = await import('./scene-art');
    const names = (element: Parameters<typeof effectsFor>[0], fx: string | null = null, few = false) => effectsFor(element, fx, few).map((e) => e.name);
    expect(names('slash')).toContain('spear');
    expect(names('claw')).toEqual(['wind']);
    expect(names('bolt').some((n) => /^bolt_[123]$/.test(n))).toBe(true);
    expect(names('bolt')).toContain('fire');
    expect(names('heal')).toEqual(['glow', 'splash']);
    expect(names('quake')).toEqual(['spikes']);
    expect(names('hit', 'explosion')).toEqual(['glimmer', 'explosion']);
    expect(names('hit', 'hearts')).toEqual(['glimmer', 'heart']);
    expect(names('hit', 'explosion', true)).toEqual(['glimmer']);
    // an animation lasts its frames at its rate; heals land on whoever was healed
    const spikes = effectsFor('quake', null, false)[0];
    expect(spikes).toMatchObject({ anchor: 'bottom', on: 'target', fps: 28 });
    expect(spikes.life).toBeCloseTo(9 / 28, 9);
    expect(effectsFor('heal', null, false).map((e) => e.on)).toEqual(['actor', 'healed']);
  });

  it('the dungeon backdrops are rooms; the outdoor ones have none', async () => {
    const { roomOf } = await import('./scene-art');
    const { REGIONS } = await import('./stages');
    const rooms = REGIONS.map((r) => [r.backdrop, roomOf(r.backdrop) !== null]);
    expect(rooms).toEqual([
      ['meadow', false],
      ['wood', false],
      ['crypt', true],
      ['warcamp', true],
      ['frozen', true],
      ['mire', false],
      ['hollow', false],
      ['pit', true],
    ]);
  });
});

describe('banner chips', () => {
  /** Chips that overlap, leave the margins or sit off their row's centre. */
  const faults = (widths: number[], width: number) => {
    const boxes = layChips(widths, width, 6, 8);
    const out: string[] = [];
    boxes.forEach((b, i) => {
      if (b.width !== widths[i]) out.push(`chip ${i} squeezed`);
      if (b.x < 8 || b.x + b.width > width - 8) out.push(`chip ${i} leaves the canvas`);
      for (const o of boxes.slice(i + 1)) if (o.row === b.row && o.x < b.x + b.width + 6 && b.x < o.x + o.width + 6) out.push(`chip ${i} touches another`);
    });
    for (const row of new Set(boxes.map((b) => b.row))) {
      const on = boxes.filter((b) => b.row === row);
      const left = on[0].x - 8;
      const right = width - 8 - (on[on.length - 1].x + on[on.length - 1].width);
      if (Math.abs(left - right) > 1) out.push(`row ${row} is off centre by ${left - right}`);
    }
    return { rows: new Set(boxes.map((b) => b.row)).size, out };
  };

  it.each([
    ['one chip', [90], 720, 1],
    ['a first clear with loot, its chest widening the last', [96, 88, 110, 150], 720, 1],
    ['five wide chips on a narrow canvas wrap', [150, 150, 150, 150, 150], 500, 2],
    ['a chip wider than the room keeps a row of its own', [120, 600, 120], 640, 3],
  ])('%s: each chip whole, apart and inside', (_name, widths, width, rows) => {
    const { rows: got, out } = faults(widths, width);
    expect(out).toEqual([]);
    expect(got).toBe(rows);
  });

  it('keeps the chips in their order, left to right and row by row', () => {
    const boxes = layChips([200, 200, 200, 200], 500, 6, 8);
    expect(boxes.map((b) => b.row)).toEqual([0, 0, 1, 1]);
    expect(boxes[0].x).toBeLessThan(boxes[1].x);
  });
});

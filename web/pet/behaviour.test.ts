import { describe, expect, it } from 'vitest';
import { mulberry32, type Random } from '@shared/random';
import { Row, buildSheetLayout, type RowInfo, type SheetLayout } from '@shared/sheet';
import {
  applyEvent,
  currentLeg,
  lookSector,
  newPetState,
  stepPet,
  type Mode,
  type PetEvent,
  type PetState,
  type PetTuning,
  type StepContext,
} from './behaviour';

const FLOOR = 1000;
const WORLD = { left: 0, right: 1920, top: 0, floor: FLOOR };

/** A version-2 Codex sheet whose every row fills x 46..146, y 8..200 of its cell. */
function codexSheet(version = 2): SheetLayout {
  const rows: RowInfo[] = Array.from({ length: version === 2 ? 11 : 9 }, () => ({ frames: 8, top: 8, bottom: 200, left: 46, right: 146 }));
  rows[Row.jump] = { ...rows[Row.jump], frames: 6 };
  rows[Row.rest] = { ...rows[Row.rest], frames: 4 };
  return buildSheetLayout({ layout: { kind: 'codex' }, rows, runFacing: null, version }, false);
}

function animationSheet(): SheetLayout {
  return buildSheetLayout(
    {
      layout: { kind: 'animation', cellW: 100, cellH: 104, cols: 4, delays: [100, 100, 100, 100], faces: 'right', pixelated: false },
      rows: [{ frames: 4, top: 4, bottom: 104, left: 20, right: 80 }],
      runFacing: null,
      version: 1,
    },
    false,
  );
}

const tuning = (over: Partial<PetTuning> = {}): PetTuning => ({
  wander: true,
  activity: 'normal',
  walkSpeed: 'normal',
  gravity: true,
  paused: false,
  stay: false,
  mood: 'ok',
  ...over,
});

function ctx(over: Partial<StepContext> = {}): StepContext {
  return {
    dt: 16,
    world: WORLD,
    scale: 0.5,
    cursor: null,
    hovering: false,
    drag: null,
    asleep: false,
    events: [],
    tuning: tuning(),
    ...over,
  };
}

function petAt(ax: number, ay: number, over: Partial<PetState> = {}): PetState {
  return { ...newPetState(ax, ay), ...over };
}

/** Steps until `until` holds or the step budget runs out; returns the modes seen. */
function run(s: PetState, c: StepContext, sheet: SheetLayout, random: Random, until: (s: PetState) => boolean, budget = 2000): Mode[] {
  const modes: Mode[] = [s.mode];
  for (let i = 0; i < budget && !until(s); i++) {
    stepPet(s, { ...c, events: i === 0 ? c.events : [] }, sheet, random);
    if (modes[modes.length - 1] !== s.mode) modes.push(s.mode);
  }
  return modes;
}

const sheet = codexSheet();

describe('falling and landing', () => {
  it('falls from rest in mid-air to the floor, lands, then idles', () => {
    const s = petAt(500, 400);
    let lowest = 0;
    const modes = run(s, ctx(), sheet, mulberry32(1), (p) => {
      lowest = Math.max(lowest, p.ay);
      return p.mode === 'idle' && p.modeTime > 0 && p.ay === FLOOR;
    });
    expect(modes.slice(0, 4)).toEqual(['idle', 'fall', 'land', 'idle']);
    expect(s.ay).toBe(FLOOR);
    expect(lowest).toBeLessThanOrEqual(FLOOR);
  });

  it.each([
    // vy before the step, already bounced, → bounces?
    [1100, false, false],
    [1500, false, true],
    [1500, true, false],
  ])('reaching the floor at %s px/s (bounced %s) bounces: %s', (vy, bounced, bounces) => {
    const s = petAt(500, FLOOR - 1, { mode: 'fall', row: Row.jump, vy, vx: 100, bounced });
    stepPet(s, ctx({ dt: 10 }), sheet, mulberry32(1));
    expect(s.ay).toBe(FLOOR);
    if (bounces) {
      expect(s.mode).toBe('fall');
      expect(s.vy).toBeCloseTo(-(vy + 25) * 0.3, 6);
      expect(s.vx).toBeCloseTo(100 * Math.exp(-0.005) * 0.6, 6);
      expect(s.bounced).toBe(true);
    } else {
      expect(s.mode).toBe('land');
      expect(s.frame).toBe(4);
      expect([s.vx, s.vy]).toEqual([0, 0]);
    }
  });

  it('bounces off the sides and the top at 0.35 of the speed', () => {
    // The sprite reaches 25 px to each side of the anchor at scale 0.5.
    const side = petAt(30, 500, { mode: 'fall', row: Row.jump, vx: -1000, vy: 0 });
    stepPet(side, ctx({ dt: 10 }), sheet, mulberry32(1));
    expect(side.ax).toBe(25);
    expect(side.vx).toBeCloseTo(1000 * Math.exp(-0.005) * 0.35, 6);

    const top = petAt(500, 100, { mode: 'fall', row: Row.jump, vy: -2000 });
    stepPet(top, ctx({ dt: 10 }), sheet, mulberry32(1));
    expect(top.ay).toBe(96); // the sprite's 96 px height below the top
    expect(top.vy).toBeCloseTo((2000 - 25) * 0.35, 6);
  });

  it.each([
    ['near the floor, dropped', FLOOR - 0.5, 0, 'land'],
    ['near the floor, thrown up', FLOOR - 0.5, -200, 'fall'],
    ['high up, dropped', 600, 0, 'fall'],
  ])('a release %s enters %s', (_name, ay, vy, mode) => {
    const s = petAt(500, ay, { mode: 'grabbed', row: Row.wave, tilt: 0.1 });
    applyEvent(s, { type: 'release', vx: 300, vy }, ctx(), sheet, mulberry32(1));
    expect(s.mode).toBe(mode);
    expect(s.tilt).toBe(0);
    if (mode === 'fall') expect([s.vx, s.vy, s.bounced]).toEqual([300, vy, false]);
  });

  it('follows the drag while held, tilting with its speed within limits', () => {
    const s = petAt(500, FLOOR);
    stepPet(s, ctx({ events: [{ type: 'grab' }], drag: { ax: 620, ay: 700, vx: 2000 } }), sheet, mulberry32(1));
    expect(s.mode).toBe('grabbed');
    expect([s.ax, s.ay, s.tilt]).toEqual([620, 700, 0.14]);
  });

  it('a hop of an animation never bounces and comes back down', () => {
    const anim = animationSheet();
    const s = petAt(500, FLOOR);
    const seen: number[] = [];
    stepPet(s, ctx({ events: [{ type: 'tap' }] }), anim, mulberry32(1));
    expect(s.mode).toBe('fall');
    expect(s.vy).toBeLessThan(0);
    for (let i = 0; i < 200 && s.mode === 'fall'; i++) {
      stepPet(s, ctx(), anim, mulberry32(1));
      seen.push(s.vy);
    }
    expect(s.mode).toBe('idle');
    expect(s.ay).toBe(FLOOR);
    expect(seen.filter((v, i) => i > 0 && v < 0 && seen[i - 1] >= 0)).toHaveLength(0);
  });
});

describe('frames', () => {
  it('an animation whose delays are 0 still advances, one frame per ms at most', () => {
    const zero = buildSheetLayout(
      {
        layout: { kind: 'animation', cellW: 100, cellH: 104, cols: 4, delays: [0, 0, 0, 0], faces: 'right', pixelated: false },
        rows: [{ frames: 4, top: 4, bottom: 104, left: 20, right: 80 }],
        runFacing: null,
        version: 1,
      },
      false,
    );
    const s = petAt(500, FLOOR, { modeDuration: 1e9 });
    stepPet(s, ctx({ dt: 6, tuning: tuning({ paused: true }) }), zero, mulberry32(1));
    expect(s.frame).toBe(2);
    expect(s.loops).toBe(1);
  });
});

describe('walking', () => {
  function walking(ax: number, target: number, over: Partial<PetState> = {}): PetState {
    return petAt(ax, FLOOR, { mode: 'walk', row: target > ax ? Row.runRight : Row.runLeft, dir: target > ax ? 1 : -1, walkTarget: target, modeDuration: 0, ...over });
  }

  it('eases in, arrives, then idles for 2 s', () => {
    const s = walking(500, 700);
    stepPet(s, ctx(), sheet, mulberry32(1));
    const first = s.ax - 500;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(1); // speed ramps up over 250 ms
    const modes = run(s, ctx(), sheet, mulberry32(1), (p) => p.mode !== 'walk');
    expect(modes).toEqual(['walk', 'idle']);
    expect(s.ax).toBeCloseTo(700, 0);
    expect(s.modeDuration).toBe(2000);
  });

  it('stops at a wall and idles for 0.9 s', () => {
    // The target lies past the right edge (the world shrank since the walk began).
    const s = walking(1800, 2400, { modeTime: 1000 });
    run(s, ctx(), sheet, mulberry32(1), (p) => p.mode !== 'walk');
    expect(s.mode).toBe('idle');
    expect(s.modeDuration).toBe(900);
    expect(s.ax + 25).toBeGreaterThanOrEqual(1920 - 0.5);
  });

  it('advances Codex frames by distance, not time', () => {
    const s = walking(500, 1500, { modeTime: 1000 });
    const c = 192 * 0.5;
    const perFrame = (0.55 * c) / 8;
    stepPet(s, ctx({ dt: 100 }), sheet, mulberry32(1));
    expect(s.frame).toBe(Math.floor((0.55 * c * 0.1) / perFrame));
  });

  it('a staying pet stops its walk and idles for 1.5 s', () => {
    const s = walking(500, 900, { modeTime: 500 });
    stepPet(s, ctx({ tuning: tuning({ stay: true }) }), sheet, mulberry32(1));
    expect(s.mode).toBe('idle');
    expect(s.modeDuration).toBe(1500);
    expect(s.ax).toBe(500);
  });

  it('a tired pet walks at 0.7 of its speed', () => {
    const s = walking(500, 900);
    const normal = currentLeg(s, ctx(), sheet).top;
    const tired = currentLeg(s, ctx({ tuning: tuning({ mood: 'tired' }) }), sheet).top;
    expect(normal).toBeCloseTo(0.55 * 96, 6);
    expect(tired / normal).toBeCloseTo(0.7, 9);
    const fast = currentLeg(s, ctx({ tuning: tuning({ walkSpeed: 'fast' }) }), sheet).top;
    expect(fast / normal).toBeCloseTo(1.6, 9);
  });

  it('without room for half a cell, a chosen walk becomes an idle', () => {
    // Random 0 always picks the first choice, the walk.
    const narrow = { left: 0, right: 90, top: 0, floor: FLOOR };
    const s = petAt(45, FLOOR, { modeTime: 0, modeDuration: 10 });
    stepPet(s, ctx({ world: narrow }), sheet, () => 0);
    expect(s.mode).toBe('idle');
    expect(s.modeTime).toBe(0);
  });

  it('a chosen walk heads for a point inside the world', () => {
    for (let seed = 0; seed < 50; seed++) {
      const s = petAt(300, FLOOR, { modeDuration: 10 });
      stepPet(s, ctx(), sheet, mulberry32(seed));
      if (s.mode !== 'walk') continue;
      expect(s.walkTarget).toBeGreaterThanOrEqual(25);
      expect(s.walkTarget).toBeLessThanOrEqual(1920 - 25);
      expect(Math.abs(s.walkTarget - 300)).toBeGreaterThanOrEqual(48);
      expect(s.row).toBe(s.dir === 1 ? Row.runRight : Row.runLeft);
    }
  });

  it('keeps a sprite wider than the world centred', () => {
    const tiny = { left: 100, right: 120, top: 0, floor: FLOOR };
    const s = petAt(400, FLOOR);
    stepPet(s, ctx({ world: tiny, tuning: tuning({ paused: true }) }), sheet, mulberry32(1));
    expect(s.ax).toBe(110);
  });
});

describe('choosing what to do next', () => {
  function choices(over: Partial<StepContext>, sinceInteraction = 0, seeds = 300, sh = sheet): Set<Mode> {
    const seen = new Set<Mode>();
    for (let seed = 0; seed < seeds; seed++) {
      const s = petAt(900, FLOOR, { modeDuration: 10, sinceInteraction });
      stepPet(s, ctx(over), sh, mulberry32(seed));
      seen.add(s.mode === 'idle' && s.modeTime === 0 ? 'idle' : s.mode);
    }
    return seen;
  }

  it('a paused pet only idles, in fresh random spans', () => {
    const spans = new Set<number>();
    for (let seed = 0; seed < 20; seed++) {
      const s = petAt(900, FLOOR, { modeDuration: 10 });
      stepPet(s, ctx({ tuning: tuning({ paused: true }) }), sheet, mulberry32(seed));
      expect(s.mode).toBe('idle');
      expect(s.modeDuration).toBeGreaterThanOrEqual(2000);
      expect(s.modeDuration).toBeLessThan(6000);
      spans.add(s.modeDuration);
    }
    expect(spans.size).toBe(20);
  });

  it('a paused pet still waves when hovered and hops when tapped', () => {
    const s = petAt(900, FLOOR);
    stepPet(s, ctx({ hovering: true, tuning: tuning({ paused: true }) }), sheet, mulberry32(1));
    expect(s.mode).toBe('wave');
    const t = petAt(900, FLOOR);
    stepPet(t, ctx({ events: [{ type: 'tap' }], tuning: tuning({ paused: true }) }), sheet, mulberry32(1));
    expect(t.mode).toBe('jump');
  });

  it('rests only after a long quiet spell, unless tired', () => {
    expect(choices({}, 0).has('rest')).toBe(false);
    expect(choices({}, 600000).has('rest')).toBe(true);
    expect(choices({ tuning: tuning({ mood: 'tired' }) }, 0).has('rest')).toBe(true);
  });

  it('an animation never rests or waves by choice, nor walks while staying', () => {
    const seen = choices({ tuning: tuning({ stay: true }) }, 600000, 300, animationSheet());
    expect([...seen].sort()).toEqual(['fall', 'idle', 'pause'].sort());
  });
});

describe('looking at the cursor', () => {
  // Eye point at (900, 1000 - 0.75 × 96) = (900, 928).
  const eye = { x: 900, y: 928 };
  const at = (deg: number, r = 100) => ({ x: eye.x + r * Math.sin((deg * Math.PI) / 180), y: eye.y - r * Math.cos((deg * Math.PI) / 180) });

  it.each([
    [0, 0],
    [90, 4],
    [180, 8],
    [349, 0],
    [348, 15],
  ])('a cursor at %s° is sector %s', (deg, sector) => {
    expect(lookSector(deg)).toBe(sector);
  });

  it('turns to a near cursor and keeps its direction within 18°', () => {
    const s = petAt(900, FLOOR);
    stepPet(s, ctx({ cursor: at(90) }), sheet, mulberry32(1));
    expect([s.mode, s.lookIndex, s.row, s.frame]).toEqual(['look', 4, Row.lookA, 4]);
    stepPet(s, ctx({ cursor: at(107) }), sheet, mulberry32(1));
    expect(s.lookIndex).toBe(4);
    stepPet(s, ctx({ cursor: at(109) }), sheet, mulberry32(1));
    expect(s.lookIndex).toBe(5);
    stepPet(s, ctx({ cursor: at(200) }), sheet, mulberry32(1));
    expect([s.lookIndex, s.row, s.frame]).toEqual([9, Row.lookB, 1]);
  });

  it('stops looking when the cursor goes far, and after 12 s', () => {
    const s = petAt(900, FLOOR);
    stepPet(s, ctx({ cursor: at(90) }), sheet, mulberry32(1));
    stepPet(s, ctx({ cursor: at(90, 3.5 * 96 + 1) }), sheet, mulberry32(1));
    expect(s.mode).toBe('idle');
    const t = petAt(900, FLOOR);
    stepPet(t, ctx({ cursor: at(90) }), sheet, mulberry32(1));
    stepPet(t, ctx({ cursor: at(90), dt: 12001 }), sheet, mulberry32(1));
    expect(t.mode).toBe('idle');
  });

  it('never looks with a version-1 sheet', () => {
    const s = petAt(900, FLOOR);
    stepPet(s, ctx({ cursor: at(90) }), codexSheet(1), mulberry32(1));
    expect(s.mode).toBe('idle');
  });
});

describe('care, commands and sleep', () => {
  const step = (s: PetState, events: PetEvent[], over: Partial<StepContext> = {}, sh = sheet) => stepPet(s, ctx({ events, ...over }), sh, mulberry32(3));

  it('eats on the think row for 2.6 s, then jumps once and idles', () => {
    const s = petAt(900, FLOOR);
    step(s, [{ type: 'eat' }]);
    expect([s.mode, s.row]).toEqual(['eat', Row.think]);
    const modes = run(s, ctx(), sheet, mulberry32(1), (p) => p.mode === 'idle');
    expect(modes).toEqual(['eat', 'jump', 'idle']);
  });

  it('an animation without gravity eats on its row, then idles', () => {
    const s = petAt(900, FLOOR);
    step(s, [{ type: 'eat' }], { tuning: tuning({ gravity: false }) }, animationSheet());
    expect([s.mode, s.row]).toEqual(['eat', Row.idle]);
    const modes = run(s, ctx({ tuning: tuning({ gravity: false }) }), animationSheet(), mulberry32(1), (p) => p.mode === 'idle');
    expect(modes).toEqual(['eat', 'idle']);
  });

  it('refuses with a short pause on the waiting row', () => {
    const s = petAt(900, FLOOR);
    step(s, [{ type: 'refuse' }]);
    expect([s.mode, s.row, s.modeDuration]).toEqual(['pause', Row.waiting, 1200]);
  });

  it.each([
    ['sleep', 'codex', 'rest', 60000],
    ['bedtime', 'codex', 'rest', 3600000],
    ['sleep', 'animation', 'idle', undefined],
    ['bedtime', 'animation', 'idle', undefined],
    ['wake', 'codex', 'idle', undefined],
  ] as const)('command %s on a %s sheet → %s', (command, kind, mode, duration) => {
    const s = petAt(900, FLOOR, { modeDuration: 1e9 });
    step(s, [{ type: 'command', command }], {}, kind === 'codex' ? sheet : animationSheet());
    expect(s.mode).toBe(mode);
    if (duration) expect(s.modeDuration).toBe(duration);
  });

  it('sleeps while asleep and wakes backwards through the rest row', () => {
    const s = petAt(900, FLOOR);
    step(s, [], { asleep: true });
    expect([s.mode, s.modeDuration]).toEqual(['rest', Infinity]);
    for (let i = 0; i < 100; i++) step(s, [], { asleep: true });
    expect(s.frame).toBe(3); // the last frame stays
    step(s, [], { asleep: false });
    expect([s.mode, s.row, s.frame]).toEqual(['wake', Row.rest, 3]);
    const modes = run(s, ctx(), sheet, mulberry32(1), (p) => p.mode === 'idle');
    expect(modes).toEqual(['wake', 'idle']);
  });

  it('a tap wakes a resting pet; commands are ignored while held', () => {
    const s = petAt(900, FLOOR, { mode: 'rest', row: Row.rest, modeDuration: 50000 });
    step(s, [{ type: 'tap' }]);
    expect(s.mode).toBe('wake');
    const held = petAt(900, 700, { mode: 'grabbed', row: Row.wave });
    step(held, [{ type: 'command', command: 'jump' }, { type: 'eat' }]);
    expect(held.mode).toBe('grabbed');
  });

  it('plays: jumps twice through its row, then waves', () => {
    const s = petAt(900, FLOOR);
    step(s, [{ type: 'play' }]);
    const modes = run(s, ctx(), sheet, mulberry32(1), (p) => p.mode === 'wave');
    expect(modes).toEqual(['play', 'wave']);
    expect(s.waveCooldown).toBe(15000);
  });
});

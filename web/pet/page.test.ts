import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadSheet } from '@shared/sheet-image';
import { Row } from '@shared/sheet';
import { commands, makeWorld, settle, testPet } from './test-env';

describe('boot', () => {
  it('places and draws the pet, sends its frame with its size, then reports ready', async () => {
    const { page, bridge, renderer } = makeWorld();
    await page.boot();
    const calls = bridge.calls.map((c) => c.command);
    expect(calls.slice(0, 2)).toEqual(['pet_init', 'pet_set_frame']);
    expect(calls).toContain('pet_ready');
    expect(calls.indexOf('pet_set_frame')).toBeLessThan(calls.indexOf('pet_ready'));
    // 96 × 104 sprite and a 35 px band above it for overlays.
    expect(commands(bridge, 'pet_set_frame')[0].args).toEqual({ x: 500, y: 905, w: 96, h: 139, scale: 0.5 });
    expect(renderer.sizes).toEqual([{ w: 96, h: 139 }]);
    expect(renderer.draws).toHaveLength(1);
    expect(commands(bridge, 'pet_init')[0].args).toEqual({ channel: expect.objectContaining({ id: 1 }) });
  });

  it('while hidden loads and reports ready but does not tick until shown', async () => {
    const { page, bridge, renderer, clock } = makeWorld({ hidden: true });
    await page.boot();
    expect(commands(bridge, 'pet_ready')).toHaveLength(1);
    expect(commands(bridge, 'pet_set_frame')).toHaveLength(0);
    expect(renderer.draws).toHaveLength(0);
    expect(page.scheduled).toBe(false);

    clock.advance(60000);
    expect(renderer.draws).toHaveLength(0);
    bridge.send({ type: 'cursor', x: 540, y: 1000 });
    expect(page.cursor).toBeNull(); // ignored while hidden

    bridge.send({ type: 'hidden', hidden: false });
    clock.frame();
    expect(page.pet!.modeTime).toBeLessThanOrEqual(100);
    expect(commands(bridge, 'pet_set_frame')[0].args).toMatchObject({ w: 96, h: 139 });
    expect(renderer.draws).toHaveLength(1);
  });

  it('hiding stops the loop and forgets the cursor', async () => {
    const { page, bridge, clock } = makeWorld();
    await page.boot();
    bridge.send({ type: 'cursor', x: 10, y: 10 });
    bridge.send({ type: 'hidden', hidden: true });
    expect(page.cursor).toBeNull();
    expect(page.scheduled).toBe(false);
    clock.advance(5000);
    expect(page.scheduled).toBe(false);
  });

  it('settings that arrive before the sheet are used by the load', async () => {
    const { page, bridge, releaseSheets } = makeWorld({}, { holdSheet: true });
    const booting = page.boot();
    await settle();
    bridge.send({ type: 'settings', settings: { wander: false, activity: 'lively', walkSpeed: 'fast', gravity: false, hoverCard: false, runFlipped: ['l_cat'] } });
    releaseSheets();
    await booting;
    expect(page.tuning).toMatchObject({ wander: false, activity: 'lively', walkSpeed: 'fast', gravity: false });
    expect(page.hoverCard).toBe(false);
    expect(page.layout!.cellIndex(Row.runRight, 0)).toBe(16);
  });

  it('a sheet that cannot be loaded ends the start before ready', async () => {
    const { page, bridge } = makeWorld({}, { failSheet: true });
    await expect(page.boot()).rejects.toThrow('could not load purrlocke://localhost/sheet/l_cat?v=1: 404');
    expect(commands(bridge, 'pet_ready')).toHaveLength(0);
    expect(commands(bridge, 'pet_set_frame')).toHaveLength(0);
  });

  it('a failed fetch names the address and the status', async () => {
    const fetch = vi.fn(async () => ({ ok: false, status: 404 }) as Response);
    vi.stubGlobal('fetch', fetch);
    await expect(loadSheet('purrlocke://localhost/sheet/l_gone')).rejects.toThrow('could not load purrlocke://localhost/sheet/l_gone: 404');
  });

  afterEach(() => vi.unstubAllGlobals());
});

describe('scheduling', () => {
  it('an idle pet ticks at its frame changes, not at the display rate', async () => {
    const { page, clock, renderer } = makeWorld({ paused: true });
    await page.boot();
    clock.frame(); // the first size change settles on an animation frame
    expect(clock.pendingFrames).toBe(0);
    const waits = clock.pendingTimers;
    expect(waits).toHaveLength(1);
    expect(waits[0]).toBeGreaterThanOrEqual(100);
    const before = renderer.draws.length;
    clock.advance(1800);
    // The idle row has 8 frames of 180 ms: about ten redraws, not a hundred.
    expect(renderer.draws.length - before).toBeGreaterThanOrEqual(9);
    expect(renderer.draws.length - before).toBeLessThanOrEqual(11);
  });

  it('a walking pet ticks when its window moves, on timers, and redraws only when its cell changes', async () => {
    const { page, clock, renderer, bridge } = makeWorld();
    await page.boot();
    const pet = page.pet!;
    Object.assign(pet, { mode: 'walk', row: Row.runRight, dir: 1, walkTarget: 1500, modeTime: 1000, modeDuration: 0 });
    page.poke();
    clock.frame(16); // the poke itself comes on a frame
    const x0 = pet.ax;
    const drawsBefore = renderer.draws.length;
    const ticks = vi.spyOn(page, 'tick');
    for (let i = 0; i < 20; i++) {
      clock.advance(50);
      await settle(); // lets each window move complete
      // No frame request while it walks: the engine's frame clock may sleep.
      expect(clock.pendingFrames).toBe(0);
    }
    expect(pet.ax).toBeGreaterThan(x0 + 40);
    // A second of walking at about 50 px/s: a tick a pixel, not sixty.
    expect(ticks.mock.calls.length).toBeLessThanOrEqual(42);
    expect(ticks.mock.calls.length).toBeGreaterThan(10);
    const draws = renderer.draws.length - drawsBefore;
    expect(draws).toBeLessThan(20);
    expect(draws).toBeGreaterThan(3);
    // The window follows, never sending the same place twice in a row.
    const moves = commands(bridge, 'pet_set_frame').map((c) => `${c.args.x},${c.args.y}`);
    expect(moves.length).toBeGreaterThan(10);
    expect(moves.every((m, i) => i === 0 || m !== moves[i - 1])).toBe(true);
  });

  it('a falling pet moves on animation frames', async () => {
    const { page, clock } = makeWorld();
    await page.boot();
    Object.assign(page.pet!, { mode: 'fall', ay: page.pet!.ay - 400, vy: 0 });
    page.poke();
    clock.frame(16);
    expect(clock.pendingFrames).toBe(1);
  });

  it('saves the position once a walk ends', async () => {
    const { page, clock, bridge } = makeWorld();
    await page.boot();
    Object.assign(page.pet!, { mode: 'walk', row: Row.runRight, dir: 1, walkTarget: 560, modeTime: 1000, modeDuration: 0 });
    page.poke();
    for (let i = 0; i < 200 && page.pet!.mode === 'walk'; i++) clock.frame(16);
    expect(page.pet!.mode).toBe('idle');
    clock.advance(900);
    const persist = commands(bridge, 'pet_persist');
    expect(persist).toHaveLength(1);
    expect(persist[0].args).toEqual({ x: page.origin.x, y: page.origin.y + 35, lane: 'bottom' });
  });
});

describe('pointer and hover', () => {
  it('takes the pointer only over the pet', async () => {
    const { page, bridge, clock } = makeWorld();
    await page.boot();
    // Window at (500, 905); the sprite starts 35 px lower; opaque x 23..72, y 4..99.
    bridge.send({ type: 'cursor', x: 505, y: 950 });
    clock.frame();
    expect(commands(bridge, 'pet_set_interactive').map((c) => c.args.interactive)).toEqual([false]);
    bridge.send({ type: 'cursor', x: 548, y: 990 });
    clock.frame();
    expect(commands(bridge, 'pet_set_interactive').map((c) => c.args.interactive)).toEqual([false, true]);
  });

  it('asks for the card after a 450 ms hover and withdraws it on a grab', async () => {
    const { page, bridge, clock } = makeWorld({ paused: true });
    await page.boot();
    bridge.send({ type: 'cursor', x: 548, y: 990 });
    clock.frame();
    clock.advance(400);
    expect(commands(bridge, 'pet_hover')).toHaveLength(0);
    clock.advance(100);
    expect(commands(bridge, 'pet_hover').map((c) => c.args)).toEqual([{ on: true }]);
    page.pointer.down({ screenX: 548, screenY: 990, x: 48, y: 85, button: 0, t: clock.now });
    page.pointer.move({ screenX: 560, screenY: 990, x: 60, y: 85, button: 0, t: clock.now + 10 });
    clock.frame();
    expect(commands(bridge, 'pet_hover').map((c) => c.args)).toEqual([{ on: true }, { on: false }]);
    expect(page.pet!.mode).toBe('grabbed');
  });

  it('petting by stroking raises hearts and tells care when it knows the needs', async () => {
    const { page, bridge, clock } = makeWorld({ needs: { food: 80, energy: 80, fun: 80, bond: 0, asleep: false } });
    clock.now = 100000;
    await page.boot();
    for (const x of [528, 568, 528, 568, 528, 568, 528, 568]) bridge.send({ type: 'cursor', x, y: 990 });
    expect(commands(bridge, 'pet_care').map((c) => c.args)).toEqual([{ action: 'petted' }]);
    expect(page.overlay.hearts).toHaveLength(3);
  });

  it('a tap on a sleeping pet with a nudge clears the nudge and wakes it', async () => {
    const { page, bridge, clock } = makeWorld({ needs: { food: 80, energy: 10, fun: 80, bond: 0, asleep: true } });
    await page.boot();
    bridge.send({ type: 'nudge', icon: 'bell' });
    clock.frame();
    expect(page.overlay.emote).toMatchObject({ kind: 'nudge', icon: 'bell' });
    page.pointer.down({ screenX: 548, screenY: 990, x: 48, y: 85, button: 0, t: clock.now });
    page.pointer.up({ screenX: 548, screenY: 990, x: 48, y: 85, button: 0, t: clock.now + 100 });
    clock.frame();
    expect(commands(bridge, 'pet_nudge')).toHaveLength(1);
    expect(commands(bridge, 'pet_care').map((c) => c.args)).toEqual([{ action: 'wake' }]);
    expect(commands(bridge, 'pet_collect')).toHaveLength(0);
    expect(page.nudge).toBeNull();
    expect(page.needs!.asleep).toBe(false);
    expect(page.overlay.emote?.kind).not.toBe('nudge');
  });

  it('a tap while a treasure waits collects it and floats the gold', async () => {
    const { page, bridge, clock } = makeWorld();
    bridge.answer('pet_collect', 1234);
    await page.boot();
    bridge.send({ type: 'treasure', amount: 1234 });
    clock.frame();
    expect(page.overlay.emote?.kind).toBe('treasure');
    page.pointer.down({ screenX: 548, screenY: 990, x: 48, y: 85, button: 0, t: clock.now });
    page.pointer.up({ screenX: 548, screenY: 990, x: 48, y: 85, button: 0, t: clock.now + 50 });
    clock.frame();
    await settle();
    expect(page.overlay.gold).toMatchObject({ amount: 1234 });
    expect(page.treasure).toBeNull();
  });

  it('a wheel with Ctrl resizes and saves the scale; a message resizes without saving; each size carries its scale', async () => {
    const { page, bridge, clock } = makeWorld();
    await page.boot();
    expect(page.onWheel(-100, false)).toBe(false);
    expect(page.onWheel(-100, true)).toBe(true);
    expect(page.scale).toBeCloseTo(0.5 * Math.exp(0.2), 9);
    bridge.send({ type: 'setScale', scale: 3 });
    expect(page.scale).toBe(1.5);
    clock.frame();
    clock.advance(500);
    expect(commands(bridge, 'pet_set_scale').map((c) => c.args)).toEqual([{ scale: 0.5 * Math.exp(0.2) }]);
    expect(commands(bridge, 'pet_set_frame').at(-1)!.args).toMatchObject({ w: 288, h: 312 + 106, scale: 1.5 });
  });
});

describe('messages', () => {
  it('bedtime shows the tired bubble at once and rests 1.2 s later', async () => {
    const { page, bridge, clock } = makeWorld({ paused: true });
    await page.boot();
    bridge.send({ type: 'command', command: 'bedtime' });
    clock.frame();
    expect(page.overlay.emote?.kind).toBe('tired');
    expect(page.pet!.mode).toBe('idle');
    clock.advance(1200);
    clock.frame();
    expect(page.pet!.mode).toBe('rest');
    expect(page.pet!.modeDuration).toBe(3600000);
  });

  it('feeding shows the food, then hearts when the meal is done', async () => {
    const { page, bridge, clock } = makeWorld();
    await page.boot();
    bridge.send({ type: 'care', event: { kind: 'eat', food: 'meal' } });
    clock.frame();
    expect(page.pet!.row).toBe(Row.think);
    expect(page.overlay.food).toMatchObject({ food: 'meal' });
    expect(page.overlay.hearts.every((h) => h.since >= clock.now + 2600 - 16)).toBe(true);
  });

  it('a reload swaps the sheet and lets go of the old one', async () => {
    const { page, bridge, sheets, copies } = makeWorld();
    await page.boot();
    bridge.send({ type: 'reload', pet: testPet({ sheetUrl: 'purrlocke://localhost/sheet/l_cat?v=2', displayName: 'Tom' }) });
    await settle();
    expect(sheets.map((s) => [s.url.slice(-3), s.closed])).toEqual([
      ['v=1', true],
      ['v=2', true],
    ]);
    expect(copies.map((c) => c.closed)).toEqual([true, false]);
    expect(page.info!.displayName).toBe('Tom');
    expect(page.sizeDirty).toBe(true);
  });

  it('ignores a cursor written as null and unknown messages', async () => {
    const { page, bridge } = makeWorld();
    await page.boot();
    bridge.send({ type: 'cursor', x: null, y: 2 });
    bridge.send({ type: 'walk', leg: 1, state: {}, end: null });
    bridge.send({ type: 'whatever' });
    expect(page.cursor).toBeNull();
  });
});

describe('the sheet kept at the drawn size', () => {
  it('draws from a copy of the cells at the drawn size, made before the first draw, and lets go of the sheet', async () => {
    const { page, renderer, sheets, copies } = makeWorld();
    await page.boot();
    expect(copies).toEqual([{ w: 96, h: 104, closed: false }]);
    expect(sheets).toEqual([expect.objectContaining({ closed: true })]);
    expect(renderer.draws).toHaveLength(1);
    expect(renderer.draws[0].grid).toMatchObject({ cellW: 96, cellH: 104 });
    expect(renderer.draws[0].layout.cellW).toBe(192);
  });

  it('copies at the cell size of the sheet itself when the pet is drawn as large or larger', async () => {
    const { page, renderer, copies } = makeWorld({ instance: { scale: 1.5, lane: 'bottom', stay: false } });
    await page.boot();
    expect(copies).toEqual([{ w: 192, h: 208, closed: false }]);
    expect(renderer.draws[0].grid).toMatchObject({ cellW: 192, cellH: 208 });
  });

  it('after a resize draws from the old copy, fetches the sheet once the size holds, then copies at the new size', async () => {
    const { page, bridge, clock, renderer, sheets, copies } = makeWorld({ paused: true });
    await page.boot();
    bridge.send({ type: 'setScale', scale: 0.6 });
    clock.frame();
    bridge.send({ type: 'setScale', scale: 0.7 });
    clock.frame();
    // The old copy stands in while the size is still changing.
    expect(renderer.draws[renderer.draws.length - 1].grid).toMatchObject({ cellW: 96, cellH: 104 });
    clock.advance(299);
    expect(sheets).toHaveLength(1);
    clock.advance(1);
    expect(sheets).toHaveLength(2);
    await settle();
    clock.frame();
    const size = page.spriteSize();
    expect(copies.map((c) => [c.w, c.h, c.closed])).toEqual([
      [96, 104, true],
      [size.w, size.h, false],
    ]);
    expect(sheets.every((s) => s.closed)).toBe(true);
    expect(renderer.draws[renderer.draws.length - 1].grid).toMatchObject({ cellW: size.w, cellH: size.h });
  });

  it('a copy for a new size that is done after another pet was loaded is let go of', async () => {
    const { page, bridge, clock, sheets, copies, releaseSheets } = makeWorld({ paused: true }, { holdSheet: true });
    const booted = page.boot();
    await settle();
    releaseSheets();
    await booted;
    bridge.send({ type: 'setScale', scale: 0.7 });
    clock.frame();
    clock.advance(300); // the fetch for the new size starts and waits
    bridge.send({ type: 'reload', pet: testPet({ sheetUrl: 'purrlocke://localhost/sheet/l_cat?v=2' }) });
    releaseSheets();
    await settle();
    releaseSheets();
    await settle();
    expect(sheets.map((s) => [s.url.slice(-3), s.closed])).toEqual([
      ['v=1', true],
      ['v=1', true],
      ['v=2', true],
    ]);
    // The first copy gave way to the new pet's; the late one for the old pet is closed.
    expect(copies.filter((c) => !c.closed)).toHaveLength(1);
    expect(page.info!.sheetUrl).toMatch(/v=2$/);
  });
});

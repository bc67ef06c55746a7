import { describe, expect, it } from 'vitest';
import { PetPointer, throwVelocity, type PointerHost, type PointerInput } from './pointer';
import { newStroke, stroked } from './stroke';

function host(over: Partial<PointerHost> = {}) {
  const log = { resized: [] as number[], changed: 0 };
  const h: PointerHost = {
    anchor: () => ({ ax: 500, ay: 900 }),
    scale: () => 0.5,
    spriteWidth: () => 96,
    inGrip: (x, y) => x >= 80 && y < 20,
    resize: (s) => log.resized.push(s),
    changed: () => log.changed++,
    ...over,
  };
  return { h, log };
}

const at = (t: number, screenX: number, screenY: number, x = 40, y = 60, button = 0): PointerInput => ({ t, screenX, screenY, x, y, button });

describe('throwVelocity', () => {
  it.each([
    ['no samples', [], 0, 0],
    ['one sample', [{ t: 100, x: 0, y: 0 }], 0, 0],
    ['same time', [{ t: 100, x: 0, y: 0 }, { t: 100, x: 50, y: 0 }], 0, 0],
    ['a steady flick', [{ t: 60, x: 0, y: 0 }, { t: 100, x: 40, y: -20 }], 1000, -500],
    // Only the last 80 ms count: the early slow part is ignored.
    ['last 80 ms only', [{ t: 0, x: 0, y: 0 }, { t: 10, x: 1, y: 0 }, { t: 40, x: 2, y: 0 }, { t: 100, x: 62, y: 0 }], 1000, 0],
    ['capped at 3000', [{ t: 90, x: 0, y: 0 }, { t: 100, x: 300, y: 400 }], 1800, 2400],
  ])('%s', (_name, samples, vx, vy) => {
    const v = throwVelocity(samples, 100);
    expect(v.vx).toBeCloseTo(vx, 6);
    expect(v.vy).toBeCloseTo(vy, 6);
  });
});

describe('tap or drag', () => {
  it.each([
    ['small move, quick release', 3, 200, ['tap']],
    ['small move, slow release', 3, 260, []],
    ['moved 4 px', 4, 100, ['grab', 'release']],
  ])('%s', (_name, dx, releaseAt, events) => {
    const { h } = host();
    const p = new PetPointer(h);
    p.down(at(0, 100, 100));
    p.move(at(20, 100 + dx, 100));
    p.up(at(releaseAt, 100 + dx, 100));
    expect(p.drain().map((e) => e.type)).toEqual(events);
    expect(p.busy).toBe(false);
  });

  it('drags the anchor by the pointer travel and throws with the last speed', () => {
    const { h } = host();
    const p = new PetPointer(h);
    p.down(at(0, 100, 100));
    p.move(at(100, 110, 90));
    expect(p.drag).toMatchObject({ ax: 510, ay: 890 });
    p.move(at(150, 160, 90));
    p.up(at(160, 170, 90));
    const events = p.drain();
    expect(events[0]).toEqual({ type: 'grab' });
    expect(events[1]).toMatchObject({ type: 'release' });
    const release = events[1] as { vx: number; vy: number };
    expect(release.vx).toBeCloseTo(1000, 6);
    expect(release.vy).toBe(0);
  });

  it('drops a drag that stopped before release with no speed', () => {
    const p = new PetPointer(host().h);
    p.down(at(0, 100, 100));
    p.move(at(20, 200, 100));
    p.up(at(400, 200, 100));
    expect(p.drain()[1]).toEqual({ type: 'release', vx: 0, vy: 0 });
  });

  it('a cancelled drag releases with no speed; other buttons are ignored', () => {
    const p = new PetPointer(host().h);
    expect(p.down(at(0, 100, 100, 40, 60, 2))).toBe(false);
    expect(p.busy).toBe(false);
    p.down(at(0, 100, 100));
    p.move(at(20, 150, 100));
    p.cancel();
    expect(p.drain()).toEqual([{ type: 'grab' }, { type: 'release', vx: 0, vy: 0 }]);
  });

  it('a press on the grip resizes and is never a tap', () => {
    const { h, log } = host();
    const p = new PetPointer(h);
    p.down(at(0, 100, 100, 90, 10));
    expect(p.isResizing).toBe(true);
    p.move(at(30, 200, 100, 90, 10));
    p.up(at(60, 200, 100, 90, 10));
    expect(p.drain()).toEqual([]);
    // 100 px right on a 96 px wide sprite at scale 0.5.
    expect(log.resized).toEqual([0.5 * (1 + 50 / 96)]);
  });

  it('never shrinks below a tenth through the grip', () => {
    const { h, log } = host();
    const p = new PetPointer(h);
    p.down(at(0, 100, 100, 90, 10));
    p.move(at(30, -1000, 1000, 90, 10));
    expect(log.resized).toEqual([0.05]);
  });
});

describe('stroking', () => {
  it('pets after 260 px within 2.5 s', () => {
    const s = newStroke();
    expect(stroked(s, 130, 10000)).toBe(false);
    expect(stroked(s, 130, 12000)).toBe(true);
  });

  it('does not pet when the same travel is spread over 3 s', () => {
    const s = newStroke();
    expect(stroked(s, 130, 10000)).toBe(false);
    expect(stroked(s, 130, 13000)).toBe(false);
  });

  it('a second petting within 12 s only adds travel', () => {
    const s = newStroke();
    expect(stroked(s, 300, 10000)).toBe(true);
    expect(stroked(s, 300, 11000)).toBe(false);
    expect(s.travel).toBe(300);
    expect(stroked(s, 300, 22000)).toBe(true);
  });
});

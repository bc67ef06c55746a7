import { describe, expect, it } from 'vitest';
import { laneScale, laneWorld, nearestDisplay, type DisplayInfo } from './world';

const left: DisplayInfo = { x: 0, y: 0, w: 1920, h: 1080, wx: 0, wy: 0, ww: 1920, wh: 1040, scale: 1 };
const right: DisplayInfo = { x: 1920, y: 0, w: 1280, h: 1024, wx: 1920, wy: 30, ww: 1280, wh: 994, scale: 1 };
const idle = { frames: 6, top: 8, bottom: 200, left: 40, right: 150 };

describe('nearest display', () => {
  it.each([
    ['inside the left one', 100, 100, left],
    ['inside the right one', 2000, 500, right],
    ['below the right one, nearer to it', 2500, 1060, right],
    ['on the shared edge, the first wins', 1920, 100, left],
  ])('%s', (_name, x, y, display) => {
    expect(nearestDisplay([left, right], x, y)).toBe(display);
  });

  it('is none without displays', () => {
    expect(nearestDisplay([], 5, 5)).toBeNull();
  });
});

describe('lanes', () => {
  it('walks the bottom of the work area, or a default desktop without displays', () => {
    expect(laneWorld(right, 'bottom', null)).toEqual({ left: 1920, right: 3200, top: 30, floor: 1024 });
    expect(laneWorld(null, 'bottom', null)).toEqual({ left: 0, right: 1440, top: 0, floor: 900 });
  });

  it('runs the top lane in the band above the work area, or 24 px when there is none', () => {
    expect(laneWorld(right, 'top', null)).toEqual({ left: 1920, right: 3200, top: 0, floor: 30 });
    expect(laneWorld(left, 'top', null)).toEqual({ left: 0, right: 1920, top: 0, floor: 24 });
    expect(laneWorld(left, 'top', { x: 10, y: 5, w: 300, h: 40 })).toEqual({ left: 10, right: 310, top: 5, floor: 45 });
  });

  it('shrinks a pet to fit the top band only', () => {
    expect(laneScale(0.5, 'bottom', right, idle, null)).toBe(0.5);
    expect(laneScale(0.5, 'top', right, idle, null)).toBeCloseTo(29 / 192, 9);
    expect(laneScale(0.1, 'top', right, idle, null)).toBe(0.1);
  });
});

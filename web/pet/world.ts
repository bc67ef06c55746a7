// Displays, lanes and the world a pet moves in, all in layout pixels.
import type { RowInfo } from '@shared/sheet';

export interface DisplayInfo {
  x: number;
  y: number;
  w: number;
  h: number;
  wx: number;
  wy: number;
  ww: number;
  wh: number;
  scale: number;
}

export interface PenRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type Lane = 'bottom' | 'top';

/** The pet's feet never go below `floor`; its sprite stays within left..right and below `top`. */
export interface PetWorld {
  left: number;
  right: number;
  top: number;
  floor: number;
}

const FALLBACK_WORLD: PetWorld = { left: 0, right: 1440, top: 0, floor: 900 };
const FALLBACK_BAND = 24;

/** The display whose monitor rectangle is nearest to the point; the first wins a tie. */
export function nearestDisplay(displays: readonly DisplayInfo[], x: number, y: number): DisplayInfo | null {
  let best: DisplayInfo | null = null;
  let bestDistance = Infinity;
  for (const d of displays) {
    const dx = Math.max(d.x - x, 0, x - (d.x + d.w));
    const dy = Math.max(d.y - y, 0, y - (d.y + d.h));
    const distance = Math.hypot(dx, dy);
    if (distance < bestDistance) {
      best = d;
      bestDistance = distance;
    }
  }
  return best;
}

function topBand(display: DisplayInfo): number {
  const band = display.wy - display.y;
  return band >= 10 ? band : FALLBACK_BAND;
}

export function laneWorld(display: DisplayInfo | null, lane: Lane, pen: PenRect | null): PetWorld {
  if (lane === 'bottom') {
    if (!display) return { ...FALLBACK_WORLD };
    return { left: display.wx, right: display.wx + display.ww, top: display.wy, floor: display.wy + display.wh };
  }
  if (pen) return { left: pen.x, right: pen.x + pen.w, top: pen.y, floor: pen.y + pen.h };
  if (!display) return { left: FALLBACK_WORLD.left, right: FALLBACK_WORLD.right, top: 0, floor: FALLBACK_BAND };
  return { left: display.x, right: display.x + display.w, top: display.y, floor: display.y + topBand(display) };
}

/**
 * The effective scale: `k` (the pet's scale times the layout's unit), limited on
 * the top lane so the idle sprite fits the band.
 */
export function laneScale(k: number, lane: Lane, display: DisplayInfo | null, idle: RowInfo, pen: PenRect | null): number {
  if (lane === 'bottom') return k;
  const limit = pen ? pen.h : (display ? topBand(display) : FALLBACK_BAND) - 1;
  return Math.min(k, limit / Math.max(1, idle.bottom - idle.top));
}

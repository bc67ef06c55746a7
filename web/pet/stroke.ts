// Petting by stroking: the cursor travelling over the pet, enough of it within
// a short window, and not too often.

export const STROKE_TRAVEL = 260;
export const STROKE_WINDOW = 2500;
export const STROKE_COOLDOWN = 12000;

export interface Stroke {
  from: number;
  travel: number;
  lastPetted: number;
}

export function newStroke(): Stroke {
  return { from: 0, travel: 0, lastPetted: -Infinity };
}

/** Adds one stroke of `distance` px; true when it completes a petting. */
export function stroked(stroke: Stroke, distance: number, now: number): boolean {
  if (now - stroke.from > STROKE_WINDOW) {
    stroke.from = now;
    stroke.travel = 0;
  }
  stroke.travel += distance;
  if (stroke.travel >= STROKE_TRAVEL && now - stroke.lastPetted >= STROKE_COOLDOWN) {
    stroke.lastPetted = now;
    stroke.travel = 0;
    return true;
  }
  return false;
}

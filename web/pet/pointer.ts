// Pointer gestures on the pet: press, tap, drag and throw, and resizing by the
// grip. Screen positions in, page events out; the DOM wiring lives elsewhere.
import type { DragRecord, PetEvent } from './behaviour';

export const DRAG_THRESHOLD = 4;
export const TAP_MS = 250;
export const VELOCITY_WINDOW = 80;
export const MAX_THROW = 3000;
const MAX_SAMPLES = 12;

export interface Sample {
  t: number;
  x: number;
  y: number;
}

/** The release speed in px/s, measured over the last 80 ms and capped at 3000. */
export function throwVelocity(samples: readonly Sample[], now: number): { vx: number; vy: number } {
  const recent = samples.filter((s) => now - s.t <= VELOCITY_WINDOW);
  if (recent.length < 2) return { vx: 0, vy: 0 };
  const first = recent[0];
  const last = recent[recent.length - 1];
  const dt = last.t - first.t;
  if (dt <= 0) return { vx: 0, vy: 0 };
  let vx = ((last.x - first.x) / dt) * 1000;
  let vy = ((last.y - first.y) / dt) * 1000;
  const length = Math.hypot(vx, vy);
  if (length > MAX_THROW) {
    vx = (vx / length) * MAX_THROW;
    vy = (vy / length) * MAX_THROW;
  }
  return { vx, vy };
}

/** What the pointer needs of the page. */
export interface PointerHost {
  anchor(): { ax: number; ay: number };
  scale(): number;
  /** the sprite's on-screen width */
  spriteWidth(): number;
  /** whether a point of the canvas lies in the resize grip */
  inGrip(x: number, y: number): boolean;
  resize(scale: number): void;
  changed(): void;
}

export interface PointerInput {
  /** screen position */
  screenX: number;
  screenY: number;
  /** position in the canvas */
  x: number;
  y: number;
  button: number;
  t: number;
}

interface Press {
  x: number;
  y: number;
  t: number;
  ax: number;
  ay: number;
  scale: number;
  width: number;
}

const NO_EVENTS: readonly PetEvent[] = Object.freeze([]);

export class PetPointer {
  private events: PetEvent[] = [];
  private samples: Sample[] = [];
  private start: Press | null = null;
  private pressed = false;
  private resizing = false;
  private dragging = false;
  drag: DragRecord | null = null;

  constructor(private readonly host: PointerHost) {}

  get busy(): boolean {
    return this.pressed || this.resizing;
  }

  get isResizing(): boolean {
    return this.resizing;
  }

  /** Returns true when the press was taken (the caller then captures the pointer). */
  down(e: PointerInput): boolean {
    if (e.button !== 0) return false;
    const { ax, ay } = this.host.anchor();
    this.start = { x: e.screenX, y: e.screenY, t: e.t, ax, ay, scale: this.host.scale(), width: this.host.spriteWidth() };
    this.samples = [{ t: e.t, x: e.screenX, y: e.screenY }];
    this.dragging = false;
    if (this.host.inGrip(e.x, e.y)) this.resizing = true;
    else this.pressed = true;
    this.host.changed();
    return true;
  }

  move(e: PointerInput): void {
    const start = this.start;
    if (!start || !(this.pressed || this.resizing)) return;
    const dx = e.screenX - start.x;
    const dy = e.screenY - start.y;
    if (this.resizing) {
      this.host.resize(start.scale * Math.max(0.1, 1 + (dx - dy) / 2 / start.width));
      return;
    }
    this.samples.push({ t: e.t, x: e.screenX, y: e.screenY });
    if (this.samples.length > MAX_SAMPLES) this.samples.shift();
    if (!this.dragging && Math.hypot(dx, dy) >= DRAG_THRESHOLD) {
      this.dragging = true;
      this.events.push({ type: 'grab' });
    }
    if (this.dragging) {
      this.drag = { ax: start.ax + dx, ay: start.ay + dy, vx: throwVelocity(this.samples, e.t).vx };
      this.host.changed();
    }
  }

  up(e: PointerInput): void {
    if (e.button !== 0) return;
    if (this.dragging) {
      const v = throwVelocity(this.samples, e.t);
      this.events.push({ type: 'release', vx: v.vx, vy: v.vy });
    } else if (this.pressed && this.start && e.t - this.start.t < TAP_MS) {
      this.events.push({ type: 'tap' });
    }
    this.reset();
  }

  /** The pointer was cancelled or the capture lost. */
  cancel(): void {
    if (this.dragging) this.events.push({ type: 'release', vx: 0, vy: 0 });
    this.reset();
  }

  /** The gestures since the last call. */
  drain(): readonly PetEvent[] {
    if (!this.events.length) return NO_EVENTS;
    const out = this.events;
    this.events = [];
    return out;
  }

  private reset(): void {
    const wasActive = this.pressed || this.resizing;
    this.pressed = false;
    this.resizing = false;
    this.dragging = false;
    this.drag = null;
    this.samples = [];
    this.start = null;
    if (wasActive) this.host.changed();
  }
}

// What the pet does, one step at a time: modes, animation rows and frames,
// walking, falls and throws. A pure update of one state from one context, so
// every case can be replayed with a seeded random source.
import type { Mood } from '@shared/mood';
import { uniform, weightedPick, type Random } from '@shared/random';
import {
  Row,
  frameCount,
  frameDuration,
  mirrorRow,
  rowDelay,
  rowExtents,
  rowRecord,
  visibleRow,
  type Extents,
  type SheetInfo,
  type SheetRow,
} from '@shared/sheet';
import type { PetWorld } from './world';

export type Mode =
  | 'idle'
  | 'walk'
  | 'pause'
  | 'wave'
  | 'jump'
  | 'rest'
  | 'wake'
  | 'look'
  | 'grabbed'
  | 'fall'
  | 'land'
  | 'eat'
  | 'play';

const INTERRUPTIBLE: ReadonlySet<Mode> = new Set(['idle', 'walk', 'pause', 'look', 'wave', 'jump', 'eat', 'play']);

export function isInterruptible(mode: Mode): boolean {
  return INTERRUPTIBLE.has(mode);
}

export interface PetState {
  mode: Mode;
  row: SheetRow;
  frame: number;
  /** ms spent on the current frame */
  frameTime: number;
  /** passes completed through the row in this mode */
  loops: number;
  modeTime: number;
  /** 0 when the mode is not timed; infinite for a rest while asleep */
  modeDuration: number;
  ax: number;
  ay: number;
  vx: number;
  vy: number;
  dir: 1 | -1;
  walkTarget: number;
  speed: number;
  stride: number;
  homeY: number;
  sinceInteraction: number;
  waveCooldown: number;
  bounced: boolean;
  lookIndex: number;
  tilt: number;
}

export type Activity = 'calm' | 'normal' | 'lively';
export type WalkSpeed = 'slow' | 'normal' | 'fast';

export interface PetTuning {
  wander: boolean;
  activity: Activity;
  walkSpeed: WalkSpeed;
  gravity: boolean;
  paused: boolean;
  stay: boolean;
  mood: Mood;
}

export type PetCommand = 'wave' | 'jump' | 'sleep' | 'bedtime' | 'wake';

export type PetEvent =
  | { type: 'grab' }
  | { type: 'release'; vx: number; vy: number }
  | { type: 'tap' }
  | { type: 'eat' }
  | { type: 'play' }
  | { type: 'refuse' }
  | { type: 'command'; command: PetCommand };

export interface DragRecord {
  ax: number;
  ay: number;
  vx: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface StepContext {
  dt: number;
  world: PetWorld;
  /** the effective scale */
  scale: number;
  cursor: Point | null;
  hovering: boolean;
  drag: DragRecord | null;
  asleep: boolean;
  events: readonly PetEvent[];
  tuning: PetTuning;
}

export const GRAVITY = 2500;
export const MAX_FALL_SPEED = 2000;
export const BOUNCE_SPEED = 1200;
const WAVE_COOLDOWN = 15000;
const HOLD_LAST = 280;
const WAKE_FRAME_MS = rowDelay(Row.rest) * 0.6;
const LOOK_LIMIT = 12000;
const EAT_MS = 2600;

type Choice = 'walk' | 'idle' | 'waiting' | 'review' | 'think' | 'wave' | 'jump' | 'rest';

const ACTIVITIES: Record<Activity, { factor: number; weights: Record<Choice, number> }> = {
  calm: { factor: 1.5, weights: { walk: 0.25, idle: 0.25, waiting: 0.15, review: 0.1, think: 0.1, wave: 0.04, jump: 0.02, rest: 0.09 } },
  normal: { factor: 1, weights: { walk: 0.45, idle: 0.15, waiting: 0.12, review: 0.08, think: 0.08, wave: 0.05, jump: 0.04, rest: 0.03 } },
  lively: { factor: 0.6, weights: { walk: 0.58, idle: 0.08, waiting: 0.08, review: 0.06, think: 0.06, wave: 0.07, jump: 0.07, rest: 0 } },
};
const CHOICE_ORDER: readonly Choice[] = ['walk', 'idle', 'waiting', 'review', 'think', 'wave', 'jump', 'rest'];

const MOOD_MULTIPLIERS: Record<Mood, Partial<Record<Choice, number>>> = {
  ok: {},
  happy: { wave: 2, jump: 2, walk: 1.2 },
  hungry: { waiting: 3, walk: 0.7 },
  tired: { walk: 0.35, rest: 4, idle: 1.5, jump: 0.3 },
  bored: { review: 2.5, walk: 0.6, wave: 0.5 },
  sad: { walk: 0.3, rest: 3, waiting: 2, jump: 0, wave: 0 },
};

const SPEED_FACTORS: Record<WalkSpeed, number> = { slow: 0.6, normal: 1, fast: 1.6 };

export function newPetState(ax: number, ay: number): PetState {
  return {
    mode: 'idle',
    row: Row.idle,
    frame: 0,
    frameTime: 0,
    loops: 0,
    modeTime: 0,
    modeDuration: 1500,
    ax,
    ay,
    vx: 0,
    vy: 0,
    dir: 1,
    walkTarget: ax,
    speed: 0,
    stride: 0,
    homeY: ay,
    sinceInteraction: 0,
    waveCooldown: 0,
    bounced: false,
    lookIndex: -1,
    tilt: 0,
  };
}

function enter(s: PetState, mode: Mode, row: SheetRow, duration = 0): void {
  s.mode = mode;
  s.row = row;
  s.frame = 0;
  s.frameTime = 0;
  s.loops = 0;
  s.modeTime = 0;
  s.modeDuration = duration;
  s.tilt = 0;
}

function idleDuration(tuning: PetTuning, random: Random): number {
  return uniform(random, 2000, 6000) * ACTIVITIES[tuning.activity].factor;
}

function goIdle(s: PetState, ctx: StepContext, random: Random, duration?: number): void {
  enter(s, 'idle', Row.idle, duration ?? idleDuration(ctx.tuning, random));
}

function wave(s: PetState): void {
  enter(s, 'wave', Row.wave);
  s.waveCooldown = WAVE_COOLDOWN;
}

/**
 * Advances the current row by `dt`. Returns true when a row that does not loop
 * has finished (its last frame then stays). `hold` is how long the last frame
 * lasts on sheets without per-frame delays.
 */
export function animate(s: PetState, sheet: SheetInfo, dt: number, loop: boolean, hold?: number): boolean {
  s.frameTime += dt;
  const n = frameCount(sheet, s.row);
  for (;;) {
    const last = s.frame >= n - 1;
    let d = frameDuration(sheet, s.row, s.frame);
    if (last && hold !== undefined && !sheet.delays) d = hold;
    // A zero or broken delay must not spin forever.
    d = Math.max(1, Number.isFinite(d) ? d : 100);
    if (s.frameTime < d) return false;
    s.frameTime -= d;
    if (last) {
      s.loops++;
      if (!loop) {
        s.frame = n - 1;
        s.frameTime = 0;
        return true;
      }
      s.frame = 0;
    } else {
      s.frame++;
    }
  }
}

function currentExtents(s: PetState, sheet: SheetInfo, k: number): Extents {
  return rowExtents(visibleRow(sheet, s.row, s.dir), k, sheet.cellW);
}

/** Starts a fall when gravity holds and the pet stands above the floor. */
function maybeFall(s: PetState, ctx: StepContext): boolean {
  if (!ctx.tuning.gravity || !(s.ay < ctx.world.floor - 0.5)) return false;
  enter(s, 'fall', Row.jump);
  s.vx = 0;
  s.vy = 0;
  s.bounced = false;
  return true;
}

function landAt(s: PetState, sheet: SheetInfo): void {
  enter(s, 'land', Row.jump);
  s.frame = Math.max(0, frameCount(sheet, Row.jump) - 2);
}

function startWake(s: PetState, sheet: SheetInfo): void {
  const start = s.loops > 0 ? frameCount(sheet, Row.rest) - 1 : s.frame;
  enter(s, 'wake', Row.rest);
  s.frame = start;
}

function hop(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  if (!sheet.animated) {
    enter(s, 'jump', Row.jump);
    return;
  }
  if (!ctx.tuning.gravity) {
    goIdle(s, ctx, random);
    return;
  }
  // An animation has no jump row: it keeps its row and is tossed up by physics.
  const { row, frame, frameTime } = s;
  enter(s, 'fall', row);
  s.frame = frame;
  s.frameTime = frameTime;
  const idle = rowExtents(rowRecord(sheet, Row.idle), ctx.scale, sheet.cellW);
  const h = idle.height / 2;
  s.vx = 0;
  s.vy = -Math.sqrt(2 * GRAVITY * Math.max(12, h));
  s.bounced = true;
}

/** One physics step of a fall or throw; true when the pet has landed. */
export function fallStep(s: PetState, dt: number, world: PetWorld, ext: Extents, floorLine: number): boolean {
  const sec = dt / 1000;
  s.vy = Math.min(s.vy + GRAVITY * sec, MAX_FALL_SPEED);
  s.vx *= Math.exp(-0.5 * sec);
  s.ax += s.vx * sec;
  s.ay += s.vy * sec;
  if (s.ax + ext.left < world.left) {
    s.ax = world.left - ext.left;
    s.vx = Math.abs(s.vx) * 0.35;
  } else if (s.ax + ext.right > world.right) {
    s.ax = world.right - ext.right;
    s.vx = -Math.abs(s.vx) * 0.35;
  }
  if (s.ay - ext.height < world.top) {
    s.ay = world.top + ext.height;
    s.vy = Math.abs(s.vy) * 0.35;
  }
  if (s.ay >= floorLine) {
    s.ay = floorLine;
    if (s.vy > BOUNCE_SPEED && !s.bounced) {
      s.vy = -s.vy * 0.3;
      s.vx *= 0.6;
      s.bounced = true;
      return false;
    }
    s.vx = 0;
    s.vy = 0;
    return true;
  }
  return false;
}

function mayWander(t: PetTuning): boolean {
  return t.wander && !t.paused && !t.stay;
}

/** Starts a walk to a random point with room; false when there is no room. */
function startWalk(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): boolean {
  const k = ctx.scale;
  const c = sheet.cellW * k;
  const rr = rowRecord(sheet, Row.runRight);
  let { left, right } = rowExtents(rr, k, sheet.cellW);
  if (sheet.animated) {
    const m = rowExtents(mirrorRow(rr, sheet.cellW), k, sheet.cellW);
    left = Math.min(left, m.left);
    right = Math.max(right, m.right);
  }
  const xl = ctx.world.left - left;
  const xr = ctx.world.right - right;
  const u = Math.max(0, s.ax - xl);
  const d = Math.max(0, xr - s.ax);
  if (u + d < c / 2) return false;
  const f = c * uniform(random, 1.5, 6);
  let dir: 1 | -1 = random() < d / (u + d) ? 1 : -1;
  const clampX = (x: number) => Math.min(Math.max(x, xl), xr);
  let target = clampX(s.ax + dir * f);
  if (Math.abs(target - s.ax) < c / 2) {
    dir = dir === 1 ? -1 : 1;
    target = clampX(s.ax + dir * f);
  }
  enter(s, 'walk', dir === 1 ? Row.runRight : Row.runLeft);
  s.dir = dir;
  s.walkTarget = target;
  s.stride = 0;
  s.speed = 0;
  return true;
}

/** One walking leg as the step sees it; rebuilt every tick. */
export interface WalkLeg {
  target: number;
  dir: 1 | -1;
  top: number;
  frames: number;
  animated: boolean;
  perFrame: number;
  delays: number[] | null;
  rowMs: number;
  left: number;
  right: number;
  extLeft: number;
  extRight: number;
}

export function currentLeg(s: PetState, ctx: StepContext, sheet: SheetInfo): WalkLeg {
  const c = sheet.cellW * ctx.scale;
  const frames = frameCount(sheet, s.row);
  const ext = currentExtents(s, sheet, ctx.scale);
  return {
    target: s.walkTarget,
    dir: s.dir,
    top: SPEED_FACTORS[ctx.tuning.walkSpeed] * 0.55 * c * (ctx.tuning.mood === 'tired' ? 0.7 : 1),
    frames,
    animated: sheet.animated,
    perFrame: (0.55 * c) / frames,
    delays: sheet.delays,
    rowMs: rowDelay(s.row),
    left: ctx.world.left,
    right: ctx.world.right,
    extLeft: ext.left,
    extRight: ext.right,
  };
}

export type WalkEnd = 'arrived' | 'wall' | null;

export function walkStep(s: PetState, leg: WalkLeg, dt: number): WalkEnd {
  const r = (leg.target - s.ax) * leg.dir;
  if (r <= 0.5) {
    s.speed = 0;
    return 'arrived';
  }
  s.speed = leg.top * Math.min(1, s.modeTime / 250) * (r < 30 ? Math.max(0.3, r / 30) : 1);
  const move = Math.min(r, (s.speed * dt) / 1000);
  s.ax += leg.dir * move;
  if (leg.animated) {
    s.frameTime += dt;
    for (;;) {
      const d = Math.max(1, leg.delays ? (leg.delays[s.frame] ?? 100) : leg.rowMs);
      if (s.frameTime < d) break;
      s.frameTime -= d;
      if (s.frame + 1 >= leg.frames) {
        s.frame = 0;
        s.loops++;
      } else {
        s.frame++;
      }
    }
  } else if (leg.perFrame > 0) {
    s.stride += move;
    while (s.stride >= leg.perFrame) {
      s.stride -= leg.perFrame;
      s.frame = s.frame + 1 >= leg.frames ? 0 : s.frame + 1;
    }
  }
  if ((leg.dir < 0 && s.ax + leg.extLeft <= leg.left + 0.5) || (leg.dir > 0 && s.ax + leg.extRight >= leg.right - 0.5)) {
    return 'wall';
  }
  s.ax = Math.min(Math.max(s.ax, leg.left - leg.extLeft), leg.right - leg.extRight);
  return null;
}

function walkTick(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  if (!mayWander(ctx.tuning)) {
    goIdle(s, ctx, random, 1500);
    return;
  }
  if (ctx.hovering && s.waveCooldown <= 0) {
    wave(s);
    return;
  }
  const end = walkStep(s, currentLeg(s, ctx, sheet), ctx.dt);
  if (end === 'arrived') goIdle(s, ctx, random, 2000);
  else if (end === 'wall') goIdle(s, ctx, random, 900);
}

function eyePoint(s: PetState, ctx: StepContext, sheet: SheetInfo): Point {
  const idle = rowExtents(rowRecord(sheet, Row.idle), ctx.scale, sheet.cellW);
  return { x: s.ax, y: s.ay - 0.75 * idle.height };
}

function cursorNear(s: PetState, ctx: StepContext, sheet: SheetInfo): boolean {
  if (!ctx.cursor) return false;
  const eye = eyePoint(s, ctx, sheet);
  return Math.hypot(ctx.cursor.x - eye.x, ctx.cursor.y - eye.y) <= 3.5 * sheet.cellW * ctx.scale;
}

/** Direction from the eye to the cursor in degrees: 0 straight up, clockwise on screen. */
function cursorAngle(s: PetState, ctx: StepContext, sheet: SheetInfo, cursor: Point): number {
  const eye = eyePoint(s, ctx, sheet);
  const deg = (Math.atan2(cursor.x - eye.x, eye.y - cursor.y) * 180) / Math.PI;
  return (deg + 360) % 360;
}

export function lookSector(angle: number): number {
  return ((Math.round(angle / 22.5) % 16) + 16) % 16;
}

function lookStep(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  if (!ctx.cursor || !cursorNear(s, ctx, sheet) || s.modeTime > LOOK_LIMIT) {
    goIdle(s, ctx, random);
    return;
  }
  if (ctx.hovering) {
    if (s.waveCooldown <= 0) wave(s);
    else goIdle(s, ctx, random);
    return;
  }
  const angle = cursorAngle(s, ctx, sheet, ctx.cursor);
  let diff = (angle - s.lookIndex * 22.5) % 360;
  if (diff > 180) diff -= 360;
  if (diff < -180) diff += 360;
  if (s.lookIndex === -1 || Math.abs(diff) > 18) s.lookIndex = lookSector(angle);
  const i = s.lookIndex;
  s.row = i < 8 ? Row.lookA : Row.lookB;
  s.frame = Math.min(i % 8, frameCount(sheet, s.row) - 1);
}

function chooseNext(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  const t = ctx.tuning;
  if (t.paused) {
    goIdle(s, ctx, random);
    return;
  }
  const activity = ACTIVITIES[t.activity];
  const w = { ...activity.weights };
  if (!mayWander(t)) w.walk = 0;
  w.rest = s.sinceInteraction < 45000 ? 0 : activity.weights.rest + Math.min(0.2, s.sinceInteraction / 600000);
  if (t.mood === 'tired' || t.mood === 'sad') w.rest = Math.max(w.rest, 0.08);
  for (const [key, m] of Object.entries(MOOD_MULTIPLIERS[t.mood]) as [Choice, number][]) w[key] *= m;
  if (sheet.animated) {
    w.rest = 0;
    w.wave = 0;
  }
  const pick = weightedPick(
    random,
    CHOICE_ORDER.map((key) => [key, w[key]] as const),
  );
  switch (pick) {
    case 'walk':
      if (!startWalk(s, ctx, sheet, random)) goIdle(s, ctx, random);
      break;
    case 'idle':
      goIdle(s, ctx, random);
      break;
    case 'waiting':
    case 'review':
    case 'think':
      enter(s, 'pause', Row[pick], uniform(random, 2000, 5000) * activity.factor);
      break;
    case 'wave':
      wave(s);
      break;
    case 'jump':
      if (sheet.animated && !t.gravity) goIdle(s, ctx, random);
      else hop(s, ctx, sheet, random);
      break;
    case 'rest':
      enter(s, 'rest', Row.rest, uniform(random, 25000, 60000));
      break;
  }
}

export function applyEvent(s: PetState, event: PetEvent, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  const interruptible = isInterruptible(s.mode);
  switch (event.type) {
    case 'grab':
      enter(s, 'grabbed', Row.wave);
      s.vx = 0;
      s.vy = 0;
      s.sinceInteraction = 0;
      break;
    case 'release':
      if (s.mode !== 'grabbed') break;
      s.tilt = 0;
      if (ctx.tuning.gravity) {
        if (s.ay < ctx.world.floor - 1 || event.vy < -50) {
          enter(s, 'fall', Row.jump);
          s.vx = event.vx;
          s.vy = event.vy;
          s.bounced = false;
        } else {
          landAt(s, sheet);
        }
      } else {
        s.homeY = s.ay;
        goIdle(s, ctx, random, 2000);
      }
      break;
    case 'tap':
      s.sinceInteraction = 0;
      if (s.mode === 'rest') startWake(s, sheet);
      else if (interruptible) hop(s, ctx, sheet, random);
      break;
    case 'eat':
      if (interruptible) enter(s, 'eat', sheet.animated ? Row.idle : Row.think, EAT_MS);
      break;
    case 'play':
      if (interruptible) enter(s, 'play', Row.jump);
      break;
    case 'refuse':
      if (interruptible) enter(s, 'pause', Row.waiting, 1200);
      break;
    case 'command':
      if (!interruptible && s.mode !== 'rest') break;
      switch (event.command) {
        case 'wave':
          wave(s);
          break;
        case 'jump':
          hop(s, ctx, sheet, random);
          break;
        case 'sleep':
          if (!sheet.animated) enter(s, 'rest', Row.rest, 60000);
          break;
        case 'bedtime':
          if (!sheet.animated) enter(s, 'rest', Row.rest, 3600000);
          break;
        case 'wake':
          if (s.mode === 'rest') startWake(s, sheet);
          break;
      }
      break;
  }
}

/** Keeps the sprite inside the world; a world narrower than the sprite centres it. */
function clampToWorld(s: PetState, ctx: StepContext, sheet: SheetInfo): void {
  const ext = currentExtents(s, sheet, ctx.scale);
  const w = ctx.world;
  if (w.right - w.left < ext.right - ext.left) {
    s.ax = (w.left + w.right) / 2 - (ext.left + ext.right) / 2;
  } else {
    s.ax = Math.min(Math.max(s.ax, w.left - ext.left), w.right - ext.right);
  }
  s.ay = Math.min(Math.max(s.ay, w.top + ext.height), w.floor);
  if (!ctx.tuning.gravity) s.homeY = Math.min(Math.max(s.homeY, w.top + ext.height), w.floor);
}

export function stepPet(s: PetState, ctx: StepContext, sheet: SheetInfo, random: Random): void {
  const dt = ctx.dt;
  s.modeTime += dt;
  s.sinceInteraction += dt;
  s.waveCooldown = Math.max(0, s.waveCooldown - dt);

  for (const event of ctx.events) applyEvent(s, event, ctx, sheet, random);

  if (ctx.asleep && isInterruptible(s.mode)) enter(s, 'rest', Row.rest, Infinity);
  else if (!ctx.asleep && s.mode === 'rest' && s.modeDuration === Infinity) startWake(s, sheet);

  switch (s.mode) {
    case 'idle':
      if (maybeFall(s, ctx)) break;
      animate(s, sheet, dt, true);
      if (ctx.hovering && s.waveCooldown <= 0) wave(s);
      else if (sheet.version === 2 && !ctx.hovering && cursorNear(s, ctx, sheet)) {
        enter(s, 'look', Row.lookA);
        s.lookIndex = -1;
        lookStep(s, ctx, sheet, random);
      } else if (s.modeTime >= s.modeDuration) chooseNext(s, ctx, sheet, random);
      break;
    case 'walk':
      if (maybeFall(s, ctx)) break;
      walkTick(s, ctx, sheet, random);
      break;
    case 'pause':
      if (maybeFall(s, ctx)) break;
      animate(s, sheet, dt, true);
      if (ctx.hovering && s.waveCooldown <= 0) wave(s);
      else if (s.modeTime >= s.modeDuration) goIdle(s, ctx, random);
      break;
    case 'wave':
      animate(s, sheet, dt, true);
      if (s.loops >= 2) goIdle(s, ctx, random);
      break;
    case 'jump':
      if (animate(s, sheet, dt, false, HOLD_LAST)) goIdle(s, ctx, random);
      break;
    case 'rest':
      if (sheet.animated) animate(s, sheet, dt, true);
      else if (s.loops === 0) animate(s, sheet, dt, false);
      if (s.modeTime >= s.modeDuration) startWake(s, sheet);
      break;
    case 'wake':
      s.frameTime += dt;
      while (s.frameTime >= WAKE_FRAME_MS) {
        s.frameTime -= WAKE_FRAME_MS;
        if (s.frame <= 0) {
          goIdle(s, ctx, random);
          break;
        }
        s.frame--;
      }
      break;
    case 'look':
      lookStep(s, ctx, sheet, random);
      break;
    case 'grabbed':
      if (ctx.drag) {
        s.ax = ctx.drag.ax;
        s.ay = ctx.drag.ay;
        s.tilt = Math.min(0.14, Math.max(-0.14, ctx.drag.vx * 0.0004));
      }
      animate(s, sheet, dt, true);
      break;
    case 'fall': {
      if (sheet.animated) animate(s, sheet, dt, true);
      else s.frame = Math.floor(frameCount(sheet, Row.jump) / 2);
      const floorLine = ctx.tuning.gravity ? ctx.world.floor : Math.min(s.homeY, ctx.world.floor);
      if (fallStep(s, dt, ctx.world, currentExtents(s, sheet, ctx.scale), floorLine)) {
        if (sheet.animated) goIdle(s, ctx, random);
        else landAt(s, sheet);
      }
      break;
    }
    case 'land':
      if (animate(s, sheet, dt, false, HOLD_LAST)) goIdle(s, ctx, random);
      break;
    case 'eat':
      animate(s, sheet, dt, true);
      if (s.modeTime >= s.modeDuration) hop(s, ctx, sheet, random);
      break;
    case 'play':
      if (sheet.animated) hop(s, ctx, sheet, random);
      else {
        animate(s, sheet, dt, true);
        if (s.loops >= 2) wave(s);
      }
      break;
  }

  if (s.mode !== 'grabbed' && s.mode !== 'fall') clampToWorld(s, ctx, sheet);
}

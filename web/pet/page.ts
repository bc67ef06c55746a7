// The pet page's controller: boots the pet, handles the back end's messages,
// and runs the tick loop (behaviour, placement, drawing, click-through) only
// while something changes.
import type { Bridge } from '@shared/bridge';
import type { DeliveryIcon, Food } from '@shared/care-icons';
import { HAT_ART } from '@shared/hat-art';
import { moodOf, type Needs } from '@shared/mood';
import { mulberry32, type Random } from '@shared/random';
import {
  Row,
  anchorFromCell,
  buildSheetLayout,
  drawFlipped,
  frameDuration,
  overlayMargin,
  rowRecord,
  spriteSize,
  visibleRow,
  type PetView,
  type SheetLayout,
} from '@shared/sheet';
import {
  newPetState,
  stepPet,
  type Activity,
  type Mode,
  type PetCommand,
  type PetEvent,
  type PetState,
  type PetTuning,
  type Point,
  type WalkSpeed,
} from './behaviour';
import type { SheetCopy } from '@shared/sheet-image';
import type { HitMasks } from './hit-masks';
import {
  TREASURE_OFFER_MS,
  addHearts,
  newOverlayState,
  overlayKey,
  pruneOverlays,
  selectEmote,
  type EmoteInputs,
  type OverlayState,
} from './overlays';
import { PetBridge } from './pet-bridge';
import { PetPointer } from './pointer';
import type { GripRect, Renderer } from './renderer';
import { newStroke, stroked } from './stroke';
import { laneScale, laneWorld, nearestDisplay, type DisplayInfo, type Lane, type PenRect, type PetWorld } from './world';

export const MIN_SCALE = 0.25;
export const MAX_SCALE = 1.5;
const HOVER_LINGER = 1500;
const HOVER_CARD_MS = 450;
const GRIP = 12;
const MOVING: ReadonlySet<Mode> = new Set(['walk', 'fall', 'grabbed']);
const SETTLING_FROM: ReadonlySet<Mode> = new Set(['walk', 'land', 'grabbed', 'fall']);

/**
 * A walking pet ticks when its window moves a whole pixel, but no more often
 * than this (a fast walk moves by two pixels or three a tick), nor less often
 * than the longest wait, so a change of speed is seen.
 */
const WALK_STEP_MS = 25;
const WALK_SAVER_MS = 40;
const WALK_LONGEST_MS = 100;

/** How long the size must hold before the sheet is fetched again to redraw its copy. */
const RECOPY_AFTER_MS = 300;

/** A decoded sheet; `close` lets go of its pixels. */
export type SheetImage = CanvasImageSource & { close?(): void };

/** Everything the page takes from its surroundings, so tests can supply fakes. */
export interface PageEnv {
  bridge: Bridge;
  now(): number;
  setTimer(fn: () => void, ms: number): number;
  clearTimer(handle: number): void;
  requestFrame(fn: () => void): number;
  cancelFrame(handle: number): void;
  loadSheet(url: string): Promise<SheetImage>;
  buildMasks(sheet: SheetImage, layout: SheetLayout): HitMasks;
  /** Redraws the frame cells of a sheet at w × h device pixels. */
  copySheet(sheet: SheetImage, layout: SheetLayout, w: number, h: number): Promise<SheetCopy>;
  renderer: Renderer;
  /** seed of the behaviour's random source */
  seed: number;
  /** the platform's random source, for emote timing */
  random(): number;
  debug: boolean;
}

interface SettingsPart {
  wander?: boolean;
  activity?: Activity;
  walkSpeed?: WalkSpeed;
  gravity?: boolean;
  hoverCard?: boolean;
  runFlipped?: string[];
}

export interface PetInitReply {
  pet: PetView;
  instance: { scale: number; lane: Lane; stay: boolean };
  settings: SettingsPart;
  displays: DisplayInfo[];
  x: number;
  y: number;
  paused: boolean;
  hidden: boolean;
  pen: PenRect | null;
  needs: Needs | null;
  hat: string | null;
  quiet: boolean;
  saver: boolean;
  mover: boolean;
}

type Message = { type: string } & Record<string, unknown>;

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

/** What a drawn frame depends on (the tilt in thousandths of a radian). */
interface DrawKey {
  cell: number;
  flip: boolean;
  tilt: number;
  grip: boolean;
  overlay: string;
  hat: string | null;
}

export class PetPage implements EmoteInputs {
  readonly bridge: PetBridge;
  readonly pointer: PetPointer;
  readonly rng: Random;
  readonly debug: boolean;

  pet: PetState | null = null;
  /** the frame cells at the size they are drawn (never larger than the sheet's own) */
  copy: SheetCopy | null = null;
  /** a fetch of the sheet for a new copy: the size it is for, and its timer until it starts */
  private refetch: { size: string; timer: number | null } | null = null;
  /** counts sheet loads, so a late one is dropped */
  private sheetGeneration = 0;
  info: PetView | null = null;
  layout: SheetLayout | null = null;
  masks: HitMasks | null = null;

  runFlipped: string[] = [];
  scale = 0.5;
  lane: Lane = 'bottom';
  display: DisplayInfo | null = null;
  pen: PenRect | null = null;
  displays: DisplayInfo[] = [];
  tuning: PetTuning = { wander: true, activity: 'normal', walkSpeed: 'normal', gravity: true, paused: false, stay: false, mood: 'ok' };
  hoverCard = true;
  hidden = false;
  quiet = false;
  saver = false;
  mover = false;
  attention = false;

  needs: Needs | null = null;
  hat: string | null = null;
  treasure: { amount: number; until: number } | null = null;
  nudge: DeliveryIcon | null = null;
  nextEmote = 0;
  overlay: OverlayState = newOverlayState();

  cursor: Point | null = null;
  pending: PetEvent[] = [];
  hoverSince = 0;
  cardAsked = false;
  /** After a right click: no card is asked for until the pointer leaves the pet. */
  hoverHeld = false;
  hoverUntil = 0;
  stroke = newStroke();
  wasInteractive = false;

  origin = { x: 0, y: 0 };
  sizeDirty = true;
  /** What the canvas shows; null when it must be drawn again. */
  lastDraw: DrawKey | null = null;
  lastMode: Mode = 'idle';

  last: number;
  private timer: number | null = null;
  private raf: number | null = null;
  waited = 0;
  private worldCache: { display: DisplayInfo | null; lane: Lane; pen: PenRect | null; world: PetWorld } | null = null;
  private overlaysActive = false;
  private overlayDue = Infinity;

  constructor(private readonly env: PageEnv) {
    this.bridge = new PetBridge((command, args) => env.bridge.invoke(command, args), {
      set: (fn, ms) => env.setTimer(fn, ms),
      clear: (handle) => env.clearTimer(handle as number),
    });
    this.rng = mulberry32(env.seed);
    this.debug = env.debug;
    this.last = env.now();
    this.pointer = new PetPointer({
      anchor: () => ({ ax: this.pet?.ax ?? 0, ay: this.pet?.ay ?? 0 }),
      scale: () => this.scale,
      spriteWidth: () => this.spriteSize().w,
      inGrip: (x, y) => this.inGrip(x, y, this.env.now()),
      resize: (scale) => this.applyScale(scale, true),
      changed: () => this.poke(),
    });
  }

  // ---- derived values ----

  /** The effective scale: the pet's scale times the layout's unit, limited on the top lane. */
  k(): number {
    return this.layout ? this.kFor(this.layout) : this.scale;
  }

  private kFor(layout: SheetLayout): number {
    return laneScale(this.scale * layout.unit, this.lane, this.display, rowRecord(layout, Row.idle), this.pen);
  }

  spriteSize(): { w: number; h: number } {
    return this.layout ? this.spriteSizeFor(this.layout) : { w: 1, h: 1 };
  }

  private spriteSizeFor(layout: SheetLayout): { w: number; h: number } {
    return spriteSize(this.kFor(layout), layout.cellW, layout.cellH);
  }

  margin(): number {
    return this.marginFor(this.spriteSize().h);
  }

  private marginFor(spriteH: number): number {
    return overlayMargin(spriteH, this.lane);
  }

  get needsKnown(): boolean {
    return this.needs !== null;
  }

  get mood(): PetTuning['mood'] {
    return this.tuning.mood;
  }

  get mode(): Mode {
    return this.pet?.mode ?? 'idle';
  }

  private tuningForStep(): PetTuning {
    return {
      ...this.tuning,
      stay: this.tuning.stay || this.attention,
      paused: this.tuning.paused || this.quiet,
      gravity: this.tuning.gravity || this.lane === 'top',
    };
  }

  // ---- boot ----

  async boot(): Promise<void> {
    const channel = this.env.bridge.channel((message) => this.onMessage(message as Message));
    const reply = (await this.bridge.init(channel)) as PetInitReply;
    this.scale = clampScale(reply.instance?.scale ?? 0.5);
    this.lane = reply.instance?.lane === 'top' ? 'top' : 'bottom';
    this.pen = reply.pen ?? null;
    this.needs = reply.needs ?? null;
    this.hat = reply.hat ?? null;
    this.quiet = !!reply.quiet;
    this.hoverCard = reply.settings?.hoverCard ?? true;
    this.displays = reply.displays ?? [];
    this.hidden = !!reply.hidden;
    this.saver = !!reply.saver;
    this.mover = !!reply.mover;
    this.runFlipped = reply.settings?.runFlipped ?? [];
    this.nextEmote = this.env.now() + 8000;
    this.tuning = this.tuningFrom(reply.settings ?? {}, {
      paused: !!reply.paused,
      stay: !!reply.instance?.stay,
      mood: moodOf(this.needs),
    });

    this.display = nearestDisplay(this.displays, reply.x + 1, reply.y + 1);
    await this.loadPet(reply.pet);
    const layout = this.layout!;
    const { ax, ay } = anchorFromCell(reply.x, reply.y, this.k(), layout.cellW, rowRecord(layout, Row.idle));
    this.pet = newPetState(ax, ay);
    this.tick();
    await this.bridge.ready();
  }

  private tuningFrom(s: SettingsPart, keep: Pick<PetTuning, 'paused' | 'stay' | 'mood'>): PetTuning {
    const activity: Activity = s.activity === 'calm' || s.activity === 'lively' ? s.activity : 'normal';
    const walkSpeed: WalkSpeed = s.walkSpeed === 'slow' || s.walkSpeed === 'fast' ? s.walkSpeed : 'normal';
    return { wander: s.wander ?? true, activity, walkSpeed, gravity: s.gravity ?? true, ...keep };
  }

  /**
   * Loads a pet's sheet, layout and masks, and the copy of its cells it is
   * drawn from; they replace the old ones together, and the sheet itself is
   * let go of.
   */
  async loadPet(view: PetView): Promise<void> {
    const generation = ++this.sheetGeneration;
    const sheet = await this.env.loadSheet(view.sheetUrl);
    let copy: SheetCopy;
    let layout: SheetLayout;
    let masks: HitMasks;
    try {
      layout = buildSheetLayout(view, this.runFlipped.includes(view.key));
      masks = this.env.buildMasks(sheet, layout);
      const size = this.copySize(layout, this.spriteSizeFor(layout));
      copy = await this.env.copySheet(sheet, layout, size.w, size.h);
    } finally {
      sheet.close?.();
    }
    if (generation !== this.sheetGeneration) {
      copy.close();
      return;
    }
    this.dropCopy();
    this.copy = copy;
    this.info = view;
    this.layout = layout;
    this.masks = masks;
    this.lastDraw = null;
    this.sizeDirty = true;
  }

  private dropCopy(): void {
    this.copy?.close();
    this.copy = null;
    if (this.refetch?.timer != null) this.env.clearTimer(this.refetch.timer);
    this.refetch = null;
  }

  /**
   * The cell size, in device pixels, of the copy for a pet drawn at `sprite`:
   * the drawn size, or the sheet's own cells when it is drawn as large or
   * larger, so a copy is never larger than the sheet.
   */
  private copySize(layout: SheetLayout, sprite: { w: number; h: number }): { w: number; h: number } {
    const drawn = this.env.renderer.cellSizeFor(sprite.w, sprite.h, this.marginFor(sprite.h));
    if (drawn.w <= 0 || drawn.h <= 0 || drawn.w * drawn.h >= layout.cellW * layout.cellH) return { w: layout.cellW, h: layout.cellH };
    return drawn;
  }

  /**
   * The copy a frame is drawn from. When the drawn size changes, the old
   * copy stands in until the sheet, fetched again once the size has held a
   * moment, gives a new one.
   */
  private drawSource(): SheetCopy | null {
    const layout = this.layout!;
    const copy = this.copy;
    const size = this.copySize(layout, this.spriteSize());
    if (copy && copy.cellW === size.w && copy.cellH === size.h && copy.covers(layout.cells)) return copy;
    this.fetchSheetFor(layout, size);
    return copy;
  }

  private fetchSheetFor(layout: SheetLayout, size: { w: number; h: number }): void {
    const key = `${size.w}x${size.h}`;
    if (this.refetch?.size === key) return;
    if (this.refetch?.timer != null) this.env.clearTimer(this.refetch.timer);
    const refetch: { size: string; timer: number | null } = { size: key, timer: null };
    this.refetch = refetch;
    refetch.timer = this.env.setTimer(() => {
      refetch.timer = null;
      const url = this.info?.sheetUrl;
      if (!url) return;
      const generation = this.sheetGeneration;
      const current = () => generation === this.sheetGeneration && this.refetch === refetch;
      void (async () => {
        const sheet = await this.env.loadSheet(url);
        let copy: SheetCopy | null = null;
        try {
          if (current()) copy = await this.env.copySheet(sheet, layout, size.w, size.h);
        } finally {
          sheet.close?.();
        }
        if (!copy) return;
        if (!current()) {
          copy.close();
          return;
        }
        this.refetch = null;
        this.copy?.close();
        this.copy = copy;
        this.lastDraw = null;
        this.poke();
      })().catch((e: unknown) => {
        // The entry stays: this size is not tried again (each draw would
        // retry and log), a later size change tries afresh.
        this.bridge.log('error', `could not redraw the sheet at its new size: ${e instanceof Error ? e.message : String(e)}`);
      });
    }, RECOPY_AFTER_MS);
  }

  // ---- messages ----

  onMessage(m: Message): void {
    const now = this.env.now();
    switch (m.type) {
      case 'cursor': {
        if (this.hidden || !isNumber(m.x) || !isNumber(m.y)) break;
        const prev = this.cursor;
        const next = { x: m.x, y: m.y };
        this.cursor = next;
        if (prev && this.pet && this.hitTestAt(next)) this.onStroke(Math.hypot(next.x - prev.x, next.y - prev.y), now);
        break;
      }
      case 'cursorLeave':
        this.cursor = null;
        break;
      case 'settings': {
        const s = (m.settings ?? {}) as SettingsPart;
        this.tuning = this.tuningFrom(s, { paused: this.tuning.paused, stay: this.tuning.stay, mood: this.tuning.mood });
        this.hoverCard = s.hoverCard ?? true;
        const list = Array.isArray(s.runFlipped) ? s.runFlipped : [];
        const key = this.info?.key;
        const changed = key !== undefined && this.runFlipped.includes(key) !== list.includes(key);
        this.runFlipped = list;
        if (changed && this.info && this.layout) {
          this.layout = buildSheetLayout(this.info, list.includes(this.info.key));
          this.lastDraw = null;
        }
        break;
      }
      case 'displays':
        this.displays = Array.isArray(m.displays) ? (m.displays as DisplayInfo[]) : [];
        break;
      case 'setScale':
        if (isNumber(m.scale)) this.applyScale(m.scale, false);
        break;
      case 'setLane': {
        const lane: Lane = m.lane === 'top' ? 'top' : 'bottom';
        if (lane !== this.lane) {
          this.lane = lane;
          this.sizeDirty = true;
          this.lastDraw = null;
        }
        break;
      }
      case 'needs':
        this.needs = (m.needs as Needs | null) ?? null;
        this.tuning.mood = moodOf(this.needs);
        break;
      case 'care': {
        const event = (m.event ?? {}) as { kind?: string; food?: Food };
        if (event.kind === 'eat') {
          this.pending.push({ type: 'eat' });
          this.overlay.food = { food: event.food ?? 'snack', since: now };
          this.overlay.emote = null;
          addHearts(this.overlay, now + 2600, 3);
        } else if (event.kind === 'play') {
          this.pending.push({ type: 'play' });
          addHearts(this.overlay, now, 4);
        } else if (event.kind === 'refuse') {
          this.pending.push({ type: 'refuse' });
          this.overlay.emote = { kind: 'no', since: now };
        }
        break;
      }
      case 'attention':
        this.attention = !!m.on;
        if (!m.on) this.cardAsked = false;
        break;
      case 'hat':
        this.hat = typeof m.hat === 'string' ? m.hat : null;
        this.lastDraw = null;
        break;
      case 'treasure':
        if (isNumber(m.amount)) this.treasure = { amount: m.amount, until: now + TREASURE_OFFER_MS };
        break;
      case 'cheer':
        this.overlay.cheer = { text: String(m.text ?? ''), since: now };
        break;
      case 'nudge':
        this.nudge = typeof m.icon === 'string' ? (m.icon as DeliveryIcon) : null;
        break;
      case 'quiet':
        this.quiet = !!m.on;
        break;
      case 'pen':
        this.pen = (m.pen as PenRect | null) ?? null;
        if (this.lane === 'top') this.sizeDirty = true;
        break;
      case 'stay':
        this.tuning.stay = !!m.stay;
        break;
      case 'command':
        this.onCommand(m.command as PetCommand, now);
        break;
      case 'reload':
        // A failed reload keeps the old pet; the rejection reaches the page's log.
        void this.loadPet(m.pet as PetView).then(() => this.poke());
        return;
      case 'paused':
        this.tuning.paused = !!m.paused;
        break;
      case 'hidden':
        this.hidden = !!m.hidden;
        if (this.hidden) {
          this.cursor = null;
          this.stopTimers();
        }
        break;
      case 'saver':
        this.saver = !!m.on;
        break;
      default:
        // `walk` is never sent here; anything unknown is ignored.
        break;
    }
    this.poke();
  }

  private onCommand(command: PetCommand, now: number): void {
    if (command === 'bedtime') {
      this.overlay.emote = { kind: 'tired', since: now };
      this.env.setTimer(() => {
        this.pending.push({ type: 'command', command: 'bedtime' });
        this.poke();
      }, 1200);
      return;
    }
    this.pending.push({ type: 'command', command });
  }

  private onStroke(distance: number, now: number): void {
    if (!stroked(this.stroke, distance, now)) return;
    addHearts(this.overlay, now, 3);
    if (this.needs) this.bridge.care('petted');
    this.poke();
  }

  // ---- pointer and geometry ----

  /** Whether a point in layout pixels lies on an opaque pixel of the pet as drawn. */
  hitTestAt(point: Point | null): boolean {
    const pet = this.pet;
    const layout = this.layout;
    const masks = this.masks;
    if (!point || !pet || !layout || !masks) return false;
    const { w, h } = this.spriteSize();
    const x = point.x - this.origin.x;
    const y = point.y - this.origin.y - this.margin();
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    let cx = (x * layout.cellW) / w;
    if (drawFlipped(layout, pet.row, pet.dir)) cx = layout.cellW - cx;
    const cy = (y * layout.cellH) / h;
    return masks.hit(layout.cellIndex(pet.row, pet.frame), cx, cy);
  }

  hitTest(): boolean {
    return this.hitTestAt(this.cursor);
  }

  /** The resize grip, relative to the sprite area; none on the top lane or once the hover lingers out. */
  gripRect(now: number): GripRect | null {
    const pet = this.pet;
    const layout = this.layout;
    if (!pet || !layout || this.lane === 'top') return null;
    if (now > this.hoverUntil && !this.pointer.isResizing) return null;
    const { w } = this.spriteSize();
    const r = w / layout.cellW;
    const row = visibleRow(layout, pet.row, pet.dir);
    return { x: Math.min(w - GRIP, Math.round(row.right * r)), y: Math.max(0, Math.round(row.top * r) - 2), size: GRIP };
  }

  /** A point in the window (the margin included) on the grip, grown by 2 px. */
  inGrip(x: number, y: number, now: number): boolean {
    const g = this.gripRect(now);
    if (!g) return false;
    const gy = y - this.margin();
    return x >= g.x - 2 && x <= g.x + g.size + 2 && gy >= g.y - 2 && gy <= g.y + g.size + 2;
  }

  applyScale(scale: number, save: boolean): void {
    const next = clampScale(scale);
    if (Math.abs(next - this.scale) < 0.001) return;
    this.scale = next;
    this.sizeDirty = true;
    if (save) this.bridge.saveScale(next);
    this.poke();
  }

  /** Alt or Ctrl with the wheel resizes; true when the page took the event. */
  onWheel(deltaY: number, modifier: boolean): boolean {
    if (!modifier || this.lane === 'top') return false;
    this.applyScale(this.scale * Math.exp(-deltaY * 0.002), true);
    return true;
  }

  // ---- the tick ----

  tick(): void {
    this.stopTimers();
    const pet = this.pet;
    const layout = this.layout;
    if (!pet || !layout || this.hidden) return;
    const now = this.env.now();
    const dt = Math.min(Math.max(100, this.waited + 50), Math.max(0, now - this.last));
    this.last = now;
    this.display = nearestDisplay(this.displays, pet.ax, pet.ay - 1);
    const hovering = this.hitTest();
    // A walking pet ticks on every animation frame: nothing here allocates
    // when no event came in.
    const drained = this.pointer.drain();
    let events: readonly PetEvent[] = drained;
    if (this.pending.length) {
      events = drained.length ? [...this.pending, ...drained] : this.pending;
      this.pending = [];
    }

    if (this.cardAsked && events.some((e) => e.type === 'grab')) {
      this.bridge.hover(false);
      this.cardAsked = false;
    }
    if (events.some((e) => e.type === 'tap')) this.onTap(now);

    const k = this.k();
    stepPet(
      pet,
      {
        dt,
        world: this.world(),
        scale: k,
        cursor: this.cursor,
        hovering,
        drag: this.pointer.drag,
        asleep: !!this.needs?.asleep,
        events,
        tuning: this.tuningForStep(),
      },
      layout,
      this.rng,
    );
    selectEmote(this.overlay, this, now, () => this.env.random());
    this.place();
    this.draw(now);
    this.updateInteractive(now);
    this.settle();
    this.schedule();
  }

  private onTap(now: number): void {
    if (this.nudge) {
      this.nudge = null;
      if (this.overlay.emote?.kind === 'nudge') this.overlay.emote = null;
      this.bridge.nudge();
    } else if (this.treasure && this.treasure.until > now) {
      this.treasure = null;
      if (this.overlay.emote?.kind === 'treasure') this.overlay.emote = null;
      void this.bridge.collect().then((amount) => {
        if (amount > 0) {
          this.overlay.gold = { amount, since: this.env.now() };
          this.poke();
        }
      });
    }
    if (this.needs?.asleep) {
      this.needs = { ...this.needs, asleep: false };
      this.bridge.care('wake');
    }
  }

  /** The area the pet lives in, rebuilt only when the display, lane or pen changed. */
  private world(): PetWorld {
    const w = this.worldCache;
    if (w && w.display === this.display && w.lane === this.lane && w.pen === this.pen) return w.world;
    const world = laneWorld(this.display, this.lane, this.pen);
    this.worldCache = { display: this.display, lane: this.lane, pen: this.pen, world };
    return world;
  }

  /** Moves the window around the anchor, and resizes it when the size changed. */
  place(): void {
    const pet = this.pet!;
    const layout = this.layout!;
    const k = this.k();
    const { w, h } = this.spriteSize();
    const margin = this.margin();
    const row = rowRecord(layout, pet.row);
    const x = Math.round(pet.ax - Math.round(layout.cellW * k) / 2);
    const y = Math.round(pet.ay - row.bottom * k) - margin;
    this.origin.x = x;
    this.origin.y = y;
    if (this.sizeDirty) {
      this.sizeDirty = false;
      this.env.renderer.resize(w, h + margin);
      this.lastDraw = null;
      this.bridge.frame({ x, y, w, h: h + margin, scale: this.scale });
    } else {
      this.bridge.frame({ x, y });
    }
  }

  draw(now: number): void {
    const pet = this.pet!;
    const layout = this.layout!;
    const margin = this.margin();
    const cell = layout.cellIndex(pet.row, pet.frame);
    const flip = drawFlipped(layout, pet.row, pet.dir);
    this.overlaysActive = margin > 0 && pruneOverlays(this.overlay, now);
    let overlayPart = '';
    this.overlayDue = Infinity;
    if (this.overlaysActive) {
      const { key, due } = overlayKey(this.overlay, now);
      overlayPart = key ?? `t${Math.floor(now / 40)}`;
      this.overlayDue = due;
    }
    const hatArt = this.hat && margin > 0 ? HAT_ART[this.hat] : undefined;
    const head = hatArt ? this.masks?.head(cell) : null;
    const grip = this.gripRect(now);
    const tilt = Math.round(pet.tilt * 1000);
    const hatPart = head ? this.hat : null;
    const last = this.lastDraw;
    if (
      last &&
      last.cell === cell &&
      last.flip === flip &&
      last.tilt === tilt &&
      last.grip === !!grip &&
      last.overlay === overlayPart &&
      last.hat === hatPart
    ) {
      return;
    }
    const source = this.drawSource();
    if (!source) return;
    this.lastDraw = { cell, flip, tilt, grip: !!grip, overlay: overlayPart, hat: hatPart };
    this.env.renderer.draw({
      margin,
      overlay: this.overlaysActive ? { state: this.overlay, now, facing: pet.dir } : null,
      hat: hatArt && head ? { art: hatArt, head } : null,
      sheet: source.image,
      grid: source,
      layout,
      cell,
      flip,
      rowInfo: visibleRow(layout, pet.row, pet.dir),
      tilt: pet.tilt,
      grip,
      masks: this.debug ? this.masks : null,
    });
  }

  /** Click-through follows the pet's opaque pixels; a long hover asks for the card. */
  updateInteractive(now: number): void {
    const hit = this.hitTest();
    if (hit) this.hoverUntil = now + HOVER_LINGER;
    const cursor = this.cursor;
    const grip = !!cursor && now <= this.hoverUntil && this.inGrip(cursor.x - this.origin.x, cursor.y - this.origin.y, now);
    const interactive = hit || grip || this.pointer.busy;
    if (interactive !== this.wasInteractive && this.debug) {
      this.bridge.log('info', `interactive=${interactive} cursor=${JSON.stringify(cursor)} origin=${JSON.stringify(this.origin)}`);
    }
    this.wasInteractive = interactive;
    this.bridge.setInteractive(interactive);
    if (!hit) this.hoverHeld = false;
    if (hit && !this.pointer.busy && this.hoverCard && !this.hoverHeld) {
      if (this.hoverSince === 0) this.hoverSince = now;
      if (now - this.hoverSince >= HOVER_CARD_MS && !this.cardAsked) {
        this.cardAsked = true;
        this.bridge.hover(true);
      }
    } else {
      this.hoverSince = 0;
    }
  }

  /**
   * A right click asks for the pet's menu. The menu takes the card's place:
   * a pending hover is dropped, a card that is up is let go, and none is
   * asked for again until the pointer has left the pet.
   */
  contextMenu(): void {
    this.hoverSince = 0;
    this.hoverHeld = true;
    if (this.cardAsked) {
      this.cardAsked = false;
      this.bridge.hover(false);
    }
    this.bridge.contextMenu();
  }

  /** Saves the position once a move has come to rest. */
  settle(): void {
    const pet = this.pet!;
    if (pet.mode === this.lastMode) return;
    const from = this.lastMode;
    this.lastMode = pet.mode;
    if (SETTLING_FROM.has(from) && !MOVING.has(pet.mode)) {
      this.bridge.persist(this.origin.x, this.origin.y + this.margin(), this.lane);
    }
    if (this.debug) {
      this.bridge.log(
        'info',
        `${from} → ${pet.mode} row=${pet.row} ax=${pet.ax.toFixed(1)} ay=${pet.ay.toFixed(1)} target=${pet.walkTarget.toFixed(1)}` +
          ` world=${JSON.stringify(laneWorld(this.display, this.lane, this.pen))} tuning=${JSON.stringify(this.tuningForStep())}`,
      );
    }
  }

  // ---- scheduling ----

  /**
   * Plans the next tick: on the display's frames while the pet is dragged or
   * falls; while it walks, when its window next moves a whole pixel or its
   * frame changes; else at the next visible change. Between two such ticks
   * the page sleeps, and so does the engine's frame clock.
   */
  schedule(): void {
    const pet = this.pet;
    const layout = this.layout;
    if (!pet || !layout || this.hidden || this.timer !== null || this.raf !== null) return;
    if ((MOVING.has(pet.mode) && pet.mode !== 'walk') || this.pointer.busy || this.sizeDirty) {
      this.frameSoon();
      return;
    }
    const now = this.env.now();
    const walking = pet.mode === 'walk';
    let r = walking ? this.untilNextStep(pet, layout) : (pet.mode === 'wake' ? 114 : frameDuration(layout, pet.row, pet.frame)) - pet.frameTime;
    if (now <= this.hoverUntil) r = Math.min(r, this.hoverUntil - now + 16);
    if (this.overlaysActive && this.lane === 'bottom') r = Math.min(r, this.overlayDue === 0 ? 50 : Math.ceil(this.overlayDue));
    if (this.hoverSince > 0 && !this.cardAsked) r = Math.min(r, Math.max(0, this.hoverSince + HOVER_CARD_MS - now));
    const least = walking ? (this.saver ? WALK_SAVER_MS : WALK_STEP_MS) : this.saver ? 33 : 16;
    this.waited = Math.min(walking ? WALK_LONGEST_MS : 250, Math.max(least, r));
    this.timer = this.env.setTimer(() => {
      this.timer = null;
      this.tick();
    }, this.waited);
  }

  /**
   * Milliseconds until a walking pet shows something new: its window moves
   * to the next whole pixel, or (for an animation, whose frames go by time)
   * its frame changes. Frames of a sheet go by distance, so they change with
   * a move.
   */
  private untilNextStep(pet: PetState, layout: SheetLayout): number {
    const speed = Math.abs(pet.speed);
    let r = WALK_LONGEST_MS;
    if (speed > 0) {
      const x = pet.ax - Math.round(layout.cellW * this.k()) / 2;
      const edge = Math.round(x) + (pet.dir > 0 ? 0.5 : -0.5);
      const distance = Math.max(0.01, Math.abs(edge - x));
      r = (distance * 1000) / speed;
    } else {
      r = WALK_STEP_MS; // setting off: the speed builds up from nothing
    }
    if (layout.animated) r = Math.min(r, frameDuration(layout, pet.row, pet.frame) - pet.frameTime);
    return r;
  }

  private frameSoon(): void {
    this.waited = 0;
    if (this.saver) {
      this.timer = this.env.setTimer(() => {
        this.timer = null;
        this.tick();
      }, 33);
      return;
    }
    this.raf = this.env.requestFrame(() => {
      this.raf = null;
      this.tick();
    });
    this.timer = this.env.setTimer(() => {
      this.timer = null;
      this.tick();
    }, 50);
  }

  /** Something changed: tick soon. */
  poke(): void {
    if (this.hidden || !this.pet || this.raf !== null) return;
    if (this.timer !== null) {
      this.env.clearTimer(this.timer);
      this.timer = null;
    }
    this.frameSoon();
  }

  private stopTimers(): void {
    if (this.timer !== null) {
      this.env.clearTimer(this.timer);
      this.timer = null;
    }
    if (this.raf !== null) {
      this.env.cancelFrame(this.raf);
      this.raf = null;
    }
  }

  /** Whether a tick is planned (tests and benchmarks). */
  get scheduled(): boolean {
    return this.timer !== null || this.raf !== null;
  }
}

// A controllable world for page tests and the benchmark: a manual clock and
// timers, a fake bridge answering the pet commands, a recording renderer and a
// synthetic sheet whose every cell holds an opaque block.
import { FakeBridge } from '@shared/fake-bridge';
import { buildSheetLayout, type PetView, type RowInfo } from '@shared/sheet';
import { HitMasks } from './hit-masks';
import { PetPage, type PageEnv, type PetInitReply, type SheetImage } from './page';
import type { FrameDescription, Renderer } from './renderer';

export class ManualClock {
  now = 1000;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private frames = new Map<number, () => void>();
  private next = 1;

  setTimer = (fn: () => void, ms: number): number => {
    this.timers.set(this.next, { at: this.now + ms, fn });
    return this.next++;
  };
  clearTimer = (h: number): void => {
    this.timers.delete(h);
  };
  requestFrame = (fn: () => void): number => {
    this.frames.set(this.next, fn);
    return this.next++;
  };
  cancelFrame = (h: number): void => {
    this.frames.delete(h);
  };

  get pendingTimers(): number[] {
    return [...this.timers.values()].map((t) => t.at - this.now);
  }

  get pendingFrames(): number {
    return this.frames.size;
  }

  /** Runs the display's next refresh: pending frame requests first. */
  frame(ms = 16): void {
    this.now += ms;
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const fn of due) fn();
    this.runDue();
  }

  /** Moves time on, firing timers in order; frame requests are left to `frame`. */
  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      let first: [number, { at: number; fn: () => void }] | null = null;
      for (const entry of this.timers) if (entry[1].at <= end && (!first || entry[1].at < first[1].at)) first = entry;
      if (!first) break;
      this.timers.delete(first[0]);
      this.now = Math.max(this.now, first[1].at);
      first[1].fn();
    }
    this.now = end;
  }

  private runDue(): void {
    for (const [h, t] of [...this.timers]) {
      if (t.at <= this.now) {
        this.timers.delete(h);
        t.fn();
      }
    }
  }
}

export class RecordingRenderer implements Renderer {
  sizes: { w: number; h: number }[] = [];
  draws: FrameDescription[] = [];
  resize(w: number, h: number): void {
    this.sizes.push({ w, h });
  }
  cellSizeFor(w: number, h: number): { w: number; h: number } {
    return { w, h };
  }
  draw(frame: FrameDescription): void {
    this.draws.push(frame);
  }
}

const ROW: RowInfo = { frames: 8, top: 8, bottom: 200, left: 46, right: 146 };

export function testPet(over: Partial<PetView> = {}): PetView {
  const rows = Array.from({ length: 9 }, () => ({ ...ROW }));
  rows[4] = { ...ROW, frames: 6 };
  rows[5] = { ...ROW, frames: 4 };
  return {
    key: 'l_cat',
    id: 'cat',
    displayName: 'Cat',
    description: '',
    kind: null,
    version: 1,
    source: 'library',
    layout: { kind: 'codex' },
    rows,
    runFacing: null,
    sheetUrl: 'purrlocke://localhost/sheet/l_cat?v=1',
    thumbUrl: '',
    dir: '/pets/cat',
    added: 0,
    ...over,
  };
}

let sheetPixels: Uint8ClampedArray | null = null;

/** RGBA of a Codex sheet whose every cell is opaque within x 46..145, y 8..199. */
export function syntheticSheetPixels(): Uint8ClampedArray {
  if (sheetPixels) return sheetPixels;
  const w = 8 * 192;
  const h = 9 * 208;
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) {
    const cy = y % 208;
    if (cy < ROW.top || cy >= ROW.bottom) continue;
    for (let x = 0; x < w; x++) {
      const cx = x % 192;
      if (cx >= ROW.left && cx < ROW.right) data[(y * w + x) * 4 + 3] = 255;
    }
  }
  sheetPixels = data;
  return data;
}

export interface TestWorld {
  page: PetPage;
  clock: ManualClock;
  bridge: FakeBridge;
  renderer: RecordingRenderer;
  sheets: { url: string; closed: boolean }[];
  /** the copies of the sheet's cells the page made, at their sizes */
  copies: { w: number; h: number; closed: boolean }[];
  reply: PetInitReply;
  /** resolves the pending sheet loads (they wait when `holdSheet` is set) */
  releaseSheets(): void;
}

export function makeWorld(over: Partial<PetInitReply> = {}, options: { holdSheet?: boolean; failSheet?: boolean; debug?: boolean } = {}): TestWorld {
  const clock = new ManualClock();
  const pet = over.pet ?? testPet();
  const reply: PetInitReply = {
    pet,
    instance: { scale: 0.5, lane: 'bottom', stay: false },
    settings: { wander: true, activity: 'normal', walkSpeed: 'normal', gravity: true, hoverCard: true, runFlipped: [] },
    displays: [{ x: 0, y: 0, w: 1920, h: 1080, wx: 0, wy: 0, ww: 1920, wh: 1040, scale: 1 }],
    x: 500,
    y: 940,
    paused: false,
    hidden: false,
    pen: null,
    needs: null,
    hat: null,
    quiet: false,
    saver: false,
    mover: false,
    ...over,
  };
  const bridge = new FakeBridge('pet-0a1b2c3d', {
    pet_init: () => reply,
    pet_ready: null,
    pet_set_frame: null,
    pet_set_interactive: null,
    pet_set_scale: null,
    pet_persist: null,
    pet_log: null,
    pet_hover: null,
    pet_care: null,
    pet_nudge: null,
    pet_collect: 0,
    pet_context_menu: null,
  });
  const renderer = new RecordingRenderer();
  const sheets: { url: string; closed: boolean }[] = [];
  const copies: { w: number; h: number; closed: boolean }[] = [];
  const held: (() => void)[] = [];
  const env: PageEnv = {
    bridge,
    now: () => clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    requestFrame: clock.requestFrame,
    cancelFrame: clock.cancelFrame,
    loadSheet: (url) =>
      new Promise<SheetImage>((resolve, reject) => {
        if (options.failSheet) return reject(new Error(`could not load ${url}: 404`));
        const record = { url, closed: false };
        sheets.push(record);
        const image = { width: 1536, height: 1872, close: () => (record.closed = true) } as unknown as SheetImage;
        if (options.holdSheet) held.push(() => resolve(image));
        else resolve(image);
      }),
    buildMasks: (_sheet, layout) => HitMasks.fromPixels(syntheticSheetPixels(), 1536, 1872, layout),
    copySheet: async (_sheet, layout, w, h) => {
      const record = { w, h, closed: false };
      copies.push(record);
      const cells = new Set(layout.cells);
      return {
        image: { width: w * 8, height: h * 9 } as unknown as CanvasImageSource,
        cellW: w,
        cellH: h,
        cellOrigin: (cell) => ({ sx: (cell % 8) * w, sy: Math.floor(cell / 8) * h }),
        covers: (list) => list.every((c) => cells.has(c)),
        close: () => (record.closed = true),
      };
    },
    renderer,
    seed: 7,
    random: () => 0.5,
    debug: !!options.debug,
  };
  return {
    page: new PetPage(env),
    copies,
    clock,
    bridge,
    renderer,
    sheets,
    reply,
    releaseSheets: () => held.splice(0).forEach((fn) => fn()),
  };
}

export const settle = () => new Promise((r) => setTimeout(r, 0));

export function commands(bridge: FakeBridge, name?: string) {
  return bridge.calls.filter((c) => !name || c.command === name);
}

export { buildSheetLayout };

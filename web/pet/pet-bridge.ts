// The pet page's side of its commands. Window moves go out one at a time and in
// order, coalesced while one is in flight; repeats are not sent; the scale and
// the position are saved after a quiet spell.
import type { ChannelHandle } from '@shared/bridge';
import type { Lane } from './world';

export interface Frame {
  x: number;
  y: number;
  w?: number;
  h?: number;
  /** The pet's scale a new size is drawn at: the back end holds it at once, before saveScale saves it. */
  scale?: number;
}

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface BridgeTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export type LogLevel = 'error' | 'info';

export const SCALE_SAVE_MS = 400;
export const PERSIST_MS = 800;

export class PetBridge {
  private inflight = false;
  private ops: Frame[] = [];
  private sent: Frame | null = null;
  private interactive: boolean | null = null;
  private scaleTimer: unknown = null;
  private persistTimer: unknown = null;

  constructor(
    private readonly call: Invoke,
    private readonly timers: BridgeTimers,
  ) {}

  init(channel: ChannelHandle): Promise<unknown> {
    return this.call('pet_init', { channel });
  }

  ready(): Promise<unknown> {
    return this.call('pet_ready');
  }

  frame(next: Frame): void {
    const last = this.ops.length ? this.ops[this.ops.length - 1] : null;
    const f: Frame = { ...next };
    if (last && last.w !== undefined && f.w === undefined) {
      f.w = last.w;
      f.h = last.h;
      f.scale = last.scale;
    }
    if (f.w === undefined && this.sent && f.x === this.sent.x && f.y === this.sent.y) {
      if (last) this.ops.pop();
      return;
    }
    if (last) this.ops[this.ops.length - 1] = f;
    else this.ops.push(f);
    this.pump();
  }

  private pump(): void {
    if (this.inflight || !this.ops.length) return;
    const f = this.ops.shift()!;
    this.inflight = true;
    this.sent = f;
    const args: Record<string, unknown> = { x: f.x, y: f.y };
    if (f.w !== undefined && f.h !== undefined) {
      args.w = f.w;
      args.h = f.h;
      if (f.scale !== undefined) args.scale = f.scale;
    }
    this.call('pet_set_frame', args).then(this.frameDone, this.frameFailed);
  }

  // Bound once: a walking pet sends a move on every animation frame.
  private readonly frameDone = (): void => {
    this.inflight = false;
    this.pump();
  };

  private readonly frameFailed = (e: unknown): void => {
    this.sent = null;
    this.log('error', `pet_set_frame failed: ${errorText(e)}`);
    this.frameDone();
  };

  setInteractive(interactive: boolean): void {
    if (interactive === this.interactive) return;
    this.interactive = interactive;
    this.call('pet_set_interactive', { interactive }).catch((e: unknown) => console.warn('pet_set_interactive', e));
  }

  saveScale(scale: number): void {
    if (this.scaleTimer !== null) this.timers.clear(this.scaleTimer);
    this.scaleTimer = this.timers.set(() => {
      this.scaleTimer = null;
      void this.call('pet_set_scale', { scale });
    }, SCALE_SAVE_MS);
  }

  persist(x: number, y: number, lane: Lane): void {
    if (this.persistTimer !== null) this.timers.clear(this.persistTimer);
    this.persistTimer = this.timers.set(() => {
      this.persistTimer = null;
      void this.call('pet_persist', { x, y, lane });
    }, PERSIST_MS);
  }

  hover(on: boolean): void {
    this.call('pet_hover', { on }).catch((e: unknown) => this.log('error', `pet_hover: ${errorText(e)}`));
  }

  care(action: 'petted' | 'wake'): void {
    this.call('pet_care', { action }).catch((e: unknown) => this.log('error', `pet_care: ${errorText(e)}`));
  }

  /** The gold collected; 0 when the call fails. */
  collect(): Promise<number> {
    return this.call('pet_collect').then(
      (amount) => (typeof amount === 'number' && Number.isFinite(amount) ? amount : 0),
      () => 0,
    );
  }

  nudge(): void {
    this.call('pet_nudge').catch((e: unknown) => this.log('error', `pet_nudge: ${errorText(e)}`));
  }

  contextMenu(): void {
    this.call('pet_context_menu').catch((e: unknown) => console.warn('pet_context_menu', e));
  }

  log(level: LogLevel, message: string): void {
    this.call('pet_log', { level, message }).catch(() => {});
  }
}

export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}

import { describe, expect, it, vi } from 'vitest';
import { PetBridge, type BridgeTimers } from './pet-bridge';

/** A command function whose calls stay open until the test settles them. */
function pendingCalls() {
  const calls: { command: string; args?: Record<string, unknown>; resolve: (v?: unknown) => void; reject: (e: Error) => void }[] = [];
  const invoke = (command: string, args?: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => calls.push({ command, args, resolve, reject }));
  return { calls, invoke };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function fakeTimers(): BridgeTimers & { run(): void; pending: number } {
  const queue = new Map<number, () => void>();
  let next = 1;
  return {
    set(fn) {
      queue.set(next, fn);
      return next++;
    },
    clear(h) {
      queue.delete(h as number);
    },
    run() {
      for (const [h, fn] of [...queue]) {
        queue.delete(h);
        fn();
      }
    },
    get pending() {
      return queue.size;
    },
  };
}

describe('window moves', () => {
  it('sends one move at a time, the later position replacing a waiting one', async () => {
    const { calls, invoke } = pendingCalls();
    const b = new PetBridge(invoke, fakeTimers());
    b.frame({ x: 1, y: 1 });
    b.frame({ x: 2, y: 2 });
    b.frame({ x: 3, y: 3 });
    expect(calls.map((c) => c.args)).toEqual([{ x: 1, y: 1 }]);
    calls[0].resolve();
    await flush();
    expect(calls.map((c) => c.args)).toEqual([{ x: 1, y: 1 }, { x: 3, y: 3 }]);
  });

  it('keeps a waiting size, and the scale it is drawn at, when a later move carries none', async () => {
    const { calls, invoke } = pendingCalls();
    const b = new PetBridge(invoke, fakeTimers());
    b.frame({ x: 1, y: 1 });
    b.frame({ x: 2, y: 2, w: 96, h: 139, scale: 0.5 });
    b.frame({ x: 5, y: 6 });
    calls[0].resolve();
    await flush();
    expect(calls[1].args).toEqual({ x: 5, y: 6, w: 96, h: 139, scale: 0.5 });
  });

  it('drops a repeat of the position last sent, with a move waiting before it', async () => {
    const { calls, invoke } = pendingCalls();
    const b = new PetBridge(invoke, fakeTimers());
    b.frame({ x: 1, y: 1 });
    b.frame({ x: 2, y: 2 });
    b.frame({ x: 1, y: 1 });
    calls[0].resolve();
    await flush();
    expect(calls).toHaveLength(1);
    b.frame({ x: 1, y: 1 });
    expect(calls).toHaveLength(1);
    // A size is always sent, even at the same place.
    b.frame({ x: 1, y: 1, w: 10, h: 10 });
    expect(calls).toHaveLength(2);
  });

  it('after a failed move sends the same position again and logs', async () => {
    const { calls, invoke } = pendingCalls();
    const b = new PetBridge(invoke, fakeTimers());
    b.frame({ x: 1, y: 1 });
    calls[0].reject(new Error('main loop gone'));
    await flush();
    expect(calls[1]).toMatchObject({ command: 'pet_log', args: { level: 'error', message: 'pet_set_frame failed: main loop gone' } });
    b.frame({ x: 1, y: 1 });
    expect(calls[2]).toMatchObject({ command: 'pet_set_frame', args: { x: 1, y: 1 } });
  });
});

describe('other calls', () => {
  it('sends click-through changes only', () => {
    const { calls, invoke } = pendingCalls();
    const b = new PetBridge(invoke, fakeTimers());
    b.setInteractive(false);
    b.setInteractive(false);
    b.setInteractive(true);
    expect(calls.map((c) => c.args)).toEqual([{ interactive: false }, { interactive: true }]);
  });

  it('saves the scale and position once changes stop', () => {
    const { calls, invoke } = pendingCalls();
    const timers = fakeTimers();
    const set = vi.spyOn(timers, 'set');
    const b = new PetBridge(invoke, timers);
    b.saveScale(0.6);
    b.saveScale(0.7);
    b.persist(10, 20, 'bottom');
    b.persist(11, 21, 'bottom');
    expect(timers.pending).toBe(2);
    expect(set.mock.calls.map((c) => c[1])).toEqual([400, 400, 800, 800]);
    timers.run();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ['pet_set_scale', { scale: 0.7 }],
      ['pet_persist', { x: 11, y: 21, lane: 'bottom' }],
    ]);
  });

  it('takes a failed or odd collect as no gold', async () => {
    const b = new PetBridge(() => Promise.reject(new Error('no')), fakeTimers());
    expect(await b.collect()).toBe(0);
    const c = new PetBridge(() => Promise.resolve(null), fakeTimers());
    expect(await c.collect()).toBe(0);
    const d = new PetBridge(() => Promise.resolve(42.5), fakeTimers());
    expect(await d.collect()).toBe(42.5);
  });

  it.each([
    ['hover', (b: PetBridge) => b.hover(true), 'pet_hover: boom'],
    ['care', (b: PetBridge) => b.care('petted'), 'pet_care: boom'],
    ['nudge', (b: PetBridge) => b.nudge(), 'pet_nudge: boom'],
  ])('logs a failed %s', async (_name, act, message) => {
    const seen: unknown[] = [];
    const b = new PetBridge((command, args) => {
      seen.push(args);
      return command === 'pet_log' ? Promise.resolve(null) : Promise.reject(new Error('boom'));
    }, fakeTimers());
    act(b);
    await flush();
    expect(seen).toContainEqual({ level: 'error', message });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '@shared/fake-bridge';
import { getLocaleInfo } from '@shared/locale';
import { createManagerApi } from './api';
import { report, runState, snapshot } from './fixtures';
import { readyDelayMs, readyWaitMs, startManager } from './startup';
import { createAppStore } from './store';

class FocusTarget extends EventTarget {}

function setup(answers: ConstructorParameters<typeof FakeBridge>[1] = {}) {
  const bridge = new FakeBridge('manager', {
    get_snapshot: snapshot({ locale: { tag: 'de-de', metric: true, fahrenheit: false } }),
    take_imports: [],
    manager_ready: null,
    rescan: null,
    ...answers,
  });
  const store = createAppStore(createManagerApi((c, a) => bridge.invoke(c, a)));
  const focus = new FocusTarget();
  const stop = startManager(store, createManagerApi((c, a) => bridge.invoke(c, a)), {
    listen: (e, h) => bridge.listen(e, h),
    focusTarget: focus as unknown as Window,
  });
  const commands = () => bridge.calls.map((c) => c.command);
  return { bridge, store, s: () => store.getState(), focus, stop, commands };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe('start-up handshake', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('listens before asking for the snapshot, then applies it and calls manager_ready 30 ms later', async () => {
    const events: string[] = [];
    const bridge = new FakeBridge('manager', { get_snapshot: snapshot(), take_imports: [], manager_ready: null });
    const listen = bridge.listen.bind(bridge);
    bridge.listen = (e, h) => {
      events.push(`listen ${e}`);
      return listen(e, h);
    };
    const invoke = bridge.invoke.bind(bridge);
    const api = createManagerApi((c, a) => {
      events.push(`call ${c}`);
      return invoke(c, a);
    });
    const store = createAppStore(api);
    startManager(store, api, { listen: bridge.listen, focusTarget: new FocusTarget() as unknown as Window });
    expect(events).toEqual([
      'listen library-changed',
      'listen instances-changed',
      'listen settings-changed',
      'listen care-changed',
      'listen run-state-changed',
      'listen update-changed',
      'listen warning',
      'listen import-pending',
      'listen open-tab',
      'call get_snapshot',
    ]);
    await flush();
    expect(store.getState().loaded).toBe(true);
    expect(events.slice(10)).toEqual(['call take_imports']);
    vi.advanceTimersByTime(readyDelayMs - 1);
    expect(events).not.toContain('call manager_ready');
    vi.advanceTimersByTime(1);
    expect(events.at(-1)).toBe('call manager_ready');
  });

  it('sets the locale from the snapshot and hands waiting imports to handleReport', async () => {
    const { s } = setup({ take_imports: [report({ imported: ['l_mochi'] }), report({ errors: [{ path: '/x/y.zip', message: 'Bad.' }] })] });
    await flush();
    expect(getLocaleInfo().tag).toBe('de-de');
    expect(s().toasts.map((t) => t.text)).toEqual(['Imported Mochi', 'y.zip: Bad.']);
  });

  it('keeps the outcome of handed-over imports after their toasts have gone', async () => {
    const { bridge, s } = setup({ take_imports: [report({ imported: ['l_mochi'] })] });
    await flush();
    bridge.answer('take_imports', [report({ errors: [{ path: '/home/u/Downloads/odd.zip', message: 'This file is not a pet.' }] })]);
    bridge.emit('import-pending', null);
    await flush();
    for (const toast of s().toasts) s().dismissToast(toast.id);
    expect(s().importLog.map(({ imported, errors }) => ({ imported, errors }))).toEqual([
      { imported: ['l_mochi'], errors: [] },
      { imported: [], errors: [{ file: 'odd.zip', message: 'This file is not a pet.' }] },
    ]);
  });

  it('does not wait for take_imports before manager_ready', async () => {
    const { commands } = setup({ take_imports: () => new Promise(() => {}) });
    await flush();
    vi.advanceTimersByTime(readyDelayMs);
    expect(commands()).toContain('manager_ready');
  });

  it.each([
    ['comes', true],
    ['is slow', false],
  ])("waits before manager_ready for what a tab's first look needs, until it %s", async (_, comes) => {
    const bridge = new FakeBridge('manager', { get_snapshot: snapshot(), take_imports: [], manager_ready: null });
    let done: () => void = () => {};
    const heroes = new Promise<void>((resolve) => (done = resolve));
    const api = createManagerApi((c, a) => bridge.invoke(c, a));
    startManager(createAppStore(api), api, {
      listen: (e, h) => bridge.listen(e, h),
      focusTarget: new FocusTarget() as unknown as Window,
      readyWaits: [() => undefined, () => heroes],
    });
    const ready = () => bridge.calls.some((c) => c.command === 'manager_ready');
    await flush();
    vi.advanceTimersByTime(readyDelayMs);
    expect(ready()).toBe(false);
    if (comes) done();
    else vi.advanceTimersByTime(readyWaitMs - readyDelayMs);
    await flush();
    vi.advanceTimersByTime(readyDelayMs - 1);
    expect(ready()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(ready()).toBe(true);
  });

  it('a failing snapshot still shows the window, tells why, and retries on focus', async () => {
    let fail = true;
    const { s, focus, commands } = setup({
      get_snapshot: () => (fail ? new Error('Purrlocke could not read its state.') : snapshot()),
    });
    await flush();
    vi.advanceTimersByTime(readyDelayMs);
    expect(commands()).toEqual(['get_snapshot', 'manager_ready']);
    expect(s()).toMatchObject({ loaded: false, loadError: 'Purrlocke could not read its state.' });
    fail = false;
    focus.dispatchEvent(new Event('focus'));
    await flush();
    expect(s()).toMatchObject({ loaded: true, loadError: null });
    vi.advanceTimersByTime(readyDelayMs);
    expect(commands().filter((c) => c === 'manager_ready')).toHaveLength(1);
  });

  it('rescans on every focus and ignores its failure', async () => {
    const { focus, commands } = setup({ rescan: new Error('not available yet') });
    await flush();
    focus.dispatchEvent(new Event('focus'));
    focus.dispatchEvent(new Event('focus'));
    await flush();
    expect(commands().filter((c) => c === 'rescan')).toHaveLength(2);
    expect(commands().filter((c) => c === 'get_snapshot')).toHaveLength(1);
  });
});

describe('events', () => {
  it.each([
    ['library-changed', [{ key: 'x', displayName: 'X' }], 'pets'],
    ['instances-changed', [], 'instances'],
    ['settings-changed', { theme: 'dark' }, 'settings'],
    ['care-changed', { x: { food: 1, energy: 2, fun: 3, bond: 4, asleep: false } }, 'care'],
    ['run-state-changed', runState({ paused: true }), 'run'],
    ['update-changed', { state: 'ready', version: '0.2.0', notes: '' }, 'update'],
  ])('%s replaces its slice', async (event, payload, key) => {
    const { bridge, s } = setup();
    await flush();
    bridge.emit(event, payload);
    expect(s()[key as 'pets']).toEqual(payload);
  });

  it('a warning becomes an error toast, as the same failure asked for here; import-pending collects reports', async () => {
    const { bridge, s, commands } = setup();
    await flush();
    bridge.answer('take_imports', [report({ imported: ['a', 'b'] })]);
    bridge.emit('warning', 'Many pets are out.');
    bridge.emit('import-pending', null);
    await flush();
    expect(s().toasts.map((t) => [t.text, t.error])).toEqual([
      ['Many pets are out.', true],
      ['Imported 2 pets', false],
    ]);
    expect(commands().filter((c) => c === 'take_imports')).toHaveLength(2);
  });

  it('open-tab opens the tab and clears the pending tab with a snapshot whose answer is dropped', async () => {
    const { bridge, s, commands } = setup();
    await flush();
    bridge.answer('get_snapshot', snapshot({ tab: 'quest', notices: ['late'] }));
    bridge.emit('open-tab', 'stats');
    bridge.emit('open-tab', 'elsewhere');
    await flush();
    expect(s().tab).toBe('stats');
    expect(s().notices).toEqual([]);
    expect(s().toasts).toEqual([]);
    expect(commands().filter((c) => c === 'get_snapshot')).toHaveLength(3);
  });

  it('warnings held while no window or notification could show them come as error toasts, once each', async () => {
    const { bridge, s } = setup({ get_snapshot: snapshot({ warnings: ["Purrlocke couldn't open https://x.example/: no app on this computer opens it."] }) });
    await flush();
    // The snapshot an open-tab takes may carry one held meanwhile.
    bridge.answer('get_snapshot', snapshot({ tab: 'quest', warnings: ['That is a lot of pets.'] }));
    bridge.emit('open-tab', 'stats');
    await flush();
    expect(s().tab).toBe('stats');
    expect(s().toasts.map((t) => [t.text, t.error])).toEqual([
      ["Purrlocke couldn't open https://x.example/: no app on this computer opens it.", true],
      ['That is a lot of pets.', true],
    ]);
  });

  it('events before the snapshot are overwritten by it', async () => {
    const bridge = new FakeBridge('manager', { take_imports: [], manager_ready: null });
    let answer: (v: unknown) => void = () => {};
    bridge.answer('get_snapshot', () => new Promise((r) => (answer = r)));
    const api = createManagerApi((c, a) => bridge.invoke(c, a));
    const store = createAppStore(api);
    startManager(store, api, { listen: (e, h) => bridge.listen(e, h), focusTarget: new FocusTarget() as unknown as Window });
    bridge.emit('run-state-changed', runState({ hidden: true }));
    expect(store.getState()).toMatchObject({ loaded: false, run: { hidden: true } });
    answer(snapshot());
    await flush();
    expect(store.getState()).toMatchObject({ loaded: true, run: { hidden: false } });
  });

  it('stopping removes every listener and the focus handler', async () => {
    const { bridge, s, focus, stop, commands } = setup();
    await flush();
    stop();
    bridge.emit('warning', 'late');
    focus.dispatchEvent(new Event('focus'));
    expect(s().toasts).toEqual([]);
    expect(commands()).not.toContain('rescan');
  });
});

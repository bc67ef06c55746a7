// @vitest-environment jsdom
// The capture window's page: its hand-shake, keys, adding and closing.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { CapturePage } from './CapturePage';

const init = {
  theme: 'dark',
  water: { enabled: false, everyMin: 0, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'system', from: 540, to: 1260 },
  locale: { tag: 'en-GB', metric: true, fahrenheit: false },
};

const root = document.createElement('div');
document.body.append(root);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function show(answers: Record<string, unknown> = {}) {
  const bridge = new FakeBridge('capture', { capture_init: init, capture_hide: null, buddy_action: {}, notes_save: {}, ...answers });
  installBridge(bridge);
  act(() => render(h(CapturePage, null), root));
  await settle();
  return bridge;
}

const input = () => root.querySelector('input') as HTMLInputElement;
const chip = () => root.querySelector('.capture__chip')?.textContent ?? null;
const statusLine = () => root.querySelector('.capture__status, .capture__hint')!.textContent;
const calls = (bridge: FakeBridge, command: string) => bridge.calls.filter((c) => c.command === command);

function type(text: string) {
  const el = input();
  el.value = text;
  act(() => void el.dispatchEvent(new Event('input', { bubbles: true })));
}

function press(key: string, init: KeyboardEventInit = {}) {
  act(() => void input().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })));
}

describe('capture page', () => {
  it('asks for its context on load and on every show, and applies the theme', async () => {
    const bridge = await show();
    expect(calls(bridge, 'capture_init')).toHaveLength(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(input().maxLength).toBe(240);
    act(() => bridge.emit('capture-show', null));
    await settle();
    expect(calls(bridge, 'capture_init')).toHaveLength(2);
    expect(document.activeElement).toBe(input());
  });

  it('Tab walks the candidates both ways and Enter adds the current one', async () => {
    const bridge = await show();
    type('note: buy milk');
    expect(chip()).toBe('Note');
    press('Tab');
    expect(chip()).toBe('Task');
    press('Tab', { shiftKey: true });
    press('Tab', { shiftKey: true });
    expect(chip()).toBe('Task');
    press('Tab');
    press('Enter');
    await settle();
    expect(calls(bridge, 'notes_save').map((c) => c.args)).toEqual([{ id: null, text: 'buy milk' }]);
    expect(statusLine()).toBe('Added ✓');
    expect(input().value).toBe('');
    expect(calls(bridge, 'capture_hide')).toHaveLength(0);
    await settle(600);
    expect(calls(bridge, 'capture_hide')).toHaveLength(1);
    expect(statusLine()).toBe('Tab: next · Enter: add · Esc: close');
  });

  it('a refused entry shows the sentence and keeps the line', async () => {
    const bridge = await show({ buddy_action: new Error("That's a lot of tasks. Finish a few first.") });
    type('pay rent');
    expect(chip()).toBe('Task');
    press('Enter');
    await settle();
    expect(calls(bridge, 'buddy_action').map((c) => c.args)).toEqual([{ action: { type: 'todoAdd', text: 'pay rent' } }]);
    const status = root.querySelector('.capture__status--error') as HTMLElement;
    expect(status.textContent).toBe("That's a lot of tasks. Finish a few first.");
    expect(status.title).toBe(status.textContent);
    expect(input().value).toBe('pay rent');
    type('pay rent!');
    expect(statusLine()).toBe('Tab: next · Enter: add · Esc: close');
  });

  it('one submission at a time, and losing the focus meanwhile does not close', async () => {
    let answer!: (value: unknown) => void;
    const bridge = await show({ buddy_action: () => new Promise((resolve) => (answer = resolve)) });
    type('330 ml');
    expect(chip()).toBe('Water · 330 ml');
    press('Enter');
    press('Enter');
    act(() => void window.dispatchEvent(new Event('blur')));
    expect(calls(bridge, 'buddy_action')).toHaveLength(1);
    expect(calls(bridge, 'capture_hide')).toHaveLength(0);
    answer({});
    await settle();
    expect(statusLine()).toBe('Added ✓');
  });

  it('Escape and losing the focus close and reset', async () => {
    const bridge = await show();
    type('something');
    press('Tab');
    press('Escape');
    expect(input().value).toBe('');
    expect(calls(bridge, 'capture_hide')).toHaveLength(1);
    type('x');
    act(() => void window.dispatchEvent(new Event('blur')));
    expect(calls(bridge, 'capture_hide')).toHaveLength(2);
    expect(chip()).toBeNull();
  });

  it('without a context there are no candidates and Enter does nothing', async () => {
    const bridge = await show({ capture_init: new Error('not yet') });
    type('pay rent');
    expect(chip()).toBeNull();
    press('Enter');
    await settle();
    expect(calls(bridge, 'buddy_action')).toHaveLength(0);
  });
});

// @vitest-environment jsdom
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNow } from './ticker';

describe('useNow', () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_000_250 }));
  afterEach(() => vi.useRealTimers());

  it('redraws on the period marks while active and keeps its value while not', () => {
    const seen: number[] = [];
    const Probe = ({ active }: { active: boolean }) => {
      seen.push(useNow(active, 1000));
      return null;
    };
    const root = document.createElement('div');
    act(() => render(h(Probe, { active: true }), root));
    act(() => void vi.advanceTimersByTime(749));
    expect(seen.at(-1)).toBe(1_000_250);
    act(() => void vi.advanceTimersByTime(1));
    expect(seen.at(-1)).toBe(1_001_000);
    act(() => void vi.advanceTimersByTime(1000));
    expect(seen.at(-1)).toBe(1_002_000);

    act(() => render(h(Probe, { active: false }), root));
    const drawn = seen.length;
    act(() => void vi.advanceTimersByTime(5000));
    expect(seen.length).toBe(drawn);
    expect(seen.at(-1)).toBe(1_002_000);
    expect(vi.getTimerCount()).toBe(0);

    act(() => render(h(Probe, { active: true }), root));
    expect(seen.at(-1)).toBe(1_007_000);
    act(() => render(null, root));
    expect(vi.getTimerCount()).toBe(0);
  });
});

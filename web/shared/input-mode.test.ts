// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { trackInputMode } from './input-mode';

describe('input mode', () => {
  let stop: (() => void) | null = null;
  afterEach(() => stop?.());
  const mode = () => document.documentElement.dataset.input;
  const key = (k: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k }));
  const press = () => window.dispatchEvent(new Event('pointerdown'));

  it('follows the last device used, and a lone modifier changes nothing', () => {
    stop = trackInputMode();
    expect(mode()).toBeUndefined();
    key('ArrowRight');
    expect(mode()).toBe('keys');
    press();
    expect(mode()).toBe('pointer');
    key('Control');
    expect(mode()).toBe('pointer');
    key('Tab');
    expect(mode()).toBe('keys');
  });

  it('stops and forgets on request', () => {
    stop = trackInputMode();
    key('a');
    stop();
    stop = null;
    expect(mode()).toBeUndefined();
    key('a');
    expect(mode()).toBeUndefined();
  });
});

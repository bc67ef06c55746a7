import { describe, expect, it } from 'vitest';
import { installShortcuts, shortcutFor } from './shortcuts';

const key = (k: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  key: k,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('keyboard shortcuts', () => {
  it.each([
    ['Ctrl+Q', key('q', { ctrlKey: true }), 'quit'],
    ['Ctrl+Q with Caps Lock', key('Q', { ctrlKey: true }), 'quit'],
    ['Ctrl+W', key('w', { ctrlKey: true }), 'close'],
    ['Ctrl+,', key(',', { ctrlKey: true }), 'settings'],
    ['Ctrl+Shift+Q', key('Q', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+Alt+Q', key('q', { ctrlKey: true, altKey: true }), null],
    ['Ctrl+Meta+W', key('w', { ctrlKey: true, metaKey: true }), null],
    ['plain q', key('q'), null],
    ['Ctrl+E', key('e', { ctrlKey: true }), null],
  ])('%s', (_name, event, shortcut) => expect(shortcutFor(event)).toBe(shortcut));

  it('suppresses the default action of a match only, and does nothing on macOS', () => {
    const target = new EventTarget();
    const seen: string[] = [];
    installShortcuts(target as unknown as Window, (s) => seen.push(s), false);
    const quit = Object.assign(new Event('keydown', { cancelable: true }), key('q', { ctrlKey: true }));
    const other = Object.assign(new Event('keydown', { cancelable: true }), key('x', { ctrlKey: true }));
    target.dispatchEvent(quit);
    target.dispatchEvent(other);
    expect(seen).toEqual(['quit']);
    expect(quit.defaultPrevented).toBe(true);
    expect(other.defaultPrevented).toBe(false);

    const mac = new EventTarget();
    installShortcuts(mac as unknown as Window, (s) => seen.push(s), true);
    mac.dispatchEvent(Object.assign(new Event('keydown', { cancelable: true }), key('q', { ctrlKey: true })));
    expect(seen).toEqual(['quit']);
  });
});

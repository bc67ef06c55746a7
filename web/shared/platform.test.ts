import { describe, expect, it } from 'vitest';
import { detectPlatform, platformWords } from './platform';

describe('platform detection', () => {
  it.each([
    ['MacIntel', 'Mozilla/5.0 (Macintosh)', 'mac'],
    ['Win32', '', 'windows'],
    ['', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['', 'Mozilla/5.0 (X11; Windows)', 'windows'],
    ['', 'Mozilla/5.0 (X11; FreeBSD amd64)', 'linux'],
    ['', '', 'mac'],
    ['MacIntel', 'Windows', 'mac'],
  ])('platform %j with agent %j is %s', (platform, agent, id) => expect(detectPlatform(platform, agent)).toBe(id));

  it('names the Linux desktop in its own words', () => {
    expect(platformWords('linux')).toMatchObject({ systemWord: 'system', fileManagerName: 'file manager', hideHotkeyText: 'Shift+Ctrl+Alt+P' });
    expect(platformWords('mac').hideHotkeyAccelerator).toBe('Control+Alt+Super+P');
  });
});

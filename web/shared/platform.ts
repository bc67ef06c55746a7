// Platform words shared by the pages: chosen once when the module loads, from
// the browser's platform and user-agent strings.

export type PlatformId = 'mac' | 'windows' | 'linux';

export function detectPlatform(platform: string, userAgent: string): PlatformId {
  if (platform.startsWith('Mac')) return 'mac';
  if (platform.startsWith('Win') || userAgent.includes('Windows')) return 'windows';
  if (platform.startsWith('Linux') || userAgent.includes('X11') || userAgent.includes('Linux')) return 'linux';
  return 'mac';
}

export interface PlatformWords {
  osName: string;
  systemWord: string;
  deviceWord: string;
  fileManagerName: string;
  trayWord: string;
  hideHotkeyAccelerator: string;
  hideHotkeyText: string;
  captureHotkeyText: string;
}

const words: Record<PlatformId, PlatformWords> = {
  mac: {
    osName: 'macOS',
    systemWord: 'macOS',
    deviceWord: 'Mac',
    fileManagerName: 'Finder',
    trayWord: 'menu bar',
    hideHotkeyAccelerator: 'Control+Alt+Super+P',
    hideHotkeyText: '⌃⌥⌘P',
    captureHotkeyText: '⌃⌥⌘N',
  },
  windows: {
    osName: 'Windows',
    systemWord: 'Windows',
    deviceWord: 'PC',
    fileManagerName: 'File Explorer',
    trayWord: 'tray',
    hideHotkeyAccelerator: 'Control+Alt+Shift+P',
    hideHotkeyText: 'Ctrl+Alt+Shift+P',
    captureHotkeyText: 'Ctrl+Alt+Shift+N',
  },
  linux: {
    osName: 'Linux',
    systemWord: 'system',
    deviceWord: 'computer',
    fileManagerName: 'file manager',
    trayWord: 'tray',
    hideHotkeyAccelerator: 'Control+Alt+Shift+P',
    hideHotkeyText: 'Ctrl+Alt+Shift+P',
    captureHotkeyText: 'Ctrl+Alt+Shift+N',
  },
};

export function platformWords(id: PlatformId): PlatformWords {
  return words[id];
}

const nav: { platform?: string; userAgent?: string } | undefined =
  typeof navigator === 'undefined' ? undefined : navigator;

export const platformId: PlatformId = detectPlatform(nav?.platform ?? '', nav?.userAgent ?? '');
export const isMac = platformId === 'mac';
export const {
  osName,
  systemWord,
  deviceWord,
  fileManagerName,
  trayWord,
  hideHotkeyAccelerator,
  hideHotkeyText,
  captureHotkeyText,
} = words[platformId];

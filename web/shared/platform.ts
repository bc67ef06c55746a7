// Platform words shared by the pages: chosen once when the module loads, from
// the browser's platform and user-agent strings.
import { shortcutText } from './shortcut';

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
  captureHotkeyAccelerator: string;
  /** The two hotkeys as people read them (`shortcutText`). */
  hideHotkeyText: string;
  captureHotkeyText: string;
}

type Words = Omit<PlatformWords, 'hideHotkeyText' | 'captureHotkeyText'>;

const words: Record<PlatformId, Words> = {
  mac: {
    osName: 'macOS',
    systemWord: 'macOS',
    deviceWord: 'Mac',
    fileManagerName: 'Finder',
    trayWord: 'menu bar',
    hideHotkeyAccelerator: 'Control+Alt+Super+P',
    captureHotkeyAccelerator: 'Control+Alt+Super+N',
  },
  windows: {
    osName: 'Windows',
    systemWord: 'Windows',
    deviceWord: 'PC',
    fileManagerName: 'File Explorer',
    trayWord: 'tray',
    hideHotkeyAccelerator: 'Control+Alt+Shift+P',
    captureHotkeyAccelerator: 'Control+Alt+Shift+N',
  },
  linux: {
    osName: 'Linux',
    systemWord: 'system',
    deviceWord: 'computer',
    fileManagerName: 'file manager',
    trayWord: 'tray',
    hideHotkeyAccelerator: 'Control+Alt+Shift+P',
    captureHotkeyAccelerator: 'Control+Alt+Shift+N',
  },
};

export function platformWords(id: PlatformId): PlatformWords {
  const w = words[id];
  const mac = id === 'mac';
  return { ...w, hideHotkeyText: shortcutText(w.hideHotkeyAccelerator, mac), captureHotkeyText: shortcutText(w.captureHotkeyAccelerator, mac) };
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
  captureHotkeyAccelerator,
  hideHotkeyText,
  captureHotkeyText,
} = platformWords(platformId);

/** A key combination as this platform's pages write it. */
export const shortcutLabel = (accelerator: string): string => shortcutText(accelerator, isMac);

// The settings pages in list order, and the page list's keys.
import { deviceWord, trayWord } from '@shared/platform';
import type { PlatformFeatures } from './features';

export const settingsPageIds = ['general', 'tabs', 'pets', 'quest', 'shortcuts', 'privacy', 'system', 'codex'] as const;
export type SettingsPageId = (typeof settingsPageIds)[number];

export const settingsPageLabels: Record<SettingsPageId, string> = {
  general: 'General',
  tabs: 'Tabs',
  pets: 'Pets',
  quest: 'Quest',
  shortcuts: 'Shortcuts',
  privacy: 'Focus & privacy',
  system: 'System monitor',
  codex: 'Codex pets',
};

/** The privacy page's blurb names only the groups this platform shows, and crash reports only where they can be sent. */
export function privacyBlurb(features: Omit<PlatformFeatures, 'updates'>): string {
  const { captureExclusion, fullScreenDetection, callDetection, crashReports } = features;
  const choose = crashReports ? ', and choose whether crash reports are sent' : '';
  if (captureExclusion && fullScreenDetection && callDetection)
    return `Keep pets out of the way while you share your screen, take a call or work full screen${choose}.`;
  if (captureExclusion && !fullScreenDetection && !callDetection) return `Keep pets out of screen sharing and recordings${choose}.`;
  const ways = [
    captureExclusion && 'share your screen',
    callDetection && 'take a call',
    fullScreenDetection && 'work full screen',
  ].filter(Boolean) as string[];
  if (ways.length === 0) return crashReports ? 'Choose whether crash reports are sent.' : 'There is nothing to set here in this build of Purrlocke.';
  const joined = ways.length === 1 ? ways[0] : `${ways.slice(0, -1).join(', ')} or ${ways[ways.length - 1]}`;
  return `Keep pets out of the way while you ${joined}${choose}.`;
}

/**
 * The line under each page's title. Where the session offers no global
 * shortcuts, the Shortcuts page's line says so (`shortcutsUnavailable`, the
 * back end's sentence) instead of promising keys that work from any app.
 */
export function settingsPageBlurbs(
  features: Omit<PlatformFeatures, 'updates'>,
  shortcutsUnavailable: string | null = null,
): Record<SettingsPageId, string> {
  return {
    general: 'How Purrlocke looks, how it starts, and how it stays up to date.',
    tabs: 'Choose which tabs appear at the top of the window, and in what order. Drag a tab to move it, or right-click one in the tab bar.',
    pets: 'How pets move around your desktop, and what they need from you.',
    quest: 'Gold, levels and adventures for your pets.',
    shortcuts: shortcutsUnavailable ?? 'Keys that work from any app, even while Purrlocke is in the background.',
    privacy: privacyBlurb(features),
    system: `Readings from this ${deviceWord}, in the System tab and the ${trayWord}.`,
    codex: "Pets from Codex's pets folder join your library on their own.",
  };
}

export function resolveSettingsPage(id: string): SettingsPageId {
  return (settingsPageIds as readonly string[]).includes(id) ? (id as SettingsPageId) : 'general';
}

/** The page a key in the page list selects, wrapping at both ends; null for other keys. */
export function pageForKey(key: string, current: SettingsPageId): SettingsPageId | null {
  const n = settingsPageIds.length;
  const at = settingsPageIds.indexOf(current);
  switch (key) {
    case 'ArrowUp':
      return settingsPageIds[(at - 1 + n) % n];
    case 'ArrowDown':
      return settingsPageIds[(at + 1) % n];
    case 'Home':
      return settingsPageIds[0];
    case 'End':
      return settingsPageIds[n - 1];
  }
  return null;
}

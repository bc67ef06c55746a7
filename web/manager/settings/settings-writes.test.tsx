// @vitest-environment jsdom
// Every settings row writes the whole record with its change laid over it.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';

addPointerEventProperties();

// The pages read the platform when they load: this is the Linux build.
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let SettingsTab: typeof import('./SettingsTab').SettingsTab;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ SettingsTab } = await import('./SettingsTab'));
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

function show(page: string, settings: Settings) {
  const bridge = new FakeBridge('manager', { update_settings: null, rescan: null, show_hidden_codex: null });
  installBridge(bridge);
  // A back end that can do everything: every row shows.
  const desktop = { ...initialData().desktop, calls: true, fullScreen: true, captureExclusion: true, updates: 'self' as const, crashReports: true };
  appStore.setState({ ...initialData(), loaded: true, tab: 'settings', settingsPage: page, settings, desktop });
  act(() => render(h(SettingsTab, null), root));
  return bridge;
}

function control(name: string): HTMLElement {
  const byAria = root.querySelector<HTMLElement>(`input[aria-label="${name}"], button[aria-label="${name}"]`);
  if (byAria) return byAria;
  const label = Array.from(root.querySelectorAll('label')).find((l) => l.textContent?.trim() === name);
  const input = label?.querySelector('input');
  if (!input) throw new Error(`no control named ${name}`);
  return input;
}

const sysmonOn = { ...defaultSettings(), sysmon: { enabled: true, trayLine: false, refreshSecs: 2, temperature: 'system' } };
const all = ['pets', 'gallery', 'today', 'notes', 'stats', 'quest', 'system'];

describe('settings writes', () => {
  it.each<[string, string, Partial<Settings>, Settings?]>([
    ['general', 'Dark', { theme: 'dark' }],
    ['general', 'Launch at login', { launchAtLogin: true }],
    ['general', 'Save power on battery (and in Power Saver mode)', { energySaver: false }],
    ['general', 'Check for updates automatically', { autoUpdate: false }],
    ['pets', 'Wander around', { wander: false }],
    ['pets', 'Lively', { activity: 'lively' }],
    ['pets', 'Fast', { walkSpeed: 'fast' }],
    ['pets', 'Gravity', { gravity: false }],
    ['pets', 'Pets get hungry, tired and bored', { care: false }],
    ['pets', 'Demanding', { carePace: 'demanding' }],
    ['pets', 'Show a card when the cursor rests on a pet', { hoverCard: false }],
    ['quest', 'Quest mode', { quest: false }],
    ['quest', 'Sound effects', { questSound: false }],
    ['shortcuts', 'Hide or show pets', { hideHotkey: false }],
    ['shortcuts', 'Open Quick capture', { captureHotkey: false }],
    ['privacy', 'Hide pets from screen sharing and recordings', { hideFromCapture: true }],
    ['privacy', 'Stay quiet during calls', { quietCalls: false }],
    ['privacy', 'Hide pets during calls', { hideInCalls: true }],
    ['privacy', 'Hide pets in full-screen apps', { hideInFullScreen: false }],
    ['privacy', 'Send crash reports', { crashReports: false }],
    ['system', 'Show readings in the System tab', { sysmon: { enabled: true, trayLine: false, refreshSecs: 2, temperature: 'system' } }],
    ['system', 'Show a summary in the tray menu', { sysmon: { ...sysmonOn.sysmon, trayLine: true } }, sysmonOn],
    ['system', 'Fahrenheit', { sysmon: { ...sysmonOn.sysmon, temperature: 'fahrenheit' } }, sysmonOn],
    ['tabs', 'Show Gallery in the tab bar', { tabOrder: [], hiddenTabs: ['gallery'] }],
    ['tabs', 'Move Pets down', { tabOrder: ['gallery', 'pets', ...all.slice(2)], hiddenTabs: [] }],
  ])('%s: "%s" writes %j', (page, name, patch, start = defaultSettings()) => {
    const bridge = show(page, start);
    act(() => control(name).click());
    expect(bridge.calls).toEqual([{ command: 'update_settings', args: { settings: { ...start, ...patch } } }]);
    expect(appStore.getState().settings).toEqual({ ...start, ...patch });
  });

  it('quick edits each send the record as it stands after the last one', () => {
    const bridge = show('general', defaultSettings());
    act(() => control('Dark').click());
    act(() => control('Launch at login').click());
    expect(bridge.calls.map((c) => (c.args.settings as Settings).launchAtLogin)).toEqual([false, true]);
    expect((bridge.calls[1].args.settings as Settings).theme).toBe('dark');
  });

  it('the tab is empty while settings are not loaded', () => {
    installBridge(new FakeBridge('manager'));
    appStore.setState({ ...initialData(), tab: 'settings' });
    act(() => render(h(SettingsTab, null), root));
    expect(root.innerHTML).toBe('');
  });
});

describe('the Quest volume', () => {
  it('writes once on release and plays one preview at that volume', async () => {
    const { questSound } = await import('../seams');
    const played: string[] = [];
    questSound.engine = { enabled: false, volume: 1, preview: (clip) => played.push(clip) };
    try {
      const bridge = show('quest', { ...defaultSettings(), questVolume: 70 });
      const input = root.querySelector<HTMLInputElement>('input[type="range"]')!;
      for (const v of ['75', '80', '85']) {
        input.value = v;
        act(() => void input.dispatchEvent(new Event('input', { bubbles: true })));
      }
      expect(root.querySelector('.ase-slider')?.getAttribute('data-label')).toBe('85%');
      expect(bridge.calls).toEqual([]);
      act(() => void input.dispatchEvent(new Event('pointerup', { bubbles: true })));
      expect(bridge.calls.map((c) => (c.args.settings as Settings).questVolume)).toEqual([85]);
      expect(played).toEqual(['hit']);
      expect(questSound.engine).toMatchObject({ enabled: true, volume: 0.85 });
    } finally {
      questSound.engine = undefined;
    }
  });

  it('follows a stored value that changes under it', () => {
    show('quest', { ...defaultSettings(), questVolume: 70 });
    act(() => appStore.getState().setSettings({ ...defaultSettings(), questVolume: 30 }));
    expect(root.querySelector('.ase-slider')?.getAttribute('data-label')).toBe('30%');
  });
});

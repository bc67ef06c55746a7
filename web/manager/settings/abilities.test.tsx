// @vitest-environment jsdom
// The pages offer exactly what the back end says this copy can do: one row
// per combination of what the snapshot reports, checked on every page that
// names one of those abilities.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings, runState } from '../fixtures';
import { initialData } from '../store';
import { buddyView } from '../today/fixtures';
import type { DesktopOffer, ManagerSnapshot, UpdateStatus } from '../types';
// The rows the back end's own test checks its snapshot against, one per kind
// of session (tests/commands/session_offers_test.cpp).
import sessionOffers from './session-offers.json';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let SettingsTab: typeof import('./SettingsTab').SettingsTab;
let TasksPanel: typeof import('../today/panels').TasksPanel;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ SettingsTab } = await import('./SettingsTab'));
  ({ TasksPanel } = await import('../today/panels'));
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

interface Case {
  name: string;
  desktop: Partial<DesktopOffer>;
  update: UpdateStatus;
  shortcutsUnavailable: string | null;
  // What the Shortcuts page then says, as the shared table words it.
  shortcutsHeader?: string;
  shortcutBoxes?: string[];
}

const noShortcuts = 'This desktop offers no global shortcuts to X11 apps.';

const cases: Case[] = [
  {
    name: 'this X11 build with a key',
    desktop: { calls: true, fullScreen: true, captureExclusion: false, updates: 'self' },
    update: { state: 'idle' },
    shortcutsUnavailable: null,
  },
  {
    name: 'a keyless build in a Wayland session without global shortcuts',
    desktop: { calls: true, fullScreen: true, captureExclusion: false, updates: 'none' },
    update: { state: 'disabled' },
    shortcutsUnavailable: noShortcuts,
  },
  {
    name: 'a Debian package that sees no calls',
    desktop: { calls: false, fullScreen: true, captureExclusion: false, updates: 'package' },
    update: { state: 'idle' },
    shortcutsUnavailable: null,
  },
  {
    name: 'a Flatpak copy that can hide from captures',
    desktop: { calls: false, fullScreen: false, captureExclusion: true, updates: 'elsewhere' },
    update: { state: 'external', source: 'flatpak' },
    shortcutsUnavailable: null,
  },
  {
    name: 'a back end that does not tell',
    desktop: {},
    update: { state: 'idle' },
    shortcutsUnavailable: null,
  },
  {
    name: 'this X11 build with a key and a crash endpoint',
    desktop: { calls: true, fullScreen: true, captureExclusion: false, updates: 'self', crashReports: true },
    update: { state: 'idle' },
    shortcutsUnavailable: null,
  },
  {
    name: 'an X11 build with no crash endpoint',
    desktop: { calls: true, fullScreen: true, captureExclusion: false, updates: 'self', crashReports: false },
    update: { state: 'idle' },
    shortcutsUnavailable: null,
  },
  ...sessionOffers.map(
    (row): Case => ({
      name: `the snapshot of ${row.name}`,
      desktop: row.desktop as DesktopOffer,
      update: row.update as UpdateStatus,
      shortcutsUnavailable: row.shortcutsUnavailable,
      shortcutsHeader: row.shortcutsHeader,
      shortcutBoxes: row.shortcutBoxes,
    }),
  ),
];

// The page state as the snapshot leaves it.
function load(c: Case) {
  installBridge(new FakeBridge('manager', { update_settings: null }));
  const snapshot: ManagerSnapshot = {
    pets: [],
    instances: [],
    settings: defaultSettings(),
    codexDir: null,
    version: '1.0.0',
    gallery: { name: 'the pet gallery', origin: 'https://gallery.example' },
    tab: null,
    care: {},
    locale: { tag: '', metric: true, fahrenheit: false },
    notices: [],
    run: runState({ shortcutsUnavailable: c.shortcutsUnavailable }),
    update: c.update,
    desktop: c.desktop as DesktopOffer,
  };
  appStore.setState({ ...initialData(), loaded: true });
  appStore.getState().applySnapshot(snapshot);
}

function page(id: string) {
  act(() => appStore.setState({ tab: 'settings', settingsPage: id }));
  act(() => render(h(SettingsTab, null), root));
  const groups = Array.from(root.querySelectorAll('.settings-group')).map((g) => g.getAttribute('aria-label'));
  const toggles = Array.from(root.querySelectorAll<HTMLElement>('.settings-row--toggle')).map((row) => ({
    label: row.querySelector('label')?.textContent?.trim() ?? '',
    disabled: row.querySelector('input')?.disabled ?? false,
    checked: row.querySelector('input')?.checked ?? false,
    aside: row.querySelector('.settings-key, .settings-row__off')?.textContent ?? null,
  }));
  return {
    groups,
    toggles,
    head: root.querySelector('.settings-page__head .ase-note')?.textContent ?? '',
    text: root.textContent ?? '',
    keys: root.querySelectorAll('kbd.settings-key').length,
  };
}

describe.each(cases)('$name', (c) => {
  const can = { calls: false, fullScreen: false, fullScreenApps: 'none', captureExclusion: false, updates: 'none', ...c.desktop };

  it('Focus & privacy shows exactly the groups it can keep', () => {
    load(c);
    const { groups, text } = page('privacy');
    expect(groups).toEqual(
      [can.captureExclusion && 'Screen sharing', can.calls && 'Calls', can.fullScreen && 'Full screen', 'Crash reports'].filter(Boolean),
    );
    // Where only XWayland's windows are seen, the group says so.
    const xwaylandOnly = "In this Wayland session only full-screen apps running through XWayland hide the pets: Purrlocke can't see a Wayland app in full screen.";
    if (can.fullScreen) expect(text).toContain('Hide pets in full-screen apps');
    if (can.fullScreen && can.fullScreenApps === 'xwayland') expect(text).toContain(xwaylandOnly);
    else expect(text).not.toContain('XWayland');
    if (can.calls) {
      expect(text).toContain('Stay quiet during calls');
      expect(text).toContain('Purrlocke only checks whether an app is using the microphone; it never listens.');
      expect(text).toContain('No bubbles, notifications or chimes while the microphone is in use.');
    }
  });

  it('Focus & privacy has exactly the switches that act, crash reports only where they can be sent', () => {
    load(c);
    const { toggles, text } = page('privacy');
    const sends = c.desktop.crashReports ?? false;
    expect(toggles.map((t) => t.label)).toEqual(
      [
        can.captureExclusion && 'Hide pets from screen sharing and recordings',
        can.calls && 'Stay quiet during calls',
        can.calls && 'Hide pets during calls',
        can.fullScreen && 'Hide pets in full-screen apps',
        sends && 'Send crash reports',
      ].filter(Boolean),
    );
    expect(text.includes('choose whether crash reports are sent')).toBe(sends);
    expect(text.includes('If Purrlocke crashes, it sends where in its code the crash happened')).toBe(sends);
    expect(text.includes("This build of Purrlocke doesn't send crash reports.")).toBe(!sends);
  });

  it('Updates offers the automatic check only where checks run, and otherwise says what About says', () => {
    load(c);
    const { toggles, text } = page('general');
    const checks = can.updates === 'self' || can.updates === 'package';
    expect(toggles.some((t) => t.label === 'Check for updates automatically')).toBe(checks);
    if (can.updates === 'self') expect(text).toContain('downloads it in the background');
    if (can.updates === 'package') {
      expect(text).not.toContain('downloads it in the background');
      expect(text).toContain("your system's package manager installs it");
    }
    if (can.updates === 'none') expect(text).toContain("This build of Purrlocke doesn't update itself.");
    if (can.updates === 'elsewhere') expect(text).toContain('Purrlocke gets its updates from Flatpak, where you installed it.');
  });

  it('Shortcuts shows keys and live switches only where the session takes them, and says which holds', () => {
    load(c);
    const { toggles, keys, head, text } = page('shortcuts');
    const works = c.shortcutsUnavailable === null;
    expect(keys).toBe(works ? 2 : 0);
    // Both are on in the settings; a session without shortcuts shows them off.
    expect(toggles.map((t) => [t.disabled, t.checked])).toEqual([
      [!works, works],
      [!works, works],
    ]);
    const asides = toggles.map((t) => t.aside);
    expect(asides).toEqual(works ? ['Shift+Ctrl+Alt+P', 'Shift+Ctrl+Alt+N'] : ['Off in this session', 'Off in this session']);
    expect(head).toBe(works ? 'Keys that work from any app, even while Purrlocke is in the background.' : c.shortcutsUnavailable);
    // Said once, at the top, with nothing on the page promising otherwise.
    if (!works) expect(text.split(c.shortcutsUnavailable!).length).toBe(2);
    if (!works) expect(text).not.toContain('Keys that work from any app');
    if (c.shortcutsHeader !== undefined) expect(head).toBe(c.shortcutsHeader);
    if (c.shortcutBoxes !== undefined) expect(asides).toEqual(c.shortcutBoxes);
  });

  it('Today names the capture key only where it works', () => {
    load(c);
    act(() => render(h(TasksPanel, { view: buddyView(), act: async () => null }), root));
    const hint = root.querySelector('.today-muted')?.textContent;
    expect(hint).toBe(
      c.shortcutsUnavailable === null ? 'Nothing on the list. Add a task, or capture one with Shift+Ctrl+Alt+N.' : 'Nothing on the list. Add a task.',
    );
  });
});

describe('the capture key on Today', () => {
  it.each([
    ['turned off', { captureHotkey: false }, {}],
    ['not taken', {}, { captureHotkeyError: 'Another app holds it.' }],
  ])('is not named while it is %s', (_, settings, run) => {
    load(cases[0]);
    act(() =>
      appStore.setState({ settings: { ...defaultSettings(), ...settings }, run: runState(run) }),
    );
    act(() => render(h(TasksPanel, { view: buddyView(), act: async () => null }), root));
    expect(root.querySelector('.today-muted')?.textContent).toBe('Nothing on the list. Add a task.');
  });
});

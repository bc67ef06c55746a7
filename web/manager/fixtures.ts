// Sample back-end records for tests and the headless previews.
import type { ImportReport, ManagerSnapshot, PetView, RunState, Settings } from './types';

export function pet(key: string, displayName: string, extra: Partial<PetView> = {}): PetView {
  return {
    key,
    id: key.replace(/^[a-z]_/, ''),
    displayName,
    description: '',
    kind: 'pet',
    version: 1,
    source: 'library',
    layout: { kind: 'codex' },
    rows: Array.from({ length: 9 }, () => ({ frames: 6, top: 40, left: 50, bottom: 200, right: 142 })),
    runFacing: null,
    sheetUrl: `http://purrlocke.localhost/sheet/${key}?v=1`,
    thumbUrl: `http://purrlocke.localhost/thumb/${key}?v=1`,
    dir: `/home/user/.local/share/com.brackenwolde.purrlocke/pets/${key.slice(2)}`,
    added: 1_700_000_000,
    ...extra,
  };
}

export function defaultSettings(): Settings {
  return {
    theme: 'system',
    launchAtLogin: false,
    wander: true,
    activity: 'normal',
    walkSpeed: 'normal',
    gravity: true,
    showDockIcon: true,
    hiddenCodex: [],
    petScales: {},
    runFlipped: [],
    petLanes: {},
    collections: [],
    unsortedCollapsed: false,
    care: true,
    carePace: 'normal',
    hoverCard: true,
    quest: true,
    questSound: true,
    questVolume: 70,
    water: { enabled: false, goalMl: 2000, glassMl: 250, bottleMl: 500, everyMin: 60, from: 540, to: 1260 },
    morning: { enabled: false, time: 540, steps: [] },
    evening: { enabled: false, time: 1320, steps: [] },
    focus: { workMin: 25, breakMin: 5, longBreakMin: 15, longEvery: 4 },
    timers: {},
    sysmon: { enabled: false, trayLine: false, refreshSecs: 2, temperature: 'system' },
    hideFromCapture: false,
    hideInFullScreen: true,
    hideHotkey: true,
    captureHotkey: true,
    quietCalls: true,
    hideInCalls: false,
    breaks: { enabled: true, afterMin: 60 },
    rosterSort: 'name',
    rosterFilter: 'all',
    energySaver: true,
    tabOrder: [],
    hiddenTabs: [],
    autoUpdate: true,
    crashReports: true,
  };
}

export function runState(extra: Partial<RunState> = {}): RunState {
  return {
    paused: false,
    hidden: false,
    hotkeyError: null,
    captureHotkeyError: null,
    shortcutsUnavailable: null,
    saver: false,
    away: false,
    inCall: false,
    dndUntil: 0,
    idleSight: 'all',
    ...extra,
  };
}

export const threePets = [pet('l_biscuit', 'Biscuit'), pet('l_mochi', 'Mochi'), pet('c_pixel', 'Pixel', { source: 'codex' })];

export function snapshot(extra: Partial<ManagerSnapshot> = {}): ManagerSnapshot {
  return {
    pets: threePets,
    instances: [{ id: '1a2b3c4d', petKey: 'l_biscuit', scale: 0.5, x: 100, y: 600, stay: false, lane: 'bottom' }],
    settings: defaultSettings(),
    codexDir: '/home/user/.codex/pets',
    version: '0.1.0',
    gallery: { name: 'the pet gallery', origin: 'https://gallery.purrlocke.app' },
    tab: null,
    care: {},
    locale: { tag: 'en-US', metric: true, fahrenheit: false },
    notices: [],
    run: runState(),
    update: { state: 'idle' },
    // What this program's back end reports on X11 in a build with an update key and a crash endpoint.
    desktop: {
      notificationSettings: false,
      trayStatus: 'none',
      calls: true,
      fullScreen: true,
      fullScreenApps: 'all',
      captureExclusion: false,
      updates: 'self',
      crashReports: true,
    },
    ...extra,
  };
}

export function report(extra: Partial<ImportReport> = {}): ImportReport {
  return { imported: [], errors: [], conflicts: [], ...extra };
}

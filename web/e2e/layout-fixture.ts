// One manager with something in every tab, for the layout checks: a pet out
// with needs, a busy Today, twenty days of stats, a game, notes and a
// system sample.
import { defaultSettings, pet, snapshot } from '../manager/fixtures';
import { gameView, heroView, item } from '../manager/quest/fixtures';
import { dayRecord } from '../manager/stats/fixtures';
import type { DayRecord } from '../manager/stats/model';
import { sample } from '../manager/system/fixtures';
import { buddyView, focusSummary, stopwatch, timer, todo } from '../manager/today/fixtures';
import type { BuddyView } from '../manager/today/types';
import type { ManagerSnapshot, Settings } from '../manager/types';
import type { ShellConfig } from './harness';

/** 10 June 2025, 15:00 in Berlin. */
export const LAYOUT_START = new Date(2025, 5, 10, 15, 0, 0);
const t0 = LAYOUT_START.getTime() / 1000;

export function layoutSettings(theme: 'light' | 'dark'): Settings {
  return {
    ...defaultSettings(),
    theme,
    water: { enabled: true, everyMin: 45, goalMl: 2000, glassMl: 250, bottleMl: 500, unit: 'liters', from: 540, to: 1260 },
    morning: { enabled: true, time: 480, steps: ['Big glass of water', 'Stretch', 'Plan the day'] },
    evening: { enabled: true, time: 1320, steps: ['Tidy the desk'] },
    sysmon: { enabled: true, trayLine: false, refreshSecs: 2, temperature: 'system' },
  };
}

export function layoutBuddy(): BuddyView {
  return buddyView({
    water: { ml: 750, drinks: [{ id: 1, at: t0 - 7200, ml: 500 }, { id: 2, at: t0 - 1800, ml: 250 }], next: t0 + 1200, paceMl: 1250, everyMin: 45 },
    reminders: [
      { id: 1, text: 'Call the dentist', dueAt: t0 - 60 },
      { id: 2, text: 'Water the plants', dueAt: t0 + 3600 },
    ],
    todos: [todo(1, 'Write the report', { focusSecs: 3000, focusRounds: 2 }), todo(2, 'Answer mail'), todo(3, 'Book train', { done: true, doneAt: t0 - 600 })],
    morning: { steps: [{ label: 'Big glass of water', done: true }, { label: 'Stretch', done: false }, { label: 'Plan the day', done: false }], finished: false, due: true },
    evening: { steps: [{ label: 'Tidy the desk', done: false }], finished: false, due: false },
    focus: focusSummary({ rounds: 3, minutes: 75 }),
    timers: [timer(1, { label: 'Tea', secs: 300, endsAt: t0 + 125, left: 0 })],
    stopwatch: stopwatch(),
    atComputer: { since: t0 - 40 * 60, breakAfterMin: 60 },
  });
}

const dayKey = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

export function layoutStats(): DayRecord[] {
  const out: DayRecord[] = [];
  for (let i = 29; i >= 0; i--) {
    const d = new Date(2025, 5, 10 - i, 12);
    const n = 30 - i;
    out.push(
      dayRecord(dayKey(d), {
        focusRounds: n % 5,
        focusMinutes: (n % 5) * 25,
        waterMl: 800 + ((n * 370) % 1000),
        waterGoalMl: 2000,
        morning: n % 3 === 0 ? null : n % 2 === 0,
        evening: n % 5 !== 0,
        remindersDone: n % 3,
        tasksDone: i === 0 ? 1 : n % 3,
        tasks: i === 0 ? [{ id: 11, text: 'Send the invoice to the printers before noon', done: true, focusSecs: 1800, focusRounds: 1, doneAt: t0 - 3600 }] : [],
      }),
    );
  }
  return out;
}

export function layoutGame() {
  return gameView({
    gold: 1500,
    income: 12,
    idleRate: 36,
    idleNext: 41.2,
    heroes: {
      l_biscuit: heroView({ level: 40, tier: 1, cap: 40, evolveCost: 90000, hat: 'flower', gear: { ...heroView().gear, weapon: item({ id: 7, rarity: 'rare', base: 37, ilvl: 3 }) } }),
      l_mochi: heroView({ level: 3, perks: [0, 0, 0, 0] }),
      c_pixel: heroView({ level: 1 }),
    },
    party: ['l_biscuit', 'l_mochi'],
    cleared: 3,
    record: 3,
    hats: ['flower'],
    account: { level: 3, xp: 70, into: 5, next: 55, bonus: 0.005 },
    bag: [
      { item: item({ id: 11, slot: 'ring', rarity: 'epic', effect: 'burn', ilvl: 3 }), sell: 120 },
      { item: item({ id: 12, slot: 'helmet', rarity: 'common', ilvl: 1 }), sell: 9 },
    ],
    shop: { offers: [{ item: item({ id: 20, slot: 'boots', rarity: 'uncommon', ilvl: 3 }), price: 800 }, null, null, null], refreshAt: 1_900_000_000, rerollCost: null },
    book: { goblin: 14, slime: 3 },
    bookBonus: 0.001,
    bounties: [
      { bounty: { id: 1, task: { type: 'wins' }, goal: 5, progress: 5, gold: 3, xp: 10, item: null }, gold: 120, done: true },
      { bounty: { id: 2, task: { type: 'kills', kind: 'slime' }, goal: 10, progress: 3, gold: 2, xp: 8, item: 'rare' }, gold: 80, done: false },
    ],
  });
}

export function layoutSample() {
  return sample({
    overview: { chip: 'AMD Ryzen 7 5800X 8-Core Processor', model: 'Purrlocke Mini', osName: 'Debian GNU/Linux', osVersion: '13 (6.12.38+deb13-amd64)', memoryBytes: 24 * 1024 ** 3, uptimeSecs: 3 * 86400 + 3_900 },
    disks: {
      volumes: [
        { name: '/dev/nvme0n1p2', mount: '/', total: 24 * 1024 ** 3, available: 22.5 * 1024 ** 3, startup: true },
        { name: '/dev/sda1', mount: '/home', total: 512 * 1024 ** 3, available: 100 * 1024 ** 3, startup: false },
      ],
      readRate: 1024 * 1024,
      writeRate: 2048,
    },
    network: { rxRate: 12000, txRate: 3000, rxTotal: 1e9, txTotal: 2e8, interface: 'eth0', ipv4: '192.168.1.20' },
  });
}

export function layoutSnapshot(theme: 'light' | 'dark', tab: string): ManagerSnapshot {
  return snapshot({
    pets: [pet('l_biscuit', 'Biscuit'), pet('l_mochi', 'Mochi'), pet('c_pixel', 'Pixel', { source: 'codex' })],
    instances: [{ id: '1a2b3c4d', petKey: 'l_biscuit', scale: 0.5, x: 100, y: 600, stay: false, lane: 'bottom' }],
    care: { l_biscuit: { food: 64, energy: 22, fun: 81, bond: 45, asleep: false } },
    settings: layoutSettings(theme),
    tab,
  });
}

const noteTime = t0 - 3600;

export function layoutShell(theme: 'light' | 'dark', tab: string): ShellConfig {
  return {
    answers: {
      get_snapshot: layoutSnapshot(theme, tab),
      take_imports: [],
      manager_ready: null,
      update_settings: null,
      app_action: null,
      rescan: null,
      buddy_view: layoutBuddy(),
      buddy_action: layoutBuddy(),
      buddy_stats: layoutStats(),
      notes_list: [
        { id: 1, text: '# Groceries\n- milk\n- [x] eggs', created: noteTime - 9000, updated: noteTime },
        { id: 2, text: 'Call **Omber**\nabout the plan', created: noteTime - 4000, updated: noteTime - 600 },
      ],
      notes_save: { id: 77, text: '', created: t0, updated: t0 },
      game_view: layoutGame(),
      game_seen: layoutGame(),
      sysmon_sample: layoutSample(),
      gallery_browse: { pets: [], page: 1, totalPages: 1, total: 0 },
      update_check: null,
      open_external: null,
    },
  };
}

/** Each tab of the manager and what shows once it has drawn. */
export const managerTabs = [
  ['Pets', '.care-panel .needs-meter'],
  ['Gallery', '.gallery'],
  ['Today', '.today .clock-panel'],
  ['Notes', '.notes-tab'],
  ['Stats', '.chart svg'],
  ['Quest', '.quest-header'],
  ['System', '.sysmon-list'],
  ['Settings', '.settings'],
  ['About', '.about'],
] as const;

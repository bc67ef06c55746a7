// Records the manager page receives from the back end.
import type { LocaleInfo } from '@shared/locale';
import type { PetView } from '@shared/sheet';

export type Lane = 'bottom' | 'top';

export type { PetView } from '@shared/sheet';

/** A named group of pets in the roster; `pets` lists pet keys in the user's order. */
export interface Collection {
  id: string;
  name: string;
  collapsed: boolean;
  pets: string[];
}

export interface Instance {
  id: string;
  petKey: string;
  scale: number;
  x?: number | null;
  y?: number | null;
  stay: boolean;
  lane: Lane;
}

export interface Needs {
  food: number;
  energy: number;
  fun: number;
  bond: number;
  asleep: boolean;
}

export type Theme = 'system' | 'light' | 'dark';

/** The user's settings, replaced whole; nested records are kept as the back end sends them. */
export interface Settings {
  theme: Theme;
  launchAtLogin: boolean;
  wander: boolean;
  activity: 'calm' | 'normal' | 'lively';
  walkSpeed: 'slow' | 'normal' | 'fast';
  gravity: boolean;
  showDockIcon: boolean;
  hiddenCodex: string[];
  petScales: Record<string, number>;
  runFlipped: string[];
  petLanes: Record<string, Lane>;
  collections: Collection[];
  unsortedCollapsed: boolean;
  care: boolean;
  carePace: 'relaxed' | 'normal' | 'demanding';
  hoverCard: boolean;
  quest: boolean;
  questSound: boolean;
  questVolume: number;
  water: Record<string, unknown>;
  morning: Record<string, unknown>;
  evening: Record<string, unknown>;
  focus: Record<string, unknown>;
  timers: Record<string, unknown>;
  sysmon: Record<string, unknown>;
  hideFromCapture: boolean;
  hideInFullScreen: boolean;
  hideHotkey: boolean;
  captureHotkey: boolean;
  quietCalls: boolean;
  hideInCalls: boolean;
  breaks: Record<string, unknown>;
  rosterSort: 'name' | 'added' | 'out';
  rosterFilter: 'all' | 'out' | 'home';
  energySaver: boolean;
  tabOrder: string[];
  hiddenTabs: string[];
  autoUpdate: boolean;
  crashReports: boolean;
}

export interface RunState {
  paused: boolean;
  hidden: boolean;
  hotkeyError: string | null;
  captureHotkeyError: string | null;
  /** Why no global shortcut can work in this session; null when they can. */
  shortcutsUnavailable: string | null;
  saver: boolean;
  away: boolean;
  inCall: boolean;
  dndUntil: number;
  /**
   * Whose input tells that you are at the computer: every app's, only that
   * of apps running through XWayland (a Wayland session without the
   * desktop's idle monitor), or nobody's (time away isn't seen).
   */
  idleSight: 'all' | 'xwayland' | 'none';
}

export type UpdateStatus =
  | { state: 'idle' }
  | { state: 'checking' }
  | { state: 'upToDate'; checkedAt: number }
  | { state: 'downloading'; version: string; percent: number | null }
  | { state: 'ready'; version: string; notes: string }
  | { state: 'installing'; version: string }
  | { state: 'failed'; error: string; checkedAt: number }
  | { state: 'available'; version: string; notes: string | null }
  | { state: 'external'; source: string }
  | { state: 'disabled' }
  | { state: string; [key: string]: unknown };

export interface ImportConflict {
  path: string;
  id: string;
  displayName: string;
}

export interface ImportReport {
  imported: string[];
  errors: { path: string; message: string }[];
  conflicts: ImportConflict[];
}

export type ImportPolicy = 'ask' | 'replace' | 'keepboth';

/** The online gallery as the build names and addresses it (scheme and host, no trailing slash). */
export interface GalleryInfo {
  name: string;
  origin: string;
}

/** What this desktop offers that the page words itself after. */
export interface DesktopOffer {
  /** The desktop has a notification settings page to open. */
  notificationSettings: boolean;
  /** Where the tray shows the minutes left. */
  trayStatus: 'hover' | 'label' | 'none';
  /** The program notices another app recording from a microphone. */
  calls: boolean;
  /** The program notices a full-screen window in front. */
  fullScreen: boolean;
  /**
   * Whose full-screen windows it notices: every app's (an X11 session),
   * only those of apps running through XWayland (a Wayland session), none.
   */
  fullScreenApps: 'all' | 'xwayland' | 'none';
  /** The program can keep its windows out of screen captures. */
  captureExclusion: boolean;
  /** How this copy gets its updates. */
  updates: UpdateRoad;
  /** This copy has a crash-report endpoint to send reports to. */
  crashReports: boolean;
}

/**
 * `self`: checks, downloads and installs; `package`: checks, the system's
 * package manager installs; `elsewhere`: Flatpak or Snap bring them;
 * `none`: this build never checks.
 */
export type UpdateRoad = 'self' | 'package' | 'elsewhere' | 'none';

/** A pet folder that did not load: the key its pet has once it reads, the folder's own name, and the notice. */
export interface PetNotice {
  key: string;
  folder: string;
  source: PetView['source'];
  text: string;
}

export interface ManagerSnapshot {
  pets: PetView[];
  instances: Instance[];
  settings: Settings;
  codexDir: string | null;
  version: string;
  gallery: GalleryInfo;
  tab: string | null;
  care: Record<string, Needs>;
  locale: LocaleInfo;
  notices: string[];
  /** The last run's crash, told apart from the data notices. */
  crashNotice?: string | null;
  /** Pet folders the start could not load, each with a way to remove its pet. */
  petNotices?: PetNotice[];
  /** Warnings that came while the manager was closed and no notification could carry them; handed out once. */
  warnings?: string[];
  run: RunState;
  update: UpdateStatus;
  /** Absent from back ends that do not tell. */
  desktop?: DesktopOffer;
}

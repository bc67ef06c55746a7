// The manager page's one state store. Every action replaces the keys it
// changes with new values, so selectors see a new identity exactly when their
// slice changed.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { errorText, type ManagerApi } from './api';
import { firstVisibleTab, resolveTabLayout, resolveTabRequest, type TabId } from './tabs';
import type {
  DesktopOffer,
  ImportConflict,
  ImportReport,
  Instance,
  GalleryInfo,
  ManagerSnapshot,
  Needs,
  PetNotice,
  PetView,
  RunState,
  Settings,
  UpdateStatus,
} from './types';

export interface Toast {
  id: number;
  text: string;
  error: boolean;
}

export const infoToastMs = 3500;
export const errorToastMs = 7000;

export const initialRun: RunState = {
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
};

// Until the back end tells, nothing is offered that might not work.
export const initialDesktop: DesktopOffer = {
  notificationSettings: false,
  trayStatus: 'none',
  calls: false,
  fullScreen: false,
  fullScreenApps: 'none',
  captureExclusion: false,
  updates: 'none',
  crashReports: false,
};

export interface AppData {
  loaded: boolean;
  /** Why the start-up snapshot failed; shown in the main area until a retry succeeds. */
  loadError: string | null;
  pets: PetView[];
  instances: Instance[];
  settings: Settings | null;
  codexDir: string | null;
  version: string;
  gallery: GalleryInfo;
  tab: TabId;
  settingsPage: string;
  selected: string | null;
  checked: string[];
  anchor: string | null;
  toasts: Toast[];
  conflicts: ImportConflict[];
  care: Record<string, Needs>;
  notices: string[];
  /** The last run's crash, until dismissed with the notices. */
  crashNotice: string | null;
  /** Pet folders that did not load, until dismissed with the notices or removed. */
  petNotices: PetNotice[];
  run: RunState;
  update: UpdateStatus;
  desktop: DesktopOffer;
  heldGold: number | null;
  questHero: string | null;
  newNote: number;
  urlDialog: boolean;
  /** Outcomes of imports handed over from outside the page (a file given to a launch), newest last. */
  importLog: KeptImport[];
}

/** One kept import outcome: when it arrived and what it brought. */
export interface KeptImport {
  id: number;
  /** Unix milliseconds at which the page received it. */
  at: number;
  imported: string[];
  errors: { file: string; message: string }[];
}

/** How many import outcomes the Pets tab keeps. */
export const keptImports = 10;

export interface AppActions {
  applySnapshot(snapshot: ManagerSnapshot): void;
  setLoadError(text: string | null): void;
  setPets(pets: PetView[]): void;
  setInstances(list: Instance[]): void;
  /** Settings as the back end holds them (snapshot, `settings-changed`). */
  setSettings(settings: Settings): void;
  /** Lays `patch` over the settings at once and sends the whole record. */
  updateSettings(patch: Partial<Settings>): void;
  setCare(map: Record<string, Needs>): void;
  setRun(run: RunState): void;
  setUpdate(status: UpdateStatus): void;
  holdGold(amount: number | null): void;
  dismissNotices(): void;
  /** Forgets the notice of a pet folder once its pet is removed. */
  dropPetNotice(key: string): void;
  setTab(id: TabId): void;
  openSettings(page: string): void;
  openTab(id: unknown): void;
  select(key: string | null): void;
  setSelected(key: string | null): void;
  toggleCheck(key: string): void;
  checkRange(key: string, orderedKeys: readonly string[]): void;
  checkAll(keys: readonly string[]): void;
  clearChecked(): void;
  pruneChecked(keys: readonly string[]): void;
  openQuest(key: string): void;
  takeQuestHero(): string | null;
  toast(text: string, error?: boolean): void;
  dismissToast(id: number): void;
  handleReport(report: ImportReport, stay?: boolean): void;
  /** Keeps an import's outcome for the Pets tab's import report (imports handed over from outside). */
  keepImport(report: ImportReport, at?: number): void;
  dismissImports(): void;
  resolveConflict(): void;
  openUrlDialog(): void;
  closeUrlDialog(): void;
}

export type AppStore = AppData & AppActions;

export function initialData(): AppData {
  return {
    loaded: false,
    loadError: null,
    pets: [],
    instances: [],
    settings: null,
    codexDir: null,
    version: '',
    gallery: { name: 'the online gallery', origin: '' },
    tab: 'pets',
    settingsPage: 'general',
    selected: null,
    checked: [],
    anchor: null,
    toasts: [],
    conflicts: [],
    care: {},
    notices: [],
    crashNotice: null,
    petNotices: [],
    run: initialRun,
    update: { state: 'idle' },
    desktop: initialDesktop,
    heldGold: null,
    questHero: null,
    newNote: 0,
    urlDialog: false,
    importLog: [],
  };
}

// --- support functions ---------------------------------------------------------

export function keepSelection(selected: string | null, pets: readonly PetView[]): string | null {
  if (selected !== null && pets.some((p) => p.key === selected)) return selected;
  return pets[0]?.key ?? null;
}

/** The entries that are among `keys`; the very same list when nothing drops. */
export function pruneToKeys<T extends string>(list: T[], keys: Iterable<string>): T[] {
  if (list.length === 0) return list;
  const keep = new Set(keys);
  const kept = list.filter((item) => keep.has(item));
  return kept.length === list.length ? list : kept;
}

export function toggleMember<T>(list: readonly T[], item: T): T[] {
  return list.includes(item) ? list.filter((x) => x !== item) : [...list, item];
}

export function rangeBetween(list: readonly string[], anchor: string | null, key: string): string[] {
  const to = list.indexOf(key);
  const from = anchor === null ? -1 : list.indexOf(anchor);
  if (to < 0 || from < 0) return [key];
  return list.slice(Math.min(from, to), Math.max(from, to) + 1);
}

export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== '');
  return parts.length ? parts[parts.length - 1] : path;
}

// --- the store -----------------------------------------------------------------

export function createAppStore(api: ManagerApi): StoreApi<AppStore> {
  let toastCounter = 0;
  // The settings the back end last confirmed, and the latest optimistic write.
  let confirmed: Settings | null = null;
  let settingsWrite = 0;

  return createStore<AppStore>()((set, get) => ({
    ...initialData(),

    applySnapshot(snapshot) {
      const s = get();
      confirmed = snapshot.settings;
      let tab = s.tab;
      let newNote = s.newNote;
      if (snapshot.tab !== null && snapshot.tab !== undefined) {
        const request = resolveTabRequest(snapshot.tab);
        if (request) {
          tab = request.tab;
          if (request.newNote) newNote += 1;
        }
      } else {
        tab = firstVisibleTab(resolveTabLayout(snapshot.settings?.tabOrder, snapshot.settings?.hiddenTabs));
      }
      set({
        loaded: true,
        loadError: null,
        pets: snapshot.pets,
        instances: snapshot.instances,
        settings: snapshot.settings,
        codexDir: snapshot.codexDir,
        version: snapshot.version,
        gallery: snapshot.gallery,
        care: snapshot.care,
        notices: snapshot.notices,
        crashNotice: snapshot.crashNotice ?? null,
        petNotices: snapshot.petNotices ?? [],
        run: snapshot.run,
        update: snapshot.update,
        desktop: { ...initialDesktop, ...snapshot.desktop },
        tab,
        newNote,
        selected: keepSelection(s.selected, snapshot.pets),
        checked: pruneToKeys(s.checked, snapshot.pets.map((p) => p.key)),
      });
    },

    setLoadError: (text) => set({ loadError: text }),

    setPets(pets) {
      const s = get();
      set({
        pets,
        selected: keepSelection(s.selected, pets),
        checked: pruneToKeys(s.checked, pets.map((p) => p.key)),
      });
    },

    setInstances: (instances) => set({ instances }),

    setSettings(settings) {
      confirmed = settings;
      set({ settings });
    },

    updateSettings(patch) {
      const current = get().settings;
      if (!current) return;
      const next = { ...current, ...patch } as Settings;
      set({ settings: next });
      const write = ++settingsWrite;
      api.updateSettings(next).catch((error) => {
        get().toast(errorText(error), true);
        // A later write carries this one's change too and settles it.
        if (write === settingsWrite && confirmed) set({ settings: confirmed });
      });
    },

    setCare: (care) => set({ care }),
    setRun: (run) => set({ run }),
    setUpdate: (update) => set({ update }),
    holdGold: (heldGold) => set({ heldGold }),

    dismissNotices() {
      set({ notices: [], crashNotice: null, petNotices: [] });
      api.dismissNotices().catch(() => {});
    },

    dropPetNotice: (key) => set((s) => ({ petNotices: s.petNotices.filter((n) => n.key !== key) })),

    setTab: (tab) => set({ tab }),
    openSettings: (settingsPage) => set({ tab: 'settings', settingsPage }),

    openTab(id) {
      const request = resolveTabRequest(id);
      if (!request) return;
      set((s) => ({ tab: request.tab, newNote: request.newNote ? s.newNote + 1 : s.newNote }));
    },

    select: (key) => set({ selected: key, checked: key === null ? [] : [key], anchor: key }),
    setSelected: (selected) => set({ selected }),
    toggleCheck: (key) => set((s) => ({ selected: key, checked: toggleMember(s.checked, key), anchor: key })),

    checkRange(key, orderedKeys) {
      const s = get();
      const anchor = s.anchor ?? s.selected ?? key;
      set({ anchor, selected: key, checked: rangeBetween(orderedKeys, anchor, key) });
    },

    checkAll: (keys) => set({ checked: [...keys] }),
    clearChecked: () => set({ checked: [], anchor: null }),
    pruneChecked: (keys) => set((s) => ({ checked: pruneToKeys(s.checked, keys) })),

    openQuest: (key) => set({ questHero: key, tab: 'quest' }),

    takeQuestHero() {
      const hero = get().questHero;
      if (hero !== null) set({ questHero: null });
      return hero;
    },

    toast(text, error = false) {
      const id = ++toastCounter;
      set((s) => ({ toasts: [...s.toasts, { id, text, error }] }));
      setTimeout(() => get().dismissToast(id), error ? errorToastMs : infoToastMs);
    },

    dismissToast(id) {
      const toasts = get().toasts;
      if (toasts.some((t) => t.id === id)) set({ toasts: toasts.filter((t) => t.id !== id) });
    },

    handleReport(report, stay = false) {
      const imported = report.imported ?? [];
      if (imported.length > 0) {
        const s = get();
        const names = imported.map((key) => s.pets.find((p) => p.key === key)?.displayName ?? key);
        s.toast(names.length === 1 ? `Imported ${names[0]}` : `Imported ${names.length} pets`);
        set(stay ? { selected: imported[imported.length - 1] } : { selected: imported[imported.length - 1], tab: 'pets' });
      }
      for (const entry of report.errors ?? []) get().toast(`${fileNameOf(entry.path)}: ${entry.message}`, true);
      if (report.conflicts?.length) set((s) => ({ conflicts: [...s.conflicts, ...report.conflicts] }));
    },

    keepImport(report, at = Date.now()) {
      const imported = report.imported ?? [];
      const errors = (report.errors ?? []).map((e) => ({ file: fileNameOf(e.path), message: e.message }));
      if (imported.length === 0 && errors.length === 0) return;
      set((s) => {
        const id = (s.importLog[s.importLog.length - 1]?.id ?? 0) + 1;
        return { importLog: [...s.importLog, { id, at, imported, errors }].slice(-keptImports) };
      });
    },
    dismissImports: () => set({ importLog: [] }),

    resolveConflict: () => set((s) => ({ conflicts: s.conflicts.slice(1) })),
    openUrlDialog: () => set({ urlDialog: true }),
    closeUrlDialog: () => set({ urlDialog: false }),
  }));
}

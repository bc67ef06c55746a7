// The manager's start-up handshake: listen first, then ask for the snapshot,
// then tell the back end the page is ready so it shows the window.
import type { StoreApi } from 'zustand/vanilla';
import { listen as bridgeListen } from '@shared/bridge';
import { setLocaleInfo } from '@shared/locale';
import { errorText, type ManagerApi } from './api';
import { readyWaits as frameReadyWaits } from './seams';
import type { AppStore } from './store';
import type { Instance, ManagerSnapshot, Needs, PetView, RunState, Settings, UpdateStatus } from './types';

export const readyDelayMs = 30;
/** How long the window waits for what the tabs want to show in its first look. */
export const readyWaitMs = 600;

export interface StartupDeps {
  listen?: (event: string, handler: (payload: unknown) => void) => () => void;
  /** Where the window's focus events come from. */
  focusTarget?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  /** What the window waits for, once the snapshot is in, before it shows. */
  readyWaits?: readonly (() => Promise<unknown> | undefined)[];
}

/** Starts the handshake; returns the function that undoes the registrations. */
export function startManager(store: StoreApi<AppStore>, api: ManagerApi, deps: StartupDeps = {}): () => void {
  const listen = deps.listen ?? bridgeListen;
  const focusTarget = deps.focusTarget ?? window;
  const waits = deps.readyWaits ?? frameReadyWaits;
  const s = () => store.getState();

  // A warning is a failure the user did not see happen (an opener that
  // failed late, an action asked for from the tray): it shows as the same
  // failure asked for here does, an error toast. One the back end held while
  // no window or notification could show it appears as one that arrives
  // while the page is open.
  const warn = (text: string) => s().toast(text, true);
  const showHeldWarnings = (snapshot: ManagerSnapshot) => {
    if (stopped) return;
    for (const text of snapshot.warnings ?? []) warn(text);
  };

  const takeImports = () => {
    api
      .takeImports()
      .then((reports) => {
        for (const report of reports ?? []) {
          s().handleReport(report);
          // The toasts go in a few seconds; the Pets tab keeps what came in.
          s().keepImport(report);
        }
      })
      .catch(() => {});
  };

  const offs = [
    listen('library-changed', (p) => s().setPets(p as PetView[])),
    listen('instances-changed', (p) => s().setInstances(p as Instance[])),
    listen('settings-changed', (p) => s().setSettings(p as Settings)),
    listen('care-changed', (p) => s().setCare(p as Record<string, Needs>)),
    listen('run-state-changed', (p) => s().setRun(p as RunState)),
    listen('update-changed', (p) => s().setUpdate(p as UpdateStatus)),
    listen('warning', (p) => warn(String(p))),
    listen('import-pending', () => takeImports()),
    listen('open-tab', (p) => {
      s().openTab(p);
      // Takes the pending tab, and with it any warning held back meanwhile.
      api.snapshot().then(showHeldWarnings, () => {});
    }),
  ];

  let readyScheduled = false;
  let loading = false;
  let stopped = false;
  const timers: ReturnType<typeof setTimeout>[] = [];

  const scheduleReady = () => {
    if (readyScheduled) return;
    readyScheduled = true;
    timers.push(setTimeout(() => void api.ready().catch(() => {}), readyDelayMs));
  };

  // The window shows once the tabs have what their first look needs (the
  // heroes beside the pets), or after readyWaitMs if that is slow to come.
  const readyWhenWaited = () => {
    const pending = waits.map((wait) => wait()).filter((p): p is Promise<unknown> => p !== undefined);
    if (pending.length === 0) return scheduleReady();
    const limit = new Promise<void>((resolve) => timers.push(setTimeout(resolve, readyWaitMs)));
    void Promise.race([Promise.allSettled(pending), limit]).then(() => {
      if (!stopped) scheduleReady();
    });
  };

  const load = () => {
    loading = true;
    api.snapshot().then(
      (snapshot: ManagerSnapshot) => {
        loading = false;
        if (stopped) return;
        setLocaleInfo(snapshot.locale ?? { tag: '', metric: true, fahrenheit: false });
        s().applySnapshot(snapshot);
        showHeldWarnings(snapshot);
        takeImports();
        readyWhenWaited();
      },
      (error) => {
        loading = false;
        if (stopped) return;
        // The window still has to appear, so the user sees why it is empty.
        s().setLoadError(errorText(error));
        scheduleReady();
      },
    );
  };

  const onFocus = () => {
    api.rescan().catch(() => {});
    if (!s().loaded && !loading) load();
  };

  load();
  focusTarget.addEventListener('focus', onFocus);

  return () => {
    stopped = true;
    focusTarget.removeEventListener('focus', onFocus);
    for (const off of offs) off();
    for (const t of timers) clearTimeout(t);
  };
}


// The Today tab's ways to the buddy: the live view, the one action path and
// the settings path.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { listen } from '@shared/bridge';
import { errorText } from '../api';
import { api, appStore } from '../app-store';
import type { Settings } from '../types';
import type { Act, BuddyAction, BuddyView, Update } from './types';

/** The current buddy view: read once when mounted, then replaced by each `buddy-changed`. */
export function useBuddyView(): [BuddyView | null, (view: BuddyView | null) => void] {
  const [view, setView] = useState<BuddyView | null>(null);
  useEffect(() => {
    let live = true;
    let changed = false;
    const stop = listen<BuddyView>('buddy-changed', (payload) => {
      changed = true;
      setView(payload);
    });
    api
      .buddy()
      .then((answer) => {
        // An event that came while the call was under way is newer than its answer.
        if (live && !changed) setView(answer as BuddyView);
      })
      .catch(() => {});
    return () => {
      live = false;
      stop();
    };
  }, []);
  return [view, setView];
}

export async function runBuddyAction(action: BuddyAction, onView: (view: BuddyView) => void): Promise<BuddyView | null> {
  try {
    const view = (await api.buddyAction(action)) as BuddyView;
    onView(view);
    return view;
  } catch (error) {
    appStore.getState().toast(errorText(error), true);
    return null;
  }
}

export function useAct(setView: (view: BuddyView) => void): Act {
  return useCallback((action: BuddyAction) => runBuddyAction(action, setView), [setView]);
}

/** Settings changes from the Today tab: kept at once, sent whole, a failed send not reported. */
export const updateSettings: Update = (part) => {
  const current = appStore.getState().settings;
  if (!current) return;
  const next = { ...current, ...part } as Settings;
  appStore.setState({ settings: next });
  api.updateSettings(next).catch(() => {});
};

// The game view the Quest tab, the Pets tab and the gold chip share: loaded
// once with `game_view`, kept current by `game-changed` and by the replies of
// the game commands, never replaced by a view older than the one shown.
import { useEffect } from 'preact/hooks';
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { listen } from '@shared/bridge';
import { errorText } from '../api';
import type { GameView } from './types';

export interface GameStore {
  view: GameView | null;
  error: string | null;
  /** Takes a view unless the one shown is newer; answers whether it was taken. */
  accept(view: GameView | null | undefined): boolean;
  fail(error: string): void;
}

export function createGameStore(): StoreApi<GameStore> {
  return createStore<GameStore>((set, get) => ({
    view: null,
    error: null,
    accept(view) {
      if (!view || typeof view !== 'object') return false;
      const shown = get().view;
      if (shown && view.rev < shown.rev) return false;
      set({ view, error: null });
      return true;
    },
    fail(error) {
      set({ error });
    },
  }));
}

export const gameStore = createGameStore();

let started: Promise<void> | null = null;
let subscribed = false;

/** Loads the view once and listens for changes; later calls share the first. */
export function startGameView(load: () => Promise<unknown>, subscribe: typeof listen = listen): Promise<void> {
  if (started) return started;
  if (!subscribed)
    try {
      subscribe<GameView>('game-changed', (view) => gameStore.getState().accept(view));
      subscribed = true;
    } catch {
      // no bridge (a preview without a back end): the view just never changes
    }
  started = load().then(
    (view) => void gameStore.getState().accept(view as GameView),
    (error) => {
      started = null;
      gameStore.getState().fail(errorText(error));
    },
  );
  return started;
}

/** For tests: forget the loaded view and the subscription. */
export function resetGameView(): void {
  started = null;
  subscribed = false;
  gameStore.setState({ view: null, error: null });
}

export function useGameView(load: () => Promise<unknown>, enabled = true): GameView | null {
  const view = useStore(gameStore, (s) => s.view);
  useEffect(() => {
    if (enabled) void startGameView(load);
  }, [enabled]);
  return view;
}

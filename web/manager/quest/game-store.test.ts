import { afterEach, describe, expect, it, vi } from 'vitest';
import { gameView } from './fixtures';
import { createGameStore, gameStore, resetGameView, startGameView } from './game-store';
import type { GameView } from './types';

afterEach(() => resetGameView());

describe('the shared game view', () => {
  it('keeps the newest view: an older rev is ignored, an equal one taken', () => {
    const store = createGameStore();
    expect(store.getState().accept(gameView({ rev: 3, gold: 1 }))).toBe(true);
    expect(store.getState().accept(gameView({ rev: 2, gold: 2 }))).toBe(false);
    expect(store.getState().view?.gold).toBe(1);
    expect(store.getState().accept(gameView({ rev: 3, gold: 3 }))).toBe(true);
    expect(store.getState().accept(null)).toBe(false);
    expect(store.getState().view?.gold).toBe(3);
  });

  it('loads once, follows game-changed, and lets a failed load be tried again', async () => {
    const handlers: ((v: GameView) => void)[] = [];
    const subscribe = ((_: string, h: (v: GameView) => void) => (handlers.push(h), () => {})) as never;
    const failing = vi.fn(() => Promise.reject(new Error('Not available yet.')));
    await startGameView(failing, subscribe);
    expect(gameStore.getState().error).toBe('Not available yet.');
    const load = vi.fn(() => Promise.resolve(gameView({ rev: 5 })));
    await startGameView(load, subscribe);
    await startGameView(load, subscribe);
    expect(load).toHaveBeenCalledTimes(1);
    expect(handlers).toHaveLength(1);
    handlers[0](gameView({ rev: 4, gold: 9 }));
    expect(gameStore.getState().view?.rev).toBe(5);
    handlers[0](gameView({ rev: 6, gold: 9 }));
    expect(gameStore.getState().view?.gold).toBe(9);
  });
});

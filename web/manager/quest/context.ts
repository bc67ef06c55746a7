// What the Quest tab's parts share: the view, the pets, and the one way of
// sending a command (errors become toasts with the "denied" sound).
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { PetView } from '@shared/sheet';
import type { QuestAudio } from './audio';
import type { HeroBuild } from './heroes';
import type { ActResult, GameAction, GameView } from './types';

export interface QuestCtx {
  view: GameView;
  pets: PetView[];
  petByKey: Map<string, PetView>;
  gold: number;
  audio: QuestAudio;
  buildOf(key: string): HeroBuild | null;
  /** Runs a command; a failure shows its sentence and resolves to null. */
  send<T>(call: Promise<T>): Promise<T | null>;
  /** Sends a game action and tells its account level and unlocks. */
  act(action: GameAction): Promise<ActResult | null>;
  /** A hero got stronger from the sheet. */
  stronger(): void;
  celebrate(key: string, text: string): void;
  evolve(key: string, from: number, to: number): void;
}

export const QuestContext = createContext<QuestCtx | null>(null);

export function useQuest(): QuestCtx {
  const ctx = useContext(QuestContext);
  if (!ctx) throw new Error('outside the Quest tab');
  return ctx;
}

// Places in the frame that the feature tabs fill in: each tab's view, the
// status bar's focus and gold chips, and the import flow's overlay and dialogs.
import type { ComponentType } from 'preact';
import type { HeroTag } from '@shared/hero';
import type { TabId } from './tabs';

export const tabViews: Partial<Record<TabId, ComponentType>> = {};

export const frameParts: {
  focusChip?: ComponentType;
  goldChip?: ComponentType;
  dropOverlay?: ComponentType;
  conflictDialog?: ComponentType;
  urlDialog?: ComponentType;
} = {};

/** The Quest tab's sound engine, which the settings page's volume slider previews. */
export interface QuestSoundEngine {
  enabled: boolean;
  volume: number;
  preview(clip: string): void;
}

export const questSound: { engine?: QuestSoundEngine } = {};

/** The Quest view's heroes by pet key while the Quest is on (null otherwise); the Quest tab fills it in. */
export const questParts: { useHeroes?: () => Readonly<Record<string, HeroTag>> | null } = {};

/** Work a tab wants done before the manager window closes (pending saves); waited for, but briefly. */
export const closeGuards: (() => Promise<unknown>)[] = [];

/** Runs the close guards, waiting at most `limitMs` for them. */
export function runCloseGuards(limitMs = 1500): Promise<void> {
  const all = Promise.allSettled(closeGuards.map((guard) => guard())).then(() => undefined);
  return Promise.race([all, new Promise<void>((resolve) => setTimeout(resolve, limitMs))]);
}

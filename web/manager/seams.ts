// Places in the frame that the feature tabs fill in: each tab's view, the
// status bar's focus and gold chips, and the import flow's overlay and dialogs.
import type { ComponentType } from 'preact';
import type { HeroTag } from '@shared/hero';
import type { TabId } from './tabs';
import type { PetView } from './types';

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

/** The pet sheet's Care panel, given the pet and how many of it are out; the care area fills it in. */
export const petSheetParts: { carePanel?: ComponentType<{ pet: PetView; count: number }> } = {};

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

/**
 * What a tab wants in hand before the manager window first shows (started
 * once the snapshot is in; undefined when it wants nothing); waited for, but
 * briefly.
 */
export const readyWaits: (() => Promise<unknown> | undefined)[] = [];

/** Work a tab wants done before the manager window closes (pending saves); waited for, but briefly. */
export const closeGuards: (() => Promise<unknown>)[] = [];

/** A close waits until the page has had no key press or edit for this long (at most `inputWaitMs`). */
export const inputQuietMs = 200;
export const inputWaitMs = 400;

let lastInput = Number.NEGATIVE_INFINITY;

/**
 * Keeps the time of the page's last key press and edit. Keys typed just before
 * a close may still be on their way to the page (the engine hands them over
 * one at a time), so a close waits for the typing to rest.
 */
export function noteInputs(target: Pick<EventTarget, 'addEventListener'>): void {
  const note = (event: Event) => {
    // A shortcut (Ctrl+W, Ctrl+Q) changes nothing typed.
    const key = event as KeyboardEvent;
    if (event.type === 'keydown' && (key.ctrlKey || key.metaKey || key.altKey)) return;
    lastInput = Date.now();
  };
  for (const type of ['keydown', 'input']) target.addEventListener(type, note, true);
}

function typingRested(limitMs: number): Promise<void> {
  const began = Date.now();
  return new Promise((resolve) => {
    const check = () => {
      const now = Date.now();
      const rest = Math.min(lastInput + inputQuietMs - now, began + limitMs - now);
      if (rest <= 0) resolve();
      else setTimeout(check, rest);
    };
    check();
  });
}

/**
 * Once the typing has rested, takes the focus off the field being edited,
 * which commits it as leaving the window would, then runs the close guards;
 * waits at most `limitMs` in all.
 */
export async function runCloseGuards(limitMs = 1500): Promise<void> {
  const began = Date.now();
  await typingRested(Math.min(inputWaitMs, limitMs));
  const editing = typeof document === 'undefined' ? null : document.activeElement;
  if (editing && 'blur' in editing) (editing as HTMLElement).blur();
  const all = Promise.allSettled(closeGuards.map((guard) => guard())).then(() => undefined);
  const left = Math.max(0, began + limitMs - Date.now());
  await Promise.race([all, new Promise<void>((resolve) => setTimeout(resolve, left))]);
}

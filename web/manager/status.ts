// What the status bar's chips say and which native menus they open, derived
// from the store's values.
import type { MenuEntry } from '@shared/shell-ops';
import { shortcutText } from '@shared/shortcut';
import { nextDayBoundarySeconds } from '@shared/time';
import type { RunState, Settings } from './types';

export function runChipText(count: number, run: RunState): string {
  let text = count === 1 ? '1 on desktop' : `${count} on desktop`;
  if (run.hidden) text += ' · hidden';
  else if (run.paused) text += ' · paused';
  if (run.saver) text += ' · saving power';
  return text + ' ▾';
}

export function runChipHint(run: RunState): string {
  return run.saver
    ? 'Saving power: pets animate at 30 fps and Purrlocke checks the cursor less often.'
    : 'Pause, hide or send home the pets on the desktop';
}

export type DndMode = 'off' | 'tomorrow' | '1h';

export function dndMode(dndUntil: number, now: number): DndMode {
  if (dndUntil <= now) return 'off';
  if (dndUntil === nextDayBoundarySeconds(now)) return 'tomorrow';
  return '1h';
}

export function dndMenuItems(run: RunState, now: number): MenuEntry[] {
  const mode = dndMode(run.dndUntil, now);
  return [
    { kind: 'check', id: 'dnd-1h', text: 'For 1 hour', checked: mode === '1h' },
    { kind: 'check', id: 'dnd-tomorrow', text: 'Until tomorrow', checked: mode === 'tomorrow' },
    { kind: 'check', id: 'dnd-off', text: 'Off', checked: mode === 'off' },
  ];
}

export function petsMenuItems(
  run: RunState,
  settings: Pick<Settings, 'hideHotkey'> | null,
  outCount: number,
  now: number,
  opts: { mac: boolean; hideAccelerator: string },
): MenuEntry[] {
  const showHotkey = !!settings?.hideHotkey && run.hotkeyError === null && run.shortcutsUnavailable === null;
  const items: MenuEntry[] = [
    { kind: 'check', id: 'pause', text: 'Pause wandering', checked: run.paused },
    {
      kind: 'check',
      id: 'hide',
      text: 'Hide pets',
      checked: run.hidden,
      ...(showHotkey ? { accelerator: shortcutText(opts.hideAccelerator, opts.mac) } : {}),
    },
    { id: 'home', text: 'Send all home', enabled: outCount > 0 },
    { kind: 'submenu', id: 'dnd', text: 'Do Not Disturb', items: dndMenuItems(run, now) },
  ];
  if (!opts.mac) items.push({ kind: 'separator' }, { id: 'quit', text: 'Quit Purrlocke', accelerator: shortcutText('Control+Q', opts.mac) });
  return items;
}

/** The app action a pets-menu or Do Not Disturb choice runs. */
export function appActionFor(choice: string | null): string | null {
  switch (choice) {
    case 'pause':
    case 'hide':
    case 'quit':
    case 'dnd-1h':
    case 'dnd-tomorrow':
    case 'dnd-off':
      return choice;
    case 'home':
      return 'dismiss-all';
  }
  return null;
}

export const importMenuItems: MenuEntry[] = [
  { id: 'zip', text: 'Pet Zip, pet.json, Spritesheet or GIF…' },
  { id: 'folder', text: 'Pet Folder…' },
  { id: 'url', text: 'Import from URL…' },
  { kind: 'separator' },
  { id: 'rescan', text: 'Rescan ~/.codex/pets' },
  { id: 'codex', text: 'Open ~/.codex/pets' },
];

export type DndChipView = { icon: 'moon' | 'bell'; text: string } | null;

export function dndChipView(
  run: RunState,
  settings: Pick<Settings, 'quietCalls'> | null,
  clock: number,
  formatUntil: (seconds: number, now: number) => string,
): DndChipView {
  if (run.dndUntil > clock) return { icon: 'moon', text: `Do Not Disturb ${formatUntil(run.dndUntil, clock)}` };
  if (run.inCall && settings?.quietCalls) return { icon: 'bell', text: 'Quiet · in a call' };
  return null;
}

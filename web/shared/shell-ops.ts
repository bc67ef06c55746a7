// The shell's own page operations that the pages use besides the program's
// commands: native menus at the pointer and the manager's window operations.
// They travel over the same bridge as commands, under the names below.
import { invoke } from './bridge';

/** `accelerator` is shown as written: make it with `shortcutText`. */
export type MenuEntry =
  | { kind: 'separator' }
  | { kind?: 'action'; id: string; text: string; enabled?: boolean; accelerator?: string }
  | { kind: 'check'; id: string; text: string; checked: boolean; enabled?: boolean; accelerator?: string }
  | { kind: 'submenu'; id: string; text: string; enabled?: boolean; items: MenuEntry[] };

export const separator: MenuEntry = { kind: 'separator' };

export const shellOps = {
  popupMenu: 'menu:popup',
  closeWindow: 'window:close',
  startDragging: 'window:start-dragging',
} as const;

/** Pops up a native menu at the pointer; answers the chosen item's id, or null when none was chosen. */
export async function popupMenu(items: MenuEntry[]): Promise<string | null> {
  const chosen = await invoke<string | null>(shellOps.popupMenu, { items });
  return typeof chosen === 'string' ? chosen : null;
}

export function closeWindow(): Promise<unknown> {
  return invoke(shellOps.closeWindow);
}

export function startDragging(): Promise<unknown> {
  return invoke(shellOps.startDragging);
}

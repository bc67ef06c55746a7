import { isMac } from './platform';

/** Whether a right click on this target keeps the web view's own menu (text fields do, for cut, copy and paste). */
export function keepsOwnMenu(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return !!el?.closest('input, textarea, [contenteditable]:not([contenteditable="false"])');
}

/** Cancels the web view's own context menu everywhere but in text fields. */
export function suppressContextMenu(target: Window = window, mac = isMac): void {
  if (mac) return;
  target.addEventListener('contextmenu', (event) => {
    if (!keepsOwnMenu(event.target)) event.preventDefault();
  });
}

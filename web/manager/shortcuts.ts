// The frame's keyboard shortcuts: Ctrl+, (settings), Ctrl+W (close), Ctrl+Q (quit).

export type Shortcut = 'settings' | 'close' | 'quit';

type KeyLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

export function shortcutFor(event: KeyLike): Shortcut | null {
  if (!event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return null;
  switch (event.key.toLowerCase()) {
    case ',':
      return 'settings';
    case 'w':
      return 'close';
    case 'q':
      return 'quit';
  }
  return null;
}

export function installShortcuts(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  run: (shortcut: Shortcut) => void,
  mac: boolean,
): () => void {
  if (mac) return () => {};
  const onKey = (event: Event) => {
    const shortcut = shortcutFor(event as KeyboardEvent);
    if (!shortcut) return;
    event.preventDefault();
    run(shortcut);
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}

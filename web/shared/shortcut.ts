// Key combinations as the pages write them for people: the modifiers in the
// toolkit's order, the one GTK's own menus (the tray's among them) draw
// (Shift, Ctrl, Alt, Super; on a Mac ⌃⌥⇧⌘), then the key. Settings, menus
// and tooltips all write them through here.

const ORDER = ['shift', 'ctrl', 'alt', 'super'] as const;
const MAC_ORDER = ['ctrl', 'alt', 'shift', 'super'] as const;
type Modifier = (typeof ORDER)[number];

const NAMES: Record<Modifier, { plain: string; mac: string }> = {
  ctrl: { plain: 'Ctrl', mac: '⌃' },
  alt: { plain: 'Alt', mac: '⌥' },
  shift: { plain: 'Shift', mac: '⇧' },
  super: { plain: 'Super', mac: '⌘' },
};

function modifierOf(word: string, mac: boolean): Modifier | null {
  switch (word.toLowerCase()) {
    case 'ctrl':
    case 'control':
      return 'ctrl';
    case 'cmdorctrl':
    case 'commandorcontrol':
      return mac ? 'super' : 'ctrl';
    case 'alt':
    case 'option':
      return 'alt';
    case 'shift':
      return 'shift';
    case 'super':
    case 'meta':
    case 'cmd':
    case 'command':
      return 'super';
  }
  return null;
}

/**
 * "Control+Alt+Shift+P" (in any order, any case) → "Shift+Ctrl+Alt+P";
 * on a Mac "⌃⌥⇧P". "CmdOrCtrl" is Ctrl, or ⌘ on a Mac. A single-letter key
 * is written in capitals; text that names no modifiers passes through.
 */
export function shortcutText(accelerator: string, mac: boolean): string {
  const parts = accelerator.split('+');
  // "Ctrl++": the key is the plus sign itself.
  if (parts.length > 1 && parts[parts.length - 1] === '' && parts[parts.length - 2] === '') parts.splice(-2, 2, '+');
  const key = parts.pop() ?? '';
  const held = new Set<Modifier>();
  for (const word of parts) {
    const modifier = modifierOf(word.trim(), mac);
    if (!modifier) return accelerator;
    held.add(modifier);
  }
  const shownKey = key.length === 1 ? key.toUpperCase() : key;
  const modifiers = (mac ? MAC_ORDER : ORDER).filter((m) => held.has(m)).map((m) => NAMES[m][mac ? 'mac' : 'plain']);
  return mac ? `${modifiers.join('')}${shownKey}` : [...modifiers, shownKey].join('+');
}

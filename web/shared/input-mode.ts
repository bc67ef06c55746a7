// Which device the person last used: `data-input="keys"` on the root element
// after a key press, `"pointer"` after a press of the mouse or a touch. The
// theme shows the focus of checks and radios from it, since a web view may
// not count a radio reached with an arrow key as focused by the keyboard.

/** Keys that move nothing by themselves. */
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

export function trackInputMode(target: Window = window): () => void {
  const root = target.document.documentElement;
  const onKey = (event: KeyboardEvent) => {
    if (!MODIFIERS.has(event.key)) root.dataset.input = 'keys';
  };
  const onPointer = () => {
    root.dataset.input = 'pointer';
  };
  target.addEventListener('keydown', onKey, true);
  target.addEventListener('pointerdown', onPointer, true);
  return () => {
    target.removeEventListener('keydown', onKey, true);
    target.removeEventListener('pointerdown', onPointer, true);
    delete root.dataset.input;
  };
}

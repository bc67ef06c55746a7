// For component tests under jsdom: jsdom lacks the pointer events' on-
// properties, without which Preact cannot tell those events' names.
export function addPointerEventProperties(): void {
  for (const name of ['onpointerdown', 'onpointerup', 'onpointermove', 'onpointercancel', 'onpointerenter', 'onpointerleave']) {
    if (!(name in HTMLElement.prototype)) Object.defineProperty(HTMLElement.prototype, name, { value: null, writable: true });
  }
}

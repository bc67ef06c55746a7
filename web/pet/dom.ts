// The pointer, menu and wheel listeners of the page.
import type { PetPage } from './page';
import type { PointerInput } from './pointer';

export function attachInput(canvas: HTMLCanvasElement, page: PetPage): void {
  const input = (e: PointerEvent): PointerInput => ({
    screenX: e.screenX,
    screenY: e.screenY,
    x: e.offsetX,
    y: e.offsetY,
    button: e.button,
    t: performance.now(),
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (page.pointer.down(input(e))) {
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch {
        // the pointer may already be gone
      }
    }
  });
  canvas.addEventListener('pointermove', (e) => page.pointer.move(input(e)));
  canvas.addEventListener('pointerup', (e) => page.pointer.up(input(e)));
  canvas.addEventListener('pointercancel', () => page.pointer.cancel());
  canvas.addEventListener('lostpointercapture', () => page.pointer.cancel());
  window.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    page.contextMenu();
  });
  window.addEventListener(
    'wheel',
    (e) => {
      if (page.onWheel(e.deltaY, e.altKey || e.ctrlKey)) e.preventDefault();
    },
    { passive: false },
  );
}

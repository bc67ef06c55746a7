// The pet page: one canvas, one pet, its own loop.
import { bridge } from '@shared/bridge';
import { randomSeed } from '@shared/random';
import { copyCells, loadSheet } from '@shared/sheet-image';
import pixelFontUrl from '../theme/generated/PurrlockePixel.woff2?url';
import { loadPixelFont } from './font';
import { HitMasks } from './hit-masks';
import { PetPage } from './page';
import { errorText } from './pet-bridge';
import { PetRenderer } from './renderer';
import { attachInput } from './dom';

function log(level: 'error' | 'info', message: string): void {
  try {
    bridge()
      .invoke('pet_log', { level, message })
      .catch(() => {});
  } catch {
    console.error(message);
  }
}

window.addEventListener('error', (e) => log('error', `${e.message} at ${e.filename}:${e.lineno}`));
window.addEventListener('unhandledrejection', (e) => log('error', `unhandled: ${errorText(e.reason)}`));

void loadPixelFont(pixelFontUrl);

const canvas = document.getElementById('pet') as HTMLCanvasElement;
const page = new PetPage({
  bridge: bridge(),
  now: () => performance.now(),
  setTimer: (fn, ms) => window.setTimeout(fn, ms),
  clearTimer: (handle) => window.clearTimeout(handle),
  requestFrame: (fn) => window.requestAnimationFrame(() => fn()),
  cancelFrame: (handle) => window.cancelAnimationFrame(handle),
  // A bitmap of its own, let go of (closed) as soon as its cells are copied.
  loadSheet,
  buildMasks: (sheet, layout) => HitMasks.fromSheet(sheet as ImageBitmap, layout),
  copySheet: copyCells,
  renderer: new PetRenderer(canvas),
  seed: randomSeed(),
  random: () => Math.random(),
  debug: new URLSearchParams(location.search).has('debug'),
});
attachInput(canvas, page);
page.boot().catch((e: unknown) => log('error', `pet failed to start: ${errorText(e)}`));

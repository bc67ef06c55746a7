import { useLayoutEffect, useRef } from 'preact/hooks';
import { useApp } from './app-store';
import { movesOn, SPOT_STEP, stackPlace, type Box, type Obstacle } from './toast-place';

/** The stack keeps this far inside the tab's area (the right and bottom as the stack's usual corner). */
const INSET = { left: 8, top: 6, right: 12, bottom: 6 };
const RECHECK_MS = 200;
/** The narrower widths a stack may take, in px, where its own width finds no clear place. */
const NARROWER = [360, 300, 240, 200];

const CONTROLS =
  'button, a[href], input, select, textarea, summary, [role="button"], [role="tab"], [role="radio"], [role="checkbox"], [role="switch"], [role="slider"], [role="treeitem"], [role="option"], [role="menuitem"], [role="link"]';
const PICTURES = new Set(['IMG', 'CANVAS', 'VIDEO', 'svg']);

const cut = (a: Box, b: Box): Box => ({
  left: Math.max(a.left, b.left),
  top: Math.max(a.top, b.top),
  right: Math.min(a.right, b.right),
  bottom: Math.min(a.bottom, b.bottom),
});
const empty = (b: Box) => b.right - b.left < 1 || b.bottom - b.top < 1;

/**
 * What the page shows under `root` that must stay clear (controls, scroll
 * bars, and what a box names in `data-keep-clear`: "top bottom", a band of
 * its height as parts of it, or "words", the words inside it) and its
 * content (words, pictures), each as far as it can be seen: parts scrolled
 * or clipped away by a box around it do not count. The toasts themselves are
 * left out.
 */
function obstaclesIn(root: Element): Obstacle[] {
  const out: Obstacle[] = [];
  const keep = (box: Box) => {
    if (!empty(box)) out.push({ box, kind: 'clear' });
  };
  const walk = (el: Element, clip: Box, keptWords: boolean) => {
    if (el.classList.contains('toasts')) return;
    const style = getComputedStyle(el);
    if (style.display === 'none') return;
    const r = el.getBoundingClientRect();
    const shown = style.visibility !== 'hidden' && Number(style.opacity) > 0;
    const scrolls = style.overflowX !== 'visible' || style.overflowY !== 'visible';
    const kept = el.getAttribute('data-keep-clear');
    const words = keptWords || kept === 'words';
    if (shown && r.width > 0 && r.height > 0) {
      const box = cut(r, clip);
      if (el.matches(CONTROLS)) {
        keep(box);
        return; // a control covers what it holds
      }
      const band = kept?.split(' ').map(Number);
      if (band?.length === 2 && band.every(Number.isFinite)) {
        keep(cut({ left: r.left, right: r.right, top: r.top + band[0] * r.height, bottom: r.top + band[1] * r.height }, clip));
      }
      if (scrolls && el instanceof HTMLElement) {
        // Its scroll bars, just inside its right and bottom borders.
        const [bl, bt] = [el.clientLeft, el.clientTop];
        const [br, bb] = [parseFloat(style.borderRightWidth) || 0, parseFloat(style.borderBottomWidth) || 0];
        const barX = el.offsetWidth - el.clientWidth - bl - br;
        const barY = el.offsetHeight - el.clientHeight - bt - bb;
        if (barX >= 1) keep(cut({ left: r.right - br - barX, right: r.right - br, top: r.top + bt, bottom: r.bottom - bb }, clip));
        if (barY >= 1) keep(cut({ left: r.left + bl, right: r.right - br, top: r.bottom - bb - barY, bottom: r.bottom - bb }, clip));
      }
      const hasWords = Array.from(el.childNodes).some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== '');
      if (hasWords && words) keep(box);
      else if ((hasWords || PICTURES.has(el.tagName)) && !empty(box)) out.push({ box, kind: 'content' });
      if (PICTURES.has(el.tagName)) return;
    }
    const inner = scrolls ? cut(clip, r) : clip;
    for (const child of Array.from(el.children)) walk(child, inner, words);
  };
  walk(root, { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }, false);
  return out;
}

/**
 * Moves the stack to the spot of the tab's area that covers the least, at
 * the width that does; with `settled`, only when where it stands it covers
 * what must stay clear or leaves the area, or when a spot that covers much
 * less has come free.
 */
function place(stack: HTMLElement, settled: boolean): void {
  const body = document.querySelector('.app-body');
  if (!body) return;
  const b = body.getBoundingClientRect();
  const area = { left: b.left + INSET.left, top: b.top + INSET.top, right: b.right - INSET.right, bottom: b.bottom - INSET.bottom };
  const obstacles = obstaclesIn(document.body);
  const at = stack.getBoundingClientRect();
  const width = stack.style.width;
  // Measured where it has the whole width, as it would wrap anywhere in the
  // area: at its own width, then at each narrower one.
  Object.assign(stack.style, { left: '0px', top: '0px', right: 'auto', bottom: 'auto', width: '' });
  const own = stack.getBoundingClientRect();
  const widths = ['', ...NARROWER.filter((w) => w < own.width - SPOT_STEP).map((w) => `${w}px`)];
  const sizes = widths.map((w) => {
    stack.style.width = w;
    const r = stack.getBoundingClientRect();
    return { width: r.width, height: r.height };
  });
  const spot = stackPlace(area, sizes, obstacles);
  const size = sizes[spot.size];
  const best = { left: spot.left, top: spot.top, right: spot.left + size.width, bottom: spot.top + size.height };
  const inside = at.left >= area.left - 0.5 && at.right <= area.right + 0.5 && at.top >= area.top - 0.5 && at.bottom <= area.bottom + 0.5;
  const stay = settled && inside && !movesOn(at, best, obstacles);
  stack.style.width = stay ? width : widths[spot.size];
  const to = stay ? at : best;
  stack.style.left = `${to.left}px`;
  stack.style.top = `${to.top}px`;
}

export function Toasts() {
  const toasts = useApp((s) => s.toasts);
  const tab = useApp((s) => s.tab);
  const dismiss = useApp((s) => s.dismissToast);
  const ref = useRef<HTMLDivElement>(null);

  // Placed before they are drawn, and moved again only when what lies under
  // them changes (a scroll, a new part of the page) so that they would
  // cover what must stay clear, or much less would be covered elsewhere.
  useLayoutEffect(() => {
    const stack = ref.current;
    if (!stack || toasts.length === 0) return;
    place(stack, false);
    // A look at the page costs a few milliseconds: at once, but at most one
    // per RECHECK_MS.
    let pending: ReturnType<typeof setTimeout> | null = null;
    let last = performance.now();
    // A window that changes size has moved its corner: the next look places
    // the stack afresh (a window shown for a toast may still be growing).
    let fresh = false;
    const again = () => {
      pending ??= setTimeout(
        () => {
          pending = null;
          last = performance.now();
          place(stack, !fresh);
          fresh = false;
        },
        Math.max(0, last + RECHECK_MS - performance.now()),
      );
    };
    const resized = () => {
      fresh = true;
      again();
    };
    const watch = new MutationObserver(again);
    watch.observe(document.body, { childList: true, subtree: true, characterData: true, attributeFilter: ['data-keep-clear'] });
    window.addEventListener('resize', resized);
    document.addEventListener('scroll', again, { capture: true, passive: true });
    return () => {
      watch.disconnect();
      window.removeEventListener('resize', resized);
      document.removeEventListener('scroll', again, { capture: true });
      if (pending !== null) clearTimeout(pending);
    };
  }, [toasts, tab]);

  return (
    <div ref={ref} class="toasts" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} class={t.error ? 'ase-tooltip toast toast--error' : 'ase-tooltip toast'} onClick={() => dismiss(t.id)}>
          {t.text}
        </div>
      ))}
    </div>
  );
}

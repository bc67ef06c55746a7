// Layout checks run inside a page (each function is self-contained, for
// page.evaluate): each returns a list of faults, one sentence each, empty
// when the layout holds.

type Box = { left: number; top: number; right: number; bottom: number };

/**
 * Content that starts closer than `margin` px to the window's left or right
 * edge, or that runs under a scroll bar. Content is text, controls, pictures
 * and framed boxes inside `root`, as far as they can be seen: a part clipped
 * by a scroller or an ellipsis is not content.
 */
export function edgeFaults({ root, margin }: { root: string; margin: number }): string[] {
  const faults: string[] = [];
  const scope = document.querySelector(root);
  if (!scope) return [`${root} is missing`];
  const width = document.documentElement.clientWidth;
  const name = (el: Element) => {
    const cls = typeof el.className === 'string' && el.className ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
    return `${el.tagName.toLowerCase()}${cls}`;
  };
  const shown = (el: Element) => {
    const s = getComputedStyle(el);
    return s.visibility !== 'hidden' && s.display !== 'none' && Number(s.opacity) > 0;
  };
  const framed = (el: Element) => {
    const s = getComputedStyle(el);
    if (s.borderImageSource && s.borderImageSource !== 'none') return true;
    const bg = s.backgroundColor;
    if (bg && bg !== 'rgba(0, 0, 0, 0)' && bg !== 'transparent') return true;
    return ['Left', 'Right', 'Top', 'Bottom'].some(
      (side) => parseFloat(s.getPropertyValue(`border-${side.toLowerCase()}-width`)) > 0 && s.getPropertyValue(`border-${side.toLowerCase()}-style`) !== 'none',
    );
  };
  // `from` is the innermost element that may clip the box.
  const seen = (from: Element | null, box: Box, what: string): Box | null => {
    let b: Box = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    for (let a = from; a && a !== document.documentElement; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const r = a.getBoundingClientRect();
      const inner: Box = {
        left: r.left + a.clientLeft,
        top: r.top + a.clientTop,
        right: r.left + a.clientLeft + a.clientWidth,
        bottom: r.top + a.clientTop + a.clientHeight,
      };
      const bar = a.offsetWidth - a.clientWidth - a.clientLeft - parseFloat(s.borderRightWidth || '0');
      if (bar > 0 && b.right > inner.right + 0.5 && b.left < inner.right && b.top < inner.bottom && b.bottom > inner.top) {
        faults.push(`${what} runs under the scroll bar of ${name(a)} (${Math.round(b.right - inner.right)} px)`);
      }
      b = { left: Math.max(b.left, inner.left), top: Math.max(b.top, inner.top), right: Math.min(b.right, inner.right), bottom: Math.min(b.bottom, inner.bottom) };
      if (b.right - b.left < 1 || b.bottom - b.top < 1) return null;
    }
    return b;
  };
  const check = (from: Element | null, box: Box, what: string) => {
    if (box.right - box.left < 1 || box.bottom - box.top < 1) return;
    if (box.left <= 0 && box.right >= width) return; // a full-width band, not content
    const b = seen(from, box, what);
    if (!b) return;
    if (b.left < margin - 0.5) faults.push(`${what} starts ${Math.round(b.left)} px from the left edge`);
    if (b.right > width - margin + 0.5) faults.push(`${what} ends ${Math.round(width - b.right)} px from the right edge`);
  };
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.textContent ?? '';
      const parent = node.parentElement;
      if (!text.trim() || !parent || !shown(parent) || parent.closest('svg')) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of Array.from(range.getClientRects())) check(parent, r, `"${text.trim().slice(0, 30)}"`);
      continue;
    }
    const el = node as Element;
    if (!shown(el)) continue;
    if (el.closest('svg') && el.tagName.toLowerCase() !== 'svg') continue;
    const tag = el.tagName.toLowerCase();
    const control = ['button', 'input', 'select', 'textarea', 'img', 'svg', 'canvas'].includes(tag);
    if (control || (el !== scope && framed(el))) check(el.parentElement, el.getBoundingClientRect(), name(el));
  }
  return Array.from(new Set(faults));
}

/** Panel gears outside their title bar's visible box, as drawn and once focused. */
export function gearFaults(): string[] {
  const faults: string[] = [];
  for (const gear of Array.from(document.querySelectorAll<HTMLElement>('.panel__gear'))) {
    const title = gear.closest('.panel__title') as HTMLElement | null;
    const panel = gear.closest('.panel') as HTMLElement | null;
    const label = gear.getAttribute('aria-label') ?? 'a gear';
    if (!title || !panel) {
      faults.push(`${label} is not in a panel's title bar`);
      continue;
    }
    const t = title.getBoundingClientRect();
    const p = panel.getBoundingClientRect();
    const box = { left: Math.max(t.left, p.left), right: Math.min(t.right, p.right), top: Math.max(t.top, p.top), bottom: Math.min(t.bottom, p.bottom) };
    for (const when of ['as drawn', 'focused']) {
      if (when === 'focused') gear.focus();
      const g = gear.getBoundingClientRect();
      if (g.width < 8 || g.height < 8) faults.push(`${label} is ${g.width} × ${g.height}`);
      if (g.left < box.left - 0.5 || g.right > box.right + 0.5 || g.top < box.top - 0.5 || g.bottom > box.bottom + 0.5) {
        faults.push(`${label} ${when} (${Math.round(g.left)}–${Math.round(g.right)}) lies outside its title bar (${Math.round(box.left)}–${Math.round(box.right)})`);
      }
    }
    const g = gear.getBoundingClientRect();
    if (title.scrollLeft !== 0) faults.push(`focusing ${label} scrolls its title bar by ${title.scrollLeft} px`);
    const icon = title.querySelector('.pixel-icon');
    if (icon && icon.getBoundingClientRect().left < box.left - 0.5) faults.push(`the icon of ${label} is scrolled out`);
    const hit = document.elementFromPoint((g.left + g.right) / 2, (g.top + g.bottom) / 2);
    if (!hit || !gear.contains(hit)) faults.push(`${label} cannot be clicked: ${hit ? hit.className : 'nothing'} is over it`);
    gear.blur();
  }
  return faults;
}

/** Chart labels outside their chart's frame. */
export function chartFaults(): string[] {
  const faults: string[] = [];
  for (const chart of Array.from(document.querySelectorAll<HTMLElement>('.chart'))) {
    const c = chart.getBoundingClientRect();
    if (c.width === 0) continue;
    for (const text of Array.from(chart.querySelectorAll<SVGTextElement>('svg text'))) {
      const r = text.getBoundingClientRect();
      if (!text.textContent || r.width === 0) continue;
      if (r.left < c.left + 1.5 || r.right > c.right - 1.5 || r.top < c.top + 1.5 || r.bottom > c.bottom - 1.5) {
        faults.push(`chart label "${text.textContent}" (${Math.round(r.left - c.left)}..${Math.round(r.right - c.left)}) leaves its chart (0..${Math.round(c.width)})`);
      }
    }
  }
  return faults;
}

/**
 * Buttons whose text is wider than the button (text cut on purpose with an
 * ellipsis inside the button does not count), in `root`.
 */
export function buttonFaults({ root }: { root: string }): string[] {
  const faults: string[] = [];
  const scope = document.querySelector(root);
  if (!scope) return [`${root} is missing`];
  const buttons = scope.querySelectorAll<HTMLElement>('button, [role="button"], [role="tab"], .ase-btn, .ase-minibtn, .ase-toolbtn');
  for (const button of Array.from(buttons)) {
    const b = button.getBoundingClientRect();
    if (b.width === 0 || b.height === 0 || getComputedStyle(button).visibility === 'hidden') continue;
    const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement!;
      if (!node.textContent?.trim() || parent.closest('svg')) continue;
      let cut = false;
      for (let a: HTMLElement | null = parent; a && a !== button; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX !== 'visible' && s.textOverflow === 'ellipsis') cut = true;
        // Text clipped away entirely is read aloud, not seen.
        if (s.clipPath !== 'none') cut = true;
      }
      if (cut) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const r = range.getBoundingClientRect();
      if (r.width === 0) continue;
      if (r.left < b.left - 0.5 || r.right > b.right + 0.5) {
        faults.push(`"${node.textContent.trim()}" is ${Math.round(r.width)} px wide in a ${Math.round(b.width)} px button`);
      }
    }
  }
  return faults;
}

/**
 * Options that break the one chosen mark, in `root`: the chosen one of a set
 * (a pressed toggle, a checked radio, a selected tab; the window's own tab
 * bar aside) writes its words in the chosen colour with the chosen line, and
 * an option not chosen looks unlike it.
 */
export function chosenFaults({ root }: { root: string }): string[] {
  const scope = document.querySelector(root);
  if (!scope) return [`${root} is missing`];
  const probe = document.createElement('span');
  probe.style.color = 'var(--c-x-chosen_text)';
  probe.style.textDecorationLine = 'var(--x-chosen-line)';
  document.body.append(probe);
  const mark = { color: getComputedStyle(probe).color, line: getComputedStyle(probe).textDecorationLine };
  probe.remove();
  const faults: string[] = [];
  const options = scope.querySelectorAll<HTMLElement>('button[aria-pressed], [role="radio"][aria-checked], [role="tab"][aria-selected]');
  for (const option of Array.from(options)) {
    if (option.closest('.ase-tabs') || option.getClientRects().length === 0) continue;
    const chosen = ['aria-pressed', 'aria-checked', 'aria-selected'].some((name) => option.getAttribute(name) === 'true');
    const s = getComputedStyle(option);
    const look = { color: s.color, line: s.textDecorationLine };
    const what = `"${(option.getAttribute('aria-label') || option.textContent || '').trim().slice(0, 24)}"`;
    const alike = look.color === mark.color && look.line === mark.line;
    if (chosen && !alike) faults.push(`the chosen ${what} is ${look.color} ${look.line}, not ${mark.color} ${mark.line}`);
    if (!chosen && alike) faults.push(`${what} looks chosen but is not`);
  }
  return faults;
}

/**
 * Controls (and, in the boxes matching `words`, words) that an element
 * matching `cover` lies over, as far as both can be seen: a part scrolled
 * or clipped away by a box around it does not count.
 */
export function coverFaults({ cover, words = [] }: { cover: string; words?: string[] }): string[] {
  const faults: string[] = [];
  type Box = { left: number; top: number; right: number; bottom: number };
  const cut = (a: Box, b: Box): Box => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
  const some = (b: Box) => b.right - b.left >= 1 && b.bottom - b.top >= 1;
  const seen = (el: Element, box: Box): Box => {
    let b = box;
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const r = a.getBoundingClientRect();
      b = cut(b, { left: r.left + a.clientLeft, top: r.top + a.clientTop, right: r.left + a.clientLeft + a.clientWidth, bottom: r.top + a.clientTop + a.clientHeight });
    }
    return b;
  };
  const covers = Array.from(document.querySelectorAll(cover)).filter((el) => some(el.getBoundingClientRect()));
  if (!covers.length) return [`nothing matches ${cover}`];
  const controls = Array.from(
    document.querySelectorAll<HTMLElement>('button, a[href], input, select, textarea, [role="button"], [role="tab"], [role="radio"], [role="checkbox"], [role="switch"], [role="slider"], [role="treeitem"]'),
  ).filter((el) => !el.closest(cover) && getComputedStyle(el).visibility !== 'hidden');
  const texts: [string, Box][] = [];
  for (const selector of words) {
    for (const el of Array.from(document.querySelectorAll(selector))) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent?.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of Array.from(range.getClientRects())) texts.push([`"${node.textContent.trim().slice(0, 30)}"`, seen(node.parentElement!, r)]);
      }
    }
  }
  const what = (el: Element) => `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 30)}"`;
  for (const over of covers) {
    const o = over.getBoundingClientRect();
    const name = `"${(over.textContent ?? '').trim().slice(0, 30)}"`;
    for (const el of controls) {
      const b = cut(seen(el, el.getBoundingClientRect()), o);
      if (some(b)) faults.push(`${name} covers ${what(el)}`);
    }
    for (const [text, box] of texts) if (some(cut(box, o))) faults.push(`${name} covers the words ${text}`);
  }
  return faults;
}

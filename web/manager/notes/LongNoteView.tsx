// A note too long for the rich editor. It opens at once whatever its length
// in a plain text view that draws only the rows on screen: the text is laid
// out in a monospace font, so every row holds a known number of characters
// and has one height. A note the back end could still save can be edited as
// plain text on request; a longer one (read from a notes file written
// elsewhere) is only shown, so nothing ever cuts it.
import type { RefObject } from 'preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { utf8Length } from './markdown';

/** The most UTF-8 bytes the back end saves for one note. */
export const savableNoteBytes = 262_144;

export function longNoteNotice(readOnly: boolean): string {
  return readOnly ? 'This note is too long to edit here; it is shown read-only as plain text.' : 'This note is long, so it is shown as plain text.';
}

/** Columns a character takes in the monospace font: wide scripts and symbols count double. */
const columnsOf = (code: number) => (code >= 0x1100 ? 2 : 1);

/** Spaces and tabs: a row may end after them. */
const isBlank = (code: number) => code === 32 || code === 9;

/**
 * Cuts the text into display rows of at most `cols` columns, each line
 * starting a row. Rows end after a space, so that only a word longer than a
 * row is cut inside; a space that reaches past the row's end stays on it.
 * Answers the rows' start and end offsets; line feeds are in no row. A
 * surrogate pair is never split.
 */
export function layoutRows(text: string, cols: number): { starts: Int32Array; ends: Int32Array; count: number } {
  let starts = new Int32Array(1024);
  let ends = new Int32Array(1024);
  let count = 0;
  const push = (start: number, end: number) => {
    if (count === starts.length) {
      const grownStarts = new Int32Array(count * 2);
      const grownEnds = new Int32Array(count * 2);
      grownStarts.set(starts);
      grownEnds.set(ends);
      starts = grownStarts;
      ends = grownEnds;
    }
    starts[count] = start;
    ends[count] = end;
    count++;
  };
  let start = 0;
  let used = 0;
  // The start of the last word on the row after a space, and the columns before it.
  let word = -1;
  let before = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 10) {
      push(start, i);
      start = i + 1;
      used = 0;
      word = -1;
      continue;
    }
    const pair = code >= 0xd800 && code <= 0xdbff && i + 1 < text.length;
    const width = pair ? 2 : columnsOf(code);
    if (isBlank(code)) {
      // The first space past the row's end stays on it; a further one starts
      // the next row.
      if (used + width > cols && i > start && isBlank(text.charCodeAt(i - 1))) {
        push(start, i);
        start = i;
        used = 0;
      }
      used += width;
      word = -1;
      continue;
    }
    if (i > start && isBlank(text.charCodeAt(i - 1))) {
      word = i;
      before = used;
    }
    if (used + width > cols && i > start) {
      if (word > start) {
        // The word moves to the next row whole.
        push(start, word);
        start = word;
        used -= before;
      }
      if (used + width > cols && i > start) {
        // A word longer than a row is cut where the row ends.
        push(start, i);
        start = i;
        used = 0;
      }
      word = -1;
    }
    used += width;
    if (pair) i++;
  }
  push(start, text.length);
  return { starts, ends, count };
}

/** Rows drawn beyond the visible ones, above and below, so that scrolling shows no gap. */
const overscan = 30;

/** The tallest scroll height used: web views stop laying out boxes taller than some tens of millions of pixels. */
export const tallestScroll = 8_000_000;

/**
 * Which rows to draw for a scroll position, where to draw the first of them,
 * and how tall the scrolled area is. Up to `tallestScroll` rows scroll at
 * their own height; beyond it the scroll bar's whole travel spans all rows,
 * so the last row can still be reached.
 */
export function rowWindow(scrollTop: number, height: number, rowHeight: number, count: number) {
  const visible = Math.ceil(height / rowHeight);
  const full = count * rowHeight;
  const spacer = Math.min(full, tallestScroll);
  const travel = Math.max(1, spacer - height);
  const top = full <= tallestScroll ? scrollTop / rowHeight : (Math.min(scrollTop, travel) / travel) * Math.max(0, count - visible);
  const first = Math.max(0, Math.floor(top) - overscan);
  const last = Math.min(count, Math.ceil(top) + visible + overscan);
  return { first, last, offset: scrollTop - (top - first) * rowHeight, spacer, top };
}

/** Where the reader is: the text offset of the top row on screen, and how many pixels of that row are scrolled past. */
export interface ReadingPlace {
  offset: number;
  within: number;
}

function PlainRows(props: { text: string; view?: RefObject<HTMLElement>; reading?: { current: ReadingPlace } }) {
  const own = useRef<HTMLDivElement>(null);
  const box = (props.view as RefObject<HTMLDivElement> | undefined) ?? own;
  const probe = useRef<HTMLSpanElement>(null);
  const [metrics, setMetrics] = useState({ charWidth: 8, rowHeight: 20, width: 0, height: 0, paddingTop: 0 });
  const [scrollTop, setScrollTop] = useState(0);

  useLayoutEffect(() => {
    const el = box.current;
    const sample = probe.current;
    if (!el || !sample) return;
    const measure = () => {
      const r = sample.getBoundingClientRect();
      const style = getComputedStyle(el);
      const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
      setMetrics({
        charWidth: r.width / 100 || 8,
        rowHeight: r.height || 20,
        width: el.clientWidth - padding,
        height: el.clientHeight,
        paddingTop: parseFloat(style.paddingTop) || 0,
      });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const cols = Math.max(10, Math.floor(metrics.width / metrics.charWidth) - 1);
  const rows = useMemo(() => layoutRows(props.text, cols), [props.text, cols]);
  const { first, last, offset, spacer, top } = rowWindow(scrollTop, metrics.height, metrics.rowHeight, rows.count);
  if (props.reading) {
    // The rows start below the box's top margin, which scrolls with them: the
    // row at the top edge is the first with more than a pixel still in view.
    const at = Math.max(0, top - metrics.paddingTop / metrics.rowHeight);
    const row = Math.max(0, Math.min(Math.floor(at + 1 / metrics.rowHeight), rows.count - 1));
    props.reading.current = { offset: rows.starts[row], within: Math.max(0, (at - row) * metrics.rowHeight) };
  }
  const shown = [];
  for (let i = first; i < last; i++) {
    shown.push(
      <div key={i} class="note-plain__row">
        {props.text.slice(rows.starts[i], rows.ends[i]).replace(/\t/g, ' ') || '\u200b'}
      </div>,
    );
  }
  return (
    <div
      ref={box}
      class="note-editor__body note-plain"
      role="document"
      aria-label="Note"
      tabIndex={0}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <span ref={probe} class="note-plain__probe" aria-hidden="true">
        {'x'.repeat(100)}
      </span>
      <div class="note-plain__rows" style={{ height: `${spacer}px` }}>
        <div style={{ transform: `translateY(${offset}px)` }}>{shown}</div>
      </div>
    </div>
  );
}

/**
 * How far down a text box the row holding `offset` starts: the box's text up
 * to there, laid out beside it in a hidden copy of the box at its width, as
 * the box itself wraps it.
 */
function rowTop(box: HTMLTextAreaElement, offset: number): number {
  const copy = document.createElement('div');
  copy.className = `${box.className} note-plain__copy`;
  copy.style.width = `${box.clientWidth}px`;
  const style = getComputedStyle(box);
  for (const name of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'lineHeight', 'letterSpacing', 'tabSize'] as const) copy.style[name] = style[name];
  copy.textContent = box.value.slice(0, offset);
  const mark = document.createElement('span');
  mark.textContent = '\u200b';
  copy.append(mark);
  box.after(copy);
  const top = mark.getBoundingClientRect().top - copy.getBoundingClientRect().top;
  copy.remove();
  return top;
}

export function LongNoteView(props: { text: string; onEdit: (text: string) => void; editor?: RefObject<HTMLElement> }) {
  // Decided once per opened note: a box that turned read-only under the
  // user's fingers would lose what they typed.
  const [readOnly] = useState(() => utf8Length(props.text) > savableNoteBytes);
  const [editing, setEditing] = useState(false);
  const own = useRef<HTMLTextAreaElement>(null);
  const textBox = (props.editor as RefObject<HTMLTextAreaElement> | undefined) ?? own;
  const reading = useRef<ReadingPlace>({ offset: 0, within: 0 });
  // The text box opens where the plain view was read: the same row at its
  // top, as much of it scrolled past, and the caret at its start (the button
  // that was pressed is gone, and the keyboard goes on there). A text box
  // given the focus scrolls to its caret (the end, as it starts), hence the
  // focus without scrolling.
  useLayoutEffect(() => {
    const box = textBox.current;
    if (!editing || !box) return;
    const { offset, within } = reading.current;
    box.setSelectionRange(offset, offset);
    box.focus({ preventScroll: true });
    box.scrollTop = rowTop(box, offset) + within;
  }, [editing]);
  return (
    <div class="note-editor note-editor--plain">
      <div class="note-editor__notice ase-mini">
        <span>{longNoteNotice(readOnly)}</span>
        {!readOnly && !editing && (
          <button type="button" class="ase-minibtn" onClick={() => setEditing(true)}>
            Edit as text
          </button>
        )}
      </div>
      {editing ? (
        // The frame holds the margin above and below the text: a text box
        // scrolls its own padding with the text, so scrolled rows would run
        // up to its edge.
        <div class="note-editor__body note-plain note-plain--edit">
          <textarea
            ref={textBox}
            class="note-plain__text"
            aria-label="Note"
            spellcheck={false}
            value={props.text}
            onInput={(event) => props.onEdit(event.currentTarget.value)}
          />
        </div>
      ) : (
        <PlainRows text={props.text} view={props.editor} reading={reading} />
      )}
    </div>
  );
}

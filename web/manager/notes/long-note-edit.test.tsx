// @vitest-environment jsdom
// "Edit as text" on a long note: the text box opens at the place the plain
// view was read, with the caret there, not at the note's end.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { LongNoteView, layoutRows } from './LongNoteView';

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

// Numbered lines, each one row at any width the view takes.
const text = Array.from({ length: 2000 }, (_, i) => `row ${i}`).join('\n');

function show() {
  act(() => render(h(LongNoteView, { text, onEdit: () => {} }), root));
  return root.querySelector<HTMLElement>('.note-plain')!;
}

function scrollTo(view: HTMLElement, top: number) {
  Object.defineProperty(view, 'scrollTop', { configurable: true, get: () => top });
  act(() => void view.dispatchEvent(new Event('scroll')));
}

function editAsText(): HTMLTextAreaElement {
  const button = Array.from(root.querySelectorAll('button')).find((b) => b.textContent === 'Edit as text')!;
  act(() => button.click());
  return root.querySelector('textarea')!;
}

describe('Edit as text', () => {
  it.each([
    ['at the top', 0, 0],
    // Rows are 20 px where nothing could be measured.
    ['part way down', 1000 * 20, 1000],
    ['inside a row', 1500 * 20 + 7, 1500],
    ['at the end', 1990 * 20, 1990],
  ])('read %s, it opens with the caret at the start of the top row', (_, scrollTop, row) => {
    const view = show();
    scrollTo(view, scrollTop);
    const box = editAsText();
    const offset = text.indexOf(`row ${row}\n`);
    expect(layoutRows(text, 10).starts).toContain(offset);
    expect([document.activeElement === box, box.selectionStart, box.selectionEnd]).toEqual([true, offset, offset]);
  });
});

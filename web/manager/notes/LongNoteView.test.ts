import { describe, expect, it } from 'vitest';
import { layoutRows, rowWindow, tallestScroll } from './LongNoteView';

const rowsOf = (text: string, cols: number) => {
  const { starts, ends, count } = layoutRows(text, cols);
  return Array.from({ length: count }, (_, i) => text.slice(starts[i], ends[i]));
};

describe('rows of a long note', () => {
  it.each<[string, string, number, string[]]>([
    ['lines start rows', 'ab\ncd', 10, ['ab', 'cd']],
    ['empty lines stay', 'a\n\n\nb\n', 10, ['a', '', '', 'b', '']],
    ['a long line wraps at the columns', 'abcdefghij', 4, ['abcd', 'efgh', 'ij']],
    ['wide characters take two columns', '日本語テキスト', 4, ['日本', '語テ', 'キス', 'ト']],
    ['a surrogate pair is never split', 'ab😀cd', 3, ['ab', '😀c', 'd']],
    ['a character wider than the row still gets one', '日x', 1, ['日', 'x']],
    ['a word that does not fit moves to the next row whole', 'try it again ok.', 14, ['try it again ', 'ok.']],
    ['the space at a row end stays on it', 'abcd efg', 4, ['abcd ', 'efg']],
    ['only a word longer than a row is cut', 'a abcdefgh b', 4, ['a ', 'abcd', 'efgh ', 'b']],
    ['a run of spaces past the end starts a row', 'ab     cd', 4, ['ab  ', '   ', 'cd']],
    ['words wrap after a wide character', '日本 日本語', 5, ['日本 ', '日本', '語']],
  ])('%s', (_, text, cols, rows) => {
    expect(rowsOf(text, cols)).toEqual(rows);
  });

  it('cuts a word only where it is longer than a row', () => {
    const words = Array.from({ length: 400 }, (_, i) => 'x'.repeat((i * 7) % 23 + 1)).join(' ');
    const rows = rowsOf(words, 16);
    for (let i = 0; i + 1 < rows.length; i++) {
      const [end, next] = [rows[i], rows[i + 1]];
      if (!/\S$/.test(end) || !/^\S/.test(next)) continue;
      // The word the cut runs through, whole.
      const word = end.match(/\S+$/)![0] + next.match(/^\S+/)![0];
      expect(word.length, `"${end}" / "${next}"`).toBeGreaterThan(16);
    }
    expect(rows.join('')).toBe(words);
  });

  it('keeps every character of a big text, in order', () => {
    const text = Array.from({ length: 5000 }, (_, i) => 'w'.repeat(i % 97) + `-${i}`).join('\n');
    expect(rowsOf(text, 33).join('')).toBe(text.replace(/\n/g, ''));
  });
});

describe('the rows drawn for a scroll position', () => {
  it('draws the rows on screen at their own place while the note fits the scroll height', () => {
    const w = rowWindow(20 * 500, 400, 20, 10_000);
    expect(w.spacer).toBe(200_000);
    expect(w.first).toBeLessThanOrEqual(500);
    expect(w.last).toBeGreaterThanOrEqual(520);
    expect(w.offset).toBe(w.first * 20);
  });

  it('reaches the first and the last row of a note taller than the scroll height', () => {
    const count = 4_000_000; // a note of line feeds
    const top = rowWindow(0, 400, 20, count);
    expect(top).toMatchObject({ first: 0, offset: 0, spacer: tallestScroll });
    const end = rowWindow(tallestScroll - 400, 400, 20, count);
    expect(end.last).toBe(count);
    // The last row ends at the bottom of the view.
    expect(end.offset + (count - end.first) * 20).toBeCloseTo(tallestScroll, 6);
  });
});

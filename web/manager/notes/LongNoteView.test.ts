import { describe, expect, it } from 'vitest';
import { layoutRows } from './LongNoteView';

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
  ])('%s', (_, text, cols, rows) => {
    expect(rowsOf(text, cols)).toEqual(rows);
  });

  it('keeps every character of a big text, in order', () => {
    const text = Array.from({ length: 5000 }, (_, i) => 'w'.repeat(i % 97) + `-${i}`).join('\n');
    expect(rowsOf(text, 33).join('')).toBe(text.replace(/\n/g, ''));
  });
});

import { describe, expect, it } from 'vitest';
import {
  noteSearchText,
  noteSummary,
  noteWordCount,
  richNoteLimit,
  utf8Length,
  notePlainText,
  parseInline,
  parseNoteBlocks,
  writeNoteMarkdown,
  writeRuns,
  type InlineNode,
  type NoteBlock,
  type TextRun,
} from './markdown';

const t = (text: string): InlineNode => ({ type: 'text', text });

/** Blocks as the editor would hand them back: inline nodes flattened into runs. */
function toRuns(nodes: readonly InlineNode[], marks: Omit<TextRun, 'text'> = {}): TextRun[] {
  const out: TextRun[] = [];
  for (const n of nodes) {
    if (n.type === 'text') out.push({ ...marks, text: n.text });
    else if (n.type === 'code') out.push({ ...marks, code: true, text: n.text });
    else if (n.type === 'br') out.push({ ...marks, text: ' ' });
    else if (n.type === 'strong') out.push(...toRuns(n.children, { ...marks, bold: true }));
    else if (n.type === 'em') out.push(...toRuns(n.children, { ...marks, italic: true }));
    else if (n.type === 'del') out.push(...toRuns(n.children, { ...marks, strike: true }));
    else out.push(...toRuns(n.children, n.href === undefined ? marks : { ...marks, href: n.href }));
  }
  return out;
}

function roundTrip(text: string): string {
  const blocks = parseNoteBlocks(text).map((b): NoteBlock<TextRun[]> => ('content' in b ? { ...b, content: toRuns(b.content) } : b));
  return writeNoteMarkdown(blocks);
}

describe('reading blocks', () => {
  it.each<[string, string, NoteBlock[]]>([
    ['heading with a closing run', '## Title ##', [{ type: 'heading', level: 2, content: [t('Title')] }]],
    ['a hash glued to a word is text', '#tag', [{ type: 'text', content: [t('#tag')] }]],
    ['seven hashes are text', '####### x', [{ type: 'text', content: [t('####### x')] }]],
    ['heading before an item marker', '# - x', [{ type: 'heading', level: 1, content: [t('- x')] }]],
    ['spaced dashes are a rule', '- - -', [{ type: 'rule' }]],
    ['spaced stars are a rule', '* * *', [{ type: 'rule' }]],
    ['quote', '> said', [{ type: 'quote', content: [t('said')] }]],
    ['text keeps leading space, loses trailing', '  a  ', [{ type: 'text', content: [t('  a')] }]],
    ['empty line', '', [{ type: 'text', content: [] }]],
    [
      'checklist items and ticks',
      '- [x] done\n- [ ] open\n* [X]',
      [
        { type: 'item', list: 'check', depth: 0, checked: true, content: [t('done')] },
        { type: 'item', list: 'check', depth: 0, checked: false, content: [t('open')] },
        { type: 'item', list: 'check', depth: 0, checked: true, content: [] },
      ],
    ],
    [
      'depth is bounded by the item before',
      '- a\n      - b\n    - c\n\t- d\nx\n  - e',
      [
        { type: 'item', list: 'bullet', depth: 0, checked: false, content: [t('a')] },
        { type: 'item', list: 'bullet', depth: 1, checked: false, content: [t('b')] },
        { type: 'item', list: 'bullet', depth: 2, checked: false, content: [t('c')] },
        { type: 'item', list: 'bullet', depth: 2, checked: false, content: [t('d')] },
        { type: 'text', content: [t('x')] },
        { type: 'item', list: 'bullet', depth: 0, checked: false, content: [t('e')] },
      ],
    ],
    [
      'fenced code keeps its lines; a shorter fence does not close',
      'a\n````js\nx\n```\n  ````  \nb',
      [
        { type: 'text', content: [t('a')] },
        { type: 'code', text: 'x\n```' },
        { type: 'text', content: [t('b')] },
      ],
    ],
    ['an unclosed fence takes the rest', '~~~\n# not a heading\n- nor an item', [{ type: 'code', text: '# not a heading\n- nor an item' }]],
    ['CR LF and CR are line ends', 'a\r\nb\rc', [{ type: 'text', content: [t('a')] }, { type: 'text', content: [t('b')] }, { type: 'text', content: [t('c')] }]],
  ])('%s', (_what, text, blocks) => {
    expect(parseNoteBlocks(text)).toEqual(blocks);
  });
});

describe('reading inline', () => {
  const link = (href: string | undefined, text: string): InlineNode =>
    href === undefined ? { type: 'link', children: [t(text)] } : { type: 'link', href, children: [t(text)] };
  it.each<[string, InlineNode[]]>([
    ['**bold**', [{ type: 'strong', children: [t('bold')] }]],
    ['***x***', [{ type: 'em', children: [{ type: 'strong', children: [t('x')] }] }]],
    ['****x**', [t('**'), { type: 'strong', children: [t('x')] }]],
    ['snake_case_name', [t('snake_case_name')]],
    ['a*b*c', [t('a'), { type: 'em', children: [t('b')] }, t('c')]],
    ['_word_', [{ type: 'em', children: [t('word')] }]],
    ['~x~', [t('~x~')]],
    ['~~x~~', [{ type: 'del', children: [t('x')] }]],
    ['* not emphasis*', [t('* not emphasis*')]],
    ['`a``b`', [{ type: 'code', text: 'a``b' }]],
    ['`` ` ``', [{ type: 'code', text: '`' }]],
    ['`unclosed', [t('`unclosed')]],
    ['\\*not\\* \\q', [t('*not* \\q')]],
    ['a\nb', [t('a'), { type: 'br' }, t('b')]],
    ['[site](www.example.com)', [link('http://www.example.com', 'site')]],
    ['[x](javascript:alert(1))', [link(undefined, 'x')]],
    ['[x](ftp://a.b)', [link(undefined, 'x')]],
    ['[a b](<https://x.y/a b> "title")', [link('https://x.y/a b', 'a b')]],
    ['[p](https://x.y/a\\(b\\))', [link('https://x.y/a(b)', 'p')]],
    ['![pic](https://x.y/p.png)', [link('https://x.y/p.png', 'pic')]],
    ['[no destination]', [t('[no destination]')]],
    ['see https://example.com.', [t('see '), link('https://example.com', 'https://example.com'), t('.')]],
    [
      '(https://en.wikipedia.org/wiki/Fox_(animal))',
      [t('('), link('https://en.wikipedia.org/wiki/Fox_(animal)', 'https://en.wikipedia.org/wiki/Fox_(animal)'), t(')')],
    ],
    ['www.example.com', [link('http://www.example.com', 'www.example.com')]],
    ['awww.example.com', [t('awww.example.com')]],
    ['https://?x', [t('https://?x')]],
    ['<me@example.com>', [link('mailto:me@example.com', 'me@example.com')]],
    ['<https://a.b/c>', [link('https://a.b/c', 'https://a.b/c')]],
    ['<not a link>', [t('<not a link>')]],
  ])('%s', (text, nodes) => {
    expect(parseInline(text)).toEqual(nodes);
  });

  it('reads long lines of unmatched delimiters as their text', () => {
    // A reader without its remembered failures would take minutes here.
    const line = '``' + '*a _b [d ~~e '.repeat(4000);
    const nodes = parseInline(line);
    const text = nodes.map((n) => (n.type === 'text' ? n.text : '?')).join('');
    expect(text === line).toBe(true);
  });
});

describe('writing', () => {
  it.each<[string, string, string]>([
    ['numbering restarts per kind', '1) a\n7. b\n- c\n3. d', '1. a\n2. b\n- c\n1. d'],
    ['numbering restarts after a non-item', '1. a\ntext\n5. b', '1. a\ntext\n1. b'],
    ['nested numbering keeps the outer count', '1. a\n  1. x\n  1. y\n1. b', '1. a\n  1. x\n  2. y\n2. b'],
    ['headings clamp trailing hashes', '## C \\#', '## C \\#'],
    ['a closing run goes', '### T ###', '### T'],
    ['empty heading and quote', '#\n>', '#\n>'],
    ['checklist', '- [x] a\n- [ ]', '- [x] a\n- [ ]'],
    ['code with a fence inside gets a longer fence', '````\n```\n````', '````\n```\n````'],
    ['empty code block', '```\n```', '```\n```'],
    ['rule', '***', '---'],
    ['trailing empty lines go', 'a\n\n\n', 'a'],
    ['emphasis kinds', '**b** _i_ ~~s~~ `c`', '**b** _i_ ~~s~~ `c`'],
    ['italic inside a word uses stars', 'un*believ*able', 'un*believ*able'],
    ['bare link stays bare', 'see https://x.com/a_b now', 'see https://x.com/a_b now'],
    ['link text differs from target', '[docs](https://x.com)', '[docs](https://x.com)'],
    ['link glued to a letter', '[https://x.com](https://x.com)s', '[https://x.com](https://x.com)s'],
    ['www link written bare', 'go www.x.com', 'go www.x.com'],
    ['unsafe link loses its target', '[x](javascript:void)', 'x'],
  ])('%s', (_what, text, written) => {
    expect(roundTrip(text)).toBe(written);
  });

  it.each<[string, string]>([
    ['1. not a list', '1\\. not a list'],
    ['3) nope', '3\\) nope'],
    ['- x', '\\- x'],
    ['+ x', '\\+ x'],
    ['> x', '\\> x'],
    ['#hashtag', '\\#hashtag'],
    ['  - x', '  \\- x'],
    ['---', '\\---'],
    ['-x', '-x'],
    ['a * b _c_ [d] <e> `f` \\', 'a \\* b \\_c\\_ \\[d] \\<e> \\`f\\` \\\\'],
  ])('text block %j escapes as %j and reads back', (text, written) => {
    const block: NoteBlock<TextRun[]> = { type: 'text', content: [{ text }] };
    expect(writeNoteMarkdown([block])).toBe(written);
    expect(parseNoteBlocks(written)).toEqual([{ type: 'text', content: text ? [t(text.replace(/[ \t]+$/, ''))] : [] }]);
  });

  it('a heading whose content ends in a hash escapes it', () => {
    expect(writeNoteMarkdown([{ type: 'heading', level: 2, content: [{ text: 'C #' }] }])).toBe('## C \\#');
    expect(parseNoteBlocks('## C \\#')).toEqual([{ type: 'heading', level: 2, content: [t('C #')] }]);
  });

  it.each<[string, TextRun[], string]>([
    ['marks never cover outer spaces', [{ text: ' bold ', bold: true }], ' **bold** '],
    ['white space alone loses its marks', [{ text: 'a' }, { text: '  ', italic: true }, { text: 'b' }], 'a  b'],
    ['neighbours merge', [{ text: 'a', bold: true }, { text: 'b', bold: true }], '**ab**'],
    ['nested marks open in order and close innermost first', [{ text: 'a', bold: true }, { text: 'b', bold: true, italic: true }, { text: 'c' }], '**a*b***c'],
    ['italic before a letter uses stars', [{ text: 'x', italic: true }, { text: 'y' }], '*x*y'],
    ['italic between spaces uses underscores', [{ text: 'a ' }, { text: 'x', italic: true }, { text: ' b' }], 'a _x_ b'],
    ['line feeds and no-break spaces become spaces', [{ text: 'a\nb\u00a0c' }], 'a b c'],
    ['code with backticks', [{ text: 'a`b', code: true }], '``a`b``'],
    ['code starting with a backtick is padded', [{ text: '`x', code: true }], '`` `x ``'],
    ['spaces in a target are encoded', [{ text: 'f', href: 'https://x.y/a b(c)' }], '[f](https://x.y/a%20b\\(c\\))'],
    ['bold link', [{ text: 'https://x.y', href: 'https://x.y', bold: true }], '[**https://x.y**](https://x.y)'],
    ['bare link before punctuation', [{ text: 'https://x.y', href: 'https://x.y' }, { text: ', ok' }], 'https://x.y, ok'],
    ['bare link inside parentheses', [{ text: '(' }, { text: 'www.x.y', href: 'http://www.x.y' }, { text: ')' }], '(www.x.y)'],
  ])('%s', (_what, runs, written) => {
    expect(writeRuns(runs)).toBe(written);
  });

  it.each([
    'Title\nsome **bold** and _it_ and ~~gone~~ and `code`',
    '# Head\n## Sub\n> quote **b**\n- a\n  - b\n    1. c\n- [x] d\n---\n```\nx = `y`\n```',
    'mail <me@x.io> or [site](https://x.io/a_(b)) or https://x.io.',
    'a\\*b and 2 * 3 and snake_case and \\[x]',
  ])('reads back what it wrote: %j', (text) => {
    const once = roundTrip(text);
    expect(roundTrip(once)).toBe(once);
    expect(notePlainText(once)).toBe(notePlainText(text));
  });
});

describe('derived texts', () => {
  it.each<[string, string, string]>([
    ['# Groceries\n- [ ] milk\n- **eggs**\n\n- bread\n- jam', 'Groceries', 'milk eggs bread'],
    ['\n\n   \nfirst', 'first', ''],
    ['', '', ''],
    ['```\ncode line\n```\nafter', 'code line', 'after'],
    ['[label](https://x.y) and <a@b.cd>', 'label and a@b.cd', ''],
  ])('summary of %j', (text, title, snippet) => {
    expect(noteSummary(text)).toEqual({ title, snippet });
  });

  it('summary reads the first 40 lines only and cuts long lines', () => {
    const lines = Array.from({ length: 100 }, (_, i) => (i < 38 ? '' : `line ${i}`));
    expect(noteSummary(lines.join('\n'))).toEqual({ title: 'line 38', snippet: 'line 39' });
    expect(noteSummary('x'.repeat(500)).title).toHaveLength(120);
    expect(noteSummary('t\n' + 'y'.repeat(500)).snippet).toHaveLength(160);
  });

  it('a note of megabytes on one line still gives its title and snippet', () => {
    const line = 'word '.repeat(800_000);
    expect(noteSummary(`${line}\n**second**`)).toEqual({ title: line.slice(0, 120), snippet: 'second' });
  });

  it('a long note is counted and searched in its text as it stands', () => {
    const text = `**Heading** [label](https://x.y)\n${'more words '.repeat(2_500)}`;
    expect(text.length).toBeGreaterThan(richNoteLimit);
    expect(noteWordCount(text)).toBe(2 + 5_000);
    expect(noteSearchText(text)).toContain('**heading**');
  });

  it.each<[string, number]>([
    ['abc', 3],
    ['é', 2],
    ['€', 3],
    ['😀', 4],
    ['\ud800', 3],
    ['a😀é', 7],
  ])('UTF-8 length of %j is %i', (text, n) => {
    expect(utf8Length(text)).toBe(n);
  });

  it.each<[string, number]>([
    ['one', 1],
    ['**two** words', 2],
    ['- [ ] a — b', 2],
    ['...  ---  ', 0],
    ['Çay içtim 3 kez', 4],
    ['', 0],
  ])('word count of %j is %i', (text, n) => {
    expect(noteWordCount(text)).toBe(n);
  });

  it('search text is lower-cased plain text without markup', () => {
    expect(noteSearchText('**Big** [Link Label](https://x.y)\n```\nCodeWord\n```')).toBe('big link label\ncodeword');
    expect(noteSearchText('a ** b')).toContain('**');
    expect(noteSearchText('**x**')).not.toContain('*');
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { blockShortcut, linkBeforeSpace, readEditorBlocks, renderNoteBlocks } from './editor-doc';
import { parseNoteBlocks, writeNoteMarkdown } from './markdown';

function render(text: string): HTMLDivElement {
  const editor = document.createElement('div');
  editor.append(...renderNoteBlocks(parseNoteBlocks(text)));
  return editor;
}

function html(innerHTML: string): HTMLDivElement {
  const editor = document.createElement('div');
  editor.innerHTML = innerHTML;
  return editor;
}

const written = (editor: Element) => writeNoteMarkdown(readEditorBlocks(editor));

describe('drawing a note', () => {
  it.each<[string, string, string]>([
    ['empty note', '', '<div><br></div>'],
    ['lines and an empty line', 'a\n\nb', '<div>a</div><div><br></div><div>b</div>'],
    ['deep headings show as third level', '#### four', '<h3>four</h3>'],
    ['quote lines gather in one quote', '> a\n> b\nc', '<blockquote><div>a</div><div>b</div></blockquote><div>c</div>'],
    ['empty code block', '```\n```', '<pre>\n</pre>'],
    ['rule cannot be edited', '---', '<hr contenteditable="false">'],
    [
      'nested lists sit directly in their parent list',
      '- a\n  1. b\n  2. c\n- d',
      '<ul><li>a</li><ol><li>b</li><li>c</li></ol><li>d</li></ul>',
    ],
    ['a change of kind starts a new list', '- a\n1. b', '<ul><li>a</li></ul><ol><li>b</li></ol>'],
    ['checklist with a tick', '- [x] a\n- [ ] b', '<ul data-checklist=""><li data-checked="">a</li><li>b</li></ul>'],
    ['marks', '**b** _i_ ~~s~~ `c`', '<div><b>b</b> <i>i</i> <s>s</s> <code>c</code></div>'],
    ['a link carries its target as title', '[x](https://a.b)', '<div><a href="https://a.b" title="https://a.b">x</a></div>'],
    ['a link to another scheme is only its label', '[x](javascript:alert(1))', '<div>x</div>'],
    ['links never nest', '[see https://a.b](https://c.d)', '<div><a href="https://c.d" title="https://c.d">see https://a.b</a></div>'],
  ])('%s', (_what, text, expected) => {
    expect(render(text).innerHTML).toBe(expected);
  });
});

describe('reading the document back', () => {
  it.each([
    'Title\nbody with **bold**, _it_, ~~gone~~ and `code`',
    '## Heading\n> quoted\n> lines\n---\n```\nlet x = 1;\n\n```\nafter',
    '- a\n  - b\n    1. c\n    2. d\n- [x] done\n- [ ] open',
    'see https://example.com/x_y and [docs](https://x.io/a%20b)',
    '',
  ])('what is drawn reads back as the same text: %j', (text) => {
    expect(written(render(text))).toBe(writeNoteMarkdown(parseNoteBlocks(text).map(toRunsBlock)));
  });

  it.each<[string, string, string]>([
    ['a line break inside an item makes two items', '<ul><li>a<br>b</li></ul>', '- a\n- b'],
    ['only the first line of a ticked item keeps the tick', '<ul data-checklist><li data-checked>a<br>b</li></ul>', '- [x] a\n- [ ] b'],
    ['a trailing break in an item is no line', '<ul><li>a<br></li></ul>', '- a'],
    ['an empty item stays', '<ul><li><br></li></ul>', '-'],
    ['an item holding only a list gives no block', '<ul><li><ul><li>x</li></ul></li></ul>', '  - x'],
    ['a fourth-level heading is saved as third', '<h4>t</h4>', '### t'],
    ['pictures, inputs and scripts vanish', '<div>a<img src="x.png"><input value="v"><script>x()</script>b</div>', 'ab'],
    ['styles give bold, italic and strike', '<div><span style="font-weight: 700">b</span> <span style="font-style: italic">i</span> <span style="text-decoration: line-through">s</span></div>', '**b** _i_ ~~s~~'],
    ['a normal weight clears bold', '<div><b>x<span style="font-weight: 400">y</span></b></div>', '**x**y'],
    ['links to other schemes lose their target', '<div><a href="file:///etc/passwd">f</a></div>', 'f'],
    ['other formatting is lost', '<div><u>under</u><font color="red">red</font></div>', 'underred'],
    ['formatting white space between blocks is skipped', '<div>a</div>\n  <div>b</div>\n', 'a\nb'],
    ['paragraphs and table cells are lines', '<p>a</p><table><tr><td>b</td></tr></table>', 'a\nb'],
    ['code blocks keep line breaks and lines of block children', '<pre>a<br>b<div>c</div></pre>', '```\na\nb\nc\n```'],
    ['a line break in a line starts a new line', '<div>a<br>b</div>', 'a\nb'],
    ['an empty container is an empty line', '<div>a</div><div></div><div>b</div>', 'a\n\nb'],
    ['text directly in the editor', 'plain<div>next</div>', 'plain\nnext'],
  ])('%s', (_what, source, text) => {
    expect(written(html(source))).toBe(text);
  });
});

describe('typing shortcuts', () => {
  it.each<[string, string | null]>([
    ['- ', 'bullet'],
    ['* ', 'bullet'],
    ['1. ', 'number'],
    ['1) ', 'number'],
    ['[] ', 'check'],
    ['[ ] ', 'check'],
    ['# ', 'heading'],
    ['## ', 'heading'],
    ['###\u00a0', 'heading'],
    ['#### ', null],
    ['2. ', null],
    ['a - ', null],
    ['-', null],
  ])('%j at a line start gives %s', (typed, shortcut) => {
    expect(blockShortcut(typed)).toBe(shortcut);
  });

  it.each<[string, { start: number; text: string; href: string } | null]>([
    ['see https://example.com.', { start: 4, text: 'https://example.com', href: 'https://example.com' }],
    ['www.example.com', { start: 0, text: 'www.example.com', href: 'http://www.example.com' }],
    ['(https://x.io/a_(b))', { start: 1, text: 'https://x.io/a_(b)', href: 'https://x.io/a_(b)' }],
    ['xhttps://example.com', null],
    ['https://', null],
    ['www.example', null],
    ['plain words', null],
  ])('text before the space %j', (before, link) => {
    expect(linkBeforeSpace(before)).toEqual(link);
  });
});

import type { NoteBlock, TextRun, InlineNode } from './markdown';

function runsOf(nodes: readonly InlineNode[], marks: Omit<TextRun, 'text'> = {}): TextRun[] {
  return nodes.flatMap((n): TextRun[] => {
    if (n.type === 'text') return [{ ...marks, text: n.text }];
    if (n.type === 'code') return [{ ...marks, code: true, text: n.text }];
    if (n.type === 'br') return [{ ...marks, text: ' ' }];
    if (n.type === 'strong') return runsOf(n.children, { ...marks, bold: true });
    if (n.type === 'em') return runsOf(n.children, { ...marks, italic: true });
    if (n.type === 'del') return runsOf(n.children, { ...marks, strike: true });
    return runsOf(n.children, n.href === undefined ? marks : { ...marks, href: n.href });
  });
}

function toRunsBlock(b: NoteBlock): NoteBlock<TextRun[]> {
  if (b.type === 'heading') return { ...b, level: Math.min(3, b.level), content: runsOf(b.content) };
  return 'content' in b ? { ...b, content: runsOf(b.content) } : b;
}

// The note editor's document: Markdown blocks drawn as editable elements,
// and the document read back into blocks of formatted runs. Only the
// elements and marks the Markdown can hold survive a round trip.
import { linkTarget, trimBareLink, type InlineNode, type ListKind, type NoteBlock, type TextRun } from './markdown';

// --- rendering -------------------------------------------------------------------------

function appendInline(parent: Node, nodes: readonly InlineNode[], inLink: boolean): void {
  const doc = parent.ownerDocument ?? document;
  for (const node of nodes) {
    switch (node.type) {
      case 'text':
        parent.appendChild(doc.createTextNode(node.text));
        break;
      case 'br':
        parent.appendChild(doc.createElement('br'));
        break;
      case 'code': {
        const el = doc.createElement('code');
        el.textContent = node.text;
        parent.appendChild(el);
        break;
      }
      case 'link': {
        if (node.href === undefined || inLink) {
          appendInline(parent, node.children, inLink);
          break;
        }
        const a = doc.createElement('a');
        a.setAttribute('href', node.href);
        a.setAttribute('title', node.href);
        appendInline(a, node.children, true);
        parent.appendChild(a);
        break;
      }
      default: {
        const el = doc.createElement(node.type === 'strong' ? 'b' : node.type === 'em' ? 'i' : 's');
        appendInline(el, node.children, inLink);
        parent.appendChild(el);
      }
    }
  }
}

function lineElement(doc: Document, tag: string, content: readonly InlineNode[]): HTMLElement {
  const el = doc.createElement(tag);
  if (content.length === 0) el.appendChild(doc.createElement('br'));
  else appendInline(el, content, false);
  return el;
}

/** The editor's nodes for a note's blocks; an empty note is one empty line. */
export function renderNoteBlocks(blocks: readonly NoteBlock[], doc: Document = document): Node[] {
  const out: Node[] = [];
  let quote: HTMLElement | null = null;
  let lists: { depth: number; kind: ListKind; el: HTMLElement }[] = [];
  for (const b of blocks) {
    if (b.type !== 'quote') quote = null;
    if (b.type !== 'item') lists = [];
    switch (b.type) {
      case 'text':
        out.push(lineElement(doc, 'div', b.content));
        break;
      case 'heading':
        out.push(lineElement(doc, `h${Math.min(3, Math.max(1, b.level))}`, b.content));
        break;
      case 'code': {
        const pre = doc.createElement('pre');
        // Reading drops one final line feed, so a code block that ends in an
        // empty line (or is empty) carries one more.
        pre.appendChild(doc.createTextNode(b.text === '' || b.text.endsWith('\n') ? b.text + '\n' : b.text));
        out.push(pre);
        break;
      }
      case 'rule': {
        const hr = doc.createElement('hr');
        hr.setAttribute('contenteditable', 'false');
        out.push(hr);
        break;
      }
      case 'quote':
        if (!quote) {
          quote = doc.createElement('blockquote');
          out.push(quote);
        }
        quote.appendChild(lineElement(doc, 'div', b.content));
        break;
      case 'item': {
        const top = () => lists[lists.length - 1];
        while (lists.length > 0 && (top().depth > b.depth || (top().depth === b.depth && top().kind !== b.list))) lists.pop();
        if (lists.length === 0 || top().depth < b.depth) {
          const el = doc.createElement(b.list === 'number' ? 'ol' : 'ul');
          if (b.list === 'check') el.setAttribute('data-checklist', '');
          const parent = lists.length > 0 ? top() : undefined;
          if (parent) parent.el.appendChild(el);
          else out.push(el);
          lists.push({ depth: parent ? parent.depth + 1 : b.depth, kind: b.list, el });
        }
        const li = lineElement(doc, 'li', b.content);
        if (b.list === 'check' && b.checked) li.setAttribute('data-checked', '');
        top().el.appendChild(li);
        break;
      }
    }
  }
  if (out.length === 0) out.push(lineElement(doc, 'div', []));
  return out;
}

// --- reading ---------------------------------------------------------------------------

const BLOCK_TAGS = new Set(
  'DIV P SECTION ARTICLE HEADER FOOTER MAIN ASIDE NAV FIGURE ADDRESS CENTER DL DT DD TABLE THEAD TBODY TFOOT TR TD TH CAPTION LI H1 H2 H3 H4 H5 H6 UL OL BLOCKQUOTE PRE HR'.split(
    ' ',
  ),
);
const SKIPPED_TAGS = new Set('INPUT IMG SCRIPT STYLE BUTTON SELECT TEXTAREA SVG VIDEO AUDIO IFRAME OBJECT'.split(' '));

type Marks = Omit<TextRun, 'text'>;
type LineKind = { type: 'text' } | { type: 'heading'; level: number } | { type: 'quote' };

const tagOf = (el: Element) => el.tagName.toUpperCase();
const isElement = (n: Node): n is Element => n.nodeType === 1;
const isText = (n: Node): n is Text => n.nodeType === 3;
const isListTag = (tag: string) => tag === 'UL' || tag === 'OL';

function marksOf(el: Element, outer: Marks): Marks {
  const m: Marks = { ...outer };
  const tag = tagOf(el);
  if (tag === 'B' || tag === 'STRONG') m.bold = true;
  if (tag === 'I' || tag === 'EM') m.italic = true;
  if (tag === 'S' || tag === 'STRIKE' || tag === 'DEL') m.strike = true;
  if (tag === 'CODE' || tag === 'KBD' || tag === 'TT' || tag === 'SAMP') m.code = true;
  if (tag === 'A') {
    const href = el.getAttribute('href') ?? '';
    if (/^(https?:\/\/|mailto:)/i.test(href)) m.href = href;
  }
  const style = el.getAttribute('style');
  if (style) {
    const weight = /font-weight\s*:\s*([a-z0-9]+)/i.exec(style)?.[1].toLowerCase();
    if (weight && ['bold', '600', '700', '800', '900'].includes(weight)) m.bold = true;
    if (weight && ['normal', '100', '200', '300', '400', '500'].includes(weight)) delete m.bold;
    if (/font-style\s*:\s*italic/i.test(style)) m.italic = true;
    if (/line-through/i.test(style)) m.strike = true;
  }
  return m;
}

function run(text: string, marks: Marks): TextRun {
  return { text, ...marks };
}

function lineBlock(kind: LineKind, content: TextRun[]): NoteBlock<TextRun[]> {
  if (kind.type === 'heading') return { type: 'heading', level: kind.level, content };
  return { type: kind.type, content };
}

/** Reads lines of one kind from a container, handing block children to `readBlock`. */
function readContainer(el: Element, kind: LineKind, out: NoteBlock<TextRun[]>[], isEditor: boolean): void {
  const start = out.length;
  let runs: TextRun[] | null = null;
  const emit = () => {
    out.push(lineBlock(kind, runs ?? []));
    runs = null;
  };
  const walk = (parent: Node, marks: Marks) => {
    for (const child of Array.from(parent.childNodes)) {
      if (isText(child)) {
        const data = child.data;
        if (runs === null && /^\s*$/.test(data) && data.includes('\n')) continue;
        if (data !== '') (runs ??= []).push(run(data, marks));
      } else if (isElement(child)) {
        const tag = tagOf(child);
        if (SKIPPED_TAGS.has(tag)) continue;
        if (tag === 'BR') emit();
        else if (BLOCK_TAGS.has(tag)) {
          if (runs !== null) emit();
          readBlock(child, kind, out);
        } else walk(child, marksOf(child, marks));
      }
    }
  };
  walk(el, {});
  if (runs !== null) emit();
  if (!isEditor && out.length === start) out.push(lineBlock(kind, []));
}

function readBlock(el: Element, kind: LineKind, out: NoteBlock<TextRun[]>[]): void {
  const tag = tagOf(el);
  if (/^H[1-6]$/.test(tag)) readContainer(el, { type: 'heading', level: Math.min(3, Number(tag[1])) }, out, false);
  else if (isListTag(tag)) readList(el, 0, out);
  else if (tag === 'BLOCKQUOTE') readContainer(el, { type: 'quote' }, out, false);
  else if (tag === 'PRE') out.push({ type: 'code', text: preText(el).replace(/\n$/, '') });
  else if (tag === 'HR') out.push({ type: 'rule' });
  else readContainer(el, kind, out, false);
}

function preText(el: Element): string {
  let text = '';
  const walk = (parent: Node) => {
    for (const child of Array.from(parent.childNodes)) {
      if (isText(child)) text += child.data;
      else if (isElement(child)) {
        const tag = tagOf(child);
        if (tag === 'BR') text += '\n';
        else if (BLOCK_TAGS.has(tag)) {
          if (text !== '' && !text.endsWith('\n')) text += '\n';
          walk(child);
        } else if (!SKIPPED_TAGS.has(tag)) walk(child);
      }
    }
  };
  walk(el);
  return text;
}

function listKind(el: Element): ListKind {
  if (tagOf(el) === 'OL') return 'number';
  return el.hasAttribute('data-checklist') ? 'check' : 'bullet';
}

function readList(el: Element, depth: number, out: NoteBlock<TextRun[]>[]): void {
  const list = listKind(el);
  for (const child of Array.from(el.childNodes)) {
    if (isElement(child) && isListTag(tagOf(child))) readList(child, depth + 1, out);
    else if (isText(child) && /^\s*$/.test(child.data)) continue;
    else readItem(child, list, depth, out);
  }
}

function readItem(node: Node, list: ListKind, depth: number, out: NoteBlock<TextRun[]>[]): void {
  const lines: TextRun[][] = [[]];
  const nested: Element[] = [];
  const current = () => lines[lines.length - 1];
  const walk = (parent: Node, marks: Marks) => {
    for (const child of Array.from(parent.childNodes)) {
      if (isText(child)) {
        const data = child.data;
        if (current().length === 0 && /^\s*$/.test(data) && data.includes('\n')) continue;
        if (data !== '') current().push(run(data, marks));
      } else if (isElement(child)) {
        const tag = tagOf(child);
        if (SKIPPED_TAGS.has(tag)) continue;
        if (tag === 'BR') lines.push([]);
        else if (isListTag(tag)) nested.push(child);
        else if (BLOCK_TAGS.has(tag)) {
          if (current().length > 0) lines.push([]);
          walk(child, marksOf(child, marks));
          if (current().length > 0) lines.push([]);
        } else walk(child, marksOf(child, marks));
      }
    }
  };
  if (isText(node)) current().push(run(node.data, {}));
  else walk(node, {});
  while (lines.length > 0 && lines[lines.length - 1].length === 0) lines.pop();
  if (lines.length === 0 && nested.length === 0) lines.push([]);
  const ticked = list === 'check' && isElement(node) && node.hasAttribute('data-checked');
  lines.forEach((content, i) => out.push({ type: 'item', list, depth, checked: ticked && i === 0, content }));
  for (const el of nested) readList(el, depth + 1, out);
}

/** The editor's document as blocks of formatted runs, ready for writeNoteMarkdown. */
export function readEditorBlocks(editor: Element): NoteBlock<TextRun[]>[] {
  const out: NoteBlock<TextRun[]>[] = [];
  readContainer(editor, { type: 'text' }, out, true);
  return out;
}

// --- typing shortcuts --------------------------------------------------------------------

export type BlockShortcut = 'bullet' | 'number' | 'check' | 'heading';

/** The block a line start turns into when typed ("- ", "1) ", "[ ] ", "## "), or null. */
export function blockShortcut(before: string): BlockShortcut | null {
  const s = before.replace(/\u00a0/g, ' ');
  if (s === '- ' || s === '* ') return 'bullet';
  if (s === '1. ' || s === '1) ') return 'number';
  if (s === '[] ' || s === '[ ] ') return 'check';
  if (/^#{1,3} $/.test(s)) return 'heading';
  return null;
}

/**
 * The web address that ends the text before a typed space: where it starts,
 * its trimmed text and its target; null when there is none.
 */
export function linkBeforeSpace(before: string): { start: number; text: string; href: string } | null {
  const m = /(^|[\s(])((?:https?:\/\/|www\.)[^\s<]*)$/i.exec(before);
  if (!m) return null;
  const text = trimBareLink(m[2]);
  if (!text) return null;
  const href = linkTarget(text);
  if (!href) return null;
  return { start: m.index + m[1].length, text, href };
}

// The notes' Markdown: a small line-based dialect made for the note editor.
// Every line is one block (fenced code spans lines); inline text knows code
// spans, links to web and mail addresses, bold, italic and strike-through.
// Pure functions: reading a text into blocks, writing the editor's runs back
// into a text, and the plain text, summary, word count and search text the
// Notes tab shows.
import { localeTag } from '@shared/locale';

export type InlineNode =
  | { type: 'text'; text: string }
  | { type: 'br' }
  | { type: 'code'; text: string }
  | { type: 'link'; href?: string; children: InlineNode[] }
  | { type: 'strong'; children: InlineNode[] }
  | { type: 'em'; children: InlineNode[] }
  | { type: 'del'; children: InlineNode[] };

export type ListKind = 'bullet' | 'number' | 'check';

export type NoteBlock<C = InlineNode[]> =
  | { type: 'text'; content: C }
  | { type: 'heading'; level: number; content: C }
  | { type: 'quote'; content: C }
  | { type: 'item'; list: ListKind; depth: number; checked: boolean; content: C }
  | { type: 'code'; text: string }
  | { type: 'rule' };

/** A stretch of formatted text as the editor's document holds it. */
export interface TextRun {
  text: string;
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
  code?: boolean;
  href?: string;
}

// --- character classes ----------------------------------------------------------

const isSpace = (c: string | undefined) => c !== undefined && /\s/.test(c);
const isAlnum = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c);
const isAsciiPunct = (c: string | undefined) => c !== undefined && /[!-/:-@[-`{-~]/.test(c);

/** The target a link may follow, or undefined for any other scheme. */
export function linkTarget(target: string): string | undefined {
  if (/^(https?:\/\/|mailto:)/i.test(target)) return target;
  if (/^www\./i.test(target)) return 'http://' + target;
  return undefined;
}

/**
 * Trims a bare web address candidate (running up to white space or "<") the
 * way the reader and the editor's typing shortcut both do; the result, or
 * null when what is left is no address.
 */
export function trimBareLink(candidate: string): string | null {
  let s = candidate;
  for (;;) {
    const last = s[s.length - 1];
    if (last === undefined) break;
    if ('?!.,:;*_~\'"'.includes(last)) {
      s = s.slice(0, -1);
      continue;
    }
    if (last === ')' && count(s, ')') > count(s, '(')) {
      s = s.slice(0, -1);
      continue;
    }
    break;
  }
  if (/^https?:\/\/[^/?#\s]/i.test(s)) return s;
  if (/^www\.[^.\s]+\./i.test(s)) return s;
  return null;
}

function count(s: string, c: string): number {
  let n = 0;
  for (const ch of s) if (ch === c) n++;
  return n;
}

const bareStart = /https?:\/\/|www\./iy;

function startsBareLink(s: string, at: number): boolean {
  bareStart.lastIndex = at;
  return bareStart.test(s);
}

/** Where a bare link candidate starting at `at` ends: the next white space or "<". */
function bareEnd(s: string, at: number, end: number): number {
  let j = at;
  while (j < end && s[j] !== '<' && !isSpace(s[j])) j++;
  return j;
}

// --- blocks --------------------------------------------------------------------------

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const HEADING = /^ {0,3}(#{1,6})(?:[ \t]+(.*))?$/;
const RULE = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const ITEM = /^([ \t]*)([-*+]|\d{1,9}[.)])(?:[ \t]+(.*))?$/;
const CHECKBOX = /^\[([ xX])\](?:[ \t]+|$)/;
const QUOTE = /^ {0,3}>[ \t]?(.*)$/;

function indentWidth(indent: string): number {
  let w = 0;
  for (const c of indent) w += c === '\t' ? 4 : 1;
  return w;
}

function isFenceClose(line: string, char: string, length: number): boolean {
  const m = /^ {0,3}(`+|~+)[ \t]*$/.exec(line);
  return !!m && m[1][0] === char && m[1].length >= length;
}

/** Reads a note's text into its blocks. */
export function parseNoteBlocks(text: string): NoteBlock[] {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const blocks: NoteBlock[] = [];
  let d = -1;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const item = ITEM.exec(line);
    if (!item) d = -1;
    const fence = FENCE_OPEN.exec(line);
    if (fence) {
      const char = fence[1][0];
      const body: string[] = [];
      let j = i + 1;
      while (j < lines.length && !isFenceClose(lines[j], char, fence[1].length)) body.push(lines[j++]);
      blocks.push({ type: 'code', text: body.join('\n') });
      i = j; // the closing line, when there is one, is consumed
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      const rest = (heading[2] ?? '').replace(/(^|[ \t])#+[ \t]*$/, '$1').trim();
      blocks.push({ type: 'heading', level: heading[1].length, content: parseInline(rest) });
      continue;
    }
    if (RULE.test(line)) {
      blocks.push({ type: 'rule' });
      continue;
    }
    if (item) {
      const depth = Math.min(Math.floor(indentWidth(item[1]) / 2), d + 1);
      d = depth;
      let rest = item[3] ?? '';
      const box = CHECKBOX.exec(rest);
      if (box) rest = rest.slice(box[0].length);
      const list: ListKind = box ? 'check' : /\d/.test(item[2]) ? 'number' : 'bullet';
      blocks.push({ type: 'item', list, depth, checked: !!box && box[1] !== ' ', content: parseInline(rest) });
      continue;
    }
    const quote = QUOTE.exec(line);
    if (quote) {
      blocks.push({ type: 'quote', content: parseInline(quote[1]) });
      continue;
    }
    blocks.push({ type: 'text', content: parseInline(line.replace(/[ \t]+$/, '')) });
  }
  return blocks;
}

// --- inline ----------------------------------------------------------------------------

/** Reads one string's inline text. */
export function parseInline(s: string): InlineNode[] {
  return new InlineParser(s).parse(0, s.length);
}

class InlineParser {
  private readonly partner = new Map<number, number>();
  // Searches that failed, by key, with the earliest position they started from.
  private readonly failed = new Map<string, number>();

  constructor(private readonly s: string) {
    const open: number[] = [];
    for (let i = 0; i < s.length; ) {
      const c = s[i];
      if (c === '\\') {
        i += 2;
      } else if (c === '`') {
        const n = this.run(i, s.length);
        const close = this.codeClose(i + n, n, s.length);
        i = close >= 0 ? close + n : i + n;
      } else {
        if (c === '[') open.push(i);
        else if (c === ']' && open.length > 0) this.partner.set(open.pop()!, i);
        i++;
      }
    }
  }

  private run(at: number, end: number): number {
    const c = this.s[at];
    let j = at;
    while (j < end && this.s[j] === c) j++;
    return j - at;
  }

  private hasFailed(key: string, from: number): boolean {
    const at = this.failed.get(key);
    return at !== undefined && from >= at;
  }

  private fail(key: string, from: number): -1 {
    const at = this.failed.get(key);
    if (at === undefined || from < at) this.failed.set(key, from);
    return -1;
  }

  /** Start of the next run of exactly n backticks in [from, end), or -1. */
  private codeClose(from: number, n: number, end: number): number {
    const key = `\`${n}:${end}`;
    if (this.hasFailed(key, from)) return -1;
    for (let j = from; j < end; ) {
      if (this.s[j] === '`') {
        const m = this.run(j, end);
        if (m === n) return j;
        j += m;
      } else {
        j++;
      }
    }
    return this.fail(key, from);
  }

  /** Start of the closing k characters c for an opener ending at q, or -1. */
  private closer(c: string, k: number, q: number, end: number): number {
    const key = `${c}${k}:${end}`;
    if (this.hasFailed(key, q)) return -1;
    const s = this.s;
    for (let j = q; j < end; ) {
      const ch = s[j];
      if (ch === '\\') {
        j += 2;
      } else if (ch === '`') {
        const n = this.run(j, end);
        const close = this.codeClose(j + n, n, end);
        j = close >= 0 ? close + n : j + n;
      } else if (ch === c) {
        const m = this.run(j, end);
        const fits = m === k || (c !== '~' && m >= 3);
        const after = j + m < end ? s[j + m] : undefined;
        if (j !== q && !isSpace(s[j - 1]) && fits && (c !== '_' || !isAlnum(after))) return j + m - k;
        j += m;
      } else {
        j++;
      }
    }
    return this.fail(key, q);
  }

  parse(start: number, end: number): InlineNode[] {
    const s = this.s;
    const out: InlineNode[] = [];
    let buf = '';
    const flush = () => {
      if (buf) out.push({ type: 'text', text: buf });
      buf = '';
    };
    const push = (node: InlineNode) => {
      flush();
      out.push(node);
    };
    let i = start;
    while (i < end) {
      const c = s[i];
      if (c === '\\' && i + 1 < end && isAsciiPunct(s[i + 1])) {
        buf += s[i + 1];
        i += 2;
        continue;
      }
      if (c === '\n') {
        push({ type: 'br' });
        i++;
        continue;
      }
      if (c === '`') {
        const n = this.run(i, end);
        const close = this.codeClose(i + n, n, end);
        if (close < 0) {
          buf += s.slice(i, i + n);
          i += n;
          continue;
        }
        let code = s.slice(i + n, close).replace(/\n/g, ' ');
        if (code.length > 2 && code.startsWith(' ') && code.endsWith(' ') && !/^ *$/.test(code)) code = code.slice(1, -1);
        push({ type: 'code', text: code });
        i = close + n;
        continue;
      }
      if (c === '[' || (c === '!' && i + 1 < end && s[i + 1] === '[')) {
        const link = this.link(c === '!' ? i + 1 : i, end);
        if (link) {
          push(link.node);
          i = link.next;
          continue;
        }
        buf += c;
        i++;
        continue;
      }
      if (c === '<') {
        const auto = this.autolink(i, end);
        if (auto) {
          push(auto.node);
          i = auto.next;
          continue;
        }
        buf += c;
        i++;
        continue;
      }
      if (c === '*' || c === '_' || c === '~') {
        const n = this.run(i, end);
        const em = this.emphasis(c, i, n, start, end);
        if (em) {
          buf += c.repeat(em.unused);
          push(em.node);
          i = em.next;
        } else {
          buf += s.slice(i, i + n);
          i += n;
        }
        continue;
      }
      if ('hHwW'.includes(c) && (i === start || /[\s(*_~]/.test(s[i - 1])) && startsBareLink(s, i)) {
        const url = trimBareLink(s.slice(i, bareEnd(s, i, end)));
        if (url) {
          push({ type: 'link', href: linkTarget(url), children: [{ type: 'text', text: url }] });
          i += url.length;
          continue;
        }
      }
      buf += c;
      i++;
    }
    flush();
    return out;
  }

  private link(open: number, end: number): { node: InlineNode; next: number } | null {
    const close = this.partner.get(open);
    if (close === undefined || close >= end) return null;
    const dest = this.destination(close + 1, end);
    if (!dest) return null;
    const node: InlineNode = { type: 'link', children: this.parse(open + 1, close) };
    const href = linkTarget(dest.target.replace(/\\([!-/:-@[-`{-~])/g, '$1'));
    if (href !== undefined) node.href = href;
    return { node, next: dest.next };
  }

  private destination(at: number, end: number): { target: string; next: number } | null {
    const s = this.s;
    if (s[at] !== '(') return null;
    let j = at + 1;
    const skipSpace = () => {
      while (j < end && isSpace(s[j])) j++;
    };
    skipSpace();
    let target = '';
    if (s[j] === '<') {
      const from = ++j;
      while (j < end && s[j] !== '>' && s[j] !== '<' && s[j] !== '\n') j++;
      if (j >= end || s[j] !== '>') return null;
      target = s.slice(from, j++);
    } else {
      const from = j;
      while (j < end) {
        const c = s[j];
        if (c === '\\' && j + 1 < end) {
          j += 2;
        } else if (c === '(') {
          j++;
          while (j < end && s[j] !== ')') {
            if (s[j] === '\\' && j + 1 < end) j += 2;
            else if (s[j] === '(' || isSpace(s[j])) return null;
            else j++;
          }
          if (j >= end) return null;
          j++;
        } else if (c === ')' || isSpace(c) || c === '\\') {
          break;
        } else {
          j++;
        }
      }
      target = s.slice(from, j);
    }
    const beforeTitle = j;
    skipSpace();
    const q = s[j];
    if (j > beforeTitle && (q === '"' || q === "'" || q === '(')) {
      const shut = q === '(' ? ')' : q;
      j++;
      while (j < end && s[j] !== shut) j += s[j] === '\\' ? 2 : 1;
      if (j >= end) return null;
      j++;
      skipSpace();
    }
    if (j >= end || s[j] !== ')') return null;
    return { target, next: j + 1 };
  }

  private autolink(at: number, end: number): { node: InlineNode; next: number } | null {
    const re = /<((?:https?:\/\/|mailto:)[^\s<>]+|[^\s<>@:]+@[^\s<>@]+\.[^\s<>@]+)>/iy;
    re.lastIndex = at;
    const m = re.exec(this.s);
    if (!m || at + m[0].length > end) return null;
    const inner = m[1];
    const href = /^(https?:\/\/|mailto:)/i.test(inner) ? inner : 'mailto:' + inner;
    return { node: { type: 'link', href, children: [{ type: 'text', text: inner }] }, next: at + m[0].length };
  }

  private emphasis(
    c: string,
    at: number,
    n: number,
    start: number,
    end: number,
  ): { node: InlineNode; unused: number; next: number } | null {
    const s = this.s;
    const q = at + n;
    if (q >= end || isSpace(s[q])) return null;
    if (c === '_' && at > start && isAlnum(s[at - 1])) return null;
    if (c === '~') {
      if (n !== 2) return null;
      const close = this.closer(c, 2, q, end);
      if (close < 0) return null;
      return { node: { type: 'del', children: this.parse(q, close) }, unused: 0, next: close + 2 };
    }
    for (let k = Math.min(n, 3); k >= 1; k--) {
      const close = this.closer(c, k, q, end);
      if (close < 0) continue;
      const inner = this.parse(q, close);
      const node: InlineNode =
        k === 1
          ? { type: 'em', children: inner }
          : k === 2
            ? { type: 'strong', children: inner }
            : { type: 'em', children: [{ type: 'strong', children: inner }] };
      return { node, unused: n - k, next: close + k };
    }
    return null;
  }
}

// --- writing ------------------------------------------------------------------------------

/** Writes blocks of formatted runs (as read from the editor) as the note's text. */
export function writeNoteMarkdown(blocks: readonly NoteBlock<TextRun[]>[]): string {
  const lines: string[] = [];
  let numbering: ({ list: ListKind; n: number } | undefined)[] = [];
  for (const b of blocks) {
    if (b.type !== 'item') numbering = [];
    switch (b.type) {
      case 'text':
        lines.push(escapeBlockMarker(writeRuns(b.content)));
        break;
      case 'heading': {
        const level = Math.min(6, Math.max(1, Math.round(b.level) || 1));
        const w = writeRuns(b.content).replace(/(^|[ \t])(#+)$/, '$1\\$2');
        lines.push('#'.repeat(level) + (w ? ' ' + w : ''));
        break;
      }
      case 'quote': {
        const w = writeRuns(b.content);
        lines.push(w ? '> ' + w : '>');
        break;
      }
      case 'item': {
        const depth = Math.max(0, Math.floor(b.depth));
        numbering.length = Math.min(numbering.length, depth + 1);
        const entry = numbering[depth];
        const n = entry && entry.list === b.list ? entry.n + 1 : 1;
        numbering[depth] = { list: b.list, n };
        const marker = b.list === 'number' ? `${n}.` : '-';
        const box = b.list === 'check' ? (b.checked ? ' [x]' : ' [ ]') : '';
        const w = writeRuns(b.content);
        lines.push('  '.repeat(depth) + marker + box + (w ? ' ' + w : ''));
        break;
      }
      case 'code': {
        const body = b.text === '' ? [] : b.text.split('\n');
        let longest = 0;
        for (const line of body) {
          const m = /^ {0,3}(`+)/.exec(line);
          if (m) longest = Math.max(longest, m[1].length);
        }
        const fence = '`'.repeat(Math.max(3, longest + 1));
        lines.push(fence, ...body, fence);
        break;
      }
      case 'rule':
        lines.push('---');
        break;
    }
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

function escapeBlockMarker(line: string): string {
  const lead = /^[ \t]*/.exec(line)![0];
  const rest = line.slice(lead.length);
  if (/^[#>]/.test(rest) || /^[-+]([ \t-]|$)/.test(rest)) return lead + '\\' + rest;
  const num = /^(\d{1,9})([.)]([ \t]|$)[\s\S]*)$/.exec(rest);
  if (num) return lead + num[1] + '\\' + num[2];
  return line;
}

type Mark = 'bold' | 'italic' | 'strike';
const markOrder: readonly Mark[] = ['bold', 'italic', 'strike'];

function sameMarks(a: TextRun, b: TextRun): boolean {
  return !!a.bold === !!b.bold && !!a.italic === !!b.italic && !!a.strike === !!b.strike && !!a.code === !!b.code && a.href === b.href;
}

function cleanRun(run: TextRun, text: string): TextRun {
  const r: TextRun = { text };
  if (run.bold) r.bold = true;
  if (run.italic) r.italic = true;
  if (run.strike) r.strike = true;
  if (run.code) r.code = true;
  if (run.href !== undefined) r.href = run.href;
  return r;
}

/** Runs without line feeds or no-break spaces, marks never on their outer white space, neighbours merged. */
export function normalizeRuns(runs: readonly TextRun[]): TextRun[] {
  const split: TextRun[] = [];
  for (const run of runs) {
    const text = run.text.replace(/[\u00a0\n]/g, ' ');
    const marked = !run.code && (run.bold || run.italic || run.strike || run.href !== undefined);
    if (!marked) {
      split.push(cleanRun(run, text));
    } else if (/^\s*$/.test(text)) {
      split.push({ text });
    } else {
      const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text)!;
      split.push({ text: m[1] }, cleanRun(run, m[2]), { text: m[3] });
    }
  }
  const out: TextRun[] = [];
  for (const run of split) {
    if (run.text === '') continue;
    const last = out[out.length - 1];
    if (last && sameMarks(last, run)) out[out.length - 1] = { ...last, text: last.text + run.text };
    else out.push(run);
  }
  return out;
}

/** Writes one block's runs as inline Markdown. */
export function writeRuns(input: readonly TextRun[]): string {
  const runs = normalizeRuns(input);
  const groups: TextRun[][] = [];
  for (const run of runs) {
    const last = groups[groups.length - 1];
    if (last && last[0].href === run.href) last.push(run);
    else groups.push([run]);
  }
  let out = '';
  groups.forEach((group, gi) => {
    const href = group[0].href;
    const before = out.length > 0 ? out[out.length - 1] : undefined;
    if (href === undefined) {
      out += writeMarkedRuns(group, before);
      return;
    }
    const text = group.map((r) => r.text).join('');
    const next = groups[gi + 1]?.[0].text[0];
    const bare =
      group.every((r) => !r.bold && !r.italic && !r.strike && !r.code) &&
      (text === href || 'http://' + text === href) &&
      /^(https?:\/\/|www\.)/i.test(text) &&
      !/\s/.test(text) &&
      (before === undefined || isSpace(before) || before === '(') &&
      (next === undefined || isSpace(next) || '),.!?;:'.includes(next));
    if (bare) out += text;
    else out += '[' + writeMarkedRuns(group, '[') + '](' + writeTarget(href) + ')';
  });
  return out;
}

function writeTarget(href: string): string {
  let out = '';
  for (const c of href) {
    if (/\s/.test(c)) {
      for (const byte of new TextEncoder().encode(c)) out += '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    } else if (c === '(' || c === ')' || c === '\\') {
      out += '\\' + c;
    } else {
      out += c;
    }
  }
  return out;
}

function writeMarkedRuns(runs: readonly TextRun[], before: string | undefined): string {
  let out = '';
  const open: { mark: Mark; delim: string }[] = [];
  const last = () => (out.length > 0 ? out[out.length - 1] : before);
  const close = () => {
    out += open.pop()!.delim;
  };
  runs.forEach((run, index) => {
    while (open.some((o) => !run[o.mark])) close();
    for (const mark of markOrder) {
      if (!run[mark] || open.some((o) => o.mark === mark)) continue;
      let delim = mark === 'bold' ? '**' : '~~';
      if (mark === 'italic') {
        const after = runs.slice(index + 1).find((r) => !r.italic)?.text[0];
        delim = isAlnum(last()) || isAlnum(after) ? '*' : '_';
      }
      out += delim;
      open.push({ mark, delim });
    }
    out += run.code ? writeCodeSpan(run.text) : escapeText(run.text, last());
  });
  while (open.length > 0) close();
  return out;
}

/** A code span that holds `text` exactly. */
export function writeCodeSpan(text: string): string {
  let longest = 0;
  for (const m of text.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') || (text.startsWith(' ') && text.endsWith(' ') && !/^ *$/.test(text));
  return pad ? `${fence} ${text} ${fence}` : fence + text + fence;
}

/** Escapes the characters the reader would take as markup; bare web addresses stay as they are. */
export function escapeText(text: string, before: string | undefined): string {
  let out = '';
  for (let i = 0; i < text.length; ) {
    const prev = i === 0 ? before : text[i - 1];
    if ((prev === undefined || prev === '' || /[\s(*_~]/.test(prev)) && startsBareLink(text, i)) {
      const stop = bareEnd(text, i, text.length);
      out += text.slice(i, stop);
      i = stop;
      continue;
    }
    const c = text[i];
    if ('\\`*_~[<'.includes(c)) out += '\\';
    out += c;
    i++;
  }
  return out;
}

// --- derived texts -----------------------------------------------------------------------

function plainOf(nodes: readonly InlineNode[]): string {
  let out = '';
  for (const node of nodes) {
    if (node.type === 'text' || node.type === 'code') out += node.text;
    else if (node.type === 'br') out += ' ';
    else out += plainOf(node.children);
  }
  return out;
}

/** The note's text without its markup, one line per block. */
export function notePlainText(text: string): string {
  return parseNoteBlocks(text)
    .map((b) => (b.type === 'code' ? b.text : b.type === 'rule' ? '' : plainOf(b.content)))
    .join('\n')
    .replace(/\u00a0/g, ' ');
}

/**
 * Notes longer than this many UTF-16 units are shown and counted as plain
 * text: reading and drawing a text that long as rich text would hold the page
 * up for seconds.
 */
export const richNoteLimit = 20_000;

/** Whether a note is too long for the rich editor and the Markdown reading. */
export const isLongNote = (text: string) => text.length > richNoteLimit;

/**
 * The summary reads at most this much of each line: a title and snippet are
 * 280 units together, and a line of megabytes would otherwise be read whole
 * for every list row.
 */
const summaryLineChars = 2_000;

/** Texts derived from whole notes, kept for up to 500 texts each. */
function cached<T>(compute: (text: string) => T): (text: string) => T {
  const cache = new Map<string, T>();
  return (text) => {
    const hit = cache.get(text);
    if (hit !== undefined) return hit;
    const value = compute(text);
    if (cache.size > 500) cache.clear();
    cache.set(text, value);
    return value;
  };
}

/** The list row's title (the first line with text) and snippet (the next three). */
export const noteSummary = cached((text: string): { title: string; snippet: string } => {
  const head = text
    .split('\n', 40)
    .map((line) => (line.length > summaryLineChars ? line.slice(0, summaryLineChars) : line))
    .join('\n');
  const lines = notePlainText(head)
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  return { title: (lines[0] ?? '').slice(0, 120), snippet: lines.slice(1, 4).join(' ').slice(0, 160) };
});

const countWords = (plain: string) => plain.split(/\s+/).filter((w) => /[\p{L}\p{N}]/u.test(w)).length;

/** The words of the note's plain text; a long note's words are counted in its text as it stands. */
export const noteWordCount = cached((text: string): number => countWords(isLongNote(text) ? text : notePlainText(text)));

/** The lower-cased plain text a search looks in; a long note is searched as it stands. */
export const noteSearchText = cached((text: string): string => lowerCase(isLongNote(text) ? text : notePlainText(text)));

/** The number of bytes of the text in UTF-8, as the back end counts it. */
export function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) continue;
    if (c < 0x800) bytes += 1;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2; // a pair: two units, four bytes
      i++;
    } else bytes += 2;
  }
  return bytes;
}

/** Lower-cases by the user's locale (Turkish dotted and dotless i and the like). */
export function lowerCase(text: string): string {
  try {
    return text.toLocaleLowerCase(localeTag());
  } catch {
    return text.toLowerCase();
  }
}

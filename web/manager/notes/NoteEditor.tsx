// The rich note editor: an editable area drawn from the note's Markdown,
// with a formatting toolbar, keyboard and typing shortcuts, checklists and
// links. After every change it reads its document back, writes it as
// Markdown and hands the text over when it changed.
import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { isMac, shortcutLabel } from '@shared/platform';
import { blockShortcut, linkBeforeSpace, readEditorBlocks, renderNoteBlocks } from './editor-doc';
import { parseNoteBlocks, writeNoteMarkdown, type ListKind } from './markdown';

export type EditorCommand = 'bold' | 'italic' | 'strike' | 'heading' | 'bullet' | 'number' | 'check' | 'tick' | 'indent' | 'outdent';

export interface FormatState {
  bold: boolean;
  italic: boolean;
  strike: boolean;
  heading: boolean;
  list: ListKind | null;
}

const noFormat: FormatState = { bold: false, italic: false, strike: false, heading: false, list: null };

const icon = (rows: string): PixelIconData => ({ rows: rows.split(' / '), palette: { k: 'currentColor' } });

export const toolbarIcons = {
  bold: icon('kkkkk. / kk..kk / kk..kk / kkkkk. / kk..kk / kk..kk / kkkkk.'),
  italic: icon('...kkk / ....k. / ....k. / ...k.. / ..k... / ..k... / kkk...'),
  strike: icon('.kkkkk. / kk..... / kk..... / kkkkkkk / .....kk / .....kk / .kkkkk.'),
  heading: icon('kk..kk / kk..kk / kk..kk / kkkkkk / kk..kk / kk..kk / kk..kk'),
  bullet: icon('kk.kkkkk / kk...... / ........ / kk.kkkkk / kk...... / ........ / kk.kkkkk / kk......'),
  number: icon('.k..kkkkk / kk....... / .k....... / .k....... / ......... / kk..kkkkk / .k....... / k........ / kk.......'),
  check: icon('kkkkkkk / k.....k / k....kk / kk..k.k / k.kk..k / k.....k / kkkkkkk'),
};


export function toolbarGroups(): { command: EditorCommand; label: string }[][] {
  return [
    [
      { command: 'bold', label: `Bold (${shortcutLabel('CmdOrCtrl+B')})` },
      { command: 'italic', label: `Italic (${shortcutLabel('CmdOrCtrl+I')})` },
      { command: 'strike', label: `Strikethrough (${shortcutLabel('CmdOrCtrl+Shift+X')})` },
    ],
    [{ command: 'heading', label: 'Heading' }],
    [
      { command: 'bullet', label: 'Bulleted list' },
      { command: 'number', label: 'Numbered list' },
      { command: 'check', label: `Checklist (${shortcutLabel('CmdOrCtrl+Shift+L')})` },
    ],
  ];
}

// --- document helpers ------------------------------------------------------------------

function exec(command: string, value?: string): void {
  // The web view's editing commands; absent in test documents.
  if (typeof document.execCommand === 'function') document.execCommand(command, false, value);
}

function selectionNode(editor: HTMLElement): Node | null {
  const sel = document.getSelection();
  const node = sel && sel.rangeCount > 0 ? sel.getRangeAt(0).startContainer : null;
  return node && editor.contains(node) ? node : null;
}

function closestIn(editor: HTMLElement, node: Node | null, selector: string): HTMLElement | null {
  const el = node ? (node.nodeType === 1 ? (node as Element) : node.parentElement) : null;
  const found = el?.closest(selector) as HTMLElement | null | undefined;
  return found && editor.contains(found) && found !== editor ? found : null;
}

function listOf(li: HTMLElement | null): HTMLElement | null {
  const parent = li?.parentElement;
  return parent && /^(UL|OL)$/.test(parent.tagName) ? parent : null;
}

function kindOfList(list: HTMLElement | null): ListKind | null {
  if (!list) return null;
  if (list.tagName === 'OL') return 'number';
  return list.hasAttribute('data-checklist') ? 'check' : 'bullet';
}

function clearChecklist(list: HTMLElement): void {
  list.removeAttribute('data-checklist');
  for (const li of Array.from(list.children)) li.removeAttribute('data-checked');
}

function currentList(editor: HTMLElement): HTMLElement | null {
  return listOf(closestIn(editor, selectionNode(editor), 'li'));
}

/** Runs one editing command on the editor's selection. */
export function runEditorCommand(editor: HTMLElement, command: EditorCommand): void {
  if (!selectionNode(editor)) editor.focus();
  const node = selectionNode(editor);
  const li = closestIn(editor, node, 'li');
  const list = listOf(li);
  const kind = kindOfList(list);
  switch (command) {
    case 'bold':
      exec('bold');
      break;
    case 'italic':
      exec('italic');
      break;
    case 'strike':
      exec('strikeThrough');
      break;
    case 'heading':
      if (li) break;
      exec('formatBlock', closestIn(editor, node, 'h1, h2, h3, h4, h5, h6') ? 'div' : 'h2');
      break;
    case 'bullet':
      if (kind === 'check' && list) clearChecklist(list);
      else exec('insertUnorderedList');
      break;
    case 'number':
      if (kind === 'check' && list) clearChecklist(list);
      exec('insertOrderedList');
      break;
    case 'check':
      if (kind === 'check') exec('insertUnorderedList');
      else if (kind === 'bullet' && list) list.setAttribute('data-checklist', '');
      else {
        exec('insertUnorderedList');
        const made = currentList(editor);
        if (made && made.tagName === 'UL') made.setAttribute('data-checklist', '');
      }
      break;
    case 'tick':
      if (kind === 'check' && li) li.toggleAttribute('data-checked');
      break;
    case 'indent': {
      if (!li) break;
      exec('indent');
      const moved = currentList(editor);
      if (kind === 'check' && moved && moved.tagName === 'UL') moved.setAttribute('data-checklist', '');
      break;
    }
    case 'outdent':
      if (li) exec('outdent');
      break;
  }
}

/** The note's first line, drawn large and bold as its title. */
function inTitleLine(editor: HTMLElement, node: Node): boolean {
  let el: Element | null = node.nodeType === 1 ? (node as Element) : node.parentElement;
  while (el && el.parentElement !== editor) el = el.parentElement;
  return !!el && el === editor.firstElementChild && el.tagName === 'DIV';
}

export function readFormatState(editor: HTMLElement): FormatState | null {
  const node = selectionNode(editor);
  if (!node) return null;
  const heading = !!closestIn(editor, node, 'h1, h2, h3');
  const state = (name: string) => (typeof document.queryCommandState === 'function' ? document.queryCommandState(name) : false);
  // Headings and the title line look bold by their style alone, which the
  // web view reports as bold: there only bold markup counts.
  const styledBold = heading || inTitleLine(editor, node);
  return {
    heading,
    bold: styledBold ? !!closestIn(editor, node, 'b, strong') : state('bold'),
    italic: state('italic'),
    strike: state('strikeThrough'),
    list: kindOfList(currentList(editor)),
  };
}

function placeCaret(node: Node, offset: number): void {
  const sel = document.getSelection();
  if (!sel) return;
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

/** A line start typed as "- ", "1) ", "[ ] " or "## " becomes that block. */
function tryBlockShortcut(editor: HTMLElement): boolean {
  const sel = document.getSelection();
  if (!sel || !sel.isCollapsed || sel.rangeCount === 0) return false;
  const text = sel.anchorNode;
  if (!text || text.nodeType !== 3) return false;
  const parent = text.parentNode;
  const startsLine =
    (parent instanceof HTMLElement && parent.tagName === 'DIV' && parent.parentNode === editor && parent.firstChild === text) ||
    (parent === editor && (!text.previousSibling || (text.previousSibling as Element).tagName === 'BR'));
  if (!startsLine) return false;
  const data = (text as Text).data;
  const offset = sel.anchorOffset;
  const shortcut = blockShortcut(data.slice(0, offset));
  if (!shortcut) return false;
  (text as Text).data = data.slice(offset);
  if ((text as Text).data === '' && parent instanceof HTMLElement && parent !== editor && parent.childNodes.length === 1) {
    parent.appendChild(document.createElement('br'));
  }
  placeCaret(text, 0);
  runEditorCommand(editor, shortcut);
  liftBlocks(editor);
  return true;
}

/** A web address followed by a typed space becomes a link to itself. */
function tryLinkShortcut(editor: HTMLElement): boolean {
  const sel = document.getSelection();
  if (!sel || !sel.isCollapsed || sel.rangeCount === 0) return false;
  const text = sel.anchorNode;
  if (!text || text.nodeType !== 3 || closestIn(editor, text, 'a, code, pre')) return false;
  const offset = sel.anchorOffset;
  const link = linkBeforeSpace((text as Text).data.slice(0, offset - 1));
  if (!link) return false;
  const range = document.createRange();
  range.setStart(text, link.start);
  range.setEnd(text, link.start + link.text.length);
  const a = document.createElement('a');
  a.setAttribute('href', link.href);
  a.setAttribute('title', link.href);
  range.surroundContents(a);
  const after = a.nextSibling;
  if (after && after.nodeType === 3) placeCaret(after, offset - link.start - link.text.length);
  return true;
}

function untickBlankItems(editor: HTMLElement): void {
  const list = currentList(editor);
  if (!list || !list.hasAttribute('data-checklist')) return;
  for (const li of Array.from(list.children)) {
    if (li.hasAttribute('data-checked') && (li.textContent ?? '').trim() === '') li.removeAttribute('data-checked');
  }
}

const LINE_BLOCKS = /^(UL|OL|DIV|P|H[1-6]|PRE|BLOCKQUOTE|HR)$/;

/**
 * Keeps lists, headings and other blocks at the top level: the web view
 * sometimes builds a list inside the line it came from, and then the lines
 * after it would be nested too. The caret stays where it was.
 */
export function liftBlocks(editor: HTMLElement): void {
  const sel = document.getSelection();
  const anchor = sel?.anchorNode ?? null;
  const offset = sel?.anchorOffset ?? 0;
  let changed = false;
  for (const div of Array.from(editor.children)) {
    if (div.tagName !== 'DIV' || !Array.from(div.children).some((c) => LINE_BLOCKS.test(c.tagName))) continue;
    changed = true;
    let line: HTMLElement | null = null;
    for (const child of Array.from(div.childNodes)) {
      if (child.nodeType === 1 && LINE_BLOCKS.test((child as Element).tagName)) {
        editor.insertBefore(child, div);
        line = null;
      } else if (child.nodeType !== 3 || (child as Text).data.trim() !== '' || line) {
        if (!line) {
          line = document.createElement('div');
          editor.insertBefore(line, div);
        }
        line.appendChild(child);
      }
    }
    div.remove();
  }
  if (changed && sel && anchor && editor.contains(anchor)) sel.collapse(anchor, Math.min(offset, nodeLength(anchor)));
}

function nodeLength(node: Node): number {
  return node.nodeType === 3 ? (node as Text).data.length : node.childNodes.length;
}

function ensureLine(editor: HTMLElement): void {
  if (editor.firstChild && (editor.textContent !== '' || editor.querySelector('br, hr, li, pre'))) return;
  editor.replaceChildren(...renderNoteBlocks([]));
  placeCaret(editor.firstChild!, 0);
}

// --- the component ---------------------------------------------------------------------

export function NoteEditor(props: {
  text: string;
  onEdit: (text: string) => void;
  editor?: RefObject<HTMLDivElement>;
  onOpenLink?: (url: string) => void;
}) {
  const own = useRef<HTMLDivElement>(null);
  const ref = props.editor ?? own;
  const last = useRef(props.text);
  const onEdit = useRef(props.onEdit);
  onEdit.current = props.onEdit;
  const [format, setFormat] = useState<FormatState>(noFormat);
  const [empty, setEmpty] = useState(props.text === '');

  const sync = () => {
    const el = ref.current;
    if (!el) return;
    const text = writeNoteMarkdown(readEditorBlocks(el));
    setEmpty(text === '');
    if (text !== last.current) {
      last.current = text;
      onEdit.current(text);
    }
  };
  const refreshFormat = () => {
    const el = ref.current;
    const state = el && readFormatState(el);
    if (state) setFormat(state);
  };
  const command = (name: EditorCommand) => {
    const el = ref.current;
    if (!el) return;
    runEditorCommand(el, name);
    liftBlocks(el);
    sync();
    refreshFormat();
  };

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    exec('defaultParagraphSeparator', 'div');
    exec('styleWithCSS', 'false' as string);
    el.replaceChildren(...renderNoteBlocks(parseNoteBlocks(props.text)));
    // Drawn once: the tab makes a new editor for every note it opens.
  }, []);

  useEffect(() => {
    document.addEventListener('selectionchange', refreshFormat);
    return () => document.removeEventListener('selectionchange', refreshFormat);
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    const el = ref.current;
    if (!el || event.isComposing) return;
    const mod = isMac ? event.metaKey : event.ctrlKey;
    const key = event.key.toLowerCase();
    const inItem = !!closestIn(el, selectionNode(el), 'li');
    let handled: EditorCommand | 'none' | 'blur' | 'item' | null = null;
    if (mod && !event.altKey) {
      if (!event.shiftKey && key === 'b') handled = 'bold';
      else if (!event.shiftKey && key === 'i') handled = 'italic';
      else if (!event.shiftKey && key === 'u') handled = 'none';
      else if (!event.shiftKey && key === 'enter') handled = 'tick';
      else if (event.shiftKey && key === 'x') handled = 'strike';
      else if (event.shiftKey && key === 'l') handled = 'check';
    } else if (key === 'tab' && inItem && !event.altKey && !mod && !event.ctrlKey) {
      handled = event.shiftKey ? 'outdent' : 'indent';
    } else if (key === 'enter' && event.shiftKey && inItem && !mod) {
      handled = 'item';
    } else if (key === 'escape') {
      handled = 'blur';
    }
    if (!handled) return;
    event.preventDefault();
    if (handled === 'blur') el.blur();
    else if (handled === 'item') {
      exec('insertParagraph');
      untickBlankItems(el);
      sync();
    } else if (handled !== 'none') command(handled);
  };

  const onInput = (event: InputEvent) => {
    const el = ref.current;
    if (!el) return;
    const data = event.data ?? '';
    liftBlocks(el);
    if (event.inputType === 'insertText' && (data.endsWith(' ') || data.endsWith('\u00a0'))) {
      if (!tryBlockShortcut(el)) tryLinkShortcut(el);
    }
    if (event.inputType === 'insertParagraph') untickBlankItems(el);
    ensureLine(el);
    sync();
    refreshFormat();
  };

  const onPaste = (event: ClipboardEvent) => {
    event.preventDefault();
    const text = event.clipboardData?.getData('text/plain') ?? '';
    if (text) exec('insertText', text);
    sync();
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const text = event.dataTransfer?.getData('text/plain') ?? '';
    if (!text) return;
    const caret = (document as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null }).caretRangeFromPoint?.(
      event.clientX,
      event.clientY,
    );
    if (caret) {
      const sel = document.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(caret);
    }
    exec('insertText', text);
    sync();
  };

  const onMouseDown = (event: MouseEvent) => {
    const el = ref.current;
    const target = event.target as Element | null;
    const li = el && target ? closestIn(el, target, 'li') : null;
    if (!el || !li || event.button !== 0 || !listOf(li)?.hasAttribute('data-checklist')) return;
    const left = li.getBoundingClientRect().left;
    const padding = parseFloat(getComputedStyle(li).paddingLeft) || 26;
    if (event.clientX >= left + padding) return;
    event.preventDefault();
    li.toggleAttribute('data-checked');
    sync();
  };

  const onClick = (event: MouseEvent) => {
    const el = ref.current;
    const a = el && event.target ? closestIn(el, event.target as Node, 'a') : null;
    if (!a) return;
    event.preventDefault();
    const href = a.getAttribute('href');
    if (href && event.button === 0) props.onOpenLink?.(href);
  };

  const onAuxClick = (event: MouseEvent) => {
    const el = ref.current;
    if (el && event.target && closestIn(el, event.target as Node, 'a')) event.preventDefault();
  };

  return (
    <div class="note-editor">
      <div class="note-editor__toolbar" role="toolbar" aria-label="Formatting">
        {toolbarGroups().map((group, gi) => (
          <div class="note-editor__group" key={gi}>
            {group.map(({ command: name, label }) => {
              const pressed =
                name === 'bold' || name === 'italic' || name === 'strike' || name === 'heading'
                  ? format[name]
                  : format.list === name;
              return (
                <button
                  type="button"
                  key={name}
                  class={pressed ? 'ase-minibtn note-editor__btn is-pressed' : 'ase-minibtn note-editor__btn'}
                  title={label}
                  aria-label={label}
                  aria-pressed={pressed}
                  disabled={name === 'heading' && format.list !== null}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => command(name)}
                >
                  <PixelIcon icon={toolbarIcons[name as keyof typeof toolbarIcons]} />
                </button>
              );
            })}
          </div>
        ))}
      </div>
      <div
        ref={ref}
        class={empty ? 'note-editor__body is-empty' : 'note-editor__body'}
        contentEditable
        role="textbox"
        aria-multiline="true"
        aria-label="Note"
        spellcheck
        data-placeholder="Start typing…"
        onKeyDown={onKeyDown}
        onInput={onInput as unknown as (event: Event) => void}
        onPaste={onPaste}
        onDrop={onDrop}
        onMouseDown={onMouseDown}
        onClick={onClick}
        onAuxClick={onAuxClick}
      />
    </div>
  );
}

// @vitest-environment jsdom
// The Notes tab and its editor as the user meets them: the list, search,
// deleting, new notes, links and what reaches the back end.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { setLocaleInfo } from '@shared/locale';
import { addPointerEventProperties } from '@shared/test-dom';
import type { Note } from './notes-store';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let NotesTab: typeof import('./NotesTab').NotesTab;
let wordsText: typeof import('./NotesTab').wordsText;
let NoteEditor: typeof import('./NoteEditor').NoteEditor;
let createNotesStore: typeof import('./notes-store').createNotesStore;
let api: typeof import('../app-store').api;
let appStore: typeof import('../app-store').appStore;
let initialData: typeof import('../store').initialData;

beforeAll(async () => {
  ({ NotesTab, wordsText } = await import('./NotesTab'));
  ({ NoteEditor } = await import('./NoteEditor'));
  ({ createNotesStore } = await import('./notes-store'));
  ({ api, appStore } = await import('../app-store'));
  ({ initialData } = await import('../store'));
});

const root = document.createElement('div');
document.body.append(root);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('requestAnimationFrame', (f: () => void) => setTimeout(f, 0));
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const now = Math.floor(Date.now() / 1000);

async function showTab(notes: Note[]) {
  const saved: Note[] = [];
  const bridge = new FakeBridge('manager', {
    notes_list: notes,
    notes_save: (args: Record<string, unknown>) => {
      const note = { id: (args.id as number | null) ?? 100 + saved.length, text: args.text as string, created: now, updated: now };
      saved.push(note);
      return note;
    },
    notes_delete: null,
    open_link: null,
    'menu:popup': 'delete',
  });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'notes' });
  const store = createNotesStore({
    api,
    toast: (text, error) => appStore.getState().toast(text, error),
    now: () => now,
    listen: (event, handler) => void bridge.listen(event, handler),
    onBlur: () => {},
    onClose: () => {},
  });
  act(() => render(h(NotesTab, { store }), root));
  await settle();
  return { bridge, store, saved };
}

const rows = () => Array.from(root.querySelectorAll('[role="option"]')).map((r) => r.querySelector('.note-row__title')!.textContent);
const button = (name: string) =>
  Array.from(root.querySelectorAll('button')).find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name) as HTMLButtonElement;
const editorBody = () => root.querySelector('[role="textbox"]') as HTMLDivElement;
const key = (k: string, init: KeyboardEventInit = {}) => new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init });

const sample: Note[] = [
  { id: 1, text: '# Groceries\n- milk', created: now - 500, updated: now - 300 },
  { id: 2, text: 'Call **Omber**\n[site](https://omber.example) plan', created: now - 400, updated: now - 100 },
  { id: 3, text: 'Ideas\n`codeword` here', created: now - 600, updated: now - 200 },
];

describe('the list', () => {
  it('shows notes newest first and opens the first', async () => {
    await showTab(sample);
    expect(rows()).toEqual(['Call Omber', 'Ideas', 'Groceries']);
    expect(root.querySelector('[aria-selected="true"] .note-row__title')!.textContent).toBe('Call Omber');
    expect(editorBody().textContent).toContain('Omber');
    expect(root.querySelector('.notes-pane__footer')!.textContent).toContain('4 words');
  });

  it.each<[string, string[]]>([
    ['omber', ['Call Omber']],
    ['site', ['Call Omber']],
    ['CODEWORD', ['Ideas']],
    ['**', []],
    ['  ', ['Call Omber', 'Ideas', 'Groceries']],
  ])('a search for %j keeps %j', async (query, kept) => {
    await showTab(sample);
    const search = root.querySelector('input[aria-label="Search notes"]') as HTMLInputElement;
    search.value = query;
    act(() => void search.dispatchEvent(new Event('input', { bubbles: true })));
    expect(rows()).toEqual(kept);
    if (kept.length === 0) expect(root.textContent).toContain('No notes match.');
  });

  it('says so when there are no notes', async () => {
    await showTab([]);
    expect(root.textContent).toContain('No notes yet.');
    expect(root.textContent).toContain('Jot something down. Notes save as you type.');
  });

  it('moves through notes with the arrow keys and asks before deleting', async () => {
    const { bridge } = await showTab(sample);
    const list = root.querySelector('[role="listbox"]') as HTMLElement;
    act(() => void list.dispatchEvent(key('ArrowDown')));
    expect(root.querySelector('[aria-selected="true"] .note-row__title')!.textContent).toBe('Ideas');
    act(() => void list.dispatchEvent(key('End')));
    act(() => void list.dispatchEvent(key('ArrowDown')));
    expect(root.querySelector('[aria-selected="true"] .note-row__title')!.textContent).toBe('Groceries');
    act(() => void list.dispatchEvent(key('Delete')));
    const dialog = root.querySelector('[role="alertdialog"]')!;
    expect(dialog.textContent).toContain('“Groceries” will be deleted. This can’t be undone.');
    act(() => (dialog.querySelector('.ase-btn--primary') as HTMLButtonElement).click());
    await settle();
    expect(bridge.calls.find((c) => c.command === 'notes_delete')?.args).toEqual({ id: 1 });
    // The last one went, so the one above it opens.
    expect(root.querySelector('[aria-selected="true"] .note-row__title')!.textContent).toBe('Ideas');
  });

  it('the row menu deletes through the dialog; Cancel keeps the note', async () => {
    const { bridge } = await showTab(sample);
    const row = root.querySelectorAll('[role="option"]')[1];
    act(() => void row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    await settle();
    expect(bridge.calls.find((c) => c.command === 'menu:popup')?.args).toEqual({ items: [{ id: 'delete', text: 'Delete Note…' }] });
    expect(root.querySelector('[role="alertdialog"]')).not.toBeNull();
    act(() => button('Cancel').click());
    expect(root.querySelector('[role="alertdialog"]')).toBeNull();
    expect(rows()).toHaveLength(3);
  });
});

describe('the word count', () => {
  afterEach(() => setLocaleInfo({ tag: '', metric: true, fahrenheit: false }));

  it.each([
    ['en-US', 700_002, '700,002 words'],
    ['de-DE', 700_002, '700.002 words'],
    ['da-DK', 700_002, '700.002 words'],
    ['cs-CZ', 700_002, '700\u00a0002 words'],
    ['ru-RU', 700_002, '700\u00a0002 words'],
    ['pl-PL', 700_002, '700\u00a0002 words'],
    // Polish groups only from five digits on.
    ['pl-PL', 1_000, '1000 words'],
    ['en-US', 1, '1 word'],
    ['en-US', 0, '0 words'],
  ])('in %s %i words read %j', (tag, count, text) => {
    setLocaleInfo({ tag, metric: true, fahrenheit: false });
    expect(wordsText(count)).toBe(text);
  });
});

describe('new notes', () => {
  it('Ctrl+N starts one, typing hands it to the back end at once, and the footer follows', async () => {
    const { bridge } = await showTab(sample);
    act(() => void window.dispatchEvent(key('n', { ctrlKey: true })));
    await settle();
    expect(rows()[0]).toBe('New note');
    const body = editorBody();
    body.innerHTML = '<div>Fresh idea</div>';
    act(() => void body.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: 'a' })));
    expect(root.querySelector('.notes-pane__status')!.textContent).toBe('Saving…');
    // The state reads apart from the time before it.
    expect(root.querySelector('.notes-pane__edited')!.nextSibling!.textContent).toBe(' · ');
    await settle();
    expect(bridge.calls.filter((c) => c.command === 'notes_save').map((c) => c.args)).toEqual([{ id: null, text: 'Fresh idea' }]);
    expect(root.querySelector('.notes-pane__status')!.textContent).toBe('Saved');
    expect(rows()[0]).toBe('Fresh idea');
  });

  it('the tray request starts a new note once per use', async () => {
    await showTab(sample);
    act(() => appStore.getState().openTab('notes:new'));
    await settle();
    expect(rows().filter((t) => t === 'New note')).toHaveLength(1);
    expect(root.querySelector('[aria-selected="true"] .note-row__title')!.textContent).toBe('New note');
  });

  it('a note from the capture window shows up at the top', async () => {
    const { bridge } = await showTab(sample);
    act(() => bridge.emit('notes-changed', { id: 9, text: 'Captured', created: now, updated: now + 5 }));
    expect(rows()[0]).toBe('Captured');
  });
});

describe('the editor', () => {
  function mount(text: string) {
    const edits: string[] = [];
    const links: string[] = [];
    act(() =>
      render(
        h(NoteEditor, { text, onEdit: (t: string) => edits.push(t), onOpenLink: (u: string) => links.push(u) }),
        root,
      ),
    );
    return { edits, links, body: editorBody() };
  }

  it('has the formatting toolbar with its labels', () => {
    mount('');
    const labels = Array.from(root.querySelectorAll('[role="toolbar"] button')).map((b) => b.getAttribute('aria-label'));
    expect(labels).toEqual([
      'Bold (Ctrl+B)',
      'Italic (Ctrl+I)',
      'Strikethrough (Shift+Ctrl+X)',
      'Heading',
      'Bulleted list',
      'Numbered list',
      'Checklist (Shift+Ctrl+L)',
    ]);
    expect(editorBody().classList.contains('is-empty')).toBe(true);
  });

  it('hands over a text only when it changed', () => {
    const { edits, body } = mount('Hello');
    act(() => void body.dispatchEvent(new InputEvent('input', { bubbles: true })));
    expect(edits).toEqual([]);
    body.querySelector('div')!.textContent = 'Hello *you*';
    act(() => void body.dispatchEvent(new InputEvent('input', { bubbles: true })));
    expect(edits).toEqual(['Hello \\*you\\*']);
  });

  it('a web address followed by a space becomes a link, leaving the full stop outside', () => {
    const { edits, body } = mount('');
    const line = body.querySelector('div')!;
    line.textContent = 'see https://example.com. ';
    const text = line.firstChild as Text;
    document.getSelection()!.collapse(text, text.data.length);
    act(() => void body.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: ' ' })));
    expect(line.innerHTML).toBe('see <a href="https://example.com" title="https://example.com">https://example.com</a>. ');
    const sel = document.getSelection()!;
    expect(sel.anchorNode).toBe(line.lastChild);
    expect(sel.anchorOffset).toBe(2);
    expect(edits.at(-1)).toBe('see https://example.com. ');
  });

  it('a click on a link opens it; a middle click does not', () => {
    const { links, body } = mount('[site](https://omber.example)');
    const a = body.querySelector('a')!;
    act(() => void a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 })));
    act(() => void a.dispatchEvent(new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 })));
    expect(links).toEqual(['https://omber.example']);
  });

  it('Ctrl+Enter ticks a checklist item', () => {
    const { edits, body } = mount('- [ ] task');
    const li = body.querySelector('li')!;
    document.getSelection()!.collapse(li.firstChild!, 2);
    act(() => void body.dispatchEvent(key('Enter', { ctrlKey: true })));
    expect(li.hasAttribute('data-checked')).toBe(true);
    expect(edits).toEqual(['- [x] task']);
  });

  it('putting the editor empty leaves one empty line', () => {
    const { edits, body } = mount('text');
    body.innerHTML = '';
    act(() => void body.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'deleteContentBackward' })));
    expect(body.innerHTML).toBe('<div><br></div>');
    expect(body.classList.contains('is-empty')).toBe(true);
    expect(edits).toEqual(['']);
  });
});

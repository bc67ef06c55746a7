// The Notes tab ("Quick Notes"): the searchable list of notes beside the
// open note in the rich editor. Notes save as the user types.
import type { RefObject } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useStore } from 'zustand';
import { listen } from '@shared/bridge';
import { formatLocaleNumber } from '@shared/duration';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { isMac, shortcutLabel } from '@shared/platform';
import { popupMenu } from '@shared/shell-ops';
import { formatAgo } from '@shared/time';
import { api, appStore, useApp } from '../app-store';
import { errorText } from '../api';
import { closeGuards } from '../seams';
import { ConfirmDialog } from '../widgets/widgets';
import { LongNoteView } from './LongNoteView';
import { isLongNote, lowerCase, noteSearchText, noteSummary, noteWordCount } from './markdown';
import { NoteEditor } from './NoteEditor';
import { createNotesStore, isBlank, sortNotes, type NoteEntry, type NotesStore } from './notes-store';

export const noteIcon: PixelIconData = {
  rows: ['kkkkkk..', 'kyyyykk.', 'kyyyykfk', 'kyyyykkk', 'kyllllyk', 'kyyyyyyk', 'kyllllyk', 'kyyyyyyk', 'kyllyyyk', 'kyyyyyyk', 'kkkkkkkk'],
  palette: { k: '#1b1a20', y: '#f7e26b', f: '#d7b44a', l: '#b8862c' },
};

export const trashIcon: PixelIconData = {
  rows: ['..kkk..', 'kkkkkkk', '.k...k.', '.k.k.k.', '.k.k.k.', '.k.k.k.', '.k...k.', '.kkkkk.'],
  palette: { k: 'currentColor' },
};

const addIcon: PixelIconData = {
  rows: ['..k..', '..k..', 'kkkkk', '..k..', '..k..'],
  palette: { k: 'currentColor' },
};

const newNoteKeys = shortcutLabel('CmdOrCtrl+N');
const nowSeconds = () => Math.floor(Date.now() / 1000);

let pageStore: NotesStore | undefined;

/** The one notes store of the manager page, made on first use. */
export function notesPageStore(): NotesStore {
  pageStore ??= createNotesStore({
    api,
    toast: (text, error) => appStore.getState().toast(text, error),
    now: nowSeconds,
    listen: (event, handler) => void listen(event, handler),
    onBlur: (handler) => window.addEventListener('blur', handler),
    onClose: (handler) => {
      closeGuards.push(handler);
      window.addEventListener('pagehide', () => void handler());
    },
  });
  return pageStore;
}

/** The current time in seconds, renewed every minute. */
export function useMinuteClock(): number {
  const [now, setNow] = useState(nowSeconds);
  useEffect(() => {
    const timer = setInterval(() => setNow(nowSeconds()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function filterNotes(notes: readonly NoteEntry[], query: string): NoteEntry[] {
  const q = lowerCase(query.trim());
  const sorted = sortNotes(notes);
  return q === '' ? sorted : sorted.filter((n) => noteSearchText(n.text).includes(q));
}

export function wordsText(count: number): string {
  return `${formatLocaleNumber(count, 0)} ${count === 1 ? 'word' : 'words'}`;
}

export function deleteSentence(text: string): string {
  const { title } = noteSummary(text);
  return title ? `“${title}” will be deleted. This can’t be undone.` : 'This note will be deleted. This can’t be undone.';
}

export function NotesTab({ store }: { store: NotesStore }) {
  const notes = useStore(store.store, (s) => s.notes);
  const open = useStore(store.store, (s) => s.open);
  const unsaved = useStore(store.store, (s) => s.unsaved);
  const newNote = useApp((s) => s.newNote);
  const [query, setQuery] = useState('');
  const [asking, setAsking] = useState<string | null>(null);
  const lastNewNote = useRef(0);
  const editor = useRef<HTMLElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const now = useMinuteClock();

  useEffect(() => {
    store.load();
    return () => void store.flush();
  }, [store]);

  const shown = useMemo(() => (notes ? filterNotes(notes, query) : []), [notes, query]);

  const startNew = () => {
    setQuery('');
    store.create();
    requestAnimationFrame(() => editor.current?.focus());
  };

  useEffect(() => {
    if (notes === null || newNote <= lastNewNote.current) return;
    lastNewNote.current = newNote;
    startNew();
  }, [notes === null, newNote]);

  useEffect(() => {
    if (asking !== null) return;
    const onKey = (event: KeyboardEvent) => {
      const mod = isMac ? event.metaKey : event.ctrlKey;
      if (!mod || event.altKey || event.shiftKey) return;
      const key = event.key.toLowerCase();
      if (key === 'n') {
        event.preventDefault();
        startNew();
      } else if (key === 'f') {
        event.preventDefault();
        search.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [asking, store]);

  const askDelete = (key: string) => {
    const entry = notes?.find((n) => n.key === key);
    if (!entry) return;
    if (isBlank(entry.text)) store.remove(key);
    else setAsking(key);
  };

  const confirmDelete = () => {
    const key = asking;
    setAsking(null);
    if (key === null) return;
    const wasOpen = store.store.getState().open === key;
    const at = shown.findIndex((n) => n.key === key);
    const next = at >= 0 ? (shown[at + 1] ?? shown[at - 1]) : undefined;
    store.remove(key);
    if (wasOpen && next) store.select(next.key);
  };

  if (notes === null) return <div class="notes-tab" />;
  const openEntry = notes.find((n) => n.key === open) ?? null;
  const askingEntry = asking === null ? null : notes.find((n) => n.key === asking);

  return (
    <div class="notes-tab">
      <NotesList
        notes={notes}
        shown={shown}
        open={open}
        query={query}
        now={now}
        search={search}
        onQuery={setQuery}
        onNew={startNew}
        onSelect={(key) => store.select(key)}
        onFocusEditor={() => editor.current?.focus()}
        onAskDelete={askDelete}
      />
      {openEntry ? (
        <NotePane
          key={openEntry.key}
          entry={openEntry}
          mark={unsaved[openEntry.key]}
          now={now}
          editor={editor}
          onEdit={(text) => store.edit(openEntry.key, text)}
          onDelete={() => askDelete(openEntry.key)}
        />
      ) : (
        <section class="ase-window notes-pane notes-pane--empty" aria-label="Note">
          <div class="ase-window__title">Note</div>
          <div class="notes-pane__empty">
            <PixelIcon icon={noteIcon} scale={5} />
            <p>{notes.length > 0 ? 'Pick a note, or start a new one.' : 'Jot something down. Notes save as you type.'}</p>
            <button type="button" class="ase-btn ase-btn--primary" onClick={startNew}>
              New note
            </button>
            <p class="notes-pane__hint">{newNoteKeys} makes a new note anywhere on this tab.</p>
          </div>
        </section>
      )}
      {askingEntry && <DeleteNoteDialog text={askingEntry.text} onConfirm={confirmDelete} onCancel={() => setAsking(null)} />}
    </div>
  );
}

function NotesList(props: {
  notes: readonly NoteEntry[];
  shown: readonly NoteEntry[];
  open: string | null;
  query: string;
  now: number;
  search: { current: HTMLInputElement | null };
  onQuery(query: string): void;
  onNew(): void;
  onSelect(key: string): void;
  onFocusEditor(): void;
  onAskDelete(key: string): void;
}) {
  const { shown, open } = props;
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open === null) return;
    const row = list.current?.querySelector(`[data-key="${open}"]`) as HTMLElement | null;
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [open]);

  const onListKey = (event: KeyboardEvent) => {
    const at = shown.findIndex((n) => n.key === open);
    let target: NoteEntry | undefined;
    switch (event.key) {
      case 'ArrowDown':
        target = at < 0 ? shown[0] : shown[Math.min(at + 1, shown.length - 1)];
        break;
      case 'ArrowUp':
        target = at < 0 ? shown[0] : shown[Math.max(at - 1, 0)];
        break;
      case 'Home':
        target = shown[0];
        break;
      case 'End':
        target = shown[shown.length - 1];
        break;
      case 'Enter':
        event.preventDefault();
        props.onFocusEditor();
        return;
      case 'Backspace':
      case 'Delete':
        event.preventDefault();
        if (at >= 0 && open !== null) props.onAskDelete(open);
        return;
      default:
        return;
    }
    event.preventDefault();
    if (target) props.onSelect(target.key);
  };

  return (
    <section class="ase-window notes-list" aria-label="Quick Notes">
      <div class="ase-window__title notes-list__title">
        <PixelIcon icon={noteIcon} />
        <span>Quick Notes</span>
      </div>
      <div class="notes-list__bar">
        <input
          ref={props.search}
          type="search"
          class="entry notes-list__search"
          placeholder="Search"
          aria-label="Search notes"
          value={props.query}
          onInput={(event) => props.onQuery(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.preventDefault();
            props.onQuery('');
          }}
        />
        <button type="button" class="ase-btn notes-list__new" title={`New note (${newNoteKeys})`} onClick={props.onNew}>
          <PixelIcon icon={addIcon} />
          New
        </button>
      </div>
      {shown.length === 0 ? (
        <p class="notes-list__empty">{props.notes.length > 0 ? 'No notes match.' : 'No notes yet.'}</p>
      ) : (
        <div
          ref={list}
          class="notes-list__items"
          role="listbox"
          aria-label="Notes"
          tabIndex={0}
          aria-activedescendant={open !== null && shown.some((n) => n.key === open) ? `note-row-${open}` : undefined}
          onKeyDown={onListKey}
        >
          {shown.map((note) => (
            <NoteRow
              key={note.key}
              note={note}
              selected={note.key === open}
              now={props.now}
              onOpen={() => props.onSelect(note.key)}
              onMenu={() => {
                props.onSelect(note.key);
                popupMenu([{ id: 'delete', text: 'Delete Note…' }])
                  .then((chosen) => {
                    if (chosen === 'delete') props.onAskDelete(note.key);
                  })
                  .catch(() => {});
              }}
            />
          ))}
        </div>
      )}
    </section>
  );
}

function NoteRow(props: { note: NoteEntry; selected: boolean; now: number; onOpen(): void; onMenu(): void }) {
  const { title, snippet } = noteSummary(props.note.text);
  return (
    <div
      id={`note-row-${props.note.key}`}
      data-key={props.note.key}
      class={props.selected ? 'note-row is-selected' : 'note-row'}
      role="option"
      aria-selected={props.selected}
      onClick={props.onOpen}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onMenu();
      }}
    >
      <div class={title ? 'note-row__title' : 'note-row__title is-untitled'}>{title || 'New note'}</div>
      <div class="ase-mini note-row__meta">
        <span class="note-row__time">{formatAgo(props.note.updated, props.now)}</span>
        {snippet && <span class="note-row__snippet">{snippet}</span>}
      </div>
    </div>
  );
}

function saveStatus(mark: string | undefined, text: string): string {
  if (mark === 'failed') return 'Not saved';
  if (mark === 'saving') return 'Saving…';
  return isBlank(text) ? '' : 'Saved';
}

function NotePane(props: {
  entry: NoteEntry;
  mark: string | undefined;
  now: number;
  editor: { current: HTMLElement | null };
  onEdit(text: string): void;
  onDelete(): void;
}) {
  const { entry, mark } = props;
  // Chosen when the note opens: a note that grows past the limit while typed
  // in keeps its editor.
  const [long] = useState(() => isLongNote(entry.text));
  const { title } = noteSummary(entry.text);
  const status = saveStatus(mark, entry.text);
  const openLink = (url: string) => {
    api.openLink(url).catch((error) => appStore.getState().toast(errorText(error), true));
  };
  return (
    <section class="ase-window notes-pane" aria-label={title || 'New note'}>
      <div class="ase-window__title">Note</div>
      {long ? (
        <LongNoteView text={entry.text} onEdit={props.onEdit} editor={props.editor} />
      ) : (
        <NoteEditor text={entry.text} onEdit={props.onEdit} editor={props.editor as RefObject<HTMLDivElement>} onOpenLink={openLink} />
      )}
      <div class="notes-pane__footer">
        <span class="notes-pane__words">{wordsText(noteWordCount(entry.text))}</span>
        <span aria-hidden="true"> · </span>
        <span class="notes-pane__edited" title={new Date(entry.updated * 1000).toLocaleString()}>
          Edited {formatAgo(entry.updated, props.now)}
        </span>
        {status && (
          <>
            <span aria-hidden="true"> · </span>
            <span class={mark === 'failed' ? 'notes-pane__status is-error' : 'notes-pane__status'}>{status}</span>
          </>
        )}
        <button type="button" class="ase-minibtn notes-pane__delete" title="Delete this note" onClick={props.onDelete}>
          <PixelIcon icon={trashIcon} />
          Delete
        </button>
      </div>
    </section>
  );
}

function DeleteNoteDialog(props: { text: string; onConfirm(): void; onCancel(): void }) {
  return (
    <ConfirmDialog
      title="Delete note?"
      label="Delete note"
      className="notes-delete"
      confirmText="Delete"
      onConfirm={props.onConfirm}
      onCancel={props.onCancel}
    >
      <p>{deleteSentence(props.text)}</p>
    </ConfirmDialog>
  );
}

// The Notes tab's page-wide store: its own copy of the notes, which one is
// open and which wait to be saved. Every edit goes to the back end at once
// (which writes the file once the typing rests), one save of a note at a
// time: edits made while one is under way go together in the next. Every
// back-end call for notes runs in one queue in the order it was asked for,
// a note reaches the back end only once it holds text, and a note left blank
// is deleted.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { errorText } from '../api';

/** A note as the back end answers it. */
export interface Note {
  id: number;
  text: string;
  created: number;
  updated: number;
}

/** The page's copy of a note; `key` is "n" + id for notes from the back end, "new" + a counter for notes made here. */
export interface NoteEntry {
  key: string;
  text: string;
  created: number;
  updated: number;
}

export type SaveMark = 'saving' | 'failed';

export interface NotesState {
  notes: NoteEntry[] | null;
  open: string | null;
  unsaved: Readonly<Record<string, SaveMark>>;
}

export interface NotesDeps {
  api: {
    notes(): Promise<unknown>;
    saveNote(id: number | null, text: string): Promise<unknown>;
    deleteNote(id: number): Promise<unknown>;
  };
  toast(text: string, error: boolean): void;
  /** The page's clock in whole seconds. */
  now(): number;
  /** Listens to a back-end event; called once, after the first load. */
  listen(event: string, handler: (payload: unknown) => void): void;
  /** Runs `handler` whenever the window loses the focus. */
  onBlur(handler: () => void): void;
  /** Runs `handler` (waited for, briefly) before the window closes. */
  onClose(handler: () => Promise<unknown>): void;
}

export const isBlank = (text: string) => text.trim() === '';

/** The list order: last edited first, then last created; ties keep the store's order. */
export function sortNotes(notes: readonly NoteEntry[]): NoteEntry[] {
  return notes
    .map((note, index) => ({ note, index }))
    .sort((a, b) => b.note.updated - a.note.updated || b.note.created - a.note.created || a.index - b.index)
    .map((x) => x.note);
}

export type NotesStore = ReturnType<typeof createNotesStore>;

export function createNotesStore(deps: NotesDeps) {
  const store: StoreApi<NotesState> = createStore<NotesState>(() => ({ notes: null, open: null, unsaved: {} }));
  const get = store.getState;
  const ids = new Map<string, number>();
  /** Notes with a save in the queue that has not started: it takes their text as it is then. */
  const queued = new Set<string>();
  let queue: Promise<void> = Promise.resolve();
  let loading = false;
  let listening = false;
  let counter = 0;

  const enqueue = (job: () => Promise<void>): Promise<void> => {
    queue = queue.then(job, job);
    return queue;
  };
  const entry = (key: string) => get().notes?.find((n) => n.key === key);
  const setMark = (key: string, mark: SaveMark | null) => {
    const unsaved = { ...get().unsaved };
    if (mark) unsaved[key] = mark;
    else delete unsaved[key];
    store.setState({ unsaved });
  };
  const keyOfId = (id: number) => {
    for (const [key, known] of ids) if (known === id) return key;
    return undefined;
  };

  function save(key: string): Promise<void> {
    if (queued.has(key)) return queue;
    queued.add(key);
    return enqueue(async () => {
      queued.delete(key);
      const note = entry(key);
      if (!note || !get().unsaved[key]) return;
      const id = ids.get(key);
      if (id === undefined && isBlank(note.text)) {
        setMark(key, null);
        return;
      }
      const sent = note.text;
      try {
        const saved = (await deps.api.saveNote(id ?? null, sent)) as Note;
        ids.set(key, saved.id);
        if (entry(key)?.text === sent) setMark(key, null);
      } catch (error) {
        const was = get().unsaved[key];
        if (entry(key)) setMark(key, 'failed');
        if (was !== 'failed') deps.toast(errorText(error), true);
      }
    });
  }

  function remove(key: string): void {
    const { notes, open, unsaved } = get();
    const rest = { ...unsaved };
    delete rest[key];
    store.setState({
      notes: notes ? notes.filter((n) => n.key !== key) : notes,
      unsaved: rest,
      open: open === key ? null : open,
    });
    void enqueue(async () => {
      const id = ids.get(key);
      ids.delete(key);
      if (id === undefined) return;
      try {
        await deps.api.deleteNote(id);
      } catch (error) {
        deps.toast(errorText(error), true);
      }
    });
  }

  function leave(key: string | null): void {
    const note = key === null ? undefined : entry(key);
    if (!note) return;
    if (isBlank(note.text)) remove(note.key);
    else void save(note.key);
  }

  function select(key: string): void {
    const { open } = get();
    if (open === key) return;
    leave(open);
    store.setState({ open: key });
  }

  function create(): void {
    const blank = get().notes?.find((n) => isBlank(n.text));
    if (blank) {
      select(blank.key);
      return;
    }
    const now = deps.now();
    const note: NoteEntry = { key: `new${++counter}`, text: '', created: now, updated: now };
    store.setState({ notes: [note, ...(get().notes ?? [])] });
    select(note.key);
  }

  function edit(key: string, text: string): void {
    const notes = get().notes;
    if (!notes || !entry(key)) return;
    const updated = deps.now();
    store.setState({ notes: notes.map((n) => (n.key === key ? { ...n, text, updated } : n)) });
    if (!get().unsaved[key]) setMark(key, 'saving');
    void save(key);
  }

  /** Settles once every save asked for so far has been answered. */
  function flush(): Promise<void> {
    return queue;
  }

  function merge(payload: unknown): void {
    const note = payload as Note;
    if (!note || typeof note.id !== 'number' || typeof note.text !== 'string') return;
    const notes = get().notes;
    if (!notes) return;
    const known = keyOfId(note.id);
    if (known !== undefined) {
      if (!entry(known) || get().unsaved[known]) return;
      store.setState({ notes: notes.map((n) => (n.key === known ? { ...n, text: note.text, updated: note.updated } : n)) });
      return;
    }
    const key = `n${note.id}`;
    ids.set(key, note.id);
    store.setState({ notes: [{ key, text: note.text, created: note.created, updated: note.updated }, ...notes] });
  }

  function load(): void {
    if (get().notes !== null || loading) return;
    loading = true;
    deps.api.notes().then(
      (answer) => {
        loading = false;
        const list = (answer as Note[]).map((n) => {
          const key = `n${n.id}`;
          ids.set(key, n.id);
          return { key, text: n.text, created: n.created, updated: n.updated };
        });
        store.setState({ notes: list, open: get().open ?? sortNotes(list)[0]?.key ?? null });
        if (listening) return;
        listening = true;
        deps.onBlur(() => void flush());
        deps.onClose(flush);
        deps.listen('notes-changed', merge);
      },
      (error) => {
        loading = false;
        deps.toast(errorText(error), true);
      },
    );
  }

  return { store, load, select, create, edit, remove, flush };
}

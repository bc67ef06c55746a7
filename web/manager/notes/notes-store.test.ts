import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNotesStore, sortNotes, type Note, type NotesDeps } from './notes-store';

interface Call {
  command: string;
  args: unknown[];
}

/** A back end in memory: notes by id, with switchable failures. */
function fakeBackEnd(initial: Note[] = []) {
  const notes = new Map(initial.map((n) => [n.id, { ...n }]));
  let nextId = Math.max(-1, ...initial.map((n) => n.id)) + 1;
  const calls: Call[] = [];
  const state = { failSave: null as string | null, failList: null as string | null };
  const api: NotesDeps['api'] = {
    notes: async () => {
      calls.push({ command: 'notes', args: [] });
      if (state.failList) throw new Error(state.failList);
      return [...notes.values()];
    },
    saveNote: async (id, text) => {
      calls.push({ command: 'saveNote', args: [id, text] });
      if (state.failSave) throw new Error(state.failSave);
      const note = id !== null && notes.get(id) ? { ...notes.get(id)!, text } : { id: nextId++, text, created: 1, updated: 1 };
      notes.set(note.id, note);
      return note;
    },
    deleteNote: async (id) => {
      calls.push({ command: 'deleteNote', args: [id] });
      notes.delete(id);
      return null;
    },
  };
  return { api, calls, notes, state };
}

function setUp(initial: Note[] = []) {
  const back = fakeBackEnd(initial);
  const toasts: string[] = [];
  const handlers: Record<string, (payload: unknown) => void> = {};
  let clock = 1000;
  const notes = createNotesStore({
    api: back.api,
    toast: (text) => toasts.push(text),
    now: () => clock,
    listen: (event, handler) => {
      handlers[event] = handler;
    },
    onBlur: () => {},
    onClose: () => {},
  });
  const s = () => notes.store.getState();
  const tick = (secs: number) => {
    clock += secs;
  };
  return { back, toasts, handlers, notes, s, tick };
}

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('loading', () => {
  it('keys notes by id and opens the most recently edited', async () => {
    const { notes, s, back } = setUp([
      { id: 1, text: 'old', created: 10, updated: 20 },
      { id: 4, text: 'new', created: 15, updated: 30 },
    ]);
    notes.load();
    notes.load();
    await settle();
    expect(back.calls.filter((c) => c.command === 'notes')).toHaveLength(1);
    expect(s().notes!.map((n) => n.key)).toEqual(['n1', 'n4']);
    expect(s().open).toBe('n4');
  });

  it('shows a failed load and tries again on the next showing', async () => {
    const { notes, s, back, toasts } = setUp([{ id: 1, text: 'a', created: 1, updated: 1 }]);
    back.state.failList = 'Nope.';
    notes.load();
    await settle();
    expect(s().notes).toBeNull();
    expect(toasts).toEqual(['Nope.']);
    back.state.failList = null;
    notes.load();
    await settle();
    expect(s().notes).toHaveLength(1);
  });
});

describe('saving', () => {
  it('sends an edit at once and the edits made while it is answered together in the next save', async () => {
    const { notes, s, back } = setUp();
    notes.load();
    await settle();
    notes.create();
    const key = s().open!;
    const quick = back.api.saveNote;
    const releases: (() => void)[] = [];
    const sent: unknown[][] = [];
    back.api.saveNote = (id, text) => {
      sent.push([id, text]);
      return new Promise((resolve) => releases.push(() => resolve(quick(id, text))));
    };
    const saves = () => sent.map((args) => ({ command: 'saveNote', args }));

    notes.edit(key, 'H');
    await settle();
    expect(saves()).toEqual([{ command: 'saveNote', args: [null, 'H'] }]);
    notes.edit(key, 'He');
    notes.edit(key, 'Hel');
    notes.edit(key, 'Hello');
    await settle();
    expect(saves()).toHaveLength(1);
    expect(s().unsaved[key]).toBe('saving');

    releases.shift()!();
    await settle();
    // The next save names the id the back end gave the note, with the newest text.
    expect(saves()).toEqual([
      { command: 'saveNote', args: [null, 'H'] },
      { command: 'saveNote', args: [0, 'Hello'] },
    ]);
    expect(s().unsaved[key]).toBe('saving');
    releases.shift()!();
    await settle();
    expect(s().unsaved[key]).toBeUndefined();
    expect(back.notes.get(0)!.text).toBe('Hello');
  });

  it('never sends a note that stays blank, and drops it when left', async () => {
    const { notes, s, back } = setUp([{ id: 2, text: 'kept', created: 1, updated: 1 }]);
    notes.load();
    await settle();
    notes.create();
    const blank = s().open!;
    notes.edit(blank, '   ');
    await settle();
    notes.select('n2');
    await settle();
    expect(s().notes!.map((n) => n.key)).toEqual(['n2']);
    expect(back.calls.map((c) => c.command)).toEqual(['notes']);
  });

  it('deletes a stored note cleared of its text when another is opened', async () => {
    const { notes, s, back } = setUp([
      { id: 2, text: 'a', created: 1, updated: 1 },
      { id: 3, text: 'b', created: 1, updated: 2 },
    ]);
    notes.load();
    await settle();
    expect(s().open).toBe('n3');
    notes.edit('n3', '');
    notes.select('n2');
    await settle();
    expect(back.calls.slice(1)).toEqual([{ command: 'deleteNote', args: [3] }]);
    expect(back.notes.has(3)).toBe(false);
  });

  it('"New" opens the existing blank note instead of making another', async () => {
    const { notes, s } = setUp([{ id: 2, text: 'a', created: 1, updated: 1 }]);
    notes.load();
    await settle();
    notes.create();
    const first = s().open;
    notes.select('n2');
    expect(s().notes).toHaveLength(1); // the blank one was dropped on leaving
    notes.create();
    notes.create();
    expect(s().notes!.filter((n) => n.text === '')).toHaveLength(1);
    expect(s().open).not.toBe(first);
  });

  it('a failing save shows one toast until a save succeeds, and keeps the text', async () => {
    const { notes, s, back, toasts } = setUp([{ id: 2, text: 'a', created: 1, updated: 1 }]);
    notes.load();
    await settle();
    back.state.failSave = 'That note is too long to save. Split it into smaller notes.';
    notes.edit('n2', 'b');
    await settle();
    notes.edit('n2', 'bb');
    await settle();
    expect(s().unsaved.n2).toBe('failed');
    expect(toasts).toEqual(['That note is too long to save. Split it into smaller notes.']);
    back.state.failSave = null;
    notes.edit('n2', 'bbb');
    expect(s().unsaved.n2).toBe('failed');
    await settle();
    expect(s().unsaved.n2).toBeUndefined();
    expect(back.notes.get(2)!.text).toBe('bbb');
    back.state.failSave = 'Again.';
    notes.edit('n2', 'x');
    await settle();
    expect(toasts).toHaveLength(2);
  });

  it('flush settles once the saves asked for are answered; a removal waits for a save already running', async () => {
    const { notes, s, back } = setUp();
    notes.load();
    await settle();
    notes.create();
    const key = s().open!;
    let release!: () => void;
    const quick = back.api.saveNote;
    back.api.saveNote = (id, text) => new Promise((resolve) => (release = () => resolve(quick(id, text))));
    notes.edit(key, 'draft');
    let flushed = false;
    void notes.flush().then(() => (flushed = true));
    await settle();
    expect(release).toBeDefined(); // the save is under way
    notes.remove(key);
    await settle();
    expect(flushed).toBe(false);
    release();
    await settle();
    expect(flushed).toBe(true);
    expect(back.calls.slice(1)).toEqual([
      { command: 'saveNote', args: [null, 'draft'] },
      { command: 'deleteNote', args: [0] },
    ]);
    expect(back.notes.size).toBe(0);
  });

  it('a note removed before its save started is never sent', async () => {
    const { notes, s, back } = setUp();
    notes.load();
    await settle();
    notes.create();
    const key = s().open!;
    notes.edit(key, 'draft');
    notes.remove(key);
    await settle();
    expect(back.calls.map((c) => c.command)).toEqual(['notes']);
  });

  it('edits set the page clock as updated and the list puts them first', async () => {
    const { notes, s, tick } = setUp([
      { id: 1, text: 'a', created: 5, updated: 50 },
      { id: 2, text: 'b', created: 6, updated: 60 },
    ]);
    notes.load();
    await settle();
    tick(10);
    notes.edit('n1', 'a2');
    expect(sortNotes(s().notes!).map((n) => n.key)).toEqual(['n1', 'n2']);
    expect(s().notes!.find((n) => n.key === 'n1')!.updated).toBe(1010);
  });
});

describe('notes from other windows', () => {
  it('adds a new note at the front and updates a known one unless it has unsaved changes', async () => {
    const { notes, s, handlers } = setUp([{ id: 1, text: 'a', created: 1, updated: 1 }]);
    notes.load();
    await settle();
    handlers['notes-changed']({ id: 7, text: 'from capture', created: 9, updated: 9 });
    expect(s().notes![0]).toEqual({ key: 'n7', text: 'from capture', created: 9, updated: 9 });

    handlers['notes-changed']({ id: 1, text: 'elsewhere', created: 1, updated: 5 });
    expect(s().notes!.find((n) => n.key === 'n1')!.text).toBe('elsewhere');

    notes.edit('n1', 'mine');
    handlers['notes-changed']({ id: 1, text: 'theirs', created: 1, updated: 6 });
    expect(s().notes!.find((n) => n.key === 'n1')!.text).toBe('mine');
  });
});

describe('list order', () => {
  it('sorts by updated, then created, ties keeping store order', () => {
    const n = (key: string, created: number, updated: number) => ({ key, text: key, created, updated });
    expect(sortNotes([n('a', 1, 5), n('b', 2, 5), n('c', 2, 5), n('d', 0, 9)]).map((x) => x.key)).toEqual(['d', 'b', 'c', 'a']);
  });
});

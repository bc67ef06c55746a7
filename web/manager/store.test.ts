import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManagerApi } from './api';
import { defaultSettings, pet, report, snapshot, threePets } from './fixtures';
import { createAppStore, errorToastMs, fileNameOf, infoToastMs, keepSelection, keptImports, pruneToKeys, rangeBetween } from './store';

function setup(answer: (command: string, args?: Record<string, unknown>) => Promise<unknown> = async () => null) {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const api = createManagerApi((command, args) => {
    calls.push({ command, args });
    return answer(command, args);
  });
  const store = createAppStore(api);
  return { store, s: () => store.getState(), calls };
}

describe('support functions', () => {
  it.each([
    ['keeps a selection that is still there', 'l_mochi', 'l_mochi'],
    ['falls back to the first pet', 'gone', 'l_biscuit'],
    ['selects the first pet when none was', null, 'l_biscuit'],
  ])('keepSelection %s', (_name, selected, result) => expect(keepSelection(selected, threePets)).toBe(result));

  it('keepSelection gives null for an empty library', () => expect(keepSelection('l_mochi', [])).toBeNull());

  it('pruneToKeys hands back the very same list when nothing drops', () => {
    const list = ['a', 'b'];
    expect(pruneToKeys(list, ['b', 'a', 'c'])).toBe(list);
    const empty: string[] = [];
    expect(pruneToKeys(empty, [])).toBe(empty);
    expect(pruneToKeys(list, ['b'])).toEqual(['b']);
  });

  it.each([
    ['no anchor', ['a', 'b', 'c', 'd'], null, 'c', ['c']],
    ['anchor missing from the list', ['a', 'b', 'c'], 'x', 'b', ['b']],
    ['key missing from the list', ['a', 'b', 'c'], 'a', 'x', ['x']],
    ['anchor before the key', ['a', 'b', 'c', 'd'], 'b', 'd', ['b', 'c', 'd']],
    ['anchor after the key', ['a', 'b', 'c', 'd'], 'd', 'b', ['b', 'c', 'd']],
    ['anchor is the key', ['a', 'b'], 'b', 'b', ['b']],
  ])('rangeBetween: %s', (_name, list, anchor, key, result) => expect(rangeBetween(list, anchor, key)).toEqual(result));

  it.each([
    ['C:\\Users\\me\\cat.zip', 'cat.zip'],
    ['/home/me/pets/dog.gif', 'dog.gif'],
    ['C:\\mixed/dir\\fox.webp', 'fox.webp'],
    ['/home/me/pets/folder/', 'folder'],
    ['C:\\pets\\owl\\\\', 'owl'],
    ['plain.png', 'plain.png'],
    ['///', '///'],
  ])('fileNameOf(%j) = %s', (path, name) => expect(fileNameOf(path)).toBe(name));
});

describe('applying the snapshot', () => {
  it('fills the store and opens the first visible tab', () => {
    const { s } = setup();
    const settings = { ...defaultSettings(), tabOrder: ['today'], hiddenTabs: ['pets', 'gallery', 'today'] };
    s().applySnapshot(snapshot({ settings, notices: ['A file was unreadable.'] }));
    expect(s()).toMatchObject({ loaded: true, tab: 'notes', version: '0.1.0', notices: ['A file was unreadable.'], selected: 'l_biscuit' });
  });

  it.each([
    ['a known tab', 'stats', 'stats', 0],
    ['notes:new as Notes with one new note', 'notes:new', 'notes', 1],
    ['an unknown id leaves the initial tab', 'nowhere', 'pets', 0],
  ])('opens %s', (_name, tab, current, newNote) => {
    const { s } = setup();
    s().applySnapshot(snapshot({ tab }));
    expect(s().tab).toBe(current);
    expect(s().newNote).toBe(newNote);
  });

  it('keeps the selection and prunes ticked keys against the new library', () => {
    const { s } = setup();
    s().checkAll(['l_mochi', 'gone']);
    s().setSelected('l_mochi');
    s().applySnapshot(snapshot());
    expect(s().selected).toBe('l_mochi');
    expect(s().checked).toEqual(['l_mochi']);
  });
});

describe('library changes', () => {
  it('select the first pet when the selected one vanished, and drop vanished ticks', () => {
    const { s } = setup();
    s().setPets(threePets);
    s().select('l_mochi');
    s().toggleCheck('c_pixel');
    s().setPets([pet('c_pixel', 'Pixel'), pet('l_new', 'New')]);
    expect(s().selected).toBe('c_pixel');
    expect(s().checked).toEqual(['c_pixel']);
    s().setPets([]);
    expect(s().selected).toBeNull();
    expect(s().checked).toEqual([]);
  });

  it('leaves the ticked list identical when nothing vanished', () => {
    const { s } = setup();
    s().setPets(threePets);
    s().checkAll(['l_mochi']);
    const before = s().checked;
    s().setPets([...threePets, pet('l_new', 'New')]);
    expect(s().checked).toBe(before);
  });
});

describe('roster selection', () => {
  const keys = threePets.map((p) => p.key).concat('l_zed');

  it('checkRange with no anchor and no selection ticks only the clicked key', () => {
    const { s } = setup();
    s().checkRange('c_pixel', keys);
    expect(s()).toMatchObject({ checked: ['c_pixel'], selected: 'c_pixel', anchor: 'c_pixel' });
  });

  it('checkRange extends from the anchor in list order, either way', () => {
    const { s } = setup();
    s().select('l_zed');
    s().checkRange('l_mochi', keys);
    expect(s().checked).toEqual(['l_mochi', 'c_pixel', 'l_zed']);
    expect(s().anchor).toBe('l_zed');
    s().checkRange('l_biscuit', keys);
    expect(s().checked).toEqual(keys);
  });

  it('toggleCheck adds and removes and moves the anchor', () => {
    const { s } = setup();
    s().toggleCheck('a');
    s().toggleCheck('b');
    s().toggleCheck('a');
    expect(s()).toMatchObject({ checked: ['b'], selected: 'a', anchor: 'a' });
    s().clearChecked();
    expect(s()).toMatchObject({ checked: [], anchor: null });
    s().select(null);
    expect(s()).toMatchObject({ selected: null, checked: [] });
  });
});

describe('tabs and hand-overs', () => {
  it('openTab notes:new twice asks for two new notes', () => {
    const { s } = setup();
    s().openTab('notes:new');
    s().openTab('notes:new');
    expect(s().tab).toBe('notes');
    expect(s().newNote).toBe(2);
  });

  it('openTab ignores unknown ids', () => {
    const { s } = setup();
    s().setTab('today');
    s().openTab('sideways');
    expect(s().tab).toBe('today');
  });

  it('openSettings and the quest hero hand-over', () => {
    const { s } = setup();
    s().openSettings('tabs');
    expect(s()).toMatchObject({ tab: 'settings', settingsPage: 'tabs' });
    s().openQuest('l_mochi');
    expect(s().tab).toBe('quest');
    expect(s().takeQuestHero()).toBe('l_mochi');
    expect(s().takeQuestHero()).toBeNull();
  });
});

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('stack in order with ids from 1 and expire by kind', () => {
    const { s } = setup();
    s().toast('first');
    vi.advanceTimersByTime(1000);
    s().toast('second');
    s().toast('broken', true);
    expect(s().toasts.map((t) => [t.id, t.text, t.error])).toEqual([
      [1, 'first', false],
      [2, 'second', false],
      [3, 'broken', true],
    ]);
    vi.advanceTimersByTime(infoToastMs - 1000);
    expect(s().toasts.map((t) => t.text)).toEqual(['second', 'broken']);
    vi.advanceTimersByTime(1000);
    expect(s().toasts.map((t) => t.text)).toEqual(['broken']);
    // The error toast came at 1 s and lasts its full time.
    vi.advanceTimersByTime(1000 + errorToastMs - (infoToastMs + 1000) - 1);
    expect(s().toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(s().toasts).toEqual([]);
  });

  it('a dismissed toast is gone at once and its timer changes nothing later', () => {
    const { s } = setup();
    s().toast('a');
    s().toast('b');
    s().dismissToast(1);
    const after = s().toasts;
    expect(after.map((t) => t.text)).toEqual(['b']);
    s().dismissToast(1);
    expect(s().toasts).toBe(after);
    vi.advanceTimersByTime(infoToastMs);
    expect(s().toasts).toEqual([]);
    s().toast('c');
    expect(s().toasts[0].id).toBe(3);
  });
});

describe('import reports', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const texts = (s: ReturnType<typeof setup>['s']) => s().toasts.map((t) => [t.text, t.error]);

  it('one pet the library does not know yet is named by its key', () => {
    const { s } = setup();
    s().setTab('today');
    s().handleReport(report({ imported: ['l_fresh'] }));
    expect(texts(s)).toEqual([['Imported l_fresh', false]]);
    expect(s()).toMatchObject({ selected: 'l_fresh', tab: 'pets' });
  });

  it('one known pet is named by its display name', () => {
    const { s } = setup();
    s().setPets(threePets);
    s().handleReport(report({ imported: ['l_mochi'] }));
    expect(texts(s)).toEqual([['Imported Mochi', false]]);
  });

  it('several pets are counted and the last is selected; stay keeps the tab', () => {
    const { s } = setup();
    s().setTab('gallery');
    s().checkAll(['l_mochi']);
    s().handleReport(report({ imported: ['a', 'b', 'c'] }), true);
    expect(texts(s)).toEqual([['Imported 3 pets', false]]);
    expect(s()).toMatchObject({ selected: 'c', tab: 'gallery', checked: ['l_mochi'] });
  });

  it('errors become error toasts by file name, conflicts queue up', () => {
    const { s } = setup();
    const conflict = { path: '/p/cat.zip', id: 'cat', displayName: 'Cat' };
    s().handleReport(
      report({
        errors: [
          { path: 'C:\\Downloads\\bad.zip', message: 'That zip holds no pet.' },
          { path: '/tmp/odd/', message: 'No pet.json here.' },
        ],
        conflicts: [conflict],
      }),
    );
    s().handleReport(report({ conflicts: [{ ...conflict, id: 'dog' }] }));
    expect(texts(s)).toEqual([
      ['bad.zip: That zip holds no pet.', true],
      ['odd: No pet.json here.', true],
    ]);
    expect(s().conflicts.map((c) => c.id)).toEqual(['cat', 'dog']);
    expect(s().tab).toBe('pets');
    s().resolveConflict();
    expect(s().conflicts.map((c) => c.id)).toEqual(['dog']);
  });

  it('the kept outcomes hold what came in and what failed, the newest few, until dismissed', () => {
    const { s } = setup();
    s().keepImport(report({ conflicts: [{ path: '/p/cat.zip', id: 'cat', displayName: 'Cat' }] }), 1000);
    expect(s().importLog).toEqual([]); // a conflict waits in its dialog
    s().keepImport(report({ imported: ['a'], errors: [{ path: '/p/bad.zip', message: 'No pet.' }] }), 2000);
    expect(s().importLog).toEqual([{ id: 1, at: 2000, imported: ['a'], errors: [{ file: 'bad.zip', message: 'No pet.' }] }]);
    for (let i = 0; i < keptImports + 2; i++) s().keepImport(report({ imported: [`p${i}`] }), 3000 + i);
    expect(s().importLog).toHaveLength(keptImports);
    expect(s().importLog.at(-1)!.imported).toEqual([`p${keptImports + 1}`]);
    expect(new Set(s().importLog.map((e) => e.id)).size).toBe(keptImports);
    s().dismissImports();
    expect(s().importLog).toEqual([]);
  });
});

describe('settings writes', () => {
  it('are ignored before settings arrive', () => {
    const { s, calls } = setup();
    s().updateSettings({ theme: 'dark' });
    expect(s().settings).toBeNull();
    expect(calls).toEqual([]);
  });

  it('lay the patch over the settings at once and send the whole record', () => {
    const { s, calls } = setup();
    s().setSettings(defaultSettings());
    s().updateSettings({ theme: 'dark' });
    expect(s().settings?.theme).toBe('dark');
    expect(calls).toEqual([{ command: 'update_settings', args: { settings: { ...defaultSettings(), theme: 'dark' } } }]);
  });

  it('a refused write shows its sentence and restores the confirmed settings', async () => {
    vi.useFakeTimers();
    try {
      const { s } = setup(async () => {
        throw new Error('Invalid settings: questVolume.');
      });
      s().setSettings(defaultSettings());
      s().updateSettings({ questVolume: 900 });
      expect(s().settings?.questVolume).toBe(900);
      await vi.runAllTicks();
      await Promise.resolve();
      expect(s().settings).toEqual(defaultSettings());
      expect(s().toasts.map((t) => [t.text, t.error])).toEqual([['Invalid settings: questVolume.', true]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a refused write that a later write overtook leaves the later value', async () => {
    let fail = true;
    const pending: (() => void)[] = [];
    const { s } = setup(
      (command) =>
        new Promise((resolve, reject) => {
          if (command !== 'update_settings') return resolve(null);
          const failNow = fail;
          fail = false;
          pending.push(() => (failNow ? reject(new Error('No.')) : resolve(null)));
        }),
    );
    s().setSettings(defaultSettings());
    s().updateSettings({ theme: 'dark' });
    s().updateSettings({ wander: false });
    pending[0]();
    await new Promise((r) => setTimeout(r, 0));
    expect(s().settings).toMatchObject({ theme: 'dark', wander: false });
    expect(s().toasts).toHaveLength(1);
  });

  it('settings-changed replaces an optimistic value whole', () => {
    const { s } = setup(() => new Promise(() => {}));
    s().setSettings(defaultSettings());
    s().updateSettings({ theme: 'dark' });
    s().setSettings({ ...defaultSettings(), wander: false });
    expect(s().settings).toMatchObject({ theme: 'system', wander: false });
  });
});

describe('notices', () => {
  it('are emptied at once and the back end is told, failure or not', async () => {
    const { s, calls } = setup(async () => {
      throw new Error('gone');
    });
    s().applySnapshot(snapshot({ notices: ['one', 'two'] }));
    s().dismissNotices();
    expect(s().notices).toEqual([]);
    expect(calls.map((c) => c.command)).toEqual(['dismiss_notices']);
    await Promise.resolve();
    expect(s().toasts).toEqual([]);
  });
});

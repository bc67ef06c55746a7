// @vitest-environment jsdom
// The Pets tab against a fake shell: what each control sends, and what the
// page shows from the store.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import type { MenuEntry } from '@shared/shell-ops';
import { HERO_CLASSES, type HeroClass } from '@shared/hero';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings, pet, report } from '../fixtures';
import { initialData } from '../store';
import type { Collection, Instance, PetView, Settings } from '../types';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });
HTMLCanvasElement.prototype.getContext = (() => null) as never;

let PetsTab: typeof import('./PetsTab').PetsTab;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ PetsTab } = await import('./PetsTab'));
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);

beforeEach(() => {
  vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')));
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

const ash = pet('l_ash', 'Ash');
const bean = pet('l_bean', 'Bean');
const cleo = pet('c_cleo', 'Cleo', { source: 'codex' });
const instance = (petKey: string, id = petKey): Instance => ({ id, petKey, scale: 0.5, stay: false, lane: 'bottom' });

interface Setup {
  pets?: PetView[];
  instances?: Instance[];
  settings?: Partial<Settings>;
  selected?: string | null;
  answers?: Record<string, unknown>;
}

/** Renders the tab; `menus` records each native menu, `choices` answers them in turn. */
function show(setup: Setup = {}) {
  const choices: (string | null)[] = [];
  const menus: MenuEntry[][] = [];
  const bridge = new FakeBridge('manager', {
    summon: 'abcd1234',
    summon_many: { ids: [], error: null },
    dismiss_pet: null,
    dismiss_many: null,
    remove_pet: null,
    remove_many: null,
    rename_pet: null,
    reveal_pet: null,
    set_pet_scale: null,
    set_run_flipped: null,
    set_pet_facing: null,
    update_settings: null,
    edit_collections: null,
    rescan: null,
    add_starters: report(),
    import_dialog: report(),
    'menu:popup': (args: Record<string, unknown>) => {
      menus.push(args.items as MenuEntry[]);
      return choices.shift() ?? null;
    },
    ...setup.answers,
  });
  installBridge(bridge);
  const pets = setup.pets ?? [ash, bean, cleo];
  appStore.setState({
    ...initialData(),
    loaded: true,
    pets,
    instances: setup.instances ?? [],
    settings: { ...defaultSettings(), ...setup.settings },
    selected: setup.selected === undefined ? (pets[0]?.key ?? null) : setup.selected,
  });
  act(() => render(h(PetsTab, null), root));
  const sent = (command: string) => bridge.calls.filter((c) => c.command === command).map((c) => c.args);
  return { bridge, choices, menus, sent };
}

const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector);
const $$ = (selector: string) => Array.from(root.querySelectorAll<HTMLElement>(selector));
const row = (key: string) => $(`.roster__row[data-key="${key}"]`)!;
const rowNames = () => $$('.roster__row .roster__petname').map((e) => e.textContent);
const button = (text: string) => {
  const found = $$('button').find((b) => b.textContent?.trim() === text || b.getAttribute('aria-label') === text);
  if (!found) throw new Error(`no button ${text}`);
  return found as HTMLButtonElement;
};
const click = (el: Element, init: MouseEventInit = {}) =>
  act(() => void el.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1, ...init })));
const dblclick = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
const contextMenu = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
const key = (el: Element, k: string, init: KeyboardEventInit = {}) =>
  act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init })));
const state = () => appStore.getState();

describe('welcome screen', () => {
  it('adds the starters, reports them and brings the first one out', async () => {
    const { sent } = show({ pets: [], answers: { add_starters: report({ imported: ['l_one', 'l_two'] }) } });
    expect($('.pets-welcome h2')!.textContent).toBe('No pets yet');
    click(button('Add the starter pets'));
    await flush();
    expect(sent('summon')).toEqual([{ key: 'l_one' }]);
    expect(state().toasts.map((t) => t.text)).toEqual(['Imported 2 pets']);
  });

  it('brings nothing out and says nothing when the starters were being added already', async () => {
    const { sent } = show({ pets: [] });
    click(button('Add the starter pets'));
    await flush();
    expect(sent('add_starters')).toHaveLength(1);
    expect(sent('summon')).toEqual([]);
    expect(state().toasts).toEqual([]);
  });

  it('opens the gallery, the import dialog, the URL dialog and rescans, failures unshown', async () => {
    const { sent } = show({ pets: [], answers: { rescan: new Error('~/.codex/pets doesn\'t exist yet'), import_dialog: new Error('no') } });
    click(button('Import…'));
    click(button('Look in ~/.codex/pets'));
    click(button('Import from URL…'));
    await flush();
    expect(sent('import_dialog')).toEqual([{ folder: false }]);
    expect(sent('rescan')).toHaveLength(1);
    expect(state().urlDialog).toBe(true);
    expect(state().toasts).toEqual([]);
    click(button('Gallery'));
    expect(state().tab).toBe('gallery');
  });
});

describe('roster', () => {
  it('shows the count of pets and of pets out', () => {
    show({ instances: [instance('l_ash', '1'), instance('l_ash', '2'), instance('c_cleo')] });
    expect($('.roster__count')!.textContent).toBe('3');
    const out = $('.roster__out')!;
    expect(out.textContent!.trim()).toBe('2 out');
    expect(out.title).toBe('2 of your pets are on the desktop');
    expect(row('l_ash').querySelector('.roster__live')!.textContent).toBe('2');
    expect(row('c_cleo').querySelector('.roster__live')!.textContent).toBe('');
    expect(row('l_bean').querySelector('.roster__live')).toBeNull();
  });

  it('hides the search and sort bar for a short roster unless the sort or filter was changed', () => {
    show();
    expect($('input[aria-label="Find a pet"]')).toBeNull();
    expect($('.roster__sortbar')).toBeNull();
    act(() => render(null, root));
    show({ settings: { rosterFilter: 'home' } });
    expect($('.roster__sortbar')).not.toBeNull();
  });

  it('searches a long roster and says when nothing matches; Escape empties the box', () => {
    const many = 'Ash Bean Cleo Dot Elm Fig Gus Hop'.split(' ').map((n) => pet(`l_${n.toLowerCase()}`, n));
    show({ pets: many });
    const box = $<HTMLInputElement>('input[aria-label="Find a pet"]')!;
    box.value = '  Zed ';
    act(() => void box.dispatchEvent(new Event('input', { bubbles: true })));
    expect($('.roster__none')!.textContent).toBe('No pet called “Zed”.');
    key(box, 'Escape');
    expect(rowNames()).toHaveLength(8);
  });

  it('writes the filter and the sort into the settings', async () => {
    const { sent, choices, menus } = show({ settings: { rosterSort: 'added' } });
    click(button('Out'));
    expect(state().settings!.rosterFilter).toBe('out');
    choices.push('out');
    click(button('Sort: Recently added'));
    await flush();
    expect(menus[0].filter((i) => i.kind === 'check' && i.checked).map((i) => (i as { id: string }).id)).toEqual(['added']);
    expect(sent('update_settings').map((a) => [(a.settings as Settings).rosterFilter, (a.settings as Settings).rosterSort])).toEqual([
      ['out', 'added'],
      ['out', 'out'],
    ]);
  });

  it('selects, toggles with Ctrl and extends with Shift', () => {
    show({ selected: null });
    click(row('l_bean'), { shiftKey: true });
    expect(state().checked).toEqual(['l_bean']);
    click(row('l_ash'));
    expect(state()).toMatchObject({ selected: 'l_ash', checked: ['l_ash'] });
    click(row('c_cleo'), { shiftKey: true });
    expect(state()).toMatchObject({ selected: 'c_cleo', checked: ['l_ash', 'l_bean', 'c_cleo'] });
    click(row('l_bean'), { ctrlKey: true });
    expect(state().checked).toEqual(['l_ash', 'c_cleo']);
    expect($('.roster__bulk')!.textContent).toContain('2 selected');
  });

  it('marks the checked rows apart from the pet in the sheet', () => {
    show({ selected: null });
    const marks = () =>
      ['l_ash', 'l_bean', 'c_cleo'].map((key) => {
        const r = row(key);
        const mark = r.getAttribute('aria-selected') === 'true' ? 'checked' : '';
        return r.classList.contains('is-current') ? `${mark}+sheet` : mark;
      });
    // One selected pet is the one in the sheet: its selection says so.
    click(row('l_ash'));
    expect(marks()).toEqual(['checked', '', '']);
    expect(row('l_ash').getAttribute('aria-current')).toBe('true');
    // Several: each checked row, and the sheet's pet framed among them.
    click(row('l_bean'), { ctrlKey: true });
    expect(marks()).toEqual(['checked', 'checked+sheet', '']);
    // An import shows its pet in the sheet and leaves the checked ones as they were.
    act(() => appStore.getState().handleReport(report({ imported: ['c_cleo'] }), true));
    expect(marks()).toEqual(['checked', 'checked', '+sheet']);
    expect(row('c_cleo').getAttribute('aria-current')).toBe('true');
    expect(row('l_ash').getAttribute('aria-current')).toBeNull();
    expect(button('Summon').getAttribute('title')).toBe('Summon the 2 selected pets');
  });

  it('summons on double-click and on Enter, several at once for a multi-selection', async () => {
    const { sent } = show();
    dblclick(row('l_bean'));
    const list = $('.roster__list')!;
    key(list, 'ArrowDown');
    expect(state().selected).toBe('l_bean');
    key(list, 'Enter');
    key(list, 'a', { ctrlKey: true });
    key(list, 'Enter');
    await flush();
    expect(sent('summon')).toEqual([{ key: 'l_bean' }, { key: 'l_bean' }]);
    expect(sent('summon_many')).toEqual([{ keys: ['l_ash', 'l_bean', 'c_cleo'] }]);
    key(list, 'Escape');
    expect(state().checked).toEqual([]);
  });

  it('shows the error of a partly failed summon_many', async () => {
    show({ answers: { summon_many: { ids: ['a'], error: 'You have 100 pets out already. Dismiss some to make room.' } } });
    appStore.getState().checkAll(['l_ash', 'l_bean']);
    await flush();
    click(button('Summon'));
    await flush();
    expect(state().toasts).toMatchObject([{ text: 'You have 100 pets out already. Dismiss some to make room.', error: true }]);
  });

  it('shows need bubbles only on pets that are out while care is on', () => {
    const needs = { food: 12, energy: 40, fun: 5, bond: 50, asleep: false };
    show({ instances: [instance('l_ash')] });
    act(() => appStore.setState({ care: { l_ash: needs, l_bean: needs } }));
    expect(row('l_ash').querySelector('.roster__bubble')!.getAttribute('aria-label')).toBe('Bored');
    expect(row('l_bean').querySelector('.roster__bubble')).toBeNull();
    act(() => appStore.setState({ settings: { ...state().settings!, care: false } }));
    expect(row('l_ash').querySelector('.roster__bubble')).toBeNull();
  });

  it('acts on a single pet from its menu', async () => {
    const { sent, choices, menus } = show({ instances: [instance('l_bean')] });
    choices.push('home');
    contextMenu(row('l_bean'));
    await flush();
    expect(state().selected).toBe('l_bean');
    expect(menus[0][1]).toMatchObject({ text: 'Send Home', enabled: true });
    expect(sent('dismiss_pet')).toEqual([{ key: 'l_bean' }]);
    choices.push('remove');
    contextMenu(row('c_cleo'));
    await flush();
    expect($('.remove-dialog .ase-window__title')!.textContent).toBe('Hide pet?');
  });

  it('acts on the checked pets from the menu of one of them', async () => {
    const { sent, choices, menus } = show();
    act(() => state().checkAll(['l_ash', 'c_cleo']));
    choices.push('move:');
    contextMenu(row('c_cleo'));
    await flush();
    expect(menus[0].map((i) => (i.kind === 'separator' ? '-' : i.text))).toEqual(['Summon', 'Send home', '-', 'Move to', '-', 'Delete…']);
    // Unsorted is derived with the single-pet rule and so disabled; a stale choice still moves nothing wrong
    expect(sent('edit_collections')).toEqual([{ action: { type: 'assignMany', petKeys: ['l_ash', 'c_cleo'], collectionId: null } }]);
    choices.push('summon');
    contextMenu(row('l_ash'));
    await flush();
    expect(sent('summon_many')).toEqual([{ keys: ['l_ash', 'c_cleo'] }]);
  });
});

describe('collections', () => {
  const cols: Collection[] = [
    { id: 'c1', name: 'Cats', collapsed: false, pets: ['l_ash', 'l_bean'] },
    { id: 'c2', name: 'Robots', collapsed: false, pets: [] },
  ];
  const head = (name: string) => $$('.roster__head').find((e) => e.querySelector('.roster__name')?.textContent === name)!;

  it('groups the roster under its collections, with the hint in an empty one', () => {
    show({ settings: { collections: cols } });
    expect($$('.roster__head .roster__name').map((e) => e.textContent)).toEqual(['Cats', 'Robots', 'Unsorted']);
    expect($$('.roster__hint').map((e) => e.textContent)).toEqual(['Drag pets here']);
  });

  it('folds a named collection after a delay, which a double-click cancels to rename it', async () => {
    vi.useFakeTimers();
    const { sent } = show({ settings: { collections: cols } });
    click(head('Cats'));
    expect(sent('edit_collections')).toEqual([]);
    act(() => void vi.advanceTimersByTime(220));
    expect(sent('edit_collections')).toEqual([{ action: { type: 'setCollapsed', id: 'c1', collapsed: true } }]);

    click(head('Cats'));
    click(head('Cats'), { detail: 2 });
    dblclick(head('Cats').querySelector('.roster__name')!);
    act(() => void vi.advanceTimersByTime(500));
    expect(sent('edit_collections')).toHaveLength(1);
    const field = $<HTMLInputElement>('input[aria-label="Collection name"]')!;
    expect(field.maxLength).toBe(40);
    field.value = '  Kitties ';
    key(field, 'Enter');
    vi.useRealTimers();
    await flush();
    expect(sent('edit_collections')[1]).toEqual({ action: { type: 'rename', id: 'c1', name: 'Kitties' } });
  });

  it('folds Unsorted at once and sends nothing for an unchanged name', async () => {
    const { sent } = show({ settings: { collections: cols } });
    click(head('Unsorted'));
    expect(sent('edit_collections')).toEqual([{ action: { type: 'setCollapsed', id: null, collapsed: true } }]);
    dblclick(head('Robots').querySelector('.roster__name')!);
    const field = $<HTMLInputElement>('input[aria-label="Collection name"]')!;
    key(field, 'Enter');
    await flush();
    expect(sent('edit_collections')).toHaveLength(1);
  });

  it('opens the name field of a collection it created once the collection arrives', async () => {
    const { sent } = show({ settings: { collections: cols }, answers: { edit_collections: 'c3' } });
    click(button('New collection'));
    await flush();
    expect(sent('edit_collections')).toEqual([{ action: { type: 'create', name: 'New collection', petKey: null } }]);
    expect($('input[aria-label="Collection name"]')).toBeNull();
    act(() => state().setSettings({ ...state().settings!, collections: [...cols, { id: 'c3', name: 'New collection', collapsed: false, pets: [] }] }));
    expect($<HTMLInputElement>('input[aria-label="Collection name"]')!.value).toBe('New collection');
  });

  it('files the checked pets in a new collection from the bulk bar, and one pet with its name field open', async () => {
    const { sent, choices, menus } = show({ settings: { collections: cols }, answers: { edit_collections: 'c9' } });
    act(() => state().checkAll(['l_bean', 'c_cleo']));
    choices.push('move-new');
    click(button('More actions'));
    await flush();
    expect(menus[0].map((i) => (i.kind === 'separator' ? '-' : i.text))).toEqual(['Send home', '-', 'Move to', '-', 'Delete…']);
    expect(sent('edit_collections')).toEqual([
      { action: { type: 'create', name: 'New collection', petKey: null } },
      { action: { type: 'assignMany', petKeys: ['l_bean', 'c_cleo'], collectionId: 'c9' } },
    ]);
    choices.push('move-new');
    contextMenu(row('l_ash'));
    await flush();
    expect(sent('edit_collections')[2]).toEqual({ action: { type: 'create', name: 'New collection', petKey: 'l_ash' } });
    act(() => state().setSettings({ ...state().settings!, collections: [...cols, { id: 'c9', name: 'New collection', collapsed: false, pets: ['l_ash'] }] }));
    expect($<HTMLInputElement>('input[aria-label="Collection name"]')).not.toBeNull();
  });

  it('summons the group\'s pets that are home and hides reorder and delete failures', async () => {
    const { sent, choices, menus } = show({
      settings: { collections: cols },
      instances: [instance('l_ash')],
      answers: { edit_collections: new Error('no such collection') },
    });
    choices.push('summon-all', 'down', 'delete');
    contextMenu(head('Cats'));
    await flush();
    contextMenu(head('Cats'));
    await flush();
    contextMenu(head('Cats'));
    await flush();
    expect(menus[0].filter((i) => i.kind !== 'separator').map((i) => [(i as { id: string }).id, (i as { enabled?: boolean }).enabled !== false])).toEqual([
      ['summon-all', true],
      ['home-all', true],
      ['rename', true],
      ['up', false],
      ['down', true],
      ['delete', true],
    ]);
    expect(sent('summon_many')).toEqual([{ keys: ['l_bean'] }]);
    expect(sent('edit_collections').map((a) => (a.action as { type: string }).type)).toEqual(['reorder', 'delete']);
    expect(state().toasts).toEqual([]);
  });

  it('files a dragged pet on the head it is dropped on, but a short drag is a click', async () => {
    const { sent } = show({ settings: { collections: cols } });
    const target = head('Robots');
    document.elementFromPoint = () => target;
    const down = new MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: 10, clientY: 10 });
    const move = (x: number, y: number) =>
      act(() => void window.dispatchEvent(new MouseEvent('pointermove', { clientX: x, clientY: y })));
    const up = () => act(() => void window.dispatchEvent(new MouseEvent('pointerup', {})));

    act(() => void row('l_ash').dispatchEvent(down));
    move(13, 14); // 5 px
    up();
    expect(sent('edit_collections')).toEqual([]);

    act(() => void row('l_ash').dispatchEvent(down));
    move(14, 15); // 6.4 px
    expect($('.roster__drag')!.textContent).toBe('Ash');
    expect(target.classList.contains('is-drop')).toBe(true);
    up();
    await flush();
    expect(sent('edit_collections')).toEqual([{ action: { type: 'assign', petKey: 'l_ash', collectionId: 'c2' } }]);
    expect($('.roster__drag')).toBeNull();
  });
});

describe('remove dialog', () => {
  it('names what goes and sends one remove_many after closing', async () => {
    const { sent } = show();
    act(() => state().checkAll(['l_ash', 'c_cleo']));
    act(() => state().setSelected('l_ash'));
    key($('.roster__list')!, 'Delete');
    expect($('.remove-dialog p')!.textContent).toBe(
      "Delete 1 pet from Purrlocke and hide 1 Codex pet (their files in ~/.codex/pets are left alone). This can't be undone.",
    );
    expect(document.activeElement?.textContent).toBe('Cancel');
    click(button('Remove'));
    await flush();
    expect($('.remove-dialog')).toBeNull();
    expect(sent('remove_many')).toEqual([{ keys: ['l_ash', 'c_cleo'] }]);
  });

  it('closes on Escape without sending', () => {
    const { sent } = show();
    click(button('Delete'));
    expect($('.remove-dialog .ase-window__title')!.textContent).toBe('Delete pet?');
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect($('.remove-dialog')).toBeNull();
    expect(sent('remove_pet')).toEqual([]);
  });
});

describe('pet sheet', () => {
  it('shows the status and the Home button by the pet\'s instances', () => {
    show({ selected: 'l_bean' });
    expect(button('Home').disabled).toBe(true);
    expect($('.petsheet__status')!.textContent!.trim()).toBe('Resting');
    act(() => state().setInstances([instance('l_bean', '1'), instance('l_bean', '2'), instance('l_bean', '3')]));
    expect(button('Home').disabled).toBe(false);
    expect(button('Home').title).toBe('Send all 3 home');
    expect($('.petsheet__status')!.textContent!.trim()).toBe('3 out');
  });

  it('renames on Enter with the trimmed name, and not on Escape or an unchanged name', async () => {
    const { sent } = show({ selected: 'l_bean' });
    click(button('Rename'));
    let field = $<HTMLInputElement>('input[aria-label="Pet name"]')!;
    key(field, 'Enter');
    click(button('Rename'));
    field = $<HTMLInputElement>('input[aria-label="Pet name"]')!;
    field.value = 'Beany';
    key(field, 'Escape');
    dblclick($('.petsheet__name')!);
    field = $<HTMLInputElement>('input[aria-label="Pet name"]')!;
    field.value = '  Beany  ';
    key(field, 'Enter');
    await flush();
    expect(sent('rename_pet')).toEqual([{ key: 'l_bean', name: 'Beany' }]);
    expect($('input[aria-label="Pet name"]')).toBeNull();
  });

  it('offers no rename for a pet of the outside folder', () => {
    show({ selected: 'c_cleo' });
    expect($$('button').some((b) => b.getAttribute('aria-label') === 'Rename')).toBe(false);
    expect(button('Hide from Purrlocke').title).toBe('Hide from Purrlocke (~/.codex/pets is left alone)');
  });

  it('keeps the chosen panel across pets: Care while care is on until one is picked', () => {
    show({ selected: 'l_ash' });
    expect(button('Care').getAttribute('aria-selected')).toBe('true');
    click(button('Info'));
    click(row('l_bean'));
    expect(button('Info').getAttribute('aria-selected')).toBe('true');
    expect($('.petsheet__description')!.textContent).toBe('No description.');
  });

  it('starts on Desktop with care off; the size slider shows 50% and sends on release only', async () => {
    const { sent } = show({ selected: 'l_ash', settings: { care: false } });
    const slider = $<HTMLInputElement>('input[aria-label="Size"]')!;
    expect(slider.getAttribute('aria-valuetext')).toBe('50%');
    slider.value = '75';
    act(() => void slider.dispatchEvent(new Event('input', { bubbles: true })));
    expect(slider.getAttribute('aria-valuetext')).toBe('75%');
    expect(sent('set_pet_scale')).toEqual([]);
    act(() => void slider.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(sent('set_pet_scale')).toEqual([{ key: 'l_ash', scale: 0.75 }]);
    act(() => state().setSettings({ ...state().settings!, petScales: { l_ash: 1.2 } }));
    expect(slider.getAttribute('aria-valuetext')).toBe('120%');
  });

  it('flips the run direction of a Codex sheet', async () => {
    const { sent } = show({ selected: 'l_ash', settings: { care: false, runFlipped: ['l_ash'] } });
    const box = $$('label.ase-check').find((l) => l.textContent?.includes('Flip direction'))!.querySelector('input')!;
    expect(box.checked).toBe(true);
    expect(root.textContent).toContain('Plays the run rows as labelled.');
    act(() => box.click());
    await flush();
    expect(sent('set_run_flipped')).toEqual([{ key: 'l_ash', flipped: false }]);
  });

  it('sets the facing of a library animation, never for a pet of the outside folder', async () => {
    const layout = { kind: 'animation' as const, cellW: 32, cellH: 32, cols: 4, delays: [100], faces: 'right' as const, pixelated: true };
    const gif = pet('l_gif', 'Giffy', { layout, rows: [{ frames: 4, top: 0, left: 0, bottom: 32, right: 32 }] });
    const outside = pet('c_gif', 'Outsider', { layout, source: 'codex', rows: gif.rows });
    const { sent } = show({ pets: [gif, outside], selected: 'l_gif', settings: { care: false } });
    click(button('Right ▶'));
    click(button('◀ Left'));
    await flush();
    expect(sent('set_pet_facing')).toEqual([{ key: 'l_gif', faces: 'left' }]);
    click(row('c_gif'));
    expect(button('◀ Left').disabled).toBe(true);
    expect(button('Right ▶').disabled).toBe(true);
  });

  it('files the pet from the Info panel and toasts a new collection', async () => {
    const cols: Collection[] = [{ id: 'c1', name: 'Cats', collapsed: false, pets: ['l_ash'] }];
    const { sent, choices, menus } = show({ selected: 'l_ash', settings: { collections: cols }, answers: { edit_collections: 'c9' } });
    click(button('Info'));
    choices.push('move-new');
    click($('.petsheet__collection')!);
    await flush();
    expect(menus[0].map((i) => (i.kind === 'separator' ? '-' : `${i.text}${i.kind === 'check' && i.checked ? '*' : ''}`))).toEqual([
      'Cats*',
      '-',
      'Unsorted',
      'New Collection…',
    ]);
    expect(sent('edit_collections')).toEqual([{ action: { type: 'create', name: 'New collection', petKey: 'l_ash' } }]);
    expect(state().toasts.map((t) => t.text)).toEqual(['Created a collection. Double-click its name to rename it.']);
  });

  it('shows a failed command as an error toast', async () => {
    show({ selected: 'l_ash', answers: { summon: new Error('pet not found: l_ash') } });
    click(button('Summon'));
    await flush();
    expect(state().toasts).toMatchObject([{ text: 'pet not found: l_ash', error: true }]);
  });
});

describe('stage', () => {
  const codex = (rows: number, frames: number) =>
    pet('l_s', 'Sheety', { rows: Array.from({ length: rows }, () => ({ frames, top: 0, left: 0, bottom: 208, right: 192 })) });

  it.each([
    [24, 24, false],
    [25, 0, true],
  ])('a row of %i frames shows %i frame buttons (slider: %s)', (frames, buttons, slider) => {
    show({ pets: [codex(9, frames)] });
    expect($$('.stage__frames button')).toHaveLength(buttons);
    expect($('.stage__slider') !== null).toBe(slider);
  });

  it('offers one button per sheet row and holds a frame', () => {
    show({ pets: [codex(11, 6)] });
    expect($$('.stage__rows button')).toHaveLength(11);
    expect($('.stage__label')!.textContent).toBe('Idle 1/6');
    click(button('Frame 4'));
    expect($('.stage__label')!.textContent).toBe('Idle 4/6');
    expect(button('Play').title).toBe('Play');
    click(button('Waving'));
    expect(button('Pause')).toBeTruthy();
    expect($('.stage__label')!.textContent).toBe('Waving 1/6');
  });

  it('plays the row tick by tick and keeps no timer while the page is hidden', () => {
    vi.useFakeTimers();
    show({ pets: [codex(9, 6)] });
    act(() => void vi.advanceTimersByTime(180));
    expect($('.stage__label')!.textContent).toBe('Idle 2/6');
    const setHidden = (hidden: boolean) => {
      Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
      act(() => void document.dispatchEvent(new Event('visibilitychange')));
    };
    try {
      setHidden(true);
      expect(vi.getTimerCount()).toBe(0);
      expect($('.stage__label')!.textContent).toBe('Idle 2/6');
      setHidden(false);
      expect(vi.getTimerCount()).toBe(1);
    } finally {
      setHidden(false);
    }
  });

  it("names a new pet's hero class under its name before the game knows it, and never its format first", async () => {
    const seams = await import('../seams');
    const knight = pet('c_knight', 'Sir Pix', { source: 'codex', kind: 'person', version: 2 });
    let heroes: Record<string, { level: number; tier: number }> | null = null;
    seams.questParts.useHeroes = () => heroes;
    const sub = () => $('.roster__row[data-key="c_knight"] .roster__sub')!.textContent;
    try {
      // Just imported: the game's view has not come, then comes without it.
      show({ pets: [ash, knight], selected: 'c_knight' });
      expect(sub()).toBe('Knight');
      heroes = { l_ash: { level: 7, tier: 2 } };
      act(() => render(h(PetsTab, null), root));
      expect(sub()).toBe('Knight');
      heroes = { l_ash: { level: 7, tier: 2 }, c_knight: { level: 1, tier: 0 } };
      act(() => render(h(PetsTab, null), root));
      expect(sub()).toBe('Knight');
      expect($('.petsheet__hero')!.textContent).toContain('Knight');
      // With the Quest off a pet is no hero: its format shows.
      act(() => appStore.setState({ settings: { ...defaultSettings(), quest: false } }));
      expect(sub()).toBe('Codex V2');
    } finally {
      delete seams.questParts.useHeroes;
    }
  });

  it("shows a just-imported pet's class in its sheet at once, its tier and level held unseen until the game's data comes", async () => {
    const seams = await import('../seams');
    const knight = pet('c_knight', 'Sir Pix', { source: 'codex', kind: 'person', version: 2 });
    let heroes: Record<string, { level: number; tier: number }> | null = null;
    seams.questParts.useHeroes = () => heroes;
    const hero = () => $('.petsheet__hero');
    const rank = () => $('.petsheet__hero .petsheet__rank');
    try {
      for (const before of [null, { l_ash: { level: 7, tier: 2 } }]) {
        heroes = before;
        act(() => render(null, root));
        show({ pets: [ash, knight], selected: 'c_knight' });
        expect(hero()!.textContent).toContain('Knight');
        expect(hero()!.getAttribute('title')).toMatch(/^Knight: /);
        expect(rank()!.classList.contains('is-pending')).toBe(true);
        expect(rank()!.getAttribute('aria-hidden')).toBe('true');
      }
      heroes = { l_ash: { level: 7, tier: 2 }, c_knight: { level: 3, tier: 1 } };
      act(() => render(h(PetsTab, null), root));
      expect(rank()!.classList.contains('is-pending')).toBe(false);
      expect(rank()!.getAttribute('aria-hidden')).toBeNull();
      expect(rank()!.textContent).toContain('Lv 3');
    } finally {
      delete seams.questParts.useHeroes;
    }
  });

  it('shows the hero tag only while the Quest is on', async () => {
    const seams = await import('../seams');
    seams.questParts.useHeroes = () => ({ l_ash: { level: 7, tier: 2 } });
    try {
      show({ selected: 'l_ash' });
      expect($('.petsheet__hero')!.textContent).toContain('Lv 7');
      expect($('.petsheet__hero')!.textContent).toContain('Adept');
      // the class's icon stands before its name
      const icon = $('.petsheet__hero .petsheet__class-icon');
      expect(icon?.querySelector('svg rect')).not.toBeNull();
      expect($('.petsheet__hero')!.textContent).toContain(HERO_CLASSES[icon!.getAttribute('data-class') as HeroClass].name);
      click($('.petsheet__hero')!);
      expect(state()).toMatchObject({ tab: 'quest', questHero: 'l_ash' });
      act(() => render(null, root));
      show({ selected: 'l_ash', settings: { quest: false } });
      expect($('.petsheet__hero')).toBeNull();
    } finally {
      delete seams.questParts.useHeroes;
    }
  });
});

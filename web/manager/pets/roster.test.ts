import { describe, expect, it } from 'vitest';
import { heroClassOf, tierColour, tierName } from '@shared/hero';
import { setLocaleInfo } from '@shared/locale';
import { pet } from '../fixtures';
import type { Collection, Needs, PetView } from '../types';
import {
  bulkMenuItems,
  collectionColour,
  collectionMenuItems,
  dropAction,
  moveChoice,
  moveToItems,
  navigationTarget,
  needBubble,
  outTitle,
  passedThreshold,
  removeDialogText,
  rosterView,
  showsSearch,
  showsSortBar,
  singleMenuItems,
  sortMenuItems,
  visibleChecked,
  type RosterInput,
} from './roster';

const p = (key: string, name: string, added = 1000, extra: Partial<PetView> = {}) => pet(key, name, { added, ...extra });
const col = (id: string, pets: string[], collapsed = false): Collection => ({ id, name: id.toUpperCase(), collapsed, pets });

function view(input: Partial<RosterInput>) {
  return rosterView({
    pets: [],
    counts: new Map(),
    collections: [],
    sort: 'name',
    filter: 'all',
    unsortedCollapsed: false,
    search: '',
    ...input,
  });
}
const names = (pets: PetView[]) => pets.map((x) => x.displayName);
const shape = (v: ReturnType<typeof view>) => v.groups.map((g) => [g.name, names(g.pets)]);

const library = [p('l_d', 'Dot', 300), p('l_b', 'bean', 100), p('l_a', 'Ash', 200), p('c_x', 'Cleo', 200, { source: 'codex' })];
const out = new Map([
  ['l_d', 2],
  ['c_x', 1],
]);

describe('sorting by name', () => {
  const pets = ['Žofie', 'Фёдор', 'Zed', 'Øjvind', 'Łucja', 'Olga', 'Lara', 'Lydia', 'Mochi'].map((name, i) => p(`l_${i}`, name));

  it.each([
    // No language set ("C"): the root order, as the tray lists them.
    ['', ['Lara', 'Łucja', 'Lydia', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie', 'Фёдор']],
    ['pl-PL', ['Lara', 'Lydia', 'Łucja', 'Mochi', 'Øjvind', 'Olga', 'Zed', 'Žofie', 'Фёдор']],
    ['da-DK', ['Lara', 'Łucja', 'Lydia', 'Mochi', 'Olga', 'Zed', 'Žofie', 'Øjvind', 'Фёдор']],
  ])('with the collation %j', (collation, expected) => {
    setLocaleInfo({ tag: '', metric: true, fahrenheit: false, collation });
    expect(names(view({ pets }).visible)).toEqual(expected);
    setLocaleInfo({ tag: '', metric: true, fahrenheit: false });
  });
});

describe('roster groups', () => {
  it.each<[string, Partial<RosterInput>, [string | null, string[]][]]>([
    ['no collections: one unnamed group by name', {}, [[null, ['Ash', 'bean', 'Cleo', 'Dot']]]],
    ['sort added: newest first, same second by name', { sort: 'added' }, [[null, ['Dot', 'Ash', 'Cleo', 'bean']]]],
    ['sort out: out first, each part by name', { sort: 'out' }, [[null, ['Cleo', 'Dot', 'Ash', 'bean']]]],
    ['an unknown sort sorts by name', { sort: 'size' }, [[null, ['Ash', 'bean', 'Cleo', 'Dot']]]],
    ['filter out', { filter: 'out' }, [[null, ['Cleo', 'Dot']]]],
    ['filter home', { filter: 'home' }, [[null, ['Ash', 'bean']]]],
    ['an unknown filter keeps the pets at home', { filter: 'later' }, [[null, ['Ash', 'bean']]]],
    [
      'collections in order, sorted inside, then Unsorted',
      { collections: [col('z', ['l_d', 'l_a']), col('y', ['c_x'])] },
      [
        ['Z', ['Ash', 'Dot']],
        ['Y', ['Cleo']],
        ['Unsorted', ['bean']],
      ],
    ],
    [
      'a pet in two collections shows in the first only; unknown keys are skipped',
      { collections: [col('z', ['l_a', 'l_gone']), col('y', ['l_a', 'l_b'])] },
      [
        ['Z', ['Ash']],
        ['Y', ['bean']],
        ['Unsorted', ['Cleo', 'Dot']],
      ],
    ],
    [
      'filter out with no match: empty collections and no Unsorted',
      { collections: [col('z', ['l_a']), col('y', ['l_b'])], filter: 'out', counts: new Map() },
      [
        ['Z', []],
        ['Y', []],
      ],
    ],
    ['search: one flat sorted group over name and id', { collections: [col('z', ['l_d'])], search: '  D ' }, [[null, ['Dot']]]],
    ['search does not look at the key', { search: 'l_b' }, [[null, []]]],
    ['search matches the id', { search: ' X' }, [[null, ['Cleo']]]],
  ])('%s', (_name, input, expected) => {
    expect(shape(view({ pets: library, counts: out, ...input }))).toEqual(expected);
  });

  it('searches "{name} {id}" lower-cased and reports the trimmed text', () => {
    const pets = [p('l_pip', 'Pip', 1, { id: 'Sprout-42' }), p('l_moss', 'Moss', 1, { id: 'moss' })];
    expect(names(view({ pets, search: 'sprout-4' }).visible)).toEqual(['Pip']);
    expect(names(view({ pets, search: 'pip sp' }).visible)).toEqual(['Pip']);
    const none = view({ pets, search: '  Zebra ' });
    expect(none.visible).toEqual([]);
    expect(none.search).toBe('Zebra');
    expect(none.heads).toBe(false);
  });

  it('keeps library order for equal names', () => {
    const pets = [p('l_2', 'Twin', 1), p('l_1', 'Twin', 1), p('l_0', 'Alpha', 1)];
    expect(view({ pets }).visible.map((x) => x.key)).toEqual(['l_0', 'l_2', 'l_1']);
  });

  it('leaves folded groups out of the visible pets', () => {
    const v = view({ pets: library, collections: [col('z', ['l_a'], true)], unsortedCollapsed: false });
    expect(names(v.visible)).toEqual(['bean', 'Cleo', 'Dot']);
    const folded = view({ pets: library, collections: [col('z', ['l_a'])], unsortedCollapsed: true });
    expect(names(folded.visible)).toEqual(['Ash']);
    expect(folded.groups[1]).toMatchObject({ id: null, name: 'Unsorted', collapsed: true });
  });

  it('after a collection is deleted its pets fall back to Unsorted', () => {
    const before = view({ pets: library, collections: [col('z', ['l_a', 'l_b'])] });
    expect(shape(before)).toEqual([
      ['Z', ['Ash', 'bean']],
      ['Unsorted', ['Cleo', 'Dot']],
    ]);
    const after = view({ pets: library, collections: [] });
    expect(shape(after)).toEqual([[null, ['Ash', 'bean', 'Cleo', 'Dot']]]);
  });

  it.each([
    [7, 'name', 'all', false, false],
    [8, 'name', 'all', true, true],
    [3, 'added', 'all', false, true],
    [3, 'name', 'home', false, true],
  ])('%i pets, sort %s, filter %s: search %s, sort bar %s', (count, sort, filter, search, bar) => {
    expect(showsSearch(count)).toBe(search);
    expect(showsSortBar(count, sort, filter)).toBe(bar);
  });
});

describe('collection colour', () => {
  it.each([
    ['a', '#99e550'],
    ['c1', '#d95763'],
    // the hash wraps at 2^32
    ['col-1234567890abcdef', '#df7126'],
    // one step per character, with its first UTF-16 unit
    ['🐱x', '#df7126'],
    [null, '#9badb7'],
  ])('%s is %s', (id, colour) => {
    expect(collectionColour(id)).toBe(colour);
  });
});

describe('need bubble', () => {
  const needs = (food: number, energy: number, fun: number, asleep = false): Needs => ({ food, energy, fun, bond: 50, asleep });
  it.each<[string, Needs | undefined, boolean, boolean, string | null]>([
    ['asleep wins over low needs', needs(5, 5, 5, true), true, true, 'Asleep'],
    ['the lowest need below 30', needs(25, 10, 20), true, true, 'Tired'],
    ['ties go food, energy, fun', needs(20, 20, 20), true, true, 'Hungry'],
    ['energy before fun on a tie', needs(50, 12, 12), true, true, 'Tired'],
    ['30 is not low', needs(30, 30, 30), true, true, null],
    ['a pet at home has none', needs(5, 5, 5, true), true, false, null],
    ['care off has none', needs(5, 5, 5), false, true, null],
    ['unknown needs have none', undefined, true, true, null],
  ])('%s', (_name, n, care, isOut, label) => {
    expect(needBubble(n, care, isOut)?.label ?? null).toBe(label);
  });
});

describe('menus', () => {
  const cols = [col('z', ['l_a']), col('y', [])];
  const ids = (items: ReturnType<typeof moveToItems>) =>
    items.map((i) => (i.kind === 'separator' ? '-' : `${i.id}${i.kind === 'check' && i.checked ? '*' : ''}${i.enabled === false ? '!' : ''}`));

  it.each<[string, Collection[], string | null, boolean, string[]]>([
    ['single pet in a collection', cols, 'z', true, ['move:z*', 'move:y', '-', 'move:', 'move-new']],
    ['single unsorted pet: Unsorted disabled', cols, null, true, ['move:z', 'move:y', '-', 'move:!', 'move-new']],
    ['bulk: nothing marked, Unsorted enabled', cols, null, false, ['move:z', 'move:y', '-', 'move:', 'move-new']],
    ['no collections: no separator', [], null, false, ['move:', 'move-new']],
  ])('Move to: %s', (_name, collections, current, single, expected) => {
    expect(ids(moveToItems(collections, current, single))).toEqual(expected);
  });

  it.each<[string | null, string | null | 'new' | undefined]>([
    ['move:z', 'z'],
    ['move:', null],
    ['move-new', 'new'],
    ['summon', undefined],
    [null, undefined],
  ])('the choice %s moves to %s', (choice, target) => {
    expect(moveChoice(choice)).toBe(target);
  });

  it('offers a single pet its own actions, named for its source', () => {
    const codex = singleMenuItems(p('c_x', 'Cleo', 1, { source: 'codex' }), false, cols);
    expect(codex.map((i) => (i.kind === 'separator' ? '-' : i.text))).toEqual([
      'Summon',
      'Send Home',
      '-',
      'Move to',
      '-',
      expect.stringMatching(/^Show in /),
      '-',
      'Hide from Purrlocke…',
    ]);
    expect(codex[1]).toMatchObject({ enabled: false });
    const lib = singleMenuItems(p('l_a', 'Ash'), true, cols);
    expect(lib[1]).toMatchObject({ enabled: true });
    expect(lib[lib.length - 1]).toMatchObject({ text: 'Delete…' });
  });

  it('enables a collection menu by what its pets are doing and where it stands', () => {
    const pets = [p('l_a', 'Ash'), p('l_b', 'bean')];
    const state = (items: ReturnType<typeof collectionMenuItems>) =>
      Object.fromEntries(items.filter((i) => i.kind !== 'separator').map((i) => [(i as { id: string }).id, (i as { enabled?: boolean }).enabled !== false]));
    expect(state(collectionMenuItems(pets, new Map(), 0, 2))).toMatchObject({ 'summon-all': true, 'home-all': false, up: false, down: true });
    expect(state(collectionMenuItems(pets, new Map([['l_a', 1]]), 1, 2))).toMatchObject({ 'summon-all': true, 'home-all': true, up: true, down: false });
    expect(
      state(collectionMenuItems(pets, new Map([['l_a', 1], ['l_b', 3]]), 0, 1)),
    ).toMatchObject({ 'summon-all': false, 'home-all': true, up: false, down: false });
  });

  it('checks the current sort, and name for an unknown one', () => {
    const checked = (sort: string) => sortMenuItems(sort).filter((i) => i.kind === 'check' && i.checked).map((i) => (i as { id: string }).id);
    expect(checked('added')).toEqual(['added']);
    expect(checked('whatever')).toEqual(['name']);
  });

  it('enables the bulk bar\'s Send home only when a checked pet is out', () => {
    expect(bulkMenuItems(false, [])[0]).toMatchObject({ id: 'home', enabled: false });
    expect(bulkMenuItems(true, [])[0]).toMatchObject({ id: 'home', enabled: true });
  });
});

describe('roster keys and selection', () => {
  const keys = ['a', 'b', 'c'];
  it.each<[string, string | null, string | null]>([
    ['ArrowDown', null, 'a'],
    ['ArrowDown', 'a', 'b'],
    ['ArrowDown', 'c', 'c'],
    ['ArrowUp', 'a', 'a'],
    ['ArrowUp', 'c', 'b'],
    ['ArrowUp', 'hidden', 'a'],
    ['Home', 'c', 'a'],
    ['End', null, 'c'],
    ['Enter', 'a', null],
  ])('%s from %s goes to %s', (key, selected, target) => {
    expect(navigationTarget(key, keys, selected)).toBe(target);
  });

  it('finds nothing to go to in an empty list', () => {
    expect(navigationTarget('ArrowDown', [], null)).toBeNull();
  });

  it('keeps the visible checked keys in list order', () => {
    expect(visibleChecked(['c', 'x', 'a'], keys)).toEqual(['a', 'c']);
  });
});

describe('drag and drop', () => {
  it.each([
    [3, 4, false],
    [5.9, 0, false],
    [6, 0, true],
    [0, -6, true],
    [4.3, 4.3, true],
  ])('a move of (%s, %s) is a drag: %s', (dx, dy, drag) => {
    expect(passedThreshold(dx, dy)).toBe(drag);
  });

  it.each([
    ['new', { type: 'create', petKey: 'l_a' }],
    ['unsorted', { type: 'assign', petKey: 'l_a', collectionId: null }],
    ['z', { type: 'assign', petKey: 'l_a', collectionId: 'z' }],
    [null, null],
  ])('a drop on %s sends %o', (target, action) => {
    expect(dropAction(target, 'l_a')).toEqual(action);
  });
});

describe('remove dialog text', () => {
  const lib = (name: string) => ({ displayName: name, source: 'library' as const });
  const codex = (name: string) => ({ displayName: name, source: 'codex' as const });
  it.each([
    [[lib('Ash')], 'Delete pet?', "Delete “Ash” from Purrlocke? This can't be undone.", 'Delete'],
    [[codex('Cleo')], 'Hide pet?', 'Hide “Cleo” from Purrlocke? Its files in ~/.codex/pets are left alone.', 'Hide'],
    [
      [lib('Ash'), codex('Cleo')],
      'Remove 2 pets?',
      "Delete 1 pet from Purrlocke and hide 1 Codex pet (their files in ~/.codex/pets are left alone). This can't be undone.",
      'Remove',
    ],
    [[lib('Ash'), lib('Dot'), lib('Fig')], 'Remove 3 pets?', "Delete 3 pets from Purrlocke. This can't be undone.", 'Remove'],
    [
      [codex('Cleo'), codex('Max')],
      'Remove 2 pets?',
      "hide 2 Codex pets (their files in ~/.codex/pets are left alone). This can't be undone.",
      'Remove',
    ],
  ])('%o', (pets, title, text, confirm) => {
    expect(removeDialogText(pets)).toEqual({ title, text, confirm });
  });

  it('counts pets out in its header title', () => {
    expect(outTitle(1)).toBe('1 of your pets is on the desktop');
    expect(outTitle(3)).toBe('3 of your pets are on the desktop');
  });
});

describe('hero rules', () => {
  it.each<[Partial<PetView>, string]>([
    [{ layout: { kind: 'animation', cellW: 1, cellH: 1, cols: 1, delays: [], faces: 'right', pixelated: true }, kind: 'person' }, 'mystic'],
    [{ kind: 'Human' }, 'knight'],
    [{ kind: 'MONSTER' }, 'beast'],
    [{ kind: 'machine' }, 'guardian'],
    [{ key: 'l_biscuit', kind: 'pet' }, 'guardian'],
    [{ key: 'c_0123456789ab', kind: null }, 'guardian'],
    [{ key: 'a', kind: null }, 'beast'],
  ])('%o is a %s', (extra, cls) => {
    expect(heroClassOf({ ...pet('l_x', 'X'), ...extra })).toBe(cls);
  });

  it.each([
    [0, 'Sprout', '#99e550'],
    [8, 'Cosmic', '#ffffff'],
    [9, 'Cosmic +1', '#ffffff'],
    [12, 'Cosmic +4', '#ffffff'],
  ])('tier %i is %s in %s', (tier, name, colour) => {
    expect(tierName(tier)).toBe(name);
    expect(tierColour(tier)).toBe(colour);
  });
});

// The roster's model: which pets show in which group and order, the texts and
// menus built from them, and the rules of selection keys and drag and drop.
// No DOM here.
import { HERO_CLASSES, heroClassOf, stringHash } from '@shared/hero';
import { compareNames } from '@shared/locale';
import { fileManagerName } from '@shared/platform';
import type { MenuEntry } from '@shared/shell-ops';
import type { Collection, Instance, Needs, PetView, Settings } from '../types';

export const DRAG_THRESHOLD_PX = 6;
export const LONG_ROSTER = 8;
export const LOW_NEED = 30;
export const FOLD_DELAY_MS = 220;

export type RosterSort = 'name' | 'added' | 'out';
export type RosterFilter = 'all' | 'out' | 'home';

const PALETTE = ['#5fcde4', '#99e550', '#fbf236', '#df7126', '#d77bba', '#639bff', '#d95763', '#eec39a'];
export const UNSORTED_COLOUR = '#9badb7';

export function collectionColour(id: string | null | undefined): string {
  if (id === null || id === undefined) return UNSORTED_COLOUR;
  return PALETTE[stringHash(id) % PALETTE.length];
}

/** How many copies of each pet are on the desktop. */
export function instanceCounts(instances: readonly Instance[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const i of instances) counts.set(i.petKey, (counts.get(i.petKey) ?? 0) + 1);
  return counts;
}

/** The collections as the settings hold them; anything malformed is left out. */
export function collectionsOf(settings: Pick<Settings, 'collections'> | null | undefined): Collection[] {
  const list = settings?.collections;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (c): c is Collection => !!c && typeof c === 'object' && typeof c.id === 'string' && Array.isArray(c.pets),
  );
}

/** The first collection that lists the key, or null for an unsorted pet. */
export function collectionOf(key: string, collections: readonly Collection[]): Collection | null {
  return collections.find((c) => c.pets.includes(key)) ?? null;
}

// --- groups ----------------------------------------------------------------------

export interface Group {
  /** null for "Unsorted" and for the one group without collections or while searching */
  id: string | null;
  /** null for the unnamed group */
  name: string | null;
  collapsed: boolean;
  pets: PetView[];
}

export interface RosterView {
  groups: Group[];
  /** the pets of unfolded groups, in the order shown */
  visible: PetView[];
  /** the trimmed search text when a search is active */
  search: string | null;
  /** whether collection heads show */
  heads: boolean;
}

export interface RosterInput {
  pets: readonly PetView[];
  counts: ReadonlyMap<string, number>;
  collections: readonly Collection[];
  sort: string;
  filter: string;
  unsortedCollapsed: boolean;
  search: string;
}

export function filterPets(pets: readonly PetView[], filter: string, counts: ReadonlyMap<string, number>): PetView[] {
  if (filter === 'all') return [...pets];
  const out = filter === 'out';
  return pets.filter((p) => ((counts.get(p.key) ?? 0) > 0) === out);
}

const byName = (a: PetView, b: PetView) => compareNames(a.displayName, b.displayName);

/** A stable sort inside one group. */
export function sortPets(pets: readonly PetView[], sort: string, counts: ReadonlyMap<string, number>): PetView[] {
  const list = [...pets];
  if (sort === 'added') {
    list.sort((a, b) => (b.added ?? 0) - (a.added ?? 0) || byName(a, b));
  } else if (sort === 'out') {
    const out = (p: PetView) => ((counts.get(p.key) ?? 0) > 0 ? 0 : 1);
    list.sort((a, b) => out(a) - out(b) || byName(a, b));
  } else {
    list.sort(byName);
  }
  return list;
}

export function rosterView(input: RosterInput): RosterView {
  const { counts, collections, sort } = input;
  const filtered = filterPets(input.pets, input.filter, counts);
  const search = input.search.trim();
  if (search !== '') {
    const needle = search.toLowerCase();
    const found = filtered.filter((p) => `${p.displayName} ${p.id}`.toLowerCase().includes(needle));
    const pets = sortPets(found, sort, counts);
    return { groups: [{ id: null, name: null, collapsed: false, pets }], visible: pets, search, heads: false };
  }
  if (collections.length === 0) {
    const pets = sortPets(filtered, sort, counts);
    return { groups: [{ id: null, name: null, collapsed: false, pets }], visible: pets, search: null, heads: false };
  }
  const byKey = new Map(filtered.map((p) => [p.key, p]));
  const placed = new Set<string>();
  const groups: Group[] = collections.map((c) => {
    const members: PetView[] = [];
    for (const key of c.pets) {
      const pet = byKey.get(key);
      if (!pet || placed.has(key)) continue;
      placed.add(key);
      members.push(pet);
    }
    return { id: c.id, name: c.name, collapsed: !!c.collapsed, pets: sortPets(members, sort, counts) };
  });
  const rest = filtered.filter((p) => !placed.has(p.key));
  if (rest.length > 0) groups.push({ id: null, name: 'Unsorted', collapsed: input.unsortedCollapsed, pets: sortPets(rest, sort, counts) });
  const visible = groups.flatMap((g) => (g.collapsed ? [] : g.pets));
  return { groups, visible, search: null, heads: true };
}

export function showsSearch(petCount: number): boolean {
  return petCount >= LONG_ROSTER;
}

export function showsSortBar(petCount: number, sort: string, filter: string): boolean {
  return petCount >= LONG_ROSTER || filter !== 'all' || sort !== 'name';
}

export const SORT_LABELS: Readonly<Record<RosterSort, string>> = { name: 'Name', added: 'Recently added', out: 'Out first' };

export function sortLabel(sort: string): string {
  return SORT_LABELS[sort as RosterSort] ?? SORT_LABELS.name;
}

// --- rows --------------------------------------------------------------------------

export type Bubble = { kind: 'asleep'; label: 'Asleep' } | { kind: 'food' | 'energy' | 'fun'; label: string };

/** The need bubble on a pet's row: only for a pet that is out while care is on. */
export function needBubble(needs: Needs | undefined, care: boolean, out: boolean): Bubble | null {
  if (!care || !needs || !out) return null;
  if (needs.asleep) return { kind: 'asleep', label: 'Asleep' };
  const candidates = [
    { kind: 'food' as const, value: needs.food, label: 'Hungry' },
    { kind: 'energy' as const, value: needs.energy, label: 'Tired' },
    { kind: 'fun' as const, value: needs.fun, label: 'Bored' },
  ].filter((c) => c.value < LOW_NEED);
  if (candidates.length === 0) return null;
  const lowest = candidates.reduce((a, b) => (b.value < a.value ? b : a));
  return { kind: lowest.kind, label: lowest.label };
}

export function outTitle(n: number): string {
  return n === 1 ? `${n} of your pets is on the desktop` : `${n} of your pets are on the desktop`;
}

/**
 * The line under a pet's name: with the Quest on, every pet of the library
 * is a hero, and its class (which the pet's own kind and layout decide)
 * shows from the start, before the game's view of it arrives; otherwise its
 * format.
 */
export function subLine(pet: Pick<PetView, 'key' | 'kind' | 'layout' | 'version'>, quest: boolean): string {
  if (quest) return HERO_CLASSES[heroClassOf(pet)].name;
  return pet.layout?.kind === 'animation' ? 'GIF' : `Codex V${pet.version}`;
}

// --- menus -------------------------------------------------------------------------

/** The "Move to" entries; ids "move:{id}", "move:" for Unsorted, "move-new". */
export function moveToItems(collections: readonly Collection[], current: string | null, single: boolean): MenuEntry[] {
  const items: MenuEntry[] = collections.map((c) =>
    current === c.id
      ? { kind: 'check', id: `move:${c.id}`, text: c.name, checked: true }
      : { id: `move:${c.id}`, text: c.name },
  );
  if (collections.length > 0) items.push({ kind: 'separator' });
  items.push({ id: 'move:', text: 'Unsorted', enabled: !single || current !== null });
  items.push({ id: 'move-new', text: 'New Collection…' });
  return items;
}

/** Reads a "Move to" choice: a collection id, null for Unsorted, "new", or undefined for another id. */
export function moveChoice(choice: string | null): string | null | 'new' | undefined {
  if (choice === 'move-new') return 'new';
  if (choice === null || !choice.startsWith('move:')) return undefined;
  const id = choice.slice('move:'.length);
  return id === '' ? null : id;
}

export function singleMenuItems(pet: PetView, out: boolean, collections: readonly Collection[]): MenuEntry[] {
  const current = collectionOf(pet.key, collections)?.id ?? null;
  return [
    { id: 'summon', text: 'Summon' },
    { id: 'home', text: 'Send Home', enabled: out },
    { kind: 'separator' },
    { kind: 'submenu', id: 'move', text: 'Move to', items: moveToItems(collections, current, true) },
    { kind: 'separator' },
    { id: 'reveal', text: `Show in ${fileManagerName}` },
    { kind: 'separator' },
    { id: 'remove', text: pet.source === 'codex' ? 'Hide from Purrlocke…' : 'Delete…' },
  ];
}

export function multiMenuItems(anyOut: boolean, collections: readonly Collection[]): MenuEntry[] {
  return [
    { id: 'summon', text: 'Summon' },
    { id: 'home', text: 'Send home', enabled: anyOut },
    { kind: 'separator' },
    { kind: 'submenu', id: 'move', text: 'Move to', items: moveToItems(collections, null, true) },
    { kind: 'separator' },
    { id: 'remove', text: 'Delete…' },
  ];
}

export function bulkMenuItems(anyOut: boolean, collections: readonly Collection[]): MenuEntry[] {
  return [
    { id: 'home', text: 'Send home', enabled: anyOut },
    { kind: 'separator' },
    { kind: 'submenu', id: 'move', text: 'Move to', items: moveToItems(collections, null, false) },
    { kind: 'separator' },
    { id: 'remove', text: 'Delete…' },
  ];
}

export function collectionMenuItems(pets: readonly PetView[], counts: ReadonlyMap<string, number>, index: number, total: number): MenuEntry[] {
  const isOut = (p: PetView) => (counts.get(p.key) ?? 0) > 0;
  return [
    { id: 'summon-all', text: 'Summon all', enabled: pets.some((p) => !isOut(p)) },
    { id: 'home-all', text: 'Send all home', enabled: pets.some(isOut) },
    { kind: 'separator' },
    { id: 'rename', text: 'Rename…' },
    { kind: 'separator' },
    { id: 'up', text: 'Move Up', enabled: index > 0 },
    { id: 'down', text: 'Move Down', enabled: index < total - 1 },
    { kind: 'separator' },
    { id: 'delete', text: 'Delete Collection (keeps its pets)' },
  ];
}

export function sortMenuItems(sort: string): MenuEntry[] {
  const current = sort in SORT_LABELS ? sort : 'name';
  return (Object.keys(SORT_LABELS) as RosterSort[]).map((value) => ({
    kind: 'check',
    id: value,
    text: SORT_LABELS[value],
    checked: value === current,
  }));
}

// --- selection keys ----------------------------------------------------------------

/** The key the cursor moves to for a navigation key, or null when the key is not one. */
export function navigationTarget(key: string, visible: readonly string[], selected: string | null): string | null {
  if (visible.length === 0) return null;
  const at = selected === null ? -1 : visible.indexOf(selected);
  switch (key) {
    case 'ArrowDown':
      return at < 0 ? visible[0] : visible[Math.min(at + 1, visible.length - 1)];
    case 'ArrowUp':
      return at < 0 ? visible[0] : visible[Math.max(at - 1, 0)];
    case 'Home':
      return visible[0];
    case 'End':
      return visible[visible.length - 1];
  }
  return null;
}

/** The checked keys that are visible, in the order of `visible`. */
export function visibleChecked(checked: readonly string[], visible: readonly string[]): string[] {
  const set = new Set(checked);
  return visible.filter((k) => set.has(k));
}

// --- drag and drop -----------------------------------------------------------------

export type DropTarget = string; // a collection id, "unsorted" or "new"

export function passedThreshold(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_THRESHOLD_PX;
}

export type DropAction =
  | { type: 'create'; petKey: string }
  | { type: 'assign'; petKey: string; collectionId: string | null }
  | null;

export function dropAction(target: DropTarget | null, petKey: string): DropAction {
  if (target === null) return null;
  if (target === 'new') return { type: 'create', petKey };
  return { type: 'assign', petKey, collectionId: target === 'unsorted' ? null : target };
}

// --- remove dialog -----------------------------------------------------------------

export interface RemoveText {
  title: string;
  text: string;
  confirm: string;
}

export function removeDialogText(pets: readonly Pick<PetView, 'displayName' | 'source'>[]): RemoveText {
  if (pets.length === 1) {
    const [p] = pets;
    return p.source === 'codex'
      ? {
          title: 'Hide pet?',
          text: `Hide “${p.displayName}” from Purrlocke? Its files in ~/.codex/pets are left alone.`,
          confirm: 'Hide',
        }
      : { title: 'Delete pet?', text: `Delete “${p.displayName}” from Purrlocke? This can't be undone.`, confirm: 'Delete' };
  }
  const c = pets.filter((p) => p.source === 'codex').length;
  const d = pets.length - c;
  const parts: string[] = [];
  if (d > 0) parts.push(`Delete ${d} ${d === 1 ? 'pet' : 'pets'} from Purrlocke`);
  if (c > 0) parts.push(`hide ${c} Codex ${c === 1 ? 'pet' : 'pets'} (their files in ~/.codex/pets are left alone)`);
  return { title: `Remove ${pets.length} pets?`, text: `${parts.join(' and ')}. This can't be undone.`, confirm: 'Remove' };
}

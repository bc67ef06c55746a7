// The roster: every pet of the library, grouped by collection, with its
// selection, menus, keys and drag and drop.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ENERGY_ICON, FOOD_ICONS, FUN_ICON, SLEEP_ICON } from '@shared/care-icons';
import type { HeroTag } from '@shared/hero';
import { PixelIcon } from '@shared/PixelIcon';
import { isMac } from '@shared/platform';
import { appStore, useApp } from '../app-store';
import type { Collection, PetView } from '../types';
import { Segmented, useInlineEdit } from '../widgets/widgets';
import * as act from './actions';
import { folderIcon, PAW_ICON, PLUS_ICON } from './icons';
import {
  bulkMenuItems,
  collectionColour,
  collectionMenuItems,
  collectionsOf,
  dropAction,
  FOLD_DELAY_MS,
  moveChoice,
  multiMenuItems,
  navigationTarget,
  needBubble,
  outTitle,
  passedThreshold,
  rosterView,
  showsSearch,
  showsSortBar,
  singleMenuItems,
  sortLabel,
  sortMenuItems,
  subLine,
  visibleChecked,
  type Bubble,
  type Group,
} from './roster';

const ROW_TITLE = 'Double-click to summon · drag onto a collection to file it · ⌘/Ctrl-click to select several';
const HEAD_TITLE = 'Click to fold · double-click to rename · right-click for more';

const BUBBLE_ICONS = { food: FOOD_ICONS.meal, energy: ENERGY_ICON, fun: FUN_ICON, asleep: SLEEP_ICON } as const;

export interface RosterProps {
  heroes: Readonly<Record<string, HeroTag>> | null;
  openRemove: (keys: string[]) => void;
}

interface Drag {
  key: string;
  name: string;
  x: number;
  y: number;
  target: string | null;
}

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement && !!target.closest('input, textarea, [contenteditable]:not([contenteditable="false"])');

const multiKey = (event: { ctrlKey: boolean; metaKey: boolean }) => (isMac ? event.metaKey : event.ctrlKey);

export function Roster({ heroes, openRemove }: RosterProps) {
  const pets = useApp((s) => s.pets);
  const instances = useApp((s) => s.instances);
  const settings = useApp((s) => s.settings);
  const care = useApp((s) => s.care);
  const selected = useApp((s) => s.selected);
  const checked = useApp((s) => s.checked);

  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const foldTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const justDragged = useRef(false);

  const counts = useMemo(() => {
    const m = new Map<string, number>();
    for (const i of instances) m.set(i.petKey, (m.get(i.petKey) ?? 0) + 1);
    return m;
  }, [instances]);
  const collections: Collection[] = useMemo(() => collectionsOf(settings), [settings?.collections]);
  const sort = settings?.rosterSort ?? 'name';
  const filter = settings?.rosterFilter ?? 'all';
  const view = useMemo(
    () => rosterView({ pets, counts, collections, sort, filter, unsortedCollapsed: !!settings?.unsortedCollapsed, search }),
    [pets, counts, collections, sort, filter, settings?.unsortedCollapsed, search],
  );
  const visibleKeys = useMemo(() => view.visible.map((p) => p.key), [view]);
  const visibleJoined = visibleKeys.join('\n');

  useEffect(() => {
    appStore.getState().pruneChecked(visibleKeys);
  }, [visibleJoined]);

  useEffect(() => () => void (foldTimer.current && clearTimeout(foldTimer.current)), []);

  const outCount = counts.size;
  const isOut = (key: string) => (counts.get(key) ?? 0) > 0;
  const careOn = !!settings?.care;

  // --- collection edits ---------------------------------------------------------

  const startEditingNew = async (petKey: string | null) => {
    const id = await act.createCollection(petKey);
    if (id !== null) setEditing(id);
  };

  const applyMove = async (choice: string | null, keys: string[], single: boolean) => {
    const target = moveChoice(choice);
    if (target === undefined) return;
    if (target === 'new') {
      if (single) await startEditingNew(keys[0]);
      else await act.createCollectionWith(keys);
      return;
    }
    if (single) await act.editCollections({ type: 'assign', petKey: keys[0], collectionId: target });
    else await act.editCollections({ type: 'assignMany', petKeys: keys, collectionId: target });
  };

  const fold = (group: Group) =>
    void act.editCollections({ type: 'setCollapsed', id: group.id, collapsed: !group.collapsed });

  const cancelFold = () => {
    if (foldTimer.current) clearTimeout(foldTimer.current);
    foldTimer.current = null;
  };

  const onHeadClick = (group: Group, event: JSX.TargetedMouseEvent<HTMLElement>) => {
    if (group.id !== null && editing === group.id) return;
    cancelFold();
    const onArrow = event.target instanceof Element && !!event.target.closest('.roster__arrow');
    if (onArrow || group.id === null) return fold(group);
    // The second click of a double-click only cancels the first one's fold.
    if (event.detail > 1) return;
    foldTimer.current = setTimeout(() => {
      foldTimer.current = null;
      fold(group);
    }, FOLD_DELAY_MS);
  };

  const onHeadMenu = async (group: Group, event: JSX.TargetedMouseEvent<HTMLElement>) => {
    event.preventDefault();
    if (group.id === null) return;
    const id = group.id;
    const index = collections.findIndex((c) => c.id === id);
    const choice = await act.choose(collectionMenuItems(group.pets, counts, index, collections.length));
    switch (choice) {
      case 'summon-all':
        return act.summonMany(group.pets.filter((p) => !isOut(p.key)).map((p) => p.key));
      case 'home-all':
        return act.dismissMany(group.pets.map((p) => p.key));
      case 'rename':
        return setEditing(id);
      case 'up':
      case 'down':
        return void act.editCollections({ type: 'reorder', id, delta: choice === 'up' ? -1 : 1 });
      case 'delete':
        return void act.editCollections({ type: 'delete', id });
    }
  };

  const finishRename = (group: Group, text: string | null) => {
    setEditing(null);
    if (text === null || group.id === null) return;
    const name = text.trim();
    if (name !== '' && name !== group.name) void act.editCollections({ type: 'rename', id: group.id, name });
  };

  // --- rows ---------------------------------------------------------------------------

  const onRowClick = (key: string, event: JSX.TargetedMouseEvent<HTMLElement>) => {
    if (justDragged.current) {
      justDragged.current = false;
      return;
    }
    const s = appStore.getState();
    if (multiKey(event)) s.toggleCheck(key);
    else if (event.shiftKey) s.checkRange(key, visibleKeys);
    else s.select(key);
  };

  const onRowMenu = async (pet: PetView, event: JSX.TargetedMouseEvent<HTMLElement>) => {
    event.preventDefault();
    const s = appStore.getState();
    if (s.checked.length >= 2 && s.checked.includes(pet.key)) {
      const keys = visibleChecked(s.checked, visibleKeys);
      const choice = await act.choose(multiMenuItems(keys.some(isOut), collections));
      if (choice === 'summon') return act.summonMany(keys);
      if (choice === 'home') return act.dismissMany(keys);
      if (choice === 'remove') return openRemove(keys);
      return applyMove(choice, keys, false);
    }
    s.select(pet.key);
    const choice = await act.choose(singleMenuItems(pet, isOut(pet.key), collections));
    if (choice === 'summon') return act.summon(pet.key);
    if (choice === 'home') return act.dismissPet(pet.key);
    if (choice === 'reveal') return act.revealPet(pet.key);
    if (choice === 'remove') return openRemove([pet.key]);
    return applyMove(choice, [pet.key], true);
  };

  const onRowPointerDown = (pet: PetView, event: JSX.TargetedPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    const start = { x: event.clientX, y: event.clientY };
    let current: Drag | null = null;
    const move = (e: PointerEvent) => {
      if (!current && !passedThreshold(e.clientX - start.x, e.clientY - start.y)) return;
      const under = document.elementFromPoint?.(e.clientX, e.clientY);
      const target = under?.closest<HTMLElement>('[data-drop]')?.dataset.drop ?? null;
      current = { key: pet.key, name: pet.displayName, x: e.clientX, y: e.clientY, target };
      setDrag(current);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      if (!current) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      setDrag(null);
      const action = dropAction(current.target, current.key);
      if (action?.type === 'create') void startEditingNew(action.petKey);
      else if (action) void act.editCollections(action);
    };
    const cancel = () => {
      current = null;
      up();
      setDrag(null);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
  };

  // --- keys ---------------------------------------------------------------------------

  const onListKey = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
    if (isTextField(event.target)) return;
    const s = appStore.getState();
    const target = navigationTarget(event.key, visibleKeys, s.selected);
    if (target !== null) {
      event.preventDefault();
      if (event.shiftKey) s.checkRange(target, visibleKeys);
      else if (multiKey(event)) s.setSelected(target);
      else s.select(target);
      return;
    }
    const ctrl = multiKey(event);
    if (event.key === ' ' && s.selected !== null) {
      event.preventDefault();
      s.toggleCheck(s.selected);
    } else if (event.key === 'Escape') {
      s.clearChecked();
    } else if ((event.key === 'a' || event.key === 'A') && ctrl) {
      event.preventDefault();
      s.checkAll(visibleKeys);
    } else if (event.key === 'Enter' && (s.checked.length >= 2 || s.selected !== null)) {
      event.preventDefault();
      const keys = visibleChecked(s.checked, visibleKeys);
      if (keys.length >= 2) act.summonMany(keys);
      else if (s.selected !== null) act.summon(s.selected);
    } else if ((event.key === 'Delete' || (event.key === 'Backspace' && event.metaKey)) && s.selected !== null) {
      event.preventDefault();
      const keys = visibleChecked(s.checked, visibleKeys);
      openRemove(keys.length >= 2 ? keys : [s.selected]);
    }
  };

  // --- drawing ------------------------------------------------------------------------

  const rows = (group: Group) =>
    group.pets.map((pet) => (
      <PetRow
        key={pet.key}
        pet={pet}
        count={counts.get(pet.key) ?? 0}
        hero={heroes?.[pet.key] ?? null}
        quest={!!settings?.quest}
        bubble={needBubble(care[pet.key], careOn, isOut(pet.key))}
        current={selected === pet.key}
        // With several checked, the checked rows are what the bulk bar acts
        // on; the pet in the sheet may be one of them or not. Otherwise the
        // one selected row is the pet in the sheet.
        checked={checked.length >= 2 ? checked.includes(pet.key) : selected === pet.key}
        framed={checked.length >= 2 && selected === pet.key}
        onClick={onRowClick}
        onMenu={onRowMenu}
        onPointerDown={onRowPointerDown}
      />
    ));

  return (
    <section class="roster" aria-label="Roster">
      {/* The bulk bar lies over the header, which keeps its height, so the
          rows stay where they are while a selection grows or shrinks. */}
      <div class="roster__top">
        <header class="roster__header">
          <PixelIcon icon={PAW_ICON} />
          <h2 class="roster__title">Pets</h2>
          <span class="roster__count">{pets.length}</span>
          {outCount > 0 && (
            <span class="roster__out" title={outTitle(outCount)}>
              <span class="live-dot" /> {outCount} out
            </span>
          )}
        </header>
        <BulkBar
          checked={checked}
          anyOut={checked.some(isOut)}
          collections={collections}
          onMove={(choice) => applyMove(choice, checked, false)}
          openRemove={openRemove}
        />
      </div>
      {showsSearch(pets.length) && (
        <input
          class="ase-sunken roster__search"
          type="search"
          placeholder="Find a pet"
          aria-label="Find a pet"
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              setSearch('');
            }
          }}
        />
      )}
      {showsSortBar(pets.length, sort, filter) && (
        <div class="roster__sortbar">
          <Segmented
            label="Show"
            value={filter}
            options={[
              { value: 'all', label: 'All' },
              { value: 'out', label: 'Out' },
              { value: 'home', label: 'Home' },
            ]}
            onChange={(rosterFilter) => appStore.getState().updateSettings({ rosterFilter })}
          />
          <button
            type="button"
            class="ase-minibtn roster__sort"
            aria-label={`Sort: ${sortLabel(sort)}`}
            title={`Sort: ${sortLabel(sort)}`}
            onClick={async () => {
              const choice = await act.choose(sortMenuItems(sort));
              if (choice === 'name' || choice === 'added' || choice === 'out') appStore.getState().updateSettings({ rosterSort: choice });
            }}
          >
            Sort: {sortLabel(sort)}
          </button>
        </div>
      )}
      <div class="roster__list ase-scroll" role="tree" aria-multiselectable="true" aria-label="Pets" tabIndex={0} onKeyDown={onListKey}>
        {view.search !== null && view.visible.length === 0 && <p class="ase-note roster__none">No pet called “{view.search}”.</p>}
        {view.groups.map((group) =>
          view.heads ? (
            <div class="roster__group" role="group" key={group.id ?? '\u0000unsorted'}>
              <CollectionHead
                group={group}
                editing={group.id !== null && editing === group.id}
                dropHot={drag?.target === (group.id ?? 'unsorted')}
                onClick={onHeadClick}
                onDoubleClick={(g) => {
                  if (g.id === null) return;
                  cancelFold();
                  setEditing(g.id);
                }}
                onMenu={onHeadMenu}
                onRename={finishRename}
              />
              {!group.collapsed && rows(group)}
              {!group.collapsed && group.id !== null && group.pets.length === 0 && <p class="ase-note roster__hint">Drag pets here</p>}
            </div>
          ) : (
            <div class="roster__group" role="group" key="all">
              {rows(group)}
            </div>
          ),
        )}
      </div>
      <button
        type="button"
        class={drag?.target === 'new' ? 'ase-btn roster__new is-drop' : 'ase-btn roster__new'}
        data-drop="new"
        title="New collection (or drop a pet here to start one with it)"
        onClick={() => void startEditingNew(null)}
      >
        <PixelIcon icon={PLUS_ICON} /> New collection
      </button>
      {drag && (
        <div class="ase-tooltip roster__drag" style={{ left: `${drag.x + 12}px`, top: `${drag.y + 8}px` }}>
          {drag.name}
        </div>
      )}
    </section>
  );
}

function BulkBar(props: {
  checked: string[];
  anyOut: boolean;
  collections: Collection[];
  onMove: (choice: string | null) => void;
  openRemove: (keys: string[]) => void;
}) {
  const { checked } = props;
  if (checked.length < 2) {
    return (
      <div class="roster__bulk is-quiet" role="status">
        {checked.length === 1 ? '1 selected' : ''}
      </div>
    );
  }
  const more = async () => {
    const choice = await act.choose(bulkMenuItems(props.anyOut, props.collections));
    if (choice === 'home') return act.dismissMany(checked);
    if (choice === 'remove') return props.openRemove(checked);
    props.onMove(choice);
  };
  return (
    <div class="roster__bulk" role="status">
      <span class="roster__picked">{checked.length} selected</span>
      <button
        type="button"
        class="ase-minibtn"
        aria-label="Clear selection"
        title="Clear selection"
        onClick={() => appStore.getState().clearChecked()}
      >
        ×
      </button>
      <button type="button" class="ase-minibtn" title={`Summon the ${checked.length} selected pets`} onClick={() => act.summonMany(checked)}>
        Summon
      </button>
      <button type="button" class="ase-minibtn" aria-label="More actions" title="Send home, move or delete" onClick={more}>
        …
      </button>
    </div>
  );
}

function CollectionHead(props: {
  group: Group;
  editing: boolean;
  dropHot: boolean;
  onClick: (group: Group, event: JSX.TargetedMouseEvent<HTMLElement>) => void;
  onDoubleClick: (group: Group) => void;
  onMenu: (group: Group, event: JSX.TargetedMouseEvent<HTMLElement>) => void;
  onRename: (group: Group, text: string | null) => void;
}) {
  const { group } = props;
  const named = group.id !== null;
  return (
    <div
      class={`roster__head${props.dropHot ? ' is-drop' : ''}`}
      data-drop={group.id ?? 'unsorted'}
      title={named ? HEAD_TITLE : undefined}
      aria-expanded={!group.collapsed}
      onClick={(e) => props.onClick(group, e)}
      onContextMenu={(e) => props.onMenu(group, e)}
    >
      <span class={`roster__arrow${group.collapsed ? '' : ' is-open'}`} aria-hidden="true">
        {group.collapsed ? '▸' : '▾'}
      </span>
      <PixelIcon icon={folderIcon(collectionColour(group.id))} />
      {props.editing ? (
        <NameField name={group.name ?? ''} onDone={(text) => props.onRename(group, text)} />
      ) : (
        <span class="roster__name" onDblClick={() => props.onDoubleClick(group)}>
          {group.name}
        </span>
      )}
      <span class="roster__groupcount">{group.pets.length}</span>
    </div>
  );
}

/** The collection name field: Enter or leaving saves, Escape cancels; its keys stay in it. */
function NameField({ name, onDone }: { name: string; onDone: (text: string | null) => void }) {
  const { ref, finish } = useInlineEdit(onDone);
  return (
    <input
      ref={ref}
      class="ase-sunken roster__namefield"
      value={name}
      maxLength={40}
      aria-label="Collection name"
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finish(e.currentTarget.value);
        else if (e.key === 'Escape') finish(null);
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
    />
  );
}

function PetRow(props: {
  pet: PetView;
  count: number;
  hero: HeroTag | null;
  quest: boolean;
  bubble: Bubble | null;
  /** The pet the sheet shows. */
  current: boolean;
  /** Selected: the pet in the sheet, or one of several checked. */
  checked: boolean;
  /** Marked as the pet in the sheet apart from the checked ones. */
  framed: boolean;
  onClick: (key: string, event: JSX.TargetedMouseEvent<HTMLElement>) => void;
  onMenu: (pet: PetView, event: JSX.TargetedMouseEvent<HTMLElement>) => void;
  onPointerDown: (pet: PetView, event: JSX.TargetedPointerEvent<HTMLElement>) => void;
}) {
  const { pet, count, hero, bubble } = props;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (props.current) ref.current?.scrollIntoView?.({ block: 'nearest' });
  }, [props.current]);
  const classes = ['ase-listitem', 'roster__row'];
  if (props.checked) classes.push('is-checked');
  if (props.framed) classes.push('is-current');
  return (
    <div
      ref={ref}
      class={classes.join(' ')}
      role="treeitem"
      aria-selected={props.checked}
      aria-current={props.current ? 'true' : undefined}
      data-key={pet.key}
      title={ROW_TITLE}
      onClick={(e) => props.onClick(pet.key, e)}
      onDblClick={() => act.summon(pet.key)}
      onContextMenu={(e) => props.onMenu(pet, e)}
      onPointerDown={(e) => props.onPointerDown(pet, e)}
    >
      <span class="roster__portrait">
        <img src={pet.thumbUrl} alt="" loading="lazy" decoding="async" draggable={false} width={40} height={40} />
        {hero && (
          <span class="ase-badge roster__level" title={`Level ${hero.level} in the Quest`}>
            {hero.level}
          </span>
        )}
        {count > 0 && (
          <span class="roster__live" title={`${count} on the desktop`}>
            {count > 1 ? count : ''}
          </span>
        )}
      </span>
      <span class="roster__text">
        <span class="roster__petname">{pet.displayName}</span>
        <span class="ase-mini roster__sub">{subLine(pet, props.quest)}</span>
      </span>
      {bubble && (
        <span class="roster__bubble" role="img" aria-label={bubble.label} title={bubble.label}>
          <PixelIcon icon={BUBBLE_ICONS[bubble.kind]} />
        </span>
      )}
    </div>
  );
}

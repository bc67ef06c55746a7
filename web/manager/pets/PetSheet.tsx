// The selected pet's sheet: name, status, main actions and the Care, Desktop
// and Info panels.
import { useEffect, useState } from 'preact/hooks';
import { FUN_ICON } from '@shared/care-icons';
import { HERO_CLASS_ICONS, HERO_CLASSES, heroClassOf, tierColour, tierName, type HeroTag } from '@shared/hero';
import { PixelIcon } from '@shared/PixelIcon';
import { fileManagerName } from '@shared/platform';
import type { MenuEntry } from '@shared/shell-ops';
import { api, appStore, useApp } from '../app-store';
import { CarePanel } from '../care/CarePanel';
import type { PetView } from '../types';
import { Checkbox, Slider, useInlineEdit } from '../widgets/widgets';
import * as act from './actions';
import { BIN_ICON, folderIcon, HOUSE_ICON, INFO_ICON, PENCIL_ICON, SCREEN_ICON, SPARKLE_ICON } from './icons';
import { collectionColour, collectionOf, collectionsOf, moveChoice } from './roster';
import {
  homeTitle,
  petFacts,
  runNote,
  SCALE_MAX,
  SCALE_MIN,
  SCALE_STEP,
  scalePercent,
  scaleToSend,
  statusText,
  summonTitle,
} from './sheet-facts';

export type PanelId = 'care' | 'desktop' | 'info';

export interface PetSheetProps {
  pet: PetView;
  count: number;
  hero: HeroTag | null;
  /** Quest is on: the pet is a hero, shown with its class before the game's data comes. */
  heroRoom?: boolean;
  panel: PanelId;
  setPanel: (panel: PanelId) => void;
  openRemove: (keys: string[]) => void;
}

const PANELS: { id: PanelId; label: string }[] = [
  { id: 'care', label: 'Care' },
  { id: 'desktop', label: 'Desktop' },
  { id: 'info', label: 'Info' },
];

const PANEL_ICONS = { care: FUN_ICON, desktop: SCREEN_ICON, info: INFO_ICON } as const;

export function PetSheet({ pet, count, hero, heroRoom = false, panel, setPanel, openRemove }: PetSheetProps) {
  const [renaming, setRenaming] = useState(false);
  const name = pet.displayName;
  const library = pet.source === 'library';
  const status = statusText(count);
  const codex = pet.source === 'codex';

  return (
    <section class="petsheet" aria-label={`${name}'s sheet`}>
      <header class="petsheet__header">
        {renaming ? (
          <RenameField pet={pet} onDone={() => setRenaming(false)} />
        ) : (
          <h2
            class="petsheet__name"
            title={library ? `${name} · double-click to rename` : name}
            onDblClick={library ? () => setRenaming(true) : undefined}
          >
            {name}
          </h2>
        )}
        {library && !renaming && (
          <button type="button" class="ase-toolbtn" aria-label="Rename" title="Rename" onClick={() => setRenaming(true)}>
            <PixelIcon icon={PENCIL_ICON} />
          </button>
        )}
        <button
          type="button"
          class="ase-toolbtn"
          aria-label={codex ? 'Hide from Purrlocke' : 'Delete'}
          title={codex ? 'Hide from Purrlocke (~/.codex/pets is left alone)' : 'Delete from Purrlocke'}
          onClick={() => openRemove([pet.key])}
        >
          <PixelIcon icon={BIN_ICON} />
        </button>
      </header>
      <div class="petsheet__tags">
        {(hero || heroRoom) && <HeroButton pet={pet} hero={hero} />}
        <span class={status.out ? 'petsheet__status is-out' : 'petsheet__status'} title={status.title}>
          {status.out && <span class="live-dot" />} {status.text}
        </span>
      </div>
      <div class="petsheet__actions">
        <button type="button" class="ase-btn" title={summonTitle(name, count)} onClick={() => act.summon(pet.key)}>
          <PixelIcon icon={SPARKLE_ICON} /> Summon
        </button>
        <button
          type="button"
          class="ase-btn"
          disabled={count === 0}
          title={homeTitle(count)}
          onClick={() => act.dismissPet(pet.key)}
        >
          <PixelIcon icon={HOUSE_ICON} /> Home
        </button>
      </div>
      <div class="petsheet__tabs" role="tablist">
        {PANELS.map((p) => (
          <button
            type="button"
            key={p.id}
            role="tab"
            id={`petsheet-tab-${p.id}`}
            aria-selected={panel === p.id}
            class={panel === p.id ? 'ase-minibtn petsheet__tab is-pressed' : 'ase-minibtn petsheet__tab'}
            onClick={() => setPanel(p.id)}
          >
            <PixelIcon icon={PANEL_ICONS[p.id]} /> {p.label}
          </button>
        ))}
      </div>
      {/* The pet's care, place and facts are what the sheet is for: toasts keep off them. */}
      <div class="petsheet__panel ase-scroll" role="tabpanel" aria-labelledby={`petsheet-tab-${panel}`} data-keep-clear="0 1">
        {panel === 'care' && <CarePanel pet={pet} outCount={count} />}
        {panel === 'desktop' && <DesktopPanel pet={pet} />}
        {panel === 'info' && <InfoPanel pet={pet} openRemove={openRemove} />}
      </div>
    </section>
  );
}

function RenameField({ pet, onDone }: { pet: PetView; onDone: () => void }) {
  const { ref, finish } = useInlineEdit((text) => {
    onDone();
    const name = text?.trim() ?? '';
    if (name !== '' && name !== pet.displayName) void api.renamePet(pet.key, name).catch(act.toastError);
  });
  return (
    <input
      ref={ref}
      class="ase-sunken petsheet__namefield"
      value={pet.displayName}
      maxLength={64}
      aria-label="Pet name"
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finish(e.currentTarget.value);
        else if (e.key === 'Escape') finish(null);
      }}
      onBlur={() => finish(null)}
    />
  );
}

/**
 * The pet's hero: its class comes from the pet itself, so it shows at once;
 * until the game's data comes (`hero` null) the tier and level keep a new
 * hero's room, unseen, so nothing beside them moves when they come.
 */
function HeroButton({ pet, hero }: { pet: PetView; hero: HeroTag | null }) {
  const id = heroClassOf(pet);
  const cls = HERO_CLASSES[id];
  const shown = hero ?? { level: 1, tier: 0 };
  return (
    <button
      type="button"
      class="ase-minibtn petsheet__hero"
      title={`${cls.name}: ${cls.blurb} Open its hero sheet in Quest.`}
      onClick={() => appStore.getState().openQuest(pet.key)}
    >
      <span class="petsheet__class-icon" data-class={id}>
        <PixelIcon icon={HERO_CLASS_ICONS[id]} scale={2} />
      </span>
      {cls.name}{' '}
      <span class={hero ? 'petsheet__rank' : 'petsheet__rank is-pending'} aria-hidden={hero ? undefined : 'true'}>
        <span class="ase-badge petsheet__tier" style={{ color: tierColour(shown.tier) }}>
          {tierName(shown.tier)}
        </span>{' '}
        Lv {shown.level}
      </span>
    </button>
  );
}

function DesktopPanel({ pet }: { pet: PetView }) {
  const stored = useApp((s) => s.settings?.petScales?.[pet.key]);
  const flipped = useApp((s) => !!s.settings?.runFlipped?.includes(pet.key));
  const [percent, setPercent] = useState(() => scalePercent(stored));
  useEffect(() => setPercent(scalePercent(stored)), [stored]);
  const layout = pet.layout;
  return (
    <div class="petsheet__desktop">
      <div class="petsheet__row">
        <span class="petsheet__label">Size</span>
        <Slider
          value={percent}
          min={SCALE_MIN}
          max={SCALE_MAX}
          step={SCALE_STEP}
          label={`${percent}%`}
          name="Size"
          onChange={setPercent}
          onCommit={(value) => void api.setPetScale(pet.key, scaleToSend(value)).catch(act.toastError)}
        />
      </div>
      {layout?.kind === 'animation' && (
        <div class="petsheet__row">
          <span class="petsheet__label" id="petsheet-faces">
            Artwork faces
          </span>
          <div class="petsheet__tiles" role="group" aria-labelledby="petsheet-faces">
            {(['left', 'right'] as const).map((faces) => (
              <button
                type="button"
                key={faces}
                class={layout.faces === faces ? 'ase-minibtn is-pressed' : 'ase-minibtn'}
                aria-pressed={layout.faces === faces}
                disabled={pet.source !== 'library'}
                onClick={() => {
                  if (layout.faces !== faces) void api.setPetFacing(pet.key, faces).catch(act.toastError);
                }}
              >
                {faces === 'left' ? '◀ Left' : 'Right ▶'}
              </button>
            ))}
          </div>
        </div>
      )}
      {layout?.kind !== 'animation' && (
        <div class="petsheet__row petsheet__running">
          <span class="petsheet__label">Running</span>
          <Checkbox
            checked={flipped}
            onChange={(on) => void api.setRunFlipped(pet.key, on).catch(act.toastError)}
          >
            Flip direction
          </Checkbox>
          <p class="ase-note ase-mini">{runNote(pet.runFacing)}</p>
        </div>
      )}
    </div>
  );
}

function collectionMenu(collections: ReturnType<typeof collectionsOf>, current: string | null): MenuEntry[] {
  const items: MenuEntry[] = collections.map((c) => ({ kind: 'check', id: `move:${c.id}`, text: c.name, checked: c.id === current }));
  if (collections.length > 0) items.push({ kind: 'separator' });
  items.push({ kind: 'check', id: 'move:', text: 'Unsorted', checked: current === null });
  items.push({ id: 'move-new', text: 'New Collection…' });
  return items;
}

function InfoPanel({ pet, openRemove }: { pet: PetView; openRemove: (keys: string[]) => void }) {
  const collectionsValue = useApp((s) => s.settings?.collections);
  const collections = collectionsOf({ collections: collectionsValue ?? [] });
  const current = collectionOf(pet.key, collections);
  const codex = pet.source === 'codex';

  const file = async () => {
    const choice = moveChoice(await act.choose(collectionMenu(collections, current?.id ?? null)));
    if (choice === undefined) return;
    if (choice === 'new') {
      const id = await act.createCollection(pet.key);
      if (id !== null) appStore.getState().toast('Created a collection. Double-click its name to rename it.');
      return;
    }
    await act.editCollections({ type: 'assign', petKey: pet.key, collectionId: choice });
  };

  return (
    <div class="petsheet__info">
      <p class="petsheet__description">{pet.description || 'No description.'}</p>
      <dl class="petsheet__facts">
        <dt>Collection</dt>
        <dd>
          <button type="button" class="ase-minibtn petsheet__collection" title="File it in a collection" onClick={file}>
            <PixelIcon icon={folderIcon(collectionColour(current?.id ?? null))} /> {current?.name ?? 'Unsorted'} ▾
          </button>
        </dd>
        {petFacts(pet).map((fact) => (
          <>
            <dt key={`${fact.label}-t`}>{fact.label}</dt>
            <dd key={`${fact.label}-d`}>{fact.code ? <code>{fact.value}</code> : fact.value}</dd>
          </>
        ))}
      </dl>
      <div class="petsheet__buttons">
        <button type="button" class="ase-btn" onClick={() => act.revealPet(pet.key)}>
          <PixelIcon icon={folderIcon('#eec39a')} /> Show in {fileManagerName}
        </button>
        <button
          type="button"
          class="ase-btn"
          title={codex ? 'Hides it here; ~/.codex/pets is left alone' : 'Deletes it from Purrlocke'}
          onClick={() => openRemove([pet.key])}
        >
          {codex ? 'Hide…' : 'Delete…'}
        </button>
      </div>
    </div>
  );
}

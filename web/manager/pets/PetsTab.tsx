// The Pets tab: the roster, the stage and the sheet of the selected pet, the
// remove question, and the welcome screen while the library is empty.
import { useCallback, useState } from 'preact/hooks';
import { PixelIcon } from '@shared/PixelIcon';
import { appStore, useApp } from '../app-store';
import { questParts } from '../seams';
import * as act from './actions';
import { PAW_ICON } from './icons';
import { PetSheet, type PanelId } from './PetSheet';
import { ImportReport } from './ImportReport';
import { RemoveDialog } from './RemoveDialog';
import { Roster } from './Roster';
import { Stage } from './Stage';
import './pets.css';

const noHeroes = () => null;

const removeKeys = (keys: string[]) => (keys.length === 1 ? act.removePet(keys[0]) : act.removeMany(keys));

export function PetsTab() {
  const pets = useApp((s) => s.pets);
  const selected = useApp((s) => s.selected);
  const careOn = useApp((s) => !!s.settings?.care);
  const questOn = useApp((s) => !!s.settings?.quest);
  const flipped = useApp((s) => (selected !== null ? !!s.settings?.runFlipped?.includes(selected) : false));
  const count = useApp((s) => (selected === null ? 0 : s.instances.filter((i) => i.petKey === selected).length));
  const heroesFromQuest = (questParts.useHeroes ?? noHeroes)();
  const heroes = questOn ? heroesFromQuest : null;

  const [removal, setRemoval] = useState<string[]>([]);
  const [picked, setPicked] = useState<PanelId | null>(null);
  const openRemove = useCallback((keys: string[]) => setRemoval([...keys]), []);

  if (pets.length === 0)
    return (
      <>
        <Welcome />
        <ImportReport />
      </>
    );

  const pet = selected === null ? undefined : pets.find((p) => p.key === selected);
  const removing = pets.filter((p) => removal.includes(p.key));
  const panel: PanelId = picked ?? (careOn ? 'care' : 'desktop');

  return (
    <>
      <div class="pets-tab">
        <Roster heroes={heroes} openRemove={openRemove} />
        {pet ? (
          <>
            <Stage key={pet.key} pet={pet} flipped={flipped} />
            <PetSheet
              key={pet.key}
              pet={pet}
              count={count}
              hero={heroes?.[pet.key] ?? null}
              heroRoom={heroes !== null || questOn}
              panel={panel}
              setPanel={setPicked}
              openRemove={openRemove}
            />
          </>
        ) : (
          <div class="pets-tab__empty">
            <PixelIcon icon={PAW_ICON} scale={6} />
            <p>Pick a pet from the roster.</p>
          </div>
        )}
        {removing.length > 0 && <RemoveDialog pets={removing} onClose={() => setRemoval([])} onConfirm={removeKeys} />}
      </div>
      <ImportReport />
    </>
  );
}

function Welcome() {
  const s = appStore.getState;
  return (
    <div class="pets-welcome">
      <PixelIcon icon={PAW_ICON} scale={6} />
      <h2>No pets yet</h2>
      <p class="ase-note">
        Start with the two starter pets, get more from the Gallery, or drop a .codex-pet.zip, a spritesheet or a GIF anywhere on this window.
      </p>
      <div class="pets-welcome__buttons">
        <button type="button" class="ase-btn ase-btn--primary" onClick={act.addStarters}>
          Add the starter pets
        </button>
        <button type="button" class="ase-btn" onClick={() => s().setTab('gallery')}>
          Gallery
        </button>
        <button type="button" class="ase-btn" onClick={act.importDialog}>
          Import…
        </button>
        <button type="button" class="ase-btn" onClick={() => s().openUrlDialog()}>
          Import from URL…
        </button>
        <button type="button" class="ase-btn" onClick={act.rescan}>
          Look in ~/.codex/pets
        </button>
      </div>
    </div>
  );
}

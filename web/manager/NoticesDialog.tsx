import { useRef, useState } from 'preact/hooks';
import { api, appStore, openPlace, toastError, useApp } from './app-store';
import { RemoveDialog } from './pets/RemoveDialog';
import type { PetNotice } from './types';
import { Modal, Separator } from './widgets/widgets';

const dataTitle = "Some data couldn't be read";
const crashTitle = 'Purrlocke closed unexpectedly';
const petsTitle = (n: number) => (n === 1 ? "A pet couldn't be loaded" : "Some pets couldn't be loaded");

// The notices of this start: the last run's crash under a title of its own,
// files that couldn't be read, with a way to the folder that holds them, and
// pet folders that didn't load, each with a way to remove its pet.
export function NoticesDialog() {
  const notices = useApp((s) => s.notices);
  const crash = useApp((s) => s.crashNotice);
  const pets = useApp((s) => s.petNotices);
  const waiting = useApp((s) => s.conflicts.length > 0);
  const dismiss = useApp((s) => s.dismissNotices);
  const [removing, setRemoving] = useState<PetNotice | null>(null);
  const ok = useRef<HTMLButtonElement>(null);
  if ((notices.length === 0 && !crash && pets.length === 0) || waiting) return null;
  const files = notices.length > 0 || pets.some((p) => p.source === 'library');
  const title = crash ? crashTitle : notices.length > 0 ? dataTitle : petsTitle(pets.length);
  return (
    <>
      <Modal
        title={title}
        role="alertdialog"
        className="notices"
        onCancel={dismiss}
        closeLabel="OK"
        escape={false}
        backdrop={false}
        initialFocus={ok}
        buttons={
          <>
            <button type="button" ref={ok} class="ase-btn ase-btn--primary" onClick={dismiss}>
              OK
            </button>
            {files && (
              <button type="button" class="ase-btn" onClick={() => openPlace('data-folder')}>
                Show Files
              </button>
            )}
          </>
        }
      >
        {crash && <p class="notices__crash">{crash}</p>}
        {crash && notices.length > 0 && <Separator>{dataTitle}</Separator>}
        {notices.map((text, i) => (
          <p key={i}>{text}</p>
        ))}
        {(crash || notices.length > 0) && pets.length > 0 && <Separator>{petsTitle(pets.length)}</Separator>}
        {pets.map((pet) => (
          <div key={pet.key} class="notices__pet">
            <p>{pet.text}</p>
            <button type="button" class="ase-btn" aria-label={`Remove “${pet.folder}”`} onClick={() => setRemoving(pet)}>
              Remove
            </button>
          </div>
        ))}
      </Modal>
      {removing && (
        <RemoveDialog
          pets={[{ key: removing.key, displayName: removing.folder, source: removing.source }]}
          onClose={() => setRemoving(null)}
          onConfirm={([key]) => removeUnread(key)}
        />
      )}
    </>
  );
}

/** Removes the pet of a folder that didn't load, as the Pets tab removes one; its notice goes once that is done. */
function removeUnread(key: string) {
  api
    .removePet(key)
    .then(() => appStore.getState().dropPetNotice(key))
    .catch(toastError);
}

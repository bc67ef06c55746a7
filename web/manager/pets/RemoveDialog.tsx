// The question before pets are removed: "Delete pet?" for the library's own
// (their folders go), "Hide pet?" for the outside app's (their files stay).
import { useRef } from 'preact/hooks';
import type { PetView } from '../types';
import { Modal } from '../widgets/widgets';
import { removeDialogText } from './roster';
import './pets.css';

/** A pet as the question names it; a pet whose folder did not load has no picture. */
export type RemovedPet = Pick<PetView, 'key' | 'displayName' | 'source'> & { thumbUrl?: string };

export function RemoveDialog({ pets, onClose, onConfirm }: { pets: RemovedPet[]; onClose: () => void; onConfirm: (keys: string[]) => void }) {
  const text = removeDialogText(pets);
  const cancel = useRef<HTMLButtonElement>(null);
  const confirm = () => {
    onClose();
    onConfirm(pets.map((p) => p.key));
  };
  const portrait = pets.length === 1 ? pets[0].thumbUrl : undefined;
  return (
    <Modal
      title={text.title}
      className="remove-dialog"
      bodyClass="remove-dialog__body"
      onCancel={onClose}
      closeLabel="Cancel"
      initialFocus={cancel}
      buttons={
        <>
          <button type="button" class="ase-btn" onClick={confirm}>
            {text.confirm}
          </button>
          <button type="button" ref={cancel} class="ase-btn ase-btn--primary" onClick={onClose}>
            Cancel
          </button>
        </>
      }
    >
      {portrait && <img class="remove-dialog__portrait" src={portrait} alt="" width={48} height={48} />}
      <p>{text.text}</p>
    </Modal>
  );
}

// Importing from outside the tabs: files dropped anywhere on the window, and
// the dialog that asks what to do with a pet whose id the library has already.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, appStore, useApp } from '../app-store';
import { fileNameOf } from '../store';
import type { ImportPolicy } from '../types';
import { Modal } from '../widgets/widgets';
import { toastError } from './actions';

/** The local paths of a drop's "text/uri-list": file URLs only, comments and other schemes left out. */
export function droppedPaths(uriList: string): string[] {
  const paths: string[] = [];
  for (const line of uriList.split(/\r?\n/)) {
    const text = line.trim();
    if (text === '' || text.startsWith('#')) continue;
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      continue;
    }
    if (url.protocol !== 'file:' || (url.host !== '' && url.host !== 'localhost')) continue;
    try {
      paths.push(decodeURIComponent(url.pathname));
    } catch {
      continue;
    }
  }
  return paths;
}

const carriesFiles = (event: DragEvent) => !!event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');

export function importDropped(paths: string[]) {
  if (paths.length === 0) return;
  api
    .importPaths(paths, 'ask')
    .then((report) => appStore.getState().handleReport(report))
    .catch(toastError);
}

export function DropOverlay() {
  const [over, setOver] = useState(false);
  const depth = useRef(0);
  useEffect(() => {
    const enter = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth.current++;
      setOver(true);
    };
    const overWindow = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const leave = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setOver(false);
    };
    const drop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth.current = 0;
      setOver(false);
      importDropped(droppedPaths(event.dataTransfer?.getData('text/uri-list') ?? ''));
    };
    window.addEventListener('dragenter', enter);
    window.addEventListener('dragover', overWindow);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragenter', enter);
      window.removeEventListener('dragover', overWindow);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', drop);
    };
  }, []);
  if (!over) return null;
  return (
    <div class="drop-overlay" aria-live="polite">
      <div class="ase-dropzone drop-overlay__zone">Drop a pet zip, spritesheet or GIF to import</div>
    </div>
  );
}

export function ConflictDialog() {
  const conflict = useApp((s) => s.conflicts[0]);
  const skipButton = useRef<HTMLButtonElement>(null);
  if (!conflict) return null;
  const skip = () => appStore.getState().resolveConflict();
  const answer = (policy: ImportPolicy) => {
    appStore.getState().resolveConflict();
    api
      .importPaths([conflict.path], policy)
      .then((report) => appStore.getState().handleReport(report))
      .catch(toastError);
  };
  return (
    <Modal
      title="Replace pet?"
      label="Pet already exists"
      className="conflict-dialog"
      onCancel={skip}
      closeLabel="Close"
      escape={false}
      backdrop={false}
      initialFocus={skipButton}
      focusKey={conflict}
      buttons={
        <>
          <button type="button" class="ase-btn ase-btn--primary" onClick={() => answer('replace')}>
            Replace
          </button>
          <button type="button" class="ase-btn" onClick={() => answer('keepboth')}>
            Keep both
          </button>
          <button type="button" ref={skipButton} class="ase-btn" onClick={skip}>
            Skip
          </button>
        </>
      }
    >
      <p>
        A pet named “{conflict.displayName}” ({conflict.id}) is already in your library.
      </p>
      <p class="ase-note ase-mini conflict-dialog__file">{fileNameOf(conflict.path)}</p>
    </Modal>
  );
}

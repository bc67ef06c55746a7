// The "Import from URL" dialog: a gallery pet page or a direct https link to
// a pet package, spritesheet or GIF.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../api';
import { api, appStore, useApp } from '../app-store';
import { Modal } from '../widgets/widgets';
import { isImportableAddress } from './model';

function UrlDialogBody() {
  const { name: galleryName, origin: galleryBase } = useApp((s) => s.gallery);
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );
  const close = () => appStore.getState().closeUrlDialog();
  const acceptable = isImportableAddress(text);

  const submit = () => {
    if (!acceptable || busy) return;
    setBusy(true);
    api
      .importUrl(text.trim())
      .then((report) => {
        if (open.current) close();
        appStore.getState().handleReport(report);
      })
      .catch((error) => {
        if (open.current) setBusy(false);
        appStore.getState().toast(errorText(error), true);
      });
  };
  return (
    <Modal
      title="Import from URL"
      className="url-dialog"
      onCancel={close}
      closeLabel="Close"
      closeDisabled={busy}
      backdrop={!busy}
      initialFocus={field}
      buttons={
        <>
          <button type="button" class="ase-btn" disabled={busy} onClick={close}>
            Cancel
          </button>
          <button type="button" class="ase-btn ase-btn--primary" disabled={!acceptable || busy} onClick={submit}>
            Import
          </button>
        </>
      }
    >
      <input
        ref={field}
        class="entry url-dialog__field"
        type="url"
        placeholder={`${galleryBase}/pets/…`}
        aria-label="Address"
        value={text}
        disabled={busy}
        onInput={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            submit();
          }
        }}
      />
      <p class="ase-note ase-mini">A {galleryName} pet page, or a direct link to a .codex-pet.zip, spritesheet or GIF.</p>
    </Modal>
  );
}

export function UrlDialog() {
  const open = useApp((s) => s.urlDialog);
  // A fresh body for each opening: an empty field, not busy.
  return open ? <UrlDialogBody /> : null;
}

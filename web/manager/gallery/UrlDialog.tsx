// The "Import from URL" dialog: a gallery pet page or a direct https link to
// a pet package, spritesheet or GIF.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { galleryBase, galleryName } from '@shared/gallery';
import { errorText } from '../api';
import { api, appStore, useApp } from '../app-store';
import { useEscape } from '../widgets/widgets';
import { isImportableAddress } from './model';

function UrlDialogBody() {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const open = useRef(true);
  useEffect(() => {
    field.current?.focus();
    return () => {
      open.current = false;
    };
  }, []);
  const close = () => appStore.getState().closeUrlDialog();
  useEscape(close);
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
  const onBackdrop = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && !busy) close();
  };

  return (
    <div class="modal-backdrop" onPointerDown={onBackdrop}>
      <div class="ase-window dialog url-dialog" role="dialog" aria-modal="true" aria-label="Import from URL">
        <div class="ase-window__title">Import from URL</div>
        <button type="button" class="ase-window__close" aria-label="Close" disabled={busy} onClick={close} />
        <div class="dialog__body">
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
        </div>
        <div class="dialog__buttons">
          <button type="button" class="ase-btn" disabled={busy} onClick={close}>
            Cancel
          </button>
          <button type="button" class="ase-btn ase-btn--primary" disabled={!acceptable || busy} onClick={submit}>
            Import
          </button>
        </div>
      </div>
    </div>
  );
}

export function UrlDialog() {
  const open = useApp((s) => s.urlDialog);
  // A fresh body for each opening: an empty field, not busy.
  return open ? <UrlDialogBody /> : null;
}

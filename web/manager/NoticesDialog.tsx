import { api, useApp } from './app-store';

const title = "Some data couldn't be read";

export function NoticesDialog() {
  const notices = useApp((s) => s.notices);
  const waiting = useApp((s) => s.conflicts.length > 0);
  const dismiss = useApp((s) => s.dismissNotices);
  if (notices.length === 0 || waiting) return null;
  return (
    <div class="modal-backdrop">
      <div class="ase-window dialog" role="alertdialog" aria-modal="true" aria-label={title}>
        <div class="ase-window__title">{title}</div>
        <button type="button" class="ase-window__close" aria-label="OK" onClick={dismiss} />
        <div class="dialog__body">
          {notices.map((text, i) => (
            <p key={i}>{text}</p>
          ))}
        </div>
        <div class="dialog__buttons">
          <button type="button" class="ase-btn ase-btn--primary" onClick={dismiss}>
            OK
          </button>
          <button type="button" class="ase-btn" onClick={() => api.openExternal('data-folder').catch(() => {})}>
            Show Files
          </button>
        </div>
      </div>
    </div>
  );
}

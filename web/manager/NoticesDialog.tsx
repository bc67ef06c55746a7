import { api, useApp } from './app-store';
import { Modal } from './widgets/widgets';

const title = "Some data couldn't be read";

export function NoticesDialog() {
  const notices = useApp((s) => s.notices);
  const waiting = useApp((s) => s.conflicts.length > 0);
  const dismiss = useApp((s) => s.dismissNotices);
  if (notices.length === 0 || waiting) return null;
  return (
    <Modal
      title={title}
      role="alertdialog"
      onCancel={dismiss}
      closeLabel="OK"
      escape={false}
      backdrop={false}
      buttons={
        <>
          <button type="button" class="ase-btn ase-btn--primary" onClick={dismiss}>
            OK
          </button>
          <button type="button" class="ase-btn" onClick={() => api.openExternal('data-folder').catch(() => {})}>
            Show Files
          </button>
        </>
      }
    >
      {notices.map((text, i) => (
        <p key={i}>{text}</p>
      ))}
    </Modal>
  );
}

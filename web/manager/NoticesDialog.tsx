import { openPlace, useApp } from './app-store';
import { Modal, Separator } from './widgets/widgets';

const dataTitle = "Some data couldn't be read";
const crashTitle = 'Purrlocke closed unexpectedly';

// The notices of this start: the last run's crash under a title of its own,
// and files that couldn't be read, with a way to the folder that holds them.
export function NoticesDialog() {
  const notices = useApp((s) => s.notices);
  const crash = useApp((s) => s.crashNotice);
  const waiting = useApp((s) => s.conflicts.length > 0);
  const dismiss = useApp((s) => s.dismissNotices);
  if ((notices.length === 0 && !crash) || waiting) return null;
  const files = notices.length > 0;
  return (
    <Modal
      title={crash ? crashTitle : dataTitle}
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
          {files && (
            <button type="button" class="ase-btn" onClick={() => openPlace('data-folder')}>
              Show Files
            </button>
          )}
        </>
      }
    >
      {crash && <p class="notices__crash">{crash}</p>}
      {crash && files && <Separator>{dataTitle}</Separator>}
      {notices.map((text, i) => (
        <p key={i}>{text}</p>
      ))}
    </Modal>
  );
}

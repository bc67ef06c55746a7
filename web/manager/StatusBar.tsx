import { useState } from 'preact/hooks';
import { DELIVERY_ICONS } from '@shared/care-icons';
import { PixelIcon } from '@shared/PixelIcon';
import { hideHotkeyAccelerator, isMac } from '@shared/platform';
import { popupMenu, type MenuEntry } from '@shared/shell-ops';
import { useNowSeconds } from '@shared/ticker';
import { formatUntil } from '@shared/time';
import { api, appStore, toastError, useApp } from './app-store';
import { frameParts } from './seams';
import { appActionFor, dndChipView, dndMenuItems, importMenuItems, petsMenuItems, runChipHint, runChipText } from './status';

function fileImport(folder: boolean) {
  api
    .importDialog(folder)
    .then((report) => appStore.getState().handleReport(report))
    .catch(toastError);
}

/** Pops up a menu and hands the choice on; a menu that cannot open shows nothing. */
async function choose(items: MenuEntry[]): Promise<string | null> {
  try {
    return await popupMenu(items);
  } catch {
    return null;
  }
}

function runAppAction(choice: string | null) {
  const action = appActionFor(choice);
  if (action) api.appAction(action).catch(() => {});
}

function ImportDropdown() {
  const [open, setOpen] = useState(false);
  const showMenu = async () => {
    setOpen(true);
    const choice = await choose(importMenuItems);
    setOpen(false);
    switch (choice) {
      case 'zip':
        return fileImport(false);
      case 'folder':
        return fileImport(true);
      case 'url':
        return appStore.getState().openUrlDialog();
      case 'rescan':
        return void api.rescan().catch(() => {});
      case 'codex':
        return void api.openExternal('codex-folder').catch(toastError);
    }
  };
  return (
    <div class={open ? 'ase-dropdown is-open' : 'ase-dropdown'}>
      <button type="button" class="ase-dropdown__main" onClick={() => fileImport(false)}>
        Import…
      </button>
      <button type="button" class="ase-dropdown__arrow" aria-label="More import options" onClick={showMenu} />
    </div>
  );
}

export function UpdateChip() {
  const update = useApp((s) => s.update);
  if (update.state === 'installing') return <span class="statusbar__gold">Installing update…</span>;
  if (update.state === 'ready') {
    const version = String((update as { version?: unknown }).version ?? '');
    return (
      <button
        type="button"
        class="statusbar__link"
        title={`Purrlocke ${version} is downloaded. Restart to start using it, or it installs when you quit.`}
        onClick={() => api.installUpdate().catch(toastError)}
      >
        Restart to update
      </button>
    );
  }
  return null;
}

function DndChip() {
  const run = useApp((s) => s.run);
  const quietCalls = useApp((s) => s.settings?.quietCalls ?? false);
  const clock = useNowSeconds(run.dndUntil > 0, 30);
  const view = dndChipView(run, { quietCalls }, clock, formatUntil);
  if (!view) return null;
  const onClick = async () => runAppAction(await choose(dndMenuItems(appStore.getState().run, Date.now() / 1000)));
  return (
    <button type="button" class="statusbar__gold" title="Do Not Disturb" onClick={onClick}>
      <PixelIcon icon={DELIVERY_ICONS[view.icon]} scale={2} /> {view.text}
    </button>
  );
}

function RunChip() {
  const run = useApp((s) => s.run);
  const count = useApp((s) => s.instances.length);
  const onClick = async () => {
    const s = appStore.getState();
    const items = petsMenuItems(s.run, s.settings, s.instances.length, Date.now() / 1000, {
      mac: isMac,
      hideAccelerator: hideHotkeyAccelerator,
    });
    runAppAction(await choose(items));
  };
  return (
    <button type="button" class="statusbar__gold" title={runChipHint(run)} onClick={onClick}>
      {runChipText(count, run)}
    </button>
  );
}

export function StatusBar() {
  const tab = useApp((s) => s.tab);
  const setTab = useApp((s) => s.setTab);
  const { focusChip: FocusChip, goldChip: GoldChip } = frameParts;
  return (
    <footer class="ase-statusbar statusbar">
      <ImportDropdown />
      {tab !== 'gallery' && (
        <button type="button" class="ase-link statusbar__link" onClick={() => setTab('gallery')}>
          Get more pets
        </button>
      )}
      <span class="statusbar__spacer" />
      <UpdateChip />
      {FocusChip && <FocusChip />}
      <DndChip />
      {GoldChip && <GoldChip />}
      <RunChip />
    </footer>
  );
}

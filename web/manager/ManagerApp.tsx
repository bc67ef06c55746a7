import { useEffect } from 'preact/hooks';
import { takeWindowKeys } from '@shared/bridge';
import { isMac } from '@shared/platform';
import { closeWindow } from '@shared/shell-ops';
import { applyThemeAttribute } from '@shared/theme-attr';
import { AppHeader } from './AppHeader';
import { api, appStore, useApp } from './app-store';
import { NoticesDialog } from './NoticesDialog';
import { frameParts, runCloseGuards } from './seams';
import { installShortcuts } from './shortcuts';
import { startManager } from './startup';
import { StatusBar } from './StatusBar';
import { isTabId, tabLabels } from './tabs';
import { TabView } from './TabView';
import { Toasts } from './Toasts';

export function ManagerApp() {
  const loaded = useApp((s) => s.loaded);
  const loadError = useApp((s) => s.loadError);
  const tab = useApp((s) => s.tab);
  const theme = useApp((s) => s.settings?.theme);

  useEffect(() => startManager(appStore, api), []);

  useEffect(() => {
    const stop = installShortcuts(
      window,
      (shortcut) => {
        if (shortcut === 'settings') appStore.getState().setTab('settings');
        else if (shortcut === 'close') void runCloseGuards().then(() => closeWindow().catch(() => {}));
        else api.appAction('quit').catch(() => {});
      },
      isMac,
    );
    // Until now the window answered Ctrl+Q and Ctrl+W itself.
    if (!isMac) takeWindowKeys();
    return stop;
  }, []);

  useEffect(() => applyThemeAttribute(theme), [theme]);

  const { dropOverlay: DropOverlay, conflictDialog: ConflictDialog, urlDialog: UrlDialog } = frameParts;
  return (
    <div class="app ase-scrolls">
      <AppHeader />
      <main class="app-main">
        {/* The About tab shows its own; every other tab names itself here, unseen. */}
        {tab !== 'about' && <h1 class="visually-hidden">{isTabId(tab) ? tabLabels[tab] : tabLabels.pets}</h1>}
        <div id="tab-panel" class="ase-tab-body app-body" role="tabpanel" aria-labelledby={`tab-${tab}`}>
          {loaded ? <TabView tab={tab} /> : loadError !== null && <p class="app-load-error">{loadError}</p>}
        </div>
      </main>
      <StatusBar />
      {DropOverlay && <DropOverlay />}
      {ConflictDialog && <ConflictDialog />}
      <NoticesDialog />
      {UrlDialog && <UrlDialog />}
      <Toasts />
    </div>
  );
}

import { isMac } from '@shared/platform';
import { popupMenu, startDragging } from '@shared/shell-ops';
import { appStore, useApp } from './app-store';
import { applyTabMenuChoice, tabMenuItems } from './tab-menu';
import { resolveTabLayout, tabForKey, tabLabels, tabLayoutToSettings, visibleTabs, type TabId } from './tabs';

const noIds: string[] = [];

/** Pressing on a drag region's own background moves the window. */
function dragOnBackground(event: MouseEvent) {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  startDragging().catch(() => {});
}

export async function showTabMenu(tab: TabId): Promise<void> {
  const s = appStore.getState();
  if (!s.settings) return;
  const layout = resolveTabLayout(s.settings.tabOrder, s.settings.hiddenTabs);
  let choice: string | null;
  try {
    choice = await popupMenu(tabMenuItems(layout, tab));
  } catch {
    return;
  }
  const outcome = applyTabMenuChoice(layout, tab, choice, appStore.getState().tab);
  if (outcome.kind === 'customize') appStore.getState().openSettings('tabs');
  if (outcome.kind === 'layout') {
    if (outcome.select) appStore.getState().setTab(outcome.select);
    appStore.getState().updateSettings(tabLayoutToSettings(outcome.layout));
  }
}

export function AppHeader() {
  const tab = useApp((s) => s.tab);
  const version = useApp((s) => s.version);
  const tabOrder = useApp((s) => s.settings?.tabOrder ?? noIds);
  const hiddenTabs = useApp((s) => s.settings?.hiddenTabs ?? noIds);
  const setTab = useApp((s) => s.setTab);
  const tabs = visibleTabs(resolveTabLayout(tabOrder, hiddenTabs), tab);
  // One tab stop for the whole bar; the arrow keys, Home and End move along it.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const next = tabForKey(event.key, tabs, tab as TabId);
    if (!next) return;
    event.preventDefault();
    setTab(next);
    const bar = event.currentTarget as HTMLElement;
    requestAnimationFrame(() => bar.querySelector<HTMLElement>(`#tab-${next}`)?.focus());
  };
  return (
    <header class="app-header">
      {isMac && (
        <div class="ase-titlebar app-titlebar" onMouseDown={dragOnBackground}>
          <span class="app-title">Purrlocke</span>
          <span class="ase-mini">v{version}</span>
        </div>
      )}
      <nav class="ase-tabs" role="tablist" aria-label="Purrlocke" onMouseDown={dragOnBackground} onKeyDown={onKeyDown}>
        {tabs.map((id) => (
          <button
            key={id}
            id={`tab-${id}`}
            type="button"
            role="tab"
            aria-selected={id === tab}
            aria-controls="tab-panel"
            tabIndex={id === tab ? 0 : -1}
            class={id === tab ? 'ase-tab is-active' : 'ase-tab'}
            onClick={() => setTab(id)}
            onContextMenu={(event) => {
              event.preventDefault();
              void showTabMenu(id);
            }}
          >
            {tabLabels[id]}
          </button>
        ))}
      </nav>
    </header>
  );
}

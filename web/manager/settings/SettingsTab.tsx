// The Settings tab: the page list on the left, the chosen page on the right.
import { useRef } from 'preact/hooks';
import { useApp } from '../app-store';
import { usePlatformFeatures } from './features';
import { CodexSettings, GeneralSettings, PetsSettings, PrivacySettings, QuestSettings, ShortcutsSettings, SystemSettings, type PageProps } from './pages';
import { pageForKey, resolveSettingsPage, settingsPageBlurbs, settingsPageIds, settingsPageLabels, type SettingsPageId } from './pages-table';
import { TabsSettings } from './TabsSettings';

const pageViews: Record<Exclude<SettingsPageId, 'tabs'>, (props: PageProps) => preact.JSX.Element> = {
  general: GeneralSettings,
  pets: PetsSettings,
  quest: QuestSettings,
  shortcuts: ShortcutsSettings,
  privacy: PrivacySettings,
  system: SystemSettings,
  codex: CodexSettings,
};

export function SettingsTab() {
  const settings = useApp((s) => s.settings);
  const page = resolveSettingsPage(useApp((s) => s.settingsPage));
  const openSettings = useApp((s) => s.openSettings);
  const update = useApp((s) => s.updateSettings);
  const nav = useRef<HTMLDivElement>(null);
  const blurbs = settingsPageBlurbs(usePlatformFeatures(), useApp((s) => s.run.shortcutsUnavailable));
  if (!settings) return null;

  const onKeyDown = (event: KeyboardEvent) => {
    const next = pageForKey(event.key, page);
    if (!next) return;
    event.preventDefault();
    openSettings(next);
    requestAnimationFrame(() => nav.current?.querySelector<HTMLElement>(`#settings-nav-${next}`)?.focus());
  };

  const View = page === 'tabs' ? null : pageViews[page];
  return (
    <div class="settings">
      <div
        ref={nav}
        class="ase-sunken ase-scroll settings-nav"
        role="tablist"
        aria-orientation="vertical"
        aria-label="Settings"
        onKeyDown={onKeyDown}
      >
        {settingsPageIds.map((id) => (
          <button
            type="button"
            key={id}
            id={`settings-nav-${id}`}
            role="tab"
            class={id === page ? 'ase-listitem settings-nav__item is-selected' : 'ase-listitem settings-nav__item'}
            aria-selected={id === page}
            aria-controls="settings-page"
            tabIndex={id === page ? 0 : -1}
            onClick={() => openSettings(id)}
          >
            {settingsPageLabels[id]}
          </button>
        ))}
      </div>
      <div key={page} id="settings-page" class="settings-page ase-scroll" role="tabpanel" aria-labelledby={`settings-nav-${page}`}>
        <div class="settings-page__head">
          <h2 class="settings-page__title">{settingsPageLabels[page]}</h2>
          <p class="ase-note">{blurbs[page]}</p>
        </div>
        {View ? <View settings={settings} update={update} /> : <TabsSettings settings={settings} />}
      </div>
    </div>
  );
}

import { AboutPage } from './about/AboutPage';
import { PetsTab } from './pets/PetsTab';
import { tabViews } from './seams';
import { SettingsTab } from './settings/SettingsTab';
import { tabLabels, isTabId, type TabId } from './tabs';

function PendingTab({ tab }: { tab: TabId }) {
  return <p class="tab-pending">{tabLabels[tab]}</p>;
}

export function TabView({ tab }: { tab: string }) {
  const id: TabId = isTabId(tab) ? tab : 'pets';
  const View = id === 'settings' ? SettingsTab : id === 'about' ? AboutPage : id === 'pets' ? PetsTab : tabViews[id];
  return View ? <View /> : <PendingTab tab={id} />;
}

// The tab model: seven main tabs the user may order and hide, then Settings
// and About, which always come last.

export const mainTabs = ['pets', 'gallery', 'today', 'notes', 'stats', 'quest', 'system'] as const;
export const fixedTabs = ['settings', 'about'] as const;
export const allTabs = [...mainTabs, ...fixedTabs] as const;

export type MainTab = (typeof mainTabs)[number];
export type TabId = (typeof allTabs)[number];

export const tabLabels: Record<TabId, string> = {
  pets: 'Pets',
  gallery: 'Gallery',
  today: 'Today',
  notes: 'Notes',
  stats: 'Stats',
  quest: 'Quest',
  system: 'System',
  settings: 'Settings',
  about: 'About',
};

/** Asks the Notes tab to start a new note. */
export const newNoteTab = 'notes:new';

export function isMainTab(id: unknown): id is MainTab {
  return (mainTabs as readonly unknown[]).includes(id);
}

export function isTabId(id: unknown): id is TabId {
  return (allTabs as readonly unknown[]).includes(id);
}

export interface TabLayout {
  order: MainTab[];
  hidden: MainTab[];
}

export function resolveTabLayout(tabOrder: readonly unknown[] = [], hiddenTabs: readonly unknown[] = []): TabLayout {
  const order: MainTab[] = [];
  for (const id of tabOrder) if (isMainTab(id) && !order.includes(id)) order.push(id);
  mainTabs.forEach((tab, index) => {
    if (order.includes(tab)) return;
    let at = 0;
    for (let i = index - 1; i >= 0; i--) {
      const pos = order.indexOf(mainTabs[i]);
      if (pos >= 0) {
        at = pos + 1;
        break;
      }
    }
    order.splice(at, 0, tab);
  });
  const hidden = order.filter((tab) => hiddenTabs.includes(tab));
  if (hidden.length === order.length) hidden.shift();
  return { order, hidden };
}

export function visibleTabs(layout: TabLayout, current: string): TabId[] {
  const shown = layout.order.filter((tab) => tab === current || !layout.hidden.includes(tab));
  return [...shown, ...fixedTabs];
}

export function firstVisibleTab(layout: TabLayout): MainTab {
  return layout.order.find((tab) => !layout.hidden.includes(tab)) ?? layout.order[0];
}

export function nextVisibleTab(layout: TabLayout, tab: MainTab): MainTab {
  const at = layout.order.indexOf(tab);
  const fits = (t: MainTab) => t !== tab && !layout.hidden.includes(t);
  const after = layout.order.slice(at + 1).find(fits);
  if (after) return after;
  const before = layout.order.slice(0, Math.max(at, 0)).reverse().find(fits);
  return before ?? firstVisibleTab(layout);
}

export function moveItem<T>(list: readonly T[], item: T, index: number): T[] {
  const rest = list.filter((x) => x !== item);
  const at = Math.min(Math.max(index, 0), rest.length);
  rest.splice(at, 0, item);
  return rest;
}

function isDefaultOrder(order: readonly MainTab[]): boolean {
  return order.length === mainTabs.length && order.every((tab, i) => tab === mainTabs[i]);
}

export function isDefaultTabLayout(layout: TabLayout): boolean {
  return layout.hidden.length === 0 && isDefaultOrder(layout.order);
}

export function tabLayoutToSettings(layout: TabLayout): { tabOrder: MainTab[]; hiddenTabs: MainTab[] } {
  return {
    tabOrder: isDefaultOrder(layout.order) ? [] : [...layout.order],
    hiddenTabs: [...layout.hidden],
  };
}

/** What a tab request does: a tab to show and whether to start a new note; null for an unknown id. */
export function resolveTabRequest(id: unknown): { tab: TabId; newNote: boolean } | null {
  if (id === newNoteTab) return { tab: 'notes', newNote: true };
  if (isTabId(id)) return { tab: id, newNote: false };
  return null;
}

/**
 * The tab a key moves to in a row of tabs: the arrow keys step to the
 * neighbour (wrapping at both ends), Home and End go to the first and last.
 * Null for any other key.
 */
export function tabForKey<T>(key: string, tabs: readonly T[], current: T): T | null {
  const n = tabs.length;
  if (n === 0) return null;
  const at = Math.max(0, tabs.indexOf(current));
  switch (key) {
    case 'ArrowLeft':
      return tabs[(at - 1 + n) % n];
    case 'ArrowRight':
      return tabs[(at + 1) % n];
    case 'Home':
      return tabs[0];
    case 'End':
      return tabs[n - 1];
  }
  return null;
}

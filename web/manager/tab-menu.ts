// The tab bar's context menu, built as data so it can be tested without a shell.
import type { MenuEntry } from '@shared/shell-ops';
import { isMainTab, moveItem, nextVisibleTab, tabLabels, type MainTab, type TabId, type TabLayout } from './tabs';

export function tabMenuItems(layout: TabLayout, tab: TabId): MenuEntry[] {
  const customize: MenuEntry = { id: 'customize', text: 'Customize Tabs…' };
  if (!isMainTab(tab)) return [customize];
  const label = tabLabels[tab];
  const shown = shownWith(layout, tab);
  const i = shown.indexOf(tab);
  const visibleCount = layout.order.length - layout.hidden.length;
  const first: MenuEntry = layout.hidden.includes(tab)
    ? { id: 'keep', text: `Keep ${label} in the Tab Bar` }
    : { id: 'hide', text: `Hide ${label}`, enabled: visibleCount > 1 };
  return [
    first,
    { kind: 'separator' },
    { id: 'left', text: 'Move Left', enabled: i > 0 },
    { id: 'right', text: 'Move Right', enabled: i < shown.length - 1 },
    { kind: 'separator' },
    customize,
  ];
}

function shownWith(layout: TabLayout, tab: MainTab): MainTab[] {
  return layout.order.filter((t) => t === tab || !layout.hidden.includes(t));
}

export type TabMenuOutcome =
  | { kind: 'customize' }
  | { kind: 'layout'; layout: TabLayout; select?: MainTab }
  | { kind: 'none' };

/** What choosing `choice` in `tab`'s menu does, with `current` the tab on show. */
export function applyTabMenuChoice(layout: TabLayout, tab: TabId, choice: string | null, current: string): TabMenuOutcome {
  if (choice === 'customize') return { kind: 'customize' };
  if (!isMainTab(tab) || choice === null) return { kind: 'none' };
  const shown = shownWith(layout, tab);
  const i = shown.indexOf(tab);
  switch (choice) {
    case 'keep':
      return { kind: 'layout', layout: { order: layout.order, hidden: layout.hidden.filter((t) => t !== tab) } };
    case 'hide': {
      if (layout.hidden.includes(tab) || layout.order.length - layout.hidden.length <= 1) return { kind: 'none' };
      const select = tab === current ? nextVisibleTab(layout, tab) : undefined;
      return { kind: 'layout', layout: { order: layout.order, hidden: [...layout.hidden, tab] }, select };
    }
    case 'left':
    case 'right': {
      const neighbour = shown[choice === 'left' ? i - 1 : i + 1];
      if (!neighbour) return { kind: 'none' };
      const order = moveItem(layout.order, tab, layout.order.indexOf(neighbour));
      return { kind: 'layout', layout: { order, hidden: layout.hidden } };
    }
  }
  return { kind: 'none' };
}

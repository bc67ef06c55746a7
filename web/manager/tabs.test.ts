import { describe, expect, it } from 'vitest';
import { applyTabMenuChoice, tabMenuItems } from './tab-menu';
import {
  firstVisibleTab,
  isDefaultTabLayout,
  moveItem,
  nextVisibleTab,
  resolveTabLayout,
  tabForKey,
  tabLayoutToSettings,
  visibleTabs,
  type MainTab,
  type TabLayout,
} from './tabs';

const all: MainTab[] = ['pets', 'gallery', 'today', 'notes', 'stats', 'quest', 'system'];

describe('resolveTabLayout', () => {
  it.each([
    ['empty keys give the default order', [], [], all, []],
    ['a partial order fills in after the last earlier tab', ['quest', 'pets'], [], ['quest', 'system', 'pets', 'gallery', 'today', 'notes', 'stats'], []],
    ['unknown ids and repeats are ignored', ['notes', 'nope', 'notes', 'pets'], [], ['notes', 'stats', 'quest', 'system', 'pets', 'gallery', 'today'], []],
    ['fixed tabs in the order are ignored', ['settings', 'system', 'about'], [], ['pets', 'gallery', 'today', 'notes', 'stats', 'quest', 'system'], []],
    ['hidden follows the order, unknown and repeated ids dropped', ['system', 'pets'], ['pets', 'about', 'system', 'pets'], ['system', 'pets', 'gallery', 'today', 'notes', 'stats', 'quest'], ['system', 'pets']],
    ['hiding all keeps the first of the order', ['today', 'pets'], all, ['today', 'notes', 'stats', 'quest', 'system', 'pets', 'gallery'], ['notes', 'stats', 'quest', 'system', 'pets', 'gallery']],
  ])('%s', (_name, tabOrder, hiddenTabs, order, hidden) => {
    expect(resolveTabLayout(tabOrder, hiddenTabs)).toEqual({ order, hidden });
  });
});

describe('the tab bar', () => {
  it('shows the default bar for empty keys', () => {
    expect(visibleTabs(resolveTabLayout([], []), 'pets')).toEqual([...all, 'settings', 'about']);
  });

  it('keeps a hidden current tab in its place', () => {
    const layout = resolveTabLayout([], ['stats', 'quest']);
    expect(visibleTabs(layout, 'notes')).toEqual(['pets', 'gallery', 'today', 'notes', 'system', 'settings', 'about']);
    expect(visibleTabs(layout, 'stats')).toEqual(['pets', 'gallery', 'today', 'notes', 'stats', 'system', 'settings', 'about']);
  });

  it('with all seven hidden shows only the first tab of the order', () => {
    const layout = resolveTabLayout([], all);
    expect(visibleTabs(layout, 'pets')).toEqual(['pets', 'settings', 'about']);
    expect(firstVisibleTab(layout)).toBe('pets');
  });

  it.each([
    ['the next visible tab to the right', [], ['today'], 'gallery', 'notes'],
    ['else the nearest to the left', [], ['quest'], 'system', 'stats'],
    ['skipping hidden tabs', [], ['gallery', 'today'], 'pets', 'notes'],
  ])('nextVisibleTab picks %s', (_name, tabOrder, hiddenTabs, tab, next) => {
    expect(nextVisibleTab(resolveTabLayout(tabOrder, hiddenTabs), tab as MainTab)).toBe(next);
  });

  it('firstVisibleTab skips hidden tabs', () => {
    expect(firstVisibleTab(resolveTabLayout(['notes', 'pets'], ['notes', 'stats']))).toBe('quest');
  });
});

describe('layout helpers', () => {
  it.each([
    [['a', 'b', 'c'], 'a', 2, ['b', 'c', 'a']],
    [['a', 'b', 'c'], 'c', 0, ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'b', 99, ['a', 'c', 'b']],
    [['a', 'b', 'c'], 'b', -4, ['b', 'a', 'c']],
  ])('moveItem(%j, %s, %s)', (list, item, index, result) => expect(moveItem(list, item, index)).toEqual(result));

  it('writes an empty order for the default order, keeping the hidden list', () => {
    const layout: TabLayout = { order: [...all], hidden: ['stats'] };
    expect(tabLayoutToSettings(layout)).toEqual({ tabOrder: [], hiddenTabs: ['stats'] });
    expect(isDefaultTabLayout(layout)).toBe(false);
    expect(isDefaultTabLayout({ order: [...all], hidden: [] })).toBe(true);
    const moved = { order: moveItem(all, 'pets', 1), hidden: [] };
    expect(tabLayoutToSettings(moved).tabOrder).toEqual(moved.order);
    expect(tabLayoutToSettings(moved).tabOrder).not.toBe(moved.order);
  });
});

describe('the tab menu', () => {
  const statsHidden = resolveTabLayout([], ['stats']);
  const enabled = (items: ReturnType<typeof tabMenuItems>) =>
    Object.fromEntries(items.filter((i) => 'id' in i).map((i) => [(i as { id: string }).id, (i as { enabled?: boolean }).enabled !== false]));

  it('offers only "Customize Tabs…" on a fixed tab', () => {
    expect(tabMenuItems(statsHidden, 'about')).toEqual([{ id: 'customize', text: 'Customize Tabs…' }]);
    expect(applyTabMenuChoice(statsHidden, 'settings', 'customize', 'pets')).toEqual({ kind: 'customize' });
  });

  it('enables moves only toward visible neighbours', () => {
    expect(enabled(tabMenuItems(statsHidden, 'pets'))).toMatchObject({ hide: true, left: false, right: true });
    expect(enabled(tabMenuItems(statsHidden, 'system'))).toMatchObject({ left: true, right: false });
    expect(tabMenuItems(statsHidden, 'pets')[0]).toMatchObject({ text: 'Hide Pets' });
  });

  it.each([
    ['Move Right on Notes', 'notes', 'right', ['pets', 'gallery', 'today', 'stats', 'quest', 'notes', 'system']],
    ['Move Left on Quest', 'quest', 'left', ['pets', 'gallery', 'today', 'quest', 'notes', 'stats', 'system']],
  ])('with Stats hidden, %s swaps with the visible neighbour', (_name, tab, choice, order) => {
    expect(applyTabMenuChoice(statsHidden, tab as MainTab, choice, 'pets')).toEqual({ kind: 'layout', layout: { order, hidden: ['stats'] } });
  });

  it('a hidden current tab offers to keep it', () => {
    const items = tabMenuItems(statsHidden, 'stats');
    expect(items[0]).toEqual({ id: 'keep', text: 'Keep Stats in the Tab Bar' });
    expect(applyTabMenuChoice(statsHidden, 'stats', 'keep', 'stats')).toEqual({ kind: 'layout', layout: { order: all, hidden: [] } });
  });

  it('hiding the current tab first moves to the next visible tab', () => {
    expect(applyTabMenuChoice(statsHidden, 'notes', 'hide', 'notes')).toEqual({
      kind: 'layout',
      layout: { order: all, hidden: ['stats', 'notes'] },
      select: 'quest',
    });
    expect(applyTabMenuChoice(statsHidden, 'system', 'hide', 'system')).toMatchObject({ select: 'quest' });
    expect(applyTabMenuChoice(statsHidden, 'notes', 'hide', 'pets')).not.toHaveProperty('select', expect.anything());
  });

  it('the last visible tab cannot be hidden', () => {
    const one = resolveTabLayout([], all);
    expect(enabled(tabMenuItems(one, 'pets')).hide).toBe(false);
    expect(applyTabMenuChoice(one, 'pets', 'hide', 'pets')).toEqual({ kind: 'none' });
  });

  it('no choice changes nothing', () => expect(applyTabMenuChoice(statsHidden, 'notes', null, 'pets')).toEqual({ kind: 'none' }));
});

describe('tabForKey', () => {
  const row = ['pets', 'today', 'settings', 'about'];
  it.each([
    ['ArrowRight steps on', 'ArrowRight', 'today', 'settings'],
    ['ArrowRight wraps from the last', 'ArrowRight', 'about', 'pets'],
    ['ArrowLeft steps back', 'ArrowLeft', 'settings', 'today'],
    ['ArrowLeft wraps from the first', 'ArrowLeft', 'pets', 'about'],
    ['Home goes to the first', 'Home', 'settings', 'pets'],
    ['End goes to the last', 'End', 'today', 'about'],
    ['a tab not in the row counts as the first', 'ArrowRight', 'quest', 'today'],
    ['other keys do nothing', 'ArrowDown', 'today', null],
    ['Enter does nothing', 'Enter', 'today', null],
  ])('%s', (_name, key, current, next) => {
    expect(tabForKey(key, row, current)).toBe(next);
  });

  it('an empty row has nowhere to go', () => {
    expect(tabForKey('ArrowRight', [], 'pets')).toBeNull();
  });
});

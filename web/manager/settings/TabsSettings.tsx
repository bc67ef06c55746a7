// The settings page Tabs: show, hide and order the main tabs.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { appStore } from '../app-store';
import { isDefaultTabLayout, moveItem, resolveTabLayout, tabLabels, tabLayoutToSettings, type MainTab, type TabLayout } from '../tabs';
import type { Settings } from '../types';
import { Checkbox } from '../widgets/widgets';
import { SettingsGroup } from './rows';
import { dragTarget, rowShift, type TabDrag } from './tab-drag';

type Control = 'up' | 'down' | 'eye';

const gripIcon: PixelIconData = {
  rows: ['#.#', '...', '#.#', '...', '#.#', '...', '#.#'],
  palette: { '#': 'currentColor' },
};

function write(layout: TabLayout) {
  appStore.getState().updateSettings(tabLayoutToSettings(layout));
}

export function TabsSettings({ settings }: { settings: Settings }) {
  const layout = resolveTabLayout(settings.tabOrder, settings.hiddenTabs);
  const { order, hidden } = layout;
  const visibleCount = order.length - hidden.length;
  const [drag, setDrag] = useState<TabDrag | null>(null);
  const [focus, setFocus] = useState<{ tab: MainTab; control: Control } | null>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!focus || !list.current) return;
    const row = list.current.querySelector<HTMLElement>(`[data-tab="${focus.tab}"]`);
    const pick = (control: Control) => row?.querySelector<HTMLInputElement | HTMLButtonElement>(`[data-control="${control}"]`);
    const wanted = pick(focus.control);
    const target = wanted && !wanted.disabled ? wanted : pick(focus.control === 'up' ? 'down' : 'up');
    target?.focus();
    setFocus(null);
  }, [focus]);

  const move = (tab: MainTab, target: number, control?: Control) => {
    const at = order.indexOf(tab);
    if (target < 0 || target >= order.length || target === at) return;
    write({ order: moveItem(order, tab, target), hidden });
    if (control) setFocus({ tab, control });
  };

  const setShown = (tab: MainTab, shown: boolean) =>
    write({ order, hidden: shown ? hidden.filter((t) => t !== tab) : [...hidden.filter((t) => t !== tab), tab] });

  const onPointerDown = (tab: MainTab, index: number) => (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || (event.target as Element).closest('input, button, label')) return;
    event.preventDefault();
    const row = event.currentTarget;
    const rows = Array.from(list.current?.querySelectorAll<HTMLElement>('.settings-tabs__row') ?? []);
    const top = (el: HTMLElement) => el.getBoundingClientRect().top;
    let pitch = row.getBoundingClientRect().height;
    if (rows.length > 1) pitch = index < rows.length - 1 ? top(rows[index + 1]) - top(row) : top(row) - top(rows[index - 1]);
    row.setPointerCapture?.(event.pointerId);
    setDrag({ tab, from: index, startY: event.clientY, dy: 0, pitch });
  };
  const onPointerMove = (event: PointerEvent) => {
    if (drag) setDrag({ ...drag, dy: event.clientY - drag.startY });
  };
  const onPointerUp = () => {
    if (!drag) return;
    const target = dragTarget(drag, order.length);
    setDrag(null);
    if (target !== drag.from) move(drag.tab as MainTab, target);
  };

  const onKeyDown = (tab: MainTab, index: number) => (event: KeyboardEvent) => {
    if (event.key === 'Escape' && drag) {
      setDrag(null);
      return;
    }
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    const control = (event.target as HTMLElement).closest<HTMLElement>('[data-control]')?.dataset.control as Control | undefined;
    move(tab, event.key === 'ArrowUp' ? index - 1 : index + 1, control);
  };

  return (
    <SettingsGroup title="Tab bar">
      <div
        ref={list}
        class={drag ? 'ase-sunken settings-tabs is-dragging' : 'ase-sunken settings-tabs'}
        role="list"
        aria-label="Tabs, in order"
      >
        {order.map((tab, index) => {
          const label = tabLabels[tab];
          const isHidden = hidden.includes(tab);
          const eyeLocked = !isHidden && visibleCount === 1;
          const held = drag?.tab === tab;
          const shift = drag ? rowShift(index, drag, order.length) : 0;
          return (
            <div
              key={tab}
              role="listitem"
              data-tab={tab}
              class={`ase-listitem settings-tabs__row${isHidden ? ' is-hidden' : ''}${held ? ' is-held' : ''}`}
              style={drag ? { transform: `translateY(${shift}px)` } : undefined}
              onPointerDown={onPointerDown(tab, index)}
              onPointerMove={onPointerMove}
              onPointerUp={onPointerUp}
              onPointerCancel={() => setDrag(null)}
              onKeyDown={onKeyDown(tab, index)}
            >
              <span class="settings-tabs__grip">
                <PixelIcon icon={gripIcon} />
              </span>
              <span
                class="settings-tabs__eye"
                title={eyeLocked ? 'One tab always stays in the tab bar' : isHidden ? `Show ${label}` : `Hide ${label}`}
              >
                <Checkbox
                  checked={!isHidden}
                  disabled={eyeLocked}
                  control="eye"
                  label={`Show ${label} in the tab bar`}
                  onChange={(shown) => setShown(tab, shown)}
                />
              </span>
              <span class="settings-tabs__name">{label}</span>
              {isHidden && <span class="settings-tabs__state">Hidden</span>}
              <span class="settings-tabs__moves">
                <button
                  type="button"
                  class="ase-minibtn"
                  data-control="up"
                  aria-label={`Move ${label} up`}
                  title="Move up (Alt-Up)"
                  disabled={index === 0}
                  onClick={() => move(tab, index - 1, 'up')}
                >
                  <span class="ase-icon ase-icon--spin_up" />
                </button>
                <button
                  type="button"
                  class="ase-minibtn"
                  data-control="down"
                  aria-label={`Move ${label} down`}
                  title="Move down (Alt-Down)"
                  disabled={index === order.length - 1}
                  onClick={() => move(tab, index + 1, 'down')}
                >
                  <span class="ase-icon ase-icon--spin_down" />
                </button>
              </span>
            </div>
          );
        })}
      </div>
      <div class="settings-tabs__foot">
        <p class="ase-note">Settings and About always come last.</p>
        <button
          type="button"
          class="ase-btn"
          disabled={isDefaultTabLayout(layout)}
          onClick={() => appStore.getState().updateSettings({ tabOrder: [], hiddenTabs: [] })}
        >
          Reset to Default
        </button>
      </div>
    </SettingsGroup>
  );
}

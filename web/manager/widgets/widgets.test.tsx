// @vitest-environment jsdom
import { h, render, type ComponentChild } from 'preact';
import { useRef } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { addPointerEventProperties } from '@shared/test-dom';
import { Checkbox, Modal, Panel, RadioGroup, Segmented, SettingsDialog, Slider } from './widgets';

addPointerEventProperties();

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));
const show = (node: ComponentChild) => act(() => render(node, root));

describe('Slider', () => {
  it('places its fill, reports changes at once and commits on release', () => {
    const onChange = vi.fn();
    const onCommit = vi.fn();
    show(h(Slider, { value: 20, min: 0, max: 100, step: 5, label: '20%', name: 'Volume', onChange, onCommit }));
    const box = root.querySelector<HTMLElement>('.ase-slider')!;
    expect(box.style.getPropertyValue('--val')).toBe('20');
    const input = root.querySelector('input')!;
    expect(input.getAttribute('aria-label')).toBe('Volume');
    expect(input.getAttribute('aria-valuetext')).toBe('20%');
    input.value = '25';
    act(() => void input.dispatchEvent(new Event('input', { bubbles: true })));
    expect(onChange).toHaveBeenCalledWith(25);
    expect(onCommit).not.toHaveBeenCalled();
    act(() => void input.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true })));
    expect(onCommit).toHaveBeenCalledWith(25);
  });

  it.each([
    [0, '0'],
    [100, '100'],
  ])('at %s its fill value is %s', (value, val) => {
    show(h(Slider, { value, min: 0, max: 100, label: '', onChange: () => {} }));
    expect(root.querySelector<HTMLElement>('.ase-slider')!.style.getPropertyValue('--val')).toBe(val);
  });
});

describe('check boxes and radio buttons', () => {
  it('disabled ones ignore clicks', () => {
    const onChange = vi.fn();
    show(h('div', null, h(Checkbox, { checked: true, disabled: true, onChange }, 'Sound'), h(RadioGroup, { name: 'r', value: 'a', disabled: true, onChange, options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }] })));
    for (const input of root.querySelectorAll('input')) act(() => input.click());
    expect(onChange).not.toHaveBeenCalled();
  });

  it('a value that matches no option leaves every radio unchecked', () => {
    show(h(RadioGroup, { name: 'r', value: 'z', onChange: () => {}, options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }] }));
    expect(Array.from(root.querySelectorAll('input')).map((i) => i.checked)).toEqual([false, false]);
  });
});

describe('Segmented', () => {
  it('marks its chosen option, shows markers and reports every click', () => {
    const onChange = vi.fn();
    show(h(Segmented, { label: 'Clock', value: 'focus', onChange, options: [{ value: 'focus', label: 'Focus' }, { value: 'timer', label: 'Timer', marker: true }] }));
    const buttons = root.querySelectorAll('button');
    expect(Array.from(buttons).map((b) => [b.getAttribute('aria-checked'), b.className])).toEqual([
      ['true', 'ase-minibtn is-pressed'],
      ['false', 'ase-minibtn'],
    ]);
    expect(buttons[1].querySelector('.segmented__marker')?.getAttribute('aria-label')).toBe('(running)');
    act(() => buttons[0].click());
    expect(onChange).toHaveBeenCalledWith('focus');
  });
});

describe('Panel', () => {
  it('has a gear button only with onSettings', () => {
    const icon = { rows: ['#'], palette: { '#': 'red' } };
    show(h(Panel, { icon, title: 'Water' }));
    expect(root.querySelector('.panel__gear')).toBeNull();
    const onSettings = vi.fn();
    show(h(Panel, { icon, title: 'Water', onSettings }));
    const gear = root.querySelector<HTMLButtonElement>('.panel__gear')!;
    expect(gear.getAttribute('aria-label')).toBe('Water settings');
    act(() => gear.click());
    expect(onSettings).toHaveBeenCalledOnce();
  });

  it("drops the gear's tooltip once clicked, so it does not linger over the dialog, until the pointer leaves", () => {
    const icon = { rows: ['#'], palette: { '#': 'red' } };
    show(h(Panel, { icon, title: 'Clock', onSettings: () => {} }));
    const gear = root.querySelector<HTMLButtonElement>('.panel__gear')!;
    expect(gear.title).toBe('Clock settings');
    act(() => gear.click());
    expect(gear.title).toBe('');
    expect(gear.getAttribute('aria-label')).toBe('Clock settings');
    act(() => {
      gear.dispatchEvent(new Event('pointerleave'));
    });
    expect(gear.title).toBe('Clock settings');
  });
});

describe('SettingsDialog', () => {
  const open = () => {
    const onClose = vi.fn();
    show(h(SettingsDialog, { title: 'Clock settings', onClose }, h('input', { class: 'entry' })));
    return onClose;
  };
  const press = (target: Element) => act(() => void target.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));

  it('focuses Done and closes by Done, the close button and Escape, also from a text box', () => {
    const onClose = open();
    expect(document.activeElement?.textContent).toBe('Done');
    act(() => root.querySelector<HTMLButtonElement>('.ase-btn--primary')!.click());
    act(() => root.querySelector<HTMLButtonElement>('.ase-window__close')!.click());
    root.querySelector('input')!.focus();
    act(() => void root.querySelector('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('closes on a press on the backdrop, not on one that starts inside the dialog', () => {
    const onClose = open();
    press(root.querySelector('.dialog__body')!);
    expect(onClose).not.toHaveBeenCalled();
    press(root.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('stops listening for Escape once closed', () => {
    const onClose = open();
    act(() => render(null, root));
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('Modal', () => {
  const press = (target: Element) => act(() => void target.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));
  const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })));
  // A dialog whose second button is named to take the focus.
  function Ask(props: { onCancel: () => void; escape?: boolean; backdrop?: boolean; focusKey?: unknown }) {
    const keep = useRef<HTMLButtonElement>(null);
    return h(
      Modal,
      {
        title: 'Delete note?',
        label: 'Delete note',
        role: 'alertdialog',
        className: 'notes-delete',
        closeLabel: 'Cancel',
        initialFocus: keep,
        ...props,
        buttons: [h('button', { key: 'a', class: 'first' }, 'Delete'), h('button', { key: 'b', ref: keep, class: 'second' }, 'Keep')],
      },
      h('p', null, 'Gone for good.'),
    );
  }

  it('is a titled, labelled modal window over the backdrop', () => {
    show(h(Ask, { onCancel: () => {} }));
    const dialog = root.querySelector('.modal-backdrop > [role="alertdialog"]')!;
    expect(dialog.className).toBe('ase-window dialog notes-delete');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-label')).toBe('Delete note');
    expect(dialog.querySelector('.ase-window__title')!.textContent).toBe('Delete note?');
    expect(dialog.querySelector('.ase-window__close')!.getAttribute('aria-label')).toBe('Cancel');
    expect(dialog.querySelector('.dialog__body')!.textContent).toBe('Gone for good.');
    expect(dialog.querySelectorAll('.dialog__buttons > button')).toHaveLength(2);
  });

  it('gives the focus to the named element, and again for a new focus key only', () => {
    show(h(Ask, { onCancel: () => {}, focusKey: 1 }));
    expect(document.activeElement?.className).toBe('second');
    root.querySelector<HTMLButtonElement>('.first')!.focus();
    show(h(Ask, { onCancel: () => {}, focusKey: 1 }));
    expect(document.activeElement?.className).toBe('first');
    show(h(Ask, { onCancel: () => {}, focusKey: 2 }));
    expect(document.activeElement?.className).toBe('second');
  });

  it('gives the focus back to the control that opened it when it closes', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    show(h(Ask, { onCancel: () => {} }));
    expect(document.activeElement?.className).toBe('second');
    show(null);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('cancels by the close button, Escape and a press on the backdrop, not by a press inside', () => {
    const onCancel = vi.fn();
    show(h(Ask, { onCancel }));
    press(root.querySelector('.dialog__body p')!);
    press(root.querySelector('.dialog__buttons')!);
    expect(onCancel).not.toHaveBeenCalled();
    press(root.querySelector('.modal-backdrop')!);
    expect(onCancel).toHaveBeenCalledTimes(1);
    escape();
    expect(onCancel).toHaveBeenCalledTimes(2);
    act(() => root.querySelector<HTMLButtonElement>('.ase-window__close')!.click());
    expect(onCancel).toHaveBeenCalledTimes(3);
  });

  it('an Escape pressed as soon as it shows, focused, cancels it', () => {
    const onCancel = vi.fn();
    // Rendered outside act: what runs before the first paint only.
    render(h(Ask, { onCancel }), root);
    expect(document.activeElement?.className).toBe('second');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
    expect(onCancel).toHaveBeenCalledOnce();
  });

  it('with Escape and the backdrop turned off, only the close button cancels', () => {
    const onCancel = vi.fn();
    show(h(Ask, { onCancel, escape: false, backdrop: false }));
    press(root.querySelector('.modal-backdrop')!);
    escape();
    expect(onCancel).not.toHaveBeenCalled();
    act(() => root.querySelector<HTMLButtonElement>('.ase-window__close')!.click());
    expect(onCancel).toHaveBeenCalledOnce();
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { suppressContextMenu } from './context-menu';

function rightClick(target: Element): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('suppressContextMenu', () => {
  document.body.innerHTML = `
    <div id="plain"><span id="inner">text</span></div>
    <input id="field"><textarea id="area"></textarea>
    <div contenteditable="true"><b id="editable">x</b></div>
    <div contenteditable="false"><b id="locked">x</b></div>`;
  suppressContextMenu(window, false);
  const el = (id: string) => document.getElementById(id)!;

  it.each([
    ['plain content', 'inner', true],
    ['a text input', 'field', false],
    ['a text area', 'area', false],
    ['inside an editable region', 'editable', false],
    ['inside a region marked not editable', 'locked', true],
  ])('on %s cancels the web view menu: %s', (_name, id, cancelled) => expect(rightClick(el(id))).toBe(cancelled));

  it('does nothing on macOS', () => {
    let added = false;
    const target = { addEventListener: () => (added = true) } as unknown as Window;
    suppressContextMenu(target, true);
    expect(added).toBe(false);
  });
});

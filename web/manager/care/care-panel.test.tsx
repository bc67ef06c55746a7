// @vitest-environment jsdom
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import type { Needs } from '@shared/care';
import { FakeBridge } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { appStore } from '../app-store';
import type { Settings } from '../types';
import { CarePanel } from './CarePanel';
import { carePanelState, changeWords, panelButtons } from './care-panel';

addPointerEventProperties();

const needs = (food: number, energy: number, fun: number, bond = 0, asleep = false): Needs => ({
  food,
  energy,
  fun,
  bond,
  asleep,
});

describe('care panel rules', () => {
  it('words of a change list the non-zero needs in order', () => {
    expect(changeWords({ food: -3, energy: -8, fun: 20 })).toBe('Food -3, Energy -8, Fun +20');
    expect(changeWords({ food: 40, energy: 5, fun: 0 })).toBe('Food +40, Energy +5');
  });

  it.each([
    [40, 'Not rested yet: Fun -5', -5],
    [60, "It's rested enough", 0],
  ])('waking at energy %d: %s', (energy, words, fun) => {
    const wake = panelButtons(needs(50, energy, 50, 0, true)).at(-1)!;
    expect(wake.label).toBe('Wake up');
    expect(wake.words).toBe(words);
    expect(wake.change.fun).toBe(fun);
  });

  it.each([
    [false, needs(50, 50, 50), 1, 'off'],
    [true, null, 0, 'never'],
    // Out, but its needs have not come yet (the first care push is still to come).
    [true, null, 1, 'waiting'],
    [true, null, 3, 'waiting'],
    [true, needs(50, 50, 50), 0, 'needs'],
    [true, needs(50, 50, 50), 2, 'needs'],
  ] as const)('care %s, needs %o, %i out: %s', (care, n, out, state) => {
    expect(carePanelState(care, n, out)).toBe(state);
  });

  it('an awake pet gets Nap last', () => {
    expect(panelButtons(needs(50, 50, 50)).map((b) => b.label)).toEqual(['Snack', 'Meal', 'Treat', 'Play', 'Nap']);
  });
});

describe('the care panel', () => {
  const root = document.createElement('div');
  document.body.append(root);
  let bridge: FakeBridge;
  const pet = { key: 'l_cat', displayName: 'Mochi' };

  const setup = (care: boolean, quest: boolean, map: Record<string, Needs>) =>
    act(() => appStore.setState({ settings: { care, quest } as Settings, care: map, toasts: [] }));
  const draw = (outCount: number) => act(() => render(h(CarePanel, { pet, outCount }), root));
  const button = (label: string) =>
    Array.from(root.querySelectorAll('button')).find((b) => b.querySelector('.care-panel__label')?.textContent === label)!;
  const flush = () => act(async () => await new Promise((r) => setTimeout(r, 0)));

  beforeEach(() => {
    bridge = new FakeBridge('manager', { care_action: null });
    installBridge(bridge);
  });
  afterEach(() => {
    act(() => render(null, root));
    installBridge(undefined);
  });

  it.each([
    [true, 'Turn it on to feed your pets, play with them and earn their hearts. Well-cared-for heroes fight harder in the Quest.'],
    [false, 'Turn it on to feed your pets, play with them and earn their hearts.'],
  ])('care off (quest %s) explains and opens the settings', (quest, note) => {
    setup(false, quest, { l_cat: needs(50, 50, 50) });
    draw(1);
    expect(root.textContent).toContain('Pet care is off');
    expect(root.querySelector('.ase-note')!.textContent).toBe(note);
    act(() => root.querySelector('button')!.click());
    expect(appStore.getState().tab).toBe('settings');
    expect(appStore.getState().settingsPage).toBe('pets');
  });

  it('a pet without needs asks to be summoned and shows no buttons', () => {
    setup(true, false, {});
    draw(0);
    expect(root.textContent).toContain('Summon Mochi to start looking after it.');
    expect(root.querySelectorAll('button')).toHaveLength(0);
  });

  it('a pet that is out before its needs come waits without asking to be summoned, then shows them', () => {
    setup(true, false, {});
    draw(1);
    expect(root.textContent).toBe('Checking on Mochi…');
    expect(root.textContent).not.toContain('Summon');
    expect(root.querySelectorAll('button')).toHaveLength(0);
    // The care push that lists it.
    act(() => appStore.setState({ care: { l_cat: needs(80, 85, 70) } }));
    expect(root.querySelectorAll('.needs-meter')).toHaveLength(3);
    expect(button('Snack').disabled).toBe(false);
  });

  it('shows hearts, mood and meters, and previews a button on the meters', () => {
    setup(true, false, { l_cat: needs(60, 51, 71, 45) });
    draw(1);
    const hearts = root.querySelector('.care-hearts')!;
    expect(hearts.getAttribute('aria-label')).toBe('Bond: 1.5 of 5 hearts');
    expect(hearts.querySelectorAll('svg')).toHaveLength(5);
    expect(root.querySelector('.care-mood')!.textContent).toBe('Happy');
    expect(root.querySelectorAll('.needs-meter__band')).toHaveLength(0);
    const play = button('Play');
    expect(play.title).toBe('Food -3, Energy -8, Fun +20');
    // Its name is its label and what it changes in words, not the bare chips.
    expect(spokenText(play)).toBe('Play: Food -3, Energy -8, Fun +20');
    expect(Array.from(play.querySelectorAll('.care-panel__chip')).map((c) => c.textContent)).toEqual(['-3', '-8', '+20']);
    act(() => play.focus());
    expect(root.querySelectorAll('.needs-meter__band')).toHaveLength(3);
    act(() => play.blur());
    expect(root.querySelectorAll('.needs-meter__band')).toHaveLength(0);
  });

  it('a pet that went home keeps its needs but every button is disabled', () => {
    setup(true, false, { l_cat: needs(60, 51, 71, 45) });
    draw(0);
    for (const label of ['Snack', 'Meal', 'Treat', 'Play', 'Nap']) {
      expect(button(label).disabled).toBe(true);
      expect(button(label).title).toBe('Summon Mochi first');
    }
    expect(root.textContent).toContain('Summon Mochi to feed it and play.');
  });

  it('an asleep pet can only be woken', () => {
    setup(true, false, { l_cat: needs(60, 40, 71, 0, true) });
    draw(1);
    expect(button('Snack').disabled).toBe(true);
    expect(button('Snack').title).toBe("It's asleep");
    expect(button('Wake up').disabled).toBe(false);
    expect(button('Wake up').title).toBe('Not rested yet: Fun -5');
    expect(root.querySelector('.care-mood')!.textContent).toBe('Sleeping');
    expect(root.textContent).toContain("Sleeping it off; it wakes up once it's rested.");
  });

  it('sends care_action; a refusal is an ordinary toast, a failure an error toast', async () => {
    setup(true, false, { l_cat: needs(96, 51, 71) });
    draw(1);
    bridge.answer('care_action', 'Not hungry right now.');
    act(() => button('Meal').click());
    await flush();
    expect(bridge.calls.at(-1)).toEqual({ command: 'care_action', args: { key: 'l_cat', action: { type: 'feed', food: 'meal' } } });
    expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toEqual([['Not hungry right now.', false]]);

    bridge.answer('care_action', new Error("That pet isn't on the desktop."));
    act(() => button('Nap').click());
    await flush();
    expect(bridge.calls.at(-1)!.args.action).toEqual({ type: 'sleep' });
    expect(appStore.getState().toasts.at(-1)).toMatchObject({ text: "That pet isn't on the desktop.", error: true });
  });
});

/** The text of an element that assistive technology reads: all but what is hidden from it. */
function spokenText(el: Element): string {
  let out = '';
  for (const node of Array.from(el.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) out += node.textContent;
    else if (node instanceof Element && node.getAttribute('aria-hidden') !== 'true') out += spokenText(node);
  }
  return out;
}

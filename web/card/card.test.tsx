// @vitest-environment jsdom
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { heartsOf, meterValues, moodOf, type Needs } from '@shared/care';
import { FakeBridge } from '@shared/fake-bridge';
import { heroClassOf, tierName } from '@shared/hero';
import { addPointerEventProperties } from '@shared/test-dom';
import { CardApp, NOTICE_MS } from './CardApp';
import { applyMessage, emptyView, sinceText, type CardMessage, type Delivery } from './card-state';

addPointerEventProperties();

const needs = (food: number, energy: number, fun: number, bond = 0, asleep = false): Needs => ({
  food,
  energy,
  fun,
  bond,
  asleep,
});

const show = (over: Partial<Extract<CardMessage, { type: 'show' }>> = {}): CardMessage => ({
  type: 'show',
  pet: { key: 'l_cat', displayName: 'Mochi', kind: 'animal' },
  instance: { id: 'a1', petKey: 'l_cat', stay: false },
  needs: needs(60, 70, 50, 45),
  care: true,
  theme: 'dark',
  level: null,
  tier: null,
  ...over,
});

const delivery = (over: Partial<Delivery> = {}): Delivery => ({
  key: { kind: 'morning', id: null },
  icon: 'sun',
  title: 'Good morning',
  text: 'Start the day',
  since: null,
  steps: [
    { label: 'Stretch', done: false },
    { label: 'Water', done: true },
  ],
  buttons: [
    { label: 'Done', action: { type: 'routineDone', routine: 'morning' }, primary: true },
    { label: 'Later', action: { type: 'routineLater', routine: 'morning' }, primary: false },
  ],
  ...over,
});

describe('care visuals', () => {
  it.each([
    [needs(11, 90, 80), 'sad'],
    [needs(40, 30, 24), 'bored'],
    [needs(60, 51, 71), 'happy'],
    [needs(50, 90, 90), 'ok'],
    [needs(29, 90, 90), 'hungry'],
    [needs(80, 24, 90), 'tired'],
  ])('mood of %o is %s', (n, mood) => expect(moodOf(n)).toBe(mood));

  it.each([
    [14, 0],
    [15, 0.5],
    [44, 1],
    [45, 1.5],
    [150, 5],
    [400, 5],
  ])('bond %d gives %d hearts', (bond, hearts) => expect(heartsOf(bond)).toBe(hearts));

  it.each([
    [29.6, 30, false],
    [29.4, 29, true],
    [104, 100, false],
    [-3, 0, true],
  ])('a meter at %d shows %d (low: %s)', (value, shown, low) => {
    expect(meterValues(value)).toEqual({ shown, target: shown, low });
  });

  it('a previewed change stays within the meter', () => {
    expect(meterValues(90, 15)).toEqual({ shown: 90, target: 100, low: false });
    expect(meterValues(3, -5).target).toBe(0);
  });

  it('hero classes and tier names', () => {
    expect(heroClassOf({ key: 'x', kind: 'Robot' })).toBe('guardian');
    expect(heroClassOf({ key: 'x', layout: { kind: 'animation' } })).toBe('mystic');
    // "ab": h = 97 * 31 + 98 = 3105, 3105 mod 4 = 1.
    expect(heroClassOf({ key: 'ab', kind: '' })).toBe('beast');
    expect(tierName(0)).toBe('Sprout');
    expect(tierName(8)).toBe('Cosmic');
    expect(tierName(10)).toBe('Cosmic +2');
  });
});

describe('card messages', () => {
  it('an update for another instance, or before any show, changes nothing', () => {
    const update: CardMessage = { type: 'update', instance: { id: 'zz', petKey: 'l_dog', stay: true }, needs: null };
    expect(applyMessage(emptyView, update)).toBe(emptyView);
    const shown = applyMessage(emptyView, show());
    expect(applyMessage(shown, update)).toBe(shown);
    const mine = applyMessage(shown, { type: 'update', instance: { id: 'a1', petKey: 'l_cat', stay: true }, needs: needs(1, 2, 3) });
    expect(mine.hover!.instance.stay).toBe(true);
    expect(mine.hover!.needs!.food).toBe(1);
  });

  it('a nudge replaces the hover card and a later show removes the bubble', () => {
    const withBubble = applyMessage(applyMessage(emptyView, show()), {
      type: 'nudge',
      nudge: delivery(),
      theme: 'light',
      tailX: 40,
      below: false,
    });
    expect(withBubble.bubble!.tailX).toBe(40);
    expect(withBubble.hover).not.toBeNull();
    expect(applyMessage(withBubble, show()).bubble).toBeNull();
  });

  it('shows the time of a delivery only after 120 s', () => {
    const fmt = (d: Date) => String(d.getTime() / 1000);
    expect(sinceText(1000, 1100_000, fmt)).toBeNull();
    expect(sinceText(1000, 1121_000, fmt)).toBe('1000');
    expect(sinceText(null, 1121_000, fmt)).toBeNull();
  });
});

describe('the card page', () => {
  const root = document.createElement('div');
  document.body.append(root);
  let bridge: FakeBridge;

  beforeEach(() => {
    bridge = new FakeBridge('card', { card_init: null, card_action: null, card_fit: null, buddy_action: null });
    installBridge(bridge);
    act(() => render(h(CardApp, null), root));
  });
  afterEach(() => {
    act(() => render(null, root));
    installBridge(undefined);
    vi.useRealTimers();
  });

  const deliver = (message: CardMessage) => act(() => bridge.send(message));
  const button = (text: string) =>
    Array.from(root.querySelectorAll('button')).find((b) => b.textContent?.trim() === text)!;
  const actions = () => bridge.calls.filter((c) => c.command === 'card_action').map((c) => c.args.action);

  it('registers its channel, then draws the hover card it is sent', () => {
    expect(bridge.calls[0].command).toBe('card_init');
    expect(bridge.calls[0].args.channel).toBeTruthy();
    deliver(show({ level: 3, tier: 1 }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(root.querySelector('.card-hover__name')!.textContent).toBe('Mochi');
    expect(root.querySelector('.card-hover__level')!.textContent).toBe('Lv 3 Scout Beast');
    expect(root.querySelector('.care-hearts')!.getAttribute('title')).toBe('Bond: 1.5 of 5 hearts');
    expect(root.querySelector('.care-mood')!.textContent).toBe('Content');
    expect(root.querySelectorAll('.needs-meter')).toHaveLength(3);
    for (const text of ['Snack', 'Meal', 'Treat', 'Play', 'Nap', 'Wave', 'Stay', 'Home', '⋯']) act(() => button(text).click());
    expect(actions()).toEqual([
      { type: 'feed', food: 'snack' },
      { type: 'feed', food: 'meal' },
      { type: 'feed', food: 'treat' },
      { type: 'play' },
      { type: 'sleep' },
      { type: 'wave' },
      { type: 'stay' },
      { type: 'home' },
      { type: 'open' },
    ]);
    expect(button('Jump')).toBeUndefined();
  });

  it('a sleeping pet offers Wake up and no food or play', () => {
    deliver(show({ needs: needs(60, 70, 50, 0, true), instance: { id: 'a1', petKey: 'l_cat', stay: true } }));
    expect(root.querySelector('.care-mood')!.textContent).toBe('Sleeping');
    expect(button('Snack').disabled).toBe(true);
    expect(button('Play').disabled).toBe(true);
    expect(button('Stay').classList.contains('is-pressed')).toBe(true);
    act(() => button('Wake up').click());
    expect(actions()).toEqual([{ type: 'wake' }]);
  });

  it('with care off: no needs, a Jump tool and the note', () => {
    deliver(show({ care: false, needs: null }));
    expect(root.querySelectorAll('.needs-meter')).toHaveLength(0);
    expect(button('Jump')).toBeDefined();
    expect(root.textContent).toContain('Pet care is off. Turn it on in Settings.');
  });

  it('a notice shows for 2200 ms; a second one replaces it and starts the time again', () => {
    vi.useFakeTimers();
    deliver(show());
    deliver({ type: 'notice', text: 'Not hungry right now.' });
    expect(root.querySelector('.card-hover__notice')!.textContent).toBe('Not hungry right now.');
    act(() => void vi.advanceTimersByTime(2000));
    deliver({ type: 'notice', text: 'Too tired to play.' });
    act(() => void vi.advanceTimersByTime(NOTICE_MS - 1));
    expect(root.querySelector('.card-hover__notice')!.textContent).toBe('Too tired to play.');
    act(() => void vi.advanceTimersByTime(1));
    expect(root.querySelector('.card-hover__notice')).toBeNull();
  });

  it('draws a routine bubble, sends its buttons and steps to the buddy and reports its height', () => {
    deliver({ type: 'nudge', nudge: delivery(), theme: 'system', tailX: 40, below: true });
    expect(root.querySelector('.card-hover')).toBeNull();
    expect(root.querySelector('.card-bubble')!.classList.contains('is-below')).toBe(true);
    expect(root.querySelector('.card-bubble__title')!.textContent).toBe('Good morning');
    expect(root.querySelector('.card-bubble__since')).toBeNull();
    const boxes = root.querySelectorAll<HTMLInputElement>('input[type=checkbox]');
    expect(boxes).toHaveLength(2);
    act(() => boxes[0].click());
    act(() => button('Done').click());
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label=Close]')!.click());
    const buddy = bridge.calls.filter((c) => c.command === 'buddy_action').map((c) => c.args.action);
    expect(buddy).toEqual([
      { type: 'checkStep', routine: 'morning', step: 0, done: true },
      { type: 'routineDone', routine: 'morning' },
      { type: 'close' },
    ]);
    expect(button('Done').classList.contains('ase-btn--primary')).toBe(true);
    expect(bridge.calls.filter((c) => c.command === 'card_fit')).toHaveLength(1);
  });

  it('steps show only for routines', () => {
    deliver({ type: 'nudge', nudge: delivery({ key: { kind: 'water', id: null } }), theme: 'system', tailX: 40, below: false });
    expect(root.querySelectorAll('input[type=checkbox]')).toHaveLength(0);
    deliver({ type: 'nudge', nudge: delivery({ steps: [] }), theme: 'system', tailX: 40, below: false });
    expect(root.querySelectorAll('input[type=checkbox]')).toHaveLength(0);
  });
});

// @vitest-environment jsdom
// The update line on the About page and the update item in the status bar
// show the back end's update status and offer its one action.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { initialData } from '../store';
import type { UpdateStatus } from '../types';

let UpdateStatusLine: typeof import('./AboutPage').UpdateStatusLine;
let UpdateChip: typeof import('../StatusBar').UpdateChip;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ UpdateStatusLine } = await import('./AboutPage'));
  ({ UpdateChip } = await import('../StatusBar'));
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

function show(component: 'line' | 'chip', update: unknown, answers: Record<string, unknown> = {}) {
  const bridge = new FakeBridge('manager', { update_check: null, update_install: null, ...answers });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, update: update as UpdateStatus });
  act(() => render(h(component === 'line' ? UpdateStatusLine : UpdateChip, null), root));
  return bridge;
}

const paragraphs = () => Array.from(root.querySelectorAll('p')).map((p) => ({ cls: p.className, text: p.textContent }));
const buttons = () => Array.from(root.querySelectorAll('button')).map((b) => ({ cls: b.className, text: b.textContent }));

describe('About page update line', () => {
  it.each([
    [{ state: 'checking' }, 'Checking for updates…', []],
    [{ state: 'downloading', version: '1.2.0', percent: null }, 'Downloading Purrlocke 1.2.0…', []],
    [{ state: 'downloading', version: '1.2.0', percent: 0 }, 'Downloading Purrlocke 1.2.0… 0%', []],
    [{ state: 'downloading', version: '1.2.0', percent: 57 }, 'Downloading Purrlocke 1.2.0… 57%', []],
    [{ state: 'installing', version: '1.2.0' }, 'Installing Purrlocke 1.2.0…', []],
    [{ state: 'ready', version: '1.2.0', notes: null }, 'Purrlocke 1.2.0 is ready. Restart to Update', [{ cls: 'ase-btn', text: 'Restart to Update' }]],
    [{ state: 'upToDate', checkedAt: 987654 }, 'Purrlocke is up to date. Check again', [{ cls: 'ase-link', text: 'Check again' }]],
    [{ state: 'failed', error: 'No server.', checkedAt: 987654 }, 'No server. Try again', [{ cls: 'ase-link', text: 'Try again' }]],
    [{ state: 'idle' }, 'Check for Updates', [{ cls: 'ase-btn', text: 'Check for Updates' }]],
    [{ state: 'someday' }, 'Check for Updates', [{ cls: 'ase-btn', text: 'Check for Updates' }]],
    [
      { state: 'available', version: '1.2.0', notes: null },
      "Purrlocke 1.2.0 is available. Update it with your system's package manager. Check again",
      [{ cls: 'ase-link', text: 'Check again' }],
    ],
    [{ state: 'external', source: 'flatpak' }, 'Purrlocke gets its updates from Flatpak, where you installed it.', []],
    [{ state: 'external', source: 'snap' }, 'Purrlocke gets its updates from Snap, where you installed it.', []],
    [{ state: 'external', source: 'elsewhere' }, 'Purrlocke gets its updates from where you installed it.', []],
    [{ state: 'disabled' }, "This build of Purrlocke doesn't update itself.", []],
  ])('%j', (update, text, expected) => {
    show('line', update);
    const shown = paragraphs();
    expect(shown).toEqual([{ cls: 'about__update', text }]);
    expect(buttons()).toEqual(expected);
    expect(root.textContent).not.toContain('987654');
  });

  it('shows release notes below, line breaks kept, and none when empty', () => {
    show('line', { state: 'ready', version: '2.0.0', notes: 'New hats.\nFaster cats.' });
    const notes = root.querySelector('p.about__notes')!;
    expect(notes.className).toBe('ase-note about__notes');
    expect(notes.textContent).toBe('New hats.\nFaster cats.');
    show('line', { state: 'ready', version: '2.0.0', notes: '' });
    expect(root.querySelector('.about__notes')).toBeNull();
  });

  it('notes of an available release show below it', () => {
    show('line', { state: 'available', version: '2.0.0', notes: 'New hats.' });
    expect(root.querySelector('p.about__notes')!.textContent).toBe('New hats.');
  });

  it('a build without updates says so once and never shows a signature error', () => {
    show('line', { state: 'disabled' });
    expect(root.textContent).not.toMatch(/signature/i);
    expect(root.querySelectorAll('button')).toHaveLength(0);
  });

  it.each([
    [{ state: 'idle' }, 'Check for Updates'],
    [{ state: 'upToDate', checkedAt: 1 }, 'Check again'],
    [{ state: 'failed', error: 'x', checkedAt: 1 }, 'Try again'],
    [{ state: 'available', version: '1.2.0', notes: null }, 'Check again'],
  ])('%j asks for a check', (update, label) => {
    const bridge = show('line', update);
    act(() => Array.from(root.querySelectorAll('button')).find((b) => b.textContent === label)!.click());
    expect(bridge.calls.map((c) => c.command)).toEqual(['update_check']);
    expect(bridge.calls[0].args).toEqual({});
  });

  it('a failed install shows its sentence as an error toast', async () => {
    const bridge = show('line', { state: 'ready', version: '1.2.0', notes: null }, {
      update_install: new Error('No update is waiting.'),
    });
    await act(async () => root.querySelector<HTMLButtonElement>('button.ase-btn')!.click());
    await act(async () => {});
    expect(bridge.calls.map((c) => c.command)).toEqual(['update_install']);
    const toasts = appStore.getState().toasts;
    expect(toasts.at(-1)).toMatchObject({ text: 'No update is waiting.', error: true });
  });
});

describe('status bar update item', () => {
  it('offers a restart while an update is ready', () => {
    const bridge = show('chip', { state: 'ready', version: '1.2.0', notes: null });
    const button = root.querySelector<HTMLButtonElement>('button.statusbar__link')!;
    expect(button.textContent).toBe('Restart to update');
    expect(button.title).toBe('Purrlocke 1.2.0 is downloaded. Restart to start using it, or it installs when you quit.');
    act(() => button.click());
    expect(bridge.calls.map((c) => c.command)).toEqual(['update_install']);
  });

  it('shows the installation without a button', () => {
    show('chip', { state: 'installing', version: '1.2.0' });
    expect(root.querySelector('button')).toBeNull();
    const label = root.querySelector('span.statusbar__gold')!;
    expect(label.textContent).toBe('Installing update…');
  });

  it.each([
    { state: 'idle' },
    { state: 'checking' },
    { state: 'downloading', version: '1', percent: 5 },
    { state: 'failed', error: 'x', checkedAt: 1 },
    { state: 'available', version: '1.2.0', notes: null },
    { state: 'external', source: 'snap' },
    { state: 'disabled' },
  ])(
    'shows nothing for %j',
    (update) => {
      show('chip', update);
      expect(root.innerHTML).toBe('');
    },
  );
});

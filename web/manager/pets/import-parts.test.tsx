// @vitest-environment jsdom
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge } from '@shared/fake-bridge';
import { defaultSettings, pet, report } from '../fixtures';
import { initialData } from '../store';

let parts: typeof import('./import-parts');
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  parts = await import('./import-parts');
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

function setup(answers: Record<string, unknown> = {}) {
  const bridge = new FakeBridge('manager', { import_paths: report({ imported: ['l_fox'] }), ...answers });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, settings: defaultSettings(), pets: [pet('l_fox', 'Fox')] });
  return { sent: () => bridge.calls.filter((c) => c.command === 'import_paths').map((c) => c.args) };
}

describe('dropped paths', () => {
  it.each([
    ['file:///home/me/pets/fox.codex-pet.zip\r\n', ['/home/me/pets/fox.codex-pet.zip']],
    ['# a comment\nfile:///tmp/a%20b.gif\nfile://localhost/tmp/c.png', ['/tmp/a b.gif', '/tmp/c.png']],
    ['https://example.com/pet.zip\nfile://server/share/x.png\nnot a url', []],
    ['file:///tmp/%E0%A4%A.png', []],
    ['', []],
  ])('%j gives %j', (list, paths) => {
    expect(parts.droppedPaths(list)).toEqual(paths);
  });
});

function dragEvent(type: string, uriList: string | null) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const types = uriList === null ? ['text/plain'] : ['Files', 'text/uri-list'];
  Object.defineProperty(event, 'dataTransfer', { value: { types, getData: () => uriList ?? '', dropEffect: 'none' } });
  return event;
}

describe('drop overlay', () => {
  it('shows while files are over the window and imports a drop with "ask"', async () => {
    const { sent } = setup();
    act(() => render(h(parts.DropOverlay, null), root));
    act(() => void window.dispatchEvent(dragEvent('dragenter', '')));
    expect(root.textContent).toBe('Drop a pet zip, spritesheet or GIF to import');
    const drop = dragEvent('drop', 'file:///tmp/fox.gif');
    act(() => void window.dispatchEvent(drop));
    await flush();
    expect(drop.defaultPrevented).toBe(true);
    expect(root.textContent).toBe('');
    expect(sent()).toEqual([{ paths: ['/tmp/fox.gif'], policy: 'ask' }]);
    expect(appStore.getState().toasts.map((t) => t.text)).toEqual(['Imported Fox']);
  });

  it('sends nothing for a drop without paths and ignores drags of text', async () => {
    const { sent } = setup();
    act(() => render(h(parts.DropOverlay, null), root));
    act(() => void window.dispatchEvent(dragEvent('dragenter', null)));
    expect(root.textContent).toBe('');
    act(() => void window.dispatchEvent(dragEvent('drop', 'https://example.com/x.zip')));
    await flush();
    expect(sent()).toEqual([]);
  });

  it('shows a failed import as an error toast', async () => {
    setup({ import_paths: new Error('No space left on device (os error 28)') });
    parts.importDropped(['/tmp/a.zip']);
    await flush();
    expect(appStore.getState().toasts).toMatchObject([{ text: 'No space left on device (os error 28)', error: true }]);
  });
});

describe('conflict dialog', () => {
  const conflict = { path: '/home/me/Downloads/fox.codex-pet.zip', id: 'fox', displayName: 'Fox' };

  it.each([
    ['Replace', 'replace'],
    ['Keep both', 'keepboth'],
  ])('%s imports the one path again with "%s"', async (label, policy) => {
    const { sent } = setup();
    appStore.setState({ conflicts: [conflict, { ...conflict, id: 'owl' }] });
    act(() => render(h(parts.ConflictDialog, null), root));
    expect(root.querySelector('.dialog__body')!.textContent).toBe(
      'A pet named “Fox” (fox) is already in your library.fox.codex-pet.zip',
    );
    const button = Array.from(root.querySelectorAll('button')).find((b) => b.textContent === label)!;
    act(() => button.click());
    await flush();
    expect(sent()).toEqual([{ paths: [conflict.path], policy }]);
    expect(appStore.getState().conflicts.map((c) => c.id)).toEqual(['owl']);
    expect(root.textContent).toContain('(owl)');
  });

  it('Skip and the close button only take the conflict off the queue', () => {
    const { sent } = setup();
    appStore.setState({ conflicts: [conflict, conflict] });
    act(() => render(h(parts.ConflictDialog, null), root));
    act(() => Array.from(root.querySelectorAll('button')).find((b) => b.textContent === 'Skip')!.click());
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label="Close"]')!.click());
    expect(appStore.getState().conflicts).toEqual([]);
    expect(root.textContent).toBe('');
    expect(sent()).toEqual([]);
  });
});

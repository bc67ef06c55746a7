// @vitest-environment jsdom
// The start's notices: the last run's crash under its own title, unreadable
// files with a way to their folder, and an opener that fails says so.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge, type CommandAnswer } from '@shared/fake-bridge';
import { appStore } from './app-store';
import { NoticesDialog } from './NoticesDialog';
import { initialData } from './store';

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

const crash = 'Purrlocke closed unexpectedly the last time it ran (SIGSEGV).';
const unreadable = 'Your settings could not be read. A copy was kept as settings.json.bad.';

function show(notices: string[], crashNotice: string | null, answers: Record<string, CommandAnswer> = {}) {
  const bridge = new FakeBridge('manager', { dismiss_notices: null, open_external: null, ...answers });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, notices, crashNotice });
  act(() => render(h(NoticesDialog, null), root));
  const dialog = root.querySelector('[role=alertdialog]');
  const buttons = Array.from(root.querySelectorAll('.dialog__buttons button')).map((b) => b.textContent);
  const paragraphs = Array.from(root.querySelectorAll('.dialog__body p')).map((p) => p.textContent);
  return { bridge, title: dialog?.getAttribute('aria-label') ?? null, buttons, paragraphs };
}

const button = (name: string) => Array.from(root.querySelectorAll('button')).find((b) => b.textContent === name)!;
const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

describe('the notices dialog', () => {
  it.each([
    ['nothing', [], null, null, []],
    ['a crash', [], crash, 'Purrlocke closed unexpectedly', ['OK']],
    ['a file', [unreadable], null, "Some data couldn't be read", ['OK', 'Show Files']],
    ['both', [unreadable], crash, 'Purrlocke closed unexpectedly', ['OK', 'Show Files']],
  ] as const)('after %s', (_, notices, crashNotice, title, buttons) => {
    const shown = show([...notices], crashNotice);
    expect(shown.title).toBe(title);
    expect(shown.buttons).toEqual(buttons);
    expect(shown.paragraphs).toEqual([...(crashNotice ? [crashNotice] : []), ...notices]);
  });

  it('OK forgets the crash with the files', () => {
    const shown = show([unreadable], crash);
    act(() => button('OK').click());
    expect(appStore.getState().notices).toEqual([]);
    expect(appStore.getState().crashNotice).toBeNull();
    expect(shown.bridge.calls.map((c) => c.command)).toEqual(['dismiss_notices']);
    expect(root.querySelector('[role=alertdialog]')).toBeNull();
  });

  it('Show Files that fails says why in an error toast', async () => {
    const shown = show([unreadable], null, { open_external: new Error('No file manager could open the folder.') });
    act(() => button('Show Files').click());
    await flush();
    expect(shown.bridge.calls.find((c) => c.command === 'open_external')?.args).toEqual({ target: 'data-folder' });
    expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toEqual([['No file manager could open the folder.', true]]);
  });
});

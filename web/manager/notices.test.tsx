// @vitest-environment jsdom
// The start's notices: the last run's crash under its own title, unreadable
// files with a way to their folder, pet folders that didn't load with a way
// to remove their pet, and an opener that fails says so.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge, type CommandAnswer } from '@shared/fake-bridge';
import { appStore } from './app-store';
import { NoticesDialog } from './NoticesDialog';
import { initialData } from './store';
import type { PetNotice } from './types';

const root = document.createElement('div');
document.body.append(root);
afterEach(() => act(() => render(null, root)));

const crash = "Last time, Purrlocke stopped because of an error in the program: it tried to use memory that wasn't its own. Nothing it had saved was lost.";
const unreadable = 'Your settings could not be read. A copy was kept as settings.json.bad.';
const damaged: PetNotice = {
  key: 'l_long-name',
  folder: 'long-name',
  source: 'library',
  text: 'Purrlocke couldn\'t load the pet in the folder “long-name” because its pet.json is damaged. Mend the folder and the pet comes back by itself, or remove the pet.',
};
const outside: PetNotice = { key: 'c_0123456789ab', folder: 'abby', source: 'codex', text: 'Purrlocke couldn\'t load the pet in the folder “abby” because its picture is too large. Mend the folder and the pet comes back by itself, or remove the pet.' };

function show(notices: string[], crashNotice: string | null, answers: Record<string, CommandAnswer> = {}, petNotices: PetNotice[] = []) {
  const bridge = new FakeBridge('manager', { dismiss_notices: null, open_external: null, remove_pet: null, ...answers });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, notices, crashNotice, petNotices });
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
    ['nothing', [], null, [], null, []],
    ['a crash', [], crash, [], 'Purrlocke closed unexpectedly', ['OK']],
    ['a file', [unreadable], null, [], "Some data couldn't be read", ['OK', 'Show Files']],
    ['both', [unreadable], crash, [], 'Purrlocke closed unexpectedly', ['OK', 'Show Files']],
    ['a pet folder', [], null, [damaged], "A pet couldn't be loaded", ['OK', 'Show Files']],
    ["an outside pet's folder", [], null, [outside], "A pet couldn't be loaded", ['OK']],
    ['two pet folders', [], null, [damaged, outside], "Some pets couldn't be loaded", ['OK', 'Show Files']],
    ['a crash and a pet folder', [], crash, [damaged], 'Purrlocke closed unexpectedly', ['OK', 'Show Files']],
  ] as const)('after %s', (_, notices, crashNotice, pets, title, buttons) => {
    const shown = show([...notices], crashNotice, {}, [...pets]);
    expect(shown.title).toBe(title);
    expect(shown.buttons).toEqual(buttons);
    expect(shown.paragraphs).toEqual([...(crashNotice ? [crashNotice] : []), ...notices, ...pets.map((p) => p.text)]);
    expect(Array.from(root.querySelectorAll('.notices__pet button')).map((b) => b.getAttribute('aria-label'))).toEqual(
      pets.map((p) => `Remove “${p.folder}”`),
    );
  });

  it('the crash says what happened in words, not the title again nor the signal', () => {
    const shown = show([], crash);
    expect(shown.paragraphs[0]).not.toBe(shown.title);
    expect(shown.paragraphs[0]).not.toMatch(/SIG[A-Z]+/);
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

  describe('Remove on a pet folder that did not load', () => {
    const dialogs = () => Array.from(root.querySelectorAll('[role=alertdialog], [role=dialog]')).map((d) => d.getAttribute('aria-label'));
    const removeOf = (folder: string) => root.querySelector(`[aria-label="Remove “${folder}”"]`) as HTMLButtonElement;

    it.each([
      [damaged, 'Delete pet?', 'Delete “long-name” from Purrlocke? This can\'t be undone.', 'Delete'],
      [outside, 'Hide pet?', 'Hide “abby” from Purrlocke? Its files in ~/.codex/pets are left alone.', 'Hide'],
    ] as const)('asks first, as the Pets tab does (%#)', (pet, title, text, confirm) => {
      const shown = show([], null, {}, [pet]);
      act(() => removeOf(pet.folder).click());
      expect(dialogs()).toEqual(["A pet couldn't be loaded", title]);
      expect(Array.from(root.querySelectorAll('.remove-dialog p')).map((p) => p.textContent)).toEqual([text]);
      expect(document.activeElement?.textContent).toBe('Cancel');
      act(() => button('Cancel').click());
      expect(dialogs()).toEqual(["A pet couldn't be loaded"]);
      expect(shown.bridge.calls.map((c) => c.command)).toEqual([]);
      act(() => removeOf(pet.folder).click());
      expect(button(confirm)).toBeTruthy();
    });

    it('removes the pet through the remove command, and its notice goes with it', async () => {
      const shown = show([unreadable], null, {}, [damaged, outside]);
      act(() => removeOf('long-name').click());
      act(() => button('Delete').click());
      await flush();
      expect(shown.bridge.calls.map((c) => [c.command, c.args])).toEqual([['remove_pet', { key: 'l_long-name' }]]);
      expect(appStore.getState().petNotices).toEqual([outside]);
      expect(Array.from(root.querySelectorAll('.dialog__body p')).map((p) => p.textContent)).toEqual([unreadable, outside.text]);
      // The last notice removed, nothing is left to say.
      act(() => removeOf('abby').click());
      act(() => button('Hide').click());
      await flush();
      expect(appStore.getState().petNotices).toEqual([]);
      act(() => button('OK').click());
      expect(root.querySelector('[role=alertdialog]')).toBeNull();
    });

    it('a removal that fails keeps the notice and says why in an error toast', async () => {
      show([], null, { remove_pet: new Error('Purrlocke couldn\'t remove the folder “long-name”: permission denied.') }, [damaged]);
      act(() => removeOf('long-name').click());
      act(() => button('Delete').click());
      await flush();
      expect(appStore.getState().petNotices).toEqual([damaged]);
      expect(appStore.getState().toasts.map((t) => [t.text, t.error])).toEqual([["Purrlocke couldn't remove the folder “long-name”: permission denied.", true]]);
    });

    it('OK forgets the pet notices with the others', () => {
      const shown = show([], null, {}, [damaged]);
      act(() => button('OK').click());
      expect(appStore.getState().petNotices).toEqual([]);
      expect(shown.bridge.calls.map((c) => c.command)).toEqual(['dismiss_notices']);
    });
  });
});

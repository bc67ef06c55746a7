import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, runState, snapshot } from '../manager/fixtures';
import type { ManagerSnapshot, Settings } from '../manager/types';
import { openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';

const session = useBrowser();

function shell(snap: ManagerSnapshot, extra: Partial<ShellConfig> = {}): ShellConfig {
  return {
    answers: { get_snapshot: snap, take_imports: [], manager_ready: null, rescan: null, update_settings: null, app_action: null, update_check: null },
    ...extra,
  };
}

async function openSettings(snap: ManagerSnapshot, extra: Partial<ShellConfig> = {}, options: Parameters<typeof openPage>[3] = {}) {
  const { context, page } = await openPage(session.browser, session.server.url, shell({ ...snap, tab: snap.tab ?? 'settings' }, extra), options);
  await page.waitForSelector('.settings, .about');
  return { context, page };
}

async function settle(page: Page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const writes = async (page: Page) =>
  (await shellLog(page)).filter((e) => e.name === 'update_settings').map((e) => (e.args as { settings: Settings }).settings);

const pages = ['general', 'tabs', 'pets', 'quest', 'shortcuts', 'privacy', 'system', 'codex'];

describe('settings pages', () => {
  it.each(['light', 'dark'] as const)('draw every page (%s)', async (theme) => {
    const settings: Settings = { ...defaultSettings(), theme, hiddenCodex: ['c_a', 'c_b'], hiddenTabs: ['stats'], care: false };
    const snap = snapshot({ settings, run: runState({ captureHotkeyError: 'Another app already uses Shift+Ctrl+Alt+N.' }) });
    const { context, page } = await openSettings(snap);
    for (const id of pages) {
      await page.locator(`#settings-nav-${id}`).click();
      await settle(page);
      await screenshot(page, `settings-${id}-${theme}`);
      expect(await page.locator('.settings-nav__item.is-selected').getAttribute('id')).toBe(`settings-nav-${id}`);
    }
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('an unknown page shows General, and the list keys wrap', async () => {
    const { context, page } = await openSettings(snapshot());
    await page.evaluate(() => 0);
    expect(await page.locator('.settings-page__title').textContent()).toBe('General');
    await page.locator('#settings-nav-general').focus();
    const title = async (key: string) => {
      await page.keyboard.press(key);
      await settle(page);
      return [await page.locator('.settings-page__title').textContent(), await page.evaluate(() => document.activeElement?.id)];
    };
    expect(await title('ArrowUp')).toEqual(['Codex pets', 'settings-nav-codex']);
    expect(await title('ArrowDown')).toEqual(['General', 'settings-nav-general']);
    expect(await title('End')).toEqual(['Codex pets', 'settings-nav-codex']);
    expect(await title('Home')).toEqual(['General', 'settings-nav-general']);
    await context.close();
  });

  it('child rows are disabled but keep their values while the parent is off', async () => {
    const settings: Settings = { ...defaultSettings(), quest: true, questSound: true, questVolume: 40, care: true, carePace: 'demanding' };
    const { context, page } = await openSettings(snapshot({ settings }));
    await page.locator('#settings-nav-quest').click();
    const sound = page.getByRole('checkbox', { name: 'Sound effects' });
    const volume = page.getByRole('slider', { name: 'Volume' });
    expect([await sound.isChecked(), await sound.isDisabled(), await volume.isDisabled()]).toEqual([true, false, false]);
    await page.getByRole('checkbox', { name: 'Quest mode' }).click();
    expect([await sound.isChecked(), await sound.isDisabled(), await volume.isDisabled(), await volume.inputValue()]).toEqual([true, true, true, '40']);
    expect((await writes(page)).at(-1)).toEqual({ ...settings, quest: false });

    await page.locator('#settings-nav-pets').click();
    const demanding = page.getByRole('radio', { name: 'Demanding' });
    await page.getByRole('checkbox', { name: 'Pets get hungry, tired and bored' }).click();
    expect([await demanding.isChecked(), await demanding.isDisabled()]).toEqual([true, true]);
    await page.locator('#settings-nav-system').click();
    const tray = page.getByRole('checkbox', { name: 'Show a summary in the tray menu' });
    expect(await tray.isDisabled()).toBe(true);
    await page.getByRole('checkbox', { name: 'Show readings in the System tab' }).click();
    expect(await tray.isDisabled()).toBe(false);
    expect((await writes(page)).at(-1)?.sysmon).toEqual({ enabled: true, trayLine: false, refreshSecs: 2, temperature: 'system' });
    await context.close();
  });

  it('the volume slider writes once, on release', async () => {
    const { context, page } = await openSettings(snapshot({ settings: { ...defaultSettings(), questVolume: 70 } }));
    await page.locator('#settings-nav-quest').click();
    const slider = page.locator('.ase-slider');
    const box = (await slider.boundingBox())!;
    const at = (v: number) => box.x + 10 + ((box.width - 20) * v) / 100;
    await page.mouse.move(at(70), box.y + box.height / 2);
    await page.mouse.down();
    const labels: string[] = [];
    for (const v of [75, 80, 85]) {
      await page.mouse.move(at(v), box.y + box.height / 2);
      labels.push((await slider.getAttribute('data-label'))!);
    }
    expect(await writes(page)).toEqual([]);
    await page.mouse.up();
    await settle(page);
    expect(labels).toEqual(['75%', '80%', '85%']);
    expect((await writes(page)).map((s) => s.questVolume)).toEqual([85]);
    await context.close();
  });

  it('a shortcut error is shown under its row and goes with the run state', async () => {
    const snap = snapshot({ run: runState({ hotkeyError: 'Another app already uses Shift+Ctrl+Alt+P.' }), tab: 'settings' });
    const { context, page } = await openSettings(snap);
    await page.locator('#settings-nav-shortcuts').click();
    expect(await page.locator('.settings-row__error').allTextContents()).toEqual([
      "Purrlocke couldn't take this shortcut. Another app already uses Shift+Ctrl+Alt+P.",
    ]);
    await page.evaluate((run) => (window as any).__shell.emit('run-state-changed', run), runState());
    await settle(page);
    expect(await page.locator('.settings-row__error').count()).toBe(0);
    await context.close();
  });

  it('Focus & privacy on this desktop shows the Calls and Full screen groups', async () => {
    const { context, page } = await openSettings(snapshot({ settingsPage: 'privacy' } as never));
    await page.locator('#settings-nav-privacy').click();
    await settle(page);
    await screenshot(page, 'settings-privacy-calls');
    expect(await page.locator('.settings-group').evaluateAll((groups) => groups.map((g) => g.getAttribute('aria-label')))).toEqual([
      'Calls',
      'Full screen',
      'Crash reports',
    ]);
    expect(await page.getByRole('checkbox', { name: 'Stay quiet during calls' }).isChecked()).toBe(true);
    await page.getByRole('checkbox', { name: 'Hide pets during calls' }).click();
    expect((await writes(page)).map((s) => s.hideInCalls)).toEqual([true]);
    await context.close();
  });

  it('a build that does not update itself says so in Updates, with no switch', async () => {
    const desktop = { ...snapshot().desktop!, updates: 'none' as const };
    const { context, page } = await openSettings(snapshot({ desktop, update: { state: 'disabled' } }));
    await page.locator('#settings-nav-general').click();
    await settle(page);
    await screenshot(page, 'settings-updates-keyless');
    const updates = page.locator('.settings-group[aria-label="Updates"]');
    expect(await updates.textContent()).toContain("This build of Purrlocke doesn't update itself.");
    expect(await updates.getByRole('checkbox').count()).toBe(0);
    await context.close();
  });

  it('a build with no crash endpoint says so in Focus & privacy, with no switch', async () => {
    const desktop = { ...snapshot().desktop!, crashReports: false };
    const { context, page } = await openSettings(snapshot({ desktop }));
    await page.locator('#settings-nav-privacy').click();
    await settle(page);
    await screenshot(page, 'settings-privacy-no-crash-endpoint');
    expect(await page.locator('.settings-page__head .ase-note').textContent()).toBe(
      'Keep pets out of the way while you take a call or work full screen.',
    );
    const reports = page.locator('.settings-group[aria-label="Crash reports"]');
    expect(await reports.textContent()).toContain("This build of Purrlocke doesn't send crash reports.");
    expect(await reports.getByRole('checkbox').count()).toBe(0);
    expect(await page.getByText('it sends where in its code').count()).toBe(0);
    await context.close();
  });

  it('a session without global shortcuts says so instead of showing keys', async () => {
    const sentence = "These shortcuts don't work in this Wayland session: the desktop doesn't offer Purrlocke keys that work from any app.";
    const snap = snapshot({ run: runState({ hotkeyError: 'Taken.' }), tab: 'settings' });
    const { context, page } = await openSettings(snap);
    await page.locator('#settings-nav-shortcuts').click();
    expect(await page.locator('kbd.settings-key').allTextContents()).toEqual(['Shift+Ctrl+Alt+P', 'Shift+Ctrl+Alt+N']);
    await page.evaluate((run) => (window as any).__shell.emit('run-state-changed', run), runState({ shortcutsUnavailable: sentence }));
    await settle(page);
    await screenshot(page, 'settings-shortcuts-unavailable');
    // The page's own line says it, in place of keys that work from any app.
    expect(await page.locator('.settings-page__head .ase-note').textContent()).toBe(sentence);
    expect(await page.getByText('Keys that work from any app, even while Purrlocke is in the background.').count()).toBe(0);
    expect(await page.locator('kbd.settings-key').count()).toBe(0);
    expect(await page.locator('.settings-row__error').count()).toBe(0);
    // The switches show as off here, greyed; their stored values wait for a session that has shortcuts.
    expect(await page.locator('.settings-row__off').allTextContents()).toEqual(['Off in this session', 'Off in this session']);
    for (const name of ['Hide or show pets', 'Open Quick capture']) {
      expect(await page.getByRole('checkbox', { name }).isChecked()).toBe(false);
      expect(await page.getByRole('checkbox', { name }).isDisabled()).toBe(true);
    }
    await context.close();
  });

  it('the Codex page names the folder and offers to show hidden pets', async () => {
    const cases: [string | null, string[], string | null][] = [
      [null, [], null],
      ['/home/me/.codex/pets', ['c_a'], 'Show 1 hidden Codex pet'],
      ['/home/me/.codex/pets', ['c_a', 'c_b'], 'Show 2 hidden Codex pets'],
    ];
    for (const [codexDir, hiddenCodex, button] of cases) {
      const { context, page } = await openSettings(snapshot({ codexDir, settings: { ...defaultSettings(), hiddenCodex } }));
      await page.locator('#settings-nav-codex').click();
      expect(await page.locator('.settings-folder__path').textContent()).toBe(codexDir ?? '~/.codex/pets');
      const hiddenRow = page.locator('.settings-row__label', { hasText: 'Hidden' });
      expect(await hiddenRow.count()).toBe(button ? 1 : 0);
      if (button) expect(await page.getByRole('button', { name: button }).count()).toBe(1);
      await context.close();
    }
  });
});

describe('the tab bar editor', () => {
  it('disables the last visible eye and Reset on the default layout', async () => {
    const { context, page } = await openSettings(snapshot({ settingsPage: undefined } as never), {}, {});
    await page.locator('#settings-nav-tabs').click();
    const reset = page.getByRole('button', { name: 'Reset to Default' });
    expect(await reset.isDisabled()).toBe(true);
    const order = ['Pets', 'Gallery', 'Today', 'Notes', 'Stats', 'Quest', 'System'];
    for (const label of order.slice(1)) await page.getByRole('checkbox', { name: `Show ${label} in the tab bar` }).click();
    const last = page.getByRole('checkbox', { name: 'Show Pets in the tab bar' });
    expect(await last.isDisabled()).toBe(true);
    expect(await page.locator('[data-tab="pets"] .settings-tabs__eye').getAttribute('title')).toBe('One tab always stays in the tab bar');
    expect(await reset.isDisabled()).toBe(false);
    expect((await writes(page)).at(-1)).toMatchObject({ tabOrder: [], hiddenTabs: ['gallery', 'today', 'notes', 'stats', 'quest', 'system'] });
    await settle(page);
    await screenshot(page, 'tab-editor-one-left');
    await reset.click();
    expect((await writes(page)).at(-1)).toMatchObject({ tabOrder: [], hiddenTabs: [] });
    await context.close();
  });

  it('moves rows with the buttons, Alt+arrows and a drag, keeping the focus on its control', async () => {
    const { context, page } = await openSettings(snapshot());
    await page.locator('#settings-nav-tabs').click();
    const rows = () => page.locator('.settings-tabs__row').evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.tab));
    await page.getByRole('button', { name: 'Move Pets down' }).click();
    expect(await rows()).toEqual(['gallery', 'pets', 'today', 'notes', 'stats', 'quest', 'system']);
    await page.keyboard.press('Alt+ArrowUp');
    await settle(page);
    expect(await rows()).toEqual(['pets', 'gallery', 'today', 'notes', 'stats', 'quest', 'system']);
    // At the top the up button is disabled, so the focus passes to the down button.
    expect(await page.evaluate(() => (document.activeElement as HTMLElement)?.getAttribute('aria-label'))).toBe('Move Pets down');
    expect((await writes(page)).at(-1)?.tabOrder).toEqual([]);

    const first = page.locator('[data-tab="pets"] .settings-tabs__name');
    const box = (await first.boundingBox())!;
    const pitch = await page.locator('.settings-tabs__row').evaluateAll((els) => els[1].getBoundingClientRect().top - els[0].getBoundingClientRect().top);
    await page.mouse.move(box.x + 5, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 5, box.y + box.height / 2 + pitch * 2.6, { steps: 5 });
    await settle(page);
    await screenshot(page, 'tab-editor-dragging');
    await page.mouse.up();
    await settle(page);
    expect(await rows()).toEqual(['gallery', 'today', 'notes', 'pets', 'stats', 'quest', 'system']);
    await context.close();
  });
});

describe('the About page', () => {
  const states: [string, Record<string, unknown>, string][] = [
    ['idle', { state: 'idle' }, 'Check for Updates'],
    ['checking', { state: 'checking' }, 'Checking for updates…'],
    ['up-to-date', { state: 'upToDate', checkedAt: 1749582000 }, 'Purrlocke is up to date. Check again'],
    ['downloading', { state: 'downloading', version: '0.2.0', percent: 42 }, 'Downloading Purrlocke 0.2.0… 42%'],
    ['downloading-unknown', { state: 'downloading', version: '0.2.0', percent: null }, 'Downloading Purrlocke 0.2.0…'],
    ['ready', { state: 'ready', version: '0.2.0', notes: 'Pets can nap.\nFaster start.' }, 'Purrlocke 0.2.0 is ready. Restart to Update'],
    ['installing', { state: 'installing', version: '0.2.0' }, 'Installing Purrlocke 0.2.0…'],
    ['failed', { state: 'failed', error: 'The update server could not be reached.', checkedAt: 1 }, 'The update server could not be reached. Try again'],
    ['unknown', { state: 'sideways' }, 'Check for Updates'],
    ['package-manager', { state: 'available', version: '0.2.0', notes: null }, "Purrlocke 0.2.0 is available. Update it with your system's package manager. Check again"],
    ['flatpak', { state: 'external', source: 'flatpak' }, 'Purrlocke gets its updates from Flatpak, where you installed it.'],
    ['snap', { state: 'external', source: 'snap' }, 'Purrlocke gets its updates from Snap, where you installed it.'],
    ['no-key', { state: 'disabled' }, "This build of Purrlocke doesn't update itself."],
  ];
  it.each(states)('shows the update state %s', async (name, update, line) => {
    for (const theme of ['light', 'dark'] as const) {
      const snap = snapshot({ tab: 'about', update: update as ManagerSnapshot['update'], settings: { ...defaultSettings(), theme } });
      const { context, page } = await openSettings(snap);
      await page.evaluate(() => document.fonts.ready);
      await settle(page);
      await screenshot(page, `about-${name}-${theme}`);
      expect((await page.locator('.about__update').textContent())?.replace(/\s+/g, ' ').trim()).toBe(line);
      expect(await page.locator('.about p.muted').textContent()).toBe('Version 0.1.0');
      const notes = page.locator('.about__notes');
      if (name === 'ready') expect(await notes.evaluate((e) => (e as HTMLElement).innerText)).toBe('Pets can nap.\nFaster start.');
      else expect(await notes.count()).toBe(0);
      await context.close();
    }
  });

  it('a build without an update key shows one plain sentence and no update item', async () => {
    const snap = snapshot({ tab: 'about', update: { state: 'disabled' } });
    const { context, page } = await openSettings(snap);
    await settle(page);
    expect(await page.locator('.about__update').textContent()).toBe("This build of Purrlocke doesn't update itself.");
    expect(await page.locator('.about__update button').count()).toBe(0);
    // The status bar: no update item between the spacer and the other chips.
    expect(await page.locator('.statusbar').textContent()).not.toMatch(/update/i);
    expect(await page.locator('body').textContent()).not.toMatch(/signature/i);
    await context.close();
  });

  it('checks for updates, and toasts a failed install', async () => {
    const snap = snapshot({ tab: 'about', update: { state: 'ready', version: '0.2.0', notes: '' } });
    const { context, page } = await openSettings(snap, { errors: { update_install: 'No update is waiting.' } });
    await page.getByRole('button', { name: 'Restart to Update', exact: true }).click();
    await page.waitForSelector('.toast--error');
    expect(await page.locator('.toast--error').textContent()).toBe('No update is waiting.');
    await page.evaluate(() => (window as any).__shell.emit('update-changed', { state: 'idle' }));
    await page.getByRole('button', { name: 'Check for Updates' }).click();
    expect((await shellLog(page)).some((e) => e.name === 'update_check')).toBe(true);
    await context.close();
  });
});

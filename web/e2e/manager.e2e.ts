import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { defaultSettings, pet, report, runState, snapshot } from '../manager/fixtures';
import type { ManagerSnapshot } from '../manager/types';
import { emit, launch, openPage, screenshot, shellLog, type ShellConfig, useBrowser } from './harness';

const session = useBrowser();

// 2025-06-10 21:00 in Berlin, so the Do Not Disturb texts are fixed.
const evening = new Date('2025-06-10T19:00:00Z');
const eveningSeconds = evening.getTime() / 1000;
const nextFourAm = new Date('2025-06-11T02:00:00Z').getTime() / 1000;

function shell(snap: ManagerSnapshot = snapshot(), extra: Partial<ShellConfig> = {}): ShellConfig {
  return {
    answers: { get_snapshot: snap, take_imports: [], manager_ready: null, rescan: null, update_settings: null, app_action: null },
    ...extra,
  };
}

async function open(config: ShellConfig, options: Parameters<typeof openPage>[3] = {}) {
  const { context, page } = await openPage(session.browser, session.server.url, config, { time: evening, ...options });
  await page.waitForSelector('.app-body .tab-pending, .app-body > *');
  return { context, page };
}

const darkSnapshot = () => snapshot({ settings: { ...defaultSettings(), theme: 'dark' } });

async function settle(page: Page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

describe('the manager window', () => {
  it.each([
    ['light', snapshot(), 'light'],
    ['dark', darkSnapshot(), 'light'],
    ['system-dark', snapshot(), 'dark'],
  ] as const)('draws the frame with three pets (%s)', async (name, snap, scheme) => {
    const { context, page } = await open(shell(snap), { colorScheme: scheme });
    await settle(page);
    await screenshot(page, `manager-${name}`);
    const tabs = await page.locator('.ase-tabs .ase-tab').allTextContents();
    expect(tabs).toEqual(['Pets', 'Gallery', 'Today', 'Notes', 'Stats', 'Quest', 'System', 'Settings', 'About']);
    expect(await page.locator('.statusbar').textContent()).toContain('1 on desktop ▾');
    const face = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(face).toBe(name === 'light' ? 'rgb(211, 203, 190)' : 'rgb(44, 44, 48)');
    expect(await page.evaluate(() => document.fonts.check('14px "Purrlocke Pixel"'))).toBe(true);
    expect((page as unknown as { problems: string[] }).problems).toEqual([]);
    await context.close();
  });

  it('listens before asking for the snapshot and calls manager_ready after it', async () => {
    const { context, page } = await open(shell());
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'manager_ready'));
    const log = await shellLog(page);
    const names = log.map((e) => `${e.kind} ${e.name}`);
    const snapshotAt = names.indexOf('call get_snapshot');
    expect(names.slice(0, snapshotAt)).toEqual([
      'listen library-changed',
      'listen instances-changed',
      'listen settings-changed',
      'listen care-changed',
      'listen run-state-changed',
      'listen update-changed',
      'listen warning',
      'listen import-pending',
      'listen open-tab',
    ]);
    const ready = log.find((e) => e.name === 'manager_ready')!;
    expect(names.indexOf('call manager_ready')).toBeGreaterThan(snapshotAt);
    expect(ready.at - log[snapshotAt].at).toBeGreaterThanOrEqual(29);
    await context.close();
  });

  it('shows why the snapshot failed, still shows the window, and loads on the next focus', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, shell(snapshot(), { errors: { get_snapshot: 'Purrlocke could not read its state.' } }));
    await page.waitForSelector('.app-load-error');
    expect(await page.locator('.app-load-error').textContent()).toBe('Purrlocke could not read its state.');
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'manager_ready'));
    await page.evaluate(() => (window as any).__shell.answer('get_snapshot', (window as any).__shell.log && null));
    await page.evaluate((snap) => (window as any).__shell.answer('get_snapshot', snap), snapshot());
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.pets-tab');
    expect(await page.locator('.app-load-error').count()).toBe(0);
    await context.close();
  });

  it('Ctrl+Q quits, Ctrl+Shift+Q does not, Ctrl+W closes the window and Ctrl+, opens Settings', async () => {
    const { context, page } = await open(shell());
    await page.keyboard.press('Control+Shift+KeyQ');
    await page.keyboard.press('Control+KeyQ');
    await page.keyboard.press('Control+KeyW');
    await page.keyboard.press('Control+Comma');
    await settle(page);
    const log = await shellLog(page);
    const calls = log.filter((e) => e.kind === 'call').map((e) => [e.name, e.args]);
    expect(calls.filter(([n]) => n === 'app_action')).toEqual([['app_action', { action: 'quit' }]]);
    // The window answered these keys itself until the page said it does.
    const taken = log.filter((e) => e.kind === 'keys');
    expect(taken).toHaveLength(1);
    expect(taken[0].at).toBeLessThan(log.find((e) => e.name === 'app_action')!.at);
    expect(calls.some(([n]) => n === 'window:close')).toBe(true);
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Settings');
    await context.close();
  });

  it('follows the theme setting and the system scheme', async () => {
    const { context, page } = await open(shell(), { colorScheme: 'dark' });
    const attr = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    const face = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await attr()).toBeNull();
    expect(await face()).toBe('rgb(44, 44, 48)');
    await emit(page, 'settings-changed', { ...defaultSettings(), theme: 'light' });
    await settle(page);
    expect(await attr()).toBe('light');
    expect(await face()).toBe('rgb(211, 203, 190)');
    await emit(page, 'settings-changed', { ...defaultSettings(), theme: 'dark' });
    await settle(page);
    expect(await attr()).toBe('dark');
    await context.close();
  });

  it('renders outside text as text, never as markup', async () => {
    const markup = '<img src=x onerror="window.__owned=1"><b>bold</b>';
    const { context, page } = await open(shell(snapshot({ notices: [markup], pets: [pet('l_x', markup)] })));
    await page.waitForSelector('.dialog');
    expect(await page.locator('.dialog__body p').textContent()).toBe(markup);
    await emit(page, 'warning', markup);
    await page.waitForSelector('.toast');
    expect(await page.locator('.toast').textContent()).toBe(markup);
    expect(await page.evaluate(() => (window as any).__owned)).toBeUndefined();
    expect(await page.locator('.dialog b, .toast b').count()).toBe(0);
    await context.close();
  });
});

describe('the tab menu', () => {
  it('hides the current tab and moves to the next one, then keeps a hidden tab that is opened', async () => {
    const { context, page } = await open(shell(snapshot({ tab: 'notes' }), { menuChoices: ['hide'] }));
    await page.locator('.ase-tab', { hasText: 'Notes' }).click({ button: 'right' });
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'update_settings'));
    const update = (await shellLog(page)).find((e) => e.name === 'update_settings')!;
    expect(update.args).toMatchObject({ settings: { tabOrder: [], hiddenTabs: ['notes'] } });
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Stats');
    expect(await page.locator('.ase-tab').allTextContents()).not.toContain('Notes');

    await emit(page, 'open-tab', 'notes');
    await settle(page);
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Notes');
    await page.locator('.ase-tab', { hasText: 'Notes' }).click({ button: 'right' });
    const menus = await page.evaluate(() => (window as any).__shell.menus);
    expect(menus.at(-1)[0]).toEqual({ id: 'keep', text: 'Keep Notes in the Tab Bar' });
    await context.close();
  });

  it('a refused settings write shows its sentence and restores the tab bar', async () => {
    const { context, page } = await open(shell(snapshot(), { menuChoices: ['hide'], errors: { update_settings: 'update_settings is not available yet' } }));
    await page.locator('.ase-tab', { hasText: 'Quest' }).click({ button: 'right' });
    await page.waitForSelector('.toast--error');
    expect(await page.locator('.toast--error').textContent()).toBe('update_settings is not available yet');
    expect(await page.locator('.ase-tab').allTextContents()).toContain('Quest');
    await context.close();
  });
});

describe('notices and toasts', () => {
  it.each(['light', 'dark'] as const)('shows the notices dialog (%s)', async (theme) => {
    const notices = [
      'settings.json could not be read. Purrlocke used the copy from the last launch.',
      'care.json was damaged. Purrlocke started fresh and kept it as care.unreadable-1749582000.json.',
    ];
    const snap = snapshot({ notices, settings: { ...defaultSettings(), theme } });
    const { context, page } = await open(shell(snap, { answers: { ...shell().answers, get_snapshot: snap, dismiss_notices: null } }));
    await page.waitForSelector('[role="alertdialog"]');
    await settle(page);
    await screenshot(page, `notices-${theme}`);
    expect(await page.locator('.dialog__body p').allTextContents()).toEqual(notices);
    await page.locator('.dialog__buttons .ase-btn', { hasText: 'Show Files' }).click();
    expect(await page.locator('[role="alertdialog"]').count()).toBe(1);
    await page.locator('.dialog__buttons .ase-btn--primary').click();
    expect(await page.locator('[role="alertdialog"]').count()).toBe(0);
    const names = (await shellLog(page)).map((e) => [e.name, e.args]);
    expect(names).toContainEqual(['open_external', { target: 'data-folder' }]);
    expect(names).toContainEqual(['dismiss_notices', {}]);
    await context.close();
  });

  it.each(['light', 'dark'] as const)('stacks toasts, newest nearest the status bar (%s)', async (theme) => {
    const snap = snapshot({ settings: { ...defaultSettings(), theme } });
    const { context, page } = await open(
      shell(snap, {
        answers: {
          ...shell().answers,
          get_snapshot: snap,
          take_imports: [report({ imported: ['l_mochi'], errors: [{ path: 'C:\\Downloads\\broken.zip', message: 'That zip holds no pet.json.' }] })],
        },
      }),
    );
    await emit(page, 'warning', 'Lots of pets are out. Purrlocke may slow down.');
    await page.waitForFunction(() => document.querySelectorAll('.toast').length === 3);
    await settle(page);
    await screenshot(page, `toasts-${theme}`);
    const texts = await page.locator('.toast').allTextContents();
    expect(texts).toEqual(['Imported Mochi', 'broken.zip: That zip holds no pet.json.', 'Lots of pets are out. Purrlocke may slow down.']);
    const tops = await page.locator('.toast').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().top));
    expect(tops[0]).toBeLessThan(tops[1]);
    expect(tops[1]).toBeLessThan(tops[2]);
    await page.locator('.toast').first().click();
    expect(await page.locator('.toast').count()).toBe(2);
    // A warning is a failure the user did not see happen: it shows as the
    // import's error does, red and for as long.
    await page.clock.runFor(3500);
    expect(await page.locator('.toast').allTextContents()).toEqual(['broken.zip: That zip holds no pet.json.', 'Lots of pets are out. Purrlocke may slow down.']);
    expect(await page.locator('.toast.toast--error').count()).toBe(2);
    await page.clock.runFor(4500);
    expect(await page.locator('.toast').count()).toBe(0);
    await context.close();
  });
});

describe('the status bar', () => {
  const out = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `0000000${i}`, petKey: 'l_biscuit', scale: 0.5, stay: false, lane: 'bottom' as const }));
  it.each([
    ['none-out', { instances: [] }, '0 on desktop ▾'],
    ['paused', { instances: out(2), run: runState({ paused: true }) }, '2 on desktop · paused ▾'],
    ['hidden-saving', { instances: out(3), run: runState({ paused: true, hidden: true, saver: true }) }, '3 on desktop · hidden · saving power ▾'],
    ['dnd-tomorrow', { run: runState({ dndUntil: nextFourAm }) }, 'Do Not Disturb until tomorrow'],
    ['dnd-hour', { run: runState({ dndUntil: eveningSeconds + 3600 }) }, 'Do Not Disturb until 10:00 PM'],
    ['in-call', { run: runState({ inCall: true }) }, 'Quiet · in a call'],
    ['update-ready', { update: { state: 'ready', version: '0.2.0', notes: '' } }, 'Restart to update'],
    ['installing', { update: { state: 'installing', version: '0.2.0' } }, 'Installing update…'],
  ] as const)('shows the chips: %s', async (name, extra, text) => {
    for (const theme of ['light', 'dark'] as const) {
      const snap = snapshot({ ...(extra as Partial<ManagerSnapshot>), settings: { ...defaultSettings(), theme } });
      const { context, page } = await open(shell(snap));
      await settle(page);
      await screenshot(page, `statusbar-${name}-${theme}`, '.statusbar');
      expect(await page.locator('.statusbar').textContent()).toContain(text);
      await context.close();
    }
  });

  it('the pets menu reflects the run state and sends the chosen action', async () => {
    const snap = snapshot({ instances: [], run: runState({ paused: true, hotkeyError: 'Taken.' }) });
    const { context, page } = await open(shell(snap, { menuChoices: ['dnd-tomorrow'] }));
    await page.locator('.statusbar__gold', { hasText: 'on desktop' }).click();
    await page.waitForFunction(() => (window as any).__shell.log.some((e: { name: string }) => e.name === 'app_action'));
    const [menu] = await page.evaluate(() => (window as any).__shell.menus);
    expect(menu).toEqual([
      { kind: 'check', id: 'pause', text: 'Pause wandering', checked: true },
      { kind: 'check', id: 'hide', text: 'Hide pets', checked: false },
      { id: 'home', text: 'Send all home', enabled: false },
      {
        kind: 'submenu',
        id: 'dnd',
        text: 'Do Not Disturb',
        items: [
          { kind: 'check', id: 'dnd-1h', text: 'For 1 hour', checked: false },
          { kind: 'check', id: 'dnd-tomorrow', text: 'Until tomorrow', checked: false },
          { kind: 'check', id: 'dnd-off', text: 'Off', checked: true },
        ],
      },
      { kind: 'separator' },
      { id: 'quit', text: 'Quit Purrlocke', accelerator: 'Ctrl+Q' },
    ]);
    expect((await shellLog(page)).find((e) => e.name === 'app_action')!.args).toEqual({ action: 'dnd-tomorrow' });
    await context.close();
  });

  it('imports through the dialog and toasts a failure of the whole call', async () => {
    const snap = snapshot();
    const { context, page } = await open(
      shell(snap, { answers: { ...shell().answers, import_dialog: report({ imported: ['l_mochi'] }) }, menuChoices: ['codex'] }),
    );
    await page.locator('.statusbar .ase-link', { hasText: 'Get more pets' }).click();
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Gallery');
    expect(await page.locator('.statusbar .ase-link').count()).toBe(0);
    await page.locator('.ase-dropdown__main').click();
    await page.waitForSelector('.toast');
    expect(await page.locator('.toast').textContent()).toBe('Imported Mochi');
    expect(await page.locator('.ase-tab.is-active').textContent()).toBe('Pets');
    await page.locator('.ase-dropdown__arrow').click();
    await page.waitForSelector('.toast--error');
    expect(await page.locator('.toast--error').textContent()).toBe('open_external is not available yet');
    expect((await shellLog(page)).find((e) => e.name === 'import_dialog')!.args).toEqual({ folder: false });
    await context.close();
  });
});

describe('the pixel faces', () => {
  it('draw every character they cover, and fall back for the rest', async () => {
    const { context, page } = await open(shell());
    const ascii = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');
    const latin = Array.from({ length: 96 }, (_, i) => String.fromCharCode(0xa0 + i)).join('');
    await page.evaluate(
      ([a, l]) => {
        const box = document.createElement('div');
        box.id = 'specimen';
        box.style.cssText = 'position:fixed;inset:40px 8px auto 8px;padding:8px;background:var(--c-window_face);z-index:50;word-break:break-all';
        for (const [cls, text] of [
          ['', a],
          ['', l],
          ['', 'Ünïcödé mixed with Ελληνικά and 中文 in one line'],
          ['ase-mini', a],
          ['ase-mini', l],
        ]) {
          const p = document.createElement('p');
          if (cls) p.className = cls;
          p.textContent = text;
          box.append(p);
        }
        document.body.append(box);
      },
      [ascii, latin],
    );
    await page.evaluate(() => document.fonts.ready);
    await settle(page);
    await screenshot(page, 'font-specimen', '#specimen');
    const loaded = await page.evaluate(() => [document.fonts.check('14px "Purrlocke Pixel"'), document.fonts.check('10px "Purrlocke Mini"')]);
    expect(loaded).toEqual([true, true]);
    await context.close();
  });
});

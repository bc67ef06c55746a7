declare const process: { env: Record<string, string | undefined> };
process.env.TZ = 'America/New_York';

import { describe, expect, it } from 'vitest';
import { setLocaleInfo } from '@shared/locale';
import { platformWords } from '@shared/platform';
import { formatUntil } from '@shared/time';
import { runState } from './fixtures';
import { appActionFor, dndChipView, dndMenuItems, dndMode, petsMenuItems, runChipHint, runChipText } from './status';

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime() / 1000;
setLocaleInfo({ tag: 'en-US', metric: false, fahrenheit: true });

describe('run chip', () => {
  it.each([
    [0, {}, '0 on desktop ▾'],
    [1, {}, '1 on desktop ▾'],
    [3, { paused: true }, '3 on desktop · paused ▾'],
    [2, { paused: true, hidden: true }, '2 on desktop · hidden ▾'],
    [2, { paused: true, hidden: true, saver: true }, '2 on desktop · hidden · saving power ▾'],
    [1, { saver: true }, '1 on desktop · saving power ▾'],
  ])('%s out with %j reads %j', (count, run, text) => expect(runChipText(count, runState(run))).toBe(text));

  it('explains energy saving in its hover text', () => {
    expect(runChipHint(runState({ saver: true }))).toMatch(/^Saving power: pets animate at 30 fps/);
    expect(runChipHint(runState())).toBe('Pause, hide or send home the pets on the desktop');
  });
});

describe('Do Not Disturb modes', () => {
  const evening = local(2025, 6, 10, 21, 0);
  const night = local(2025, 6, 11, 1, 30);
  it.each([
    ['off at 0', 0, evening, 'off'],
    ['off when the end has passed', evening - 1, evening, 'off'],
    ['off when the end is now', evening, evening, 'off'],
    ['tomorrow at the next 04:00', local(2025, 6, 11, 4), evening, 'tomorrow'],
    ['1h one minute after that boundary', local(2025, 6, 11, 4, 1), evening, '1h'],
    ['1h an hour ahead', evening + 3600, evening, '1h'],
    ['tomorrow after midnight means 04:00 the same night', local(2025, 6, 11, 4), night, 'tomorrow'],
    ['1h after midnight for the following 04:00', local(2025, 6, 12, 4), night, '1h'],
    ['04:00 exactly: the boundary is the next day', local(2025, 6, 12, 4), local(2025, 6, 11, 4), 'tomorrow'],
  ])('%s', (_name, dndUntil, now, mode) => expect(dndMode(dndUntil, now)).toBe(mode));

  it('ticks exactly the current mode', () => {
    const checked = (dndUntil: number) =>
      dndMenuItems(runState({ dndUntil }), evening)
        .filter((i) => 'checked' in i && i.checked)
        .map((i) => (i as { id: string }).id);
    expect(checked(0)).toEqual(['dnd-off']);
    expect(checked(local(2025, 6, 11, 4))).toEqual(['dnd-tomorrow']);
    expect(checked(evening + 3600)).toEqual(['dnd-1h']);
  });
});

describe('Do Not Disturb chip', () => {
  const night = local(2025, 6, 11, 1, 30);
  it.each([
    ['until tomorrow after midnight', { dndUntil: local(2025, 6, 11, 4) }, true, night, { icon: 'moon', text: 'Do Not Disturb until tomorrow' }],
    ['until a clock time', { dndUntil: night + 3600 }, true, night, { icon: 'moon', text: 'Do Not Disturb until 2:30 AM' }],
    ['quiet in a call', { inCall: true }, true, night, { icon: 'bell', text: 'Quiet · in a call' }],
    ['nothing in a call when calls are not quiet', { dndUntil: night - 10, inCall: true }, false, night, null],
    ['nothing at all', {}, true, night, null],
  ])('%s', (_name, run, quietCalls, clock, view) => {
    expect(dndChipView(runState(run), { quietCalls }, clock, formatUntil)).toEqual(view);
  });
});

describe('pets menu', () => {
  const opts = { mac: false, hideAccelerator: 'Control+Alt+Shift+P' };
  const byId = (items: ReturnType<typeof petsMenuItems>) => Object.fromEntries(items.filter((i) => 'id' in i).map((i) => [(i as { id: string }).id, i]));

  it('disables "Send all home" with no pet out and ticks the run flags', () => {
    const items = byId(petsMenuItems(runState({ paused: true }), { hideHotkey: true }, 0, 0, opts));
    expect(items.home).toMatchObject({ enabled: false });
    expect(items.pause).toMatchObject({ checked: true });
    // Written as Settings and the tray's menu write it: in the toolkit's order.
    expect(items.hide).toMatchObject({ checked: false, accelerator: 'Shift+Ctrl+Alt+P' });
    expect(items.hide).toMatchObject({ accelerator: platformWords('linux').hideHotkeyText });
    expect(items.quit).toMatchObject({ text: 'Quit Purrlocke', accelerator: 'Ctrl+Q' });
  });

  it.each([
    ['the hotkey failed to register', { hotkeyError: 'Taken by another app.' }, true],
    ['the session offers no global shortcuts', { shortcutsUnavailable: "These shortcuts don't work here." }, true],
    ['the hotkey is switched off', {}, false],
  ])('shows no shortcut on "Hide pets" when %s', (_name, run, hideHotkey) => {
    expect(byId(petsMenuItems(runState(run), { hideHotkey }, 1, 0, opts)).hide).not.toHaveProperty('accelerator');
  });

  it('leaves out Quit on macOS', () => {
    const items = petsMenuItems(runState(), { hideHotkey: true }, 1, 0, { ...opts, mac: true });
    expect(items.map((i) => ('id' in i ? i.id : i.kind))).toEqual(['pause', 'hide', 'home', 'dnd']);
  });

  it.each([
    ['home', 'dismiss-all'],
    ['pause', 'pause'],
    ['dnd-tomorrow', 'dnd-tomorrow'],
    ['dnd', null],
    [null, null],
  ])('choice %j runs the app action %j', (choice, action) => expect(appActionFor(choice)).toBe(action));
});

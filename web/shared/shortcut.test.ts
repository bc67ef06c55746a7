import { describe, expect, it } from 'vitest';
import { shortcutText } from './shortcut';

describe('shortcutText', () => {
  it.each([
    // GTK's menus draw "Shift+Ctrl+Alt+Super+P": the tray's menu and the pages agree.
    ['the hide hotkey in the toolkit order', 'Control+Alt+Shift+P', false, 'Shift+Ctrl+Alt+P'],
    ["the menu toolkit's own text stays as it is", 'Shift+Ctrl+Alt+P', false, 'Shift+Ctrl+Alt+P'],
    ['all four, Super last', 'Super+Alt+Control+Shift+P', false, 'Shift+Ctrl+Alt+Super+P'],
    ['any case, a lower-case key', 'control+shift+n', false, 'Shift+Ctrl+N'],
    ['one modifier', 'Control+Q', false, 'Ctrl+Q'],
    ['CmdOrCtrl is Ctrl here', 'CmdOrCtrl+Shift+X', false, 'Shift+Ctrl+X'],
    ['Super keeps its name', 'Super+Space', false, 'Super+Space'],
    ['the plus key', 'Ctrl++', false, 'Ctrl++'],
    ['a named key stays as written', 'Alt+F4', false, 'Alt+F4'],
    ['no modifiers', 'F5', false, 'F5'],
    ['text that is no combination passes through', 'Hyper+Q', false, 'Hyper+Q'],
    ['on a Mac, symbols in the Mac order', 'Control+Alt+Super+P', true, '⌃⌥⌘P'],
    ['on a Mac CmdOrCtrl is Command, after Shift', 'CmdOrCtrl+Shift+X', true, '⇧⌘X'],
  ])('%s', (_name, accelerator, mac, text) => {
    expect(shortcutText(accelerator, mac)).toBe(text);
  });
});

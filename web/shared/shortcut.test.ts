import { describe, expect, it } from 'vitest';
import { shortcutText } from './shortcut';

describe('shortcutText', () => {
  it.each([
    ['the toolkit name of the hide hotkey', 'Control+Alt+Shift+P', false, 'Ctrl+Alt+Shift+P'],
    ["the menu toolkit's own order comes out in ours", 'Shift+Ctrl+Alt+P', false, 'Ctrl+Alt+Shift+P'],
    ['any case, a lower-case key', 'shift+control+n', false, 'Ctrl+Shift+N'],
    ['one modifier', 'Control+Q', false, 'Ctrl+Q'],
    ['CmdOrCtrl is Ctrl here', 'CmdOrCtrl+Shift+X', false, 'Ctrl+Shift+X'],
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

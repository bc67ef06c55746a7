// @vitest-environment jsdom
// The System tab: when it reads, what it asks for, and what it draws.
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '@shared/bridge';
import { FakeBridge, type CommandAnswer } from '@shared/fake-bridge';
import { addPointerEventProperties } from '@shared/test-dom';
import { defaultSettings } from '../fixtures';
import { initialData } from '../store';
import type { Settings } from '../types';
import { sample } from './fixtures';
import type { SysmonSample } from './types';

addPointerEventProperties();
Object.defineProperty(window.navigator, 'platform', { value: 'Linux x86_64', configurable: true });

let SystemTab: typeof import('./SystemTab').SystemTab;
let overviewLine: typeof import('./SystemTab').overviewLine;
let appStore: typeof import('../app-store').appStore;

beforeAll(async () => {
  ({ SystemTab, overviewLine } = await import('./SystemTab'));
  ({ appStore } = await import('../app-store'));
});

const root = document.createElement('div');
document.body.append(root);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  act(() => render(null, root));
  vi.useRealTimers();
});

function settingsWith(sysmon: Partial<{ enabled: boolean; trayLine: boolean; refreshSecs: number; temperature: string }>): Settings {
  const base = defaultSettings();
  return { ...base, sysmon: { enabled: false, trayLine: false, refreshSecs: 2, temperature: 'system', ...sysmon } };
}

function show(settings: Settings, answer: CommandAnswer) {
  const bridge = new FakeBridge('manager', { sysmon_sample: answer, update_settings: null });
  installBridge(bridge);
  appStore.setState({ ...initialData(), loaded: true, tab: 'system', settings });
  act(() => render(h(SystemTab, null), root));
  return bridge;
}

const page = (id: string) => root.querySelector(`[data-page="${id}"]`) as HTMLElement;
const readings = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === 'sysmon_sample');

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function button(text: string): HTMLElement {
  const found = Array.from(root.querySelectorAll<HTMLElement>('button, [role="tab"], [role="radio"]')).find(
    (b) => b.textContent?.trim() === text,
  );
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

const busy: SysmonSample = sample({
  processes: {
    list: [
      { pid: 7, name: 'editor', cpu: 30, memory: 5_000_000, diskRead: null, diskWrite: 10, gpu: null, netIn: null, netOut: null },
      { pid: 8, name: 'shell', cpu: 0, memory: 1_000, diskRead: null, diskWrite: null, gpu: null, netIn: null, netOut: null },
    ],
    total: 250,
    gpu: false,
    network: false,
  },
  disks: { volumes: [{ name: 'Local Disk (/)', mount: '/', total: 1_000_000, available: 250_000, startup: true }] },
  temps: {
    cpu: { avg: 50, max: 55, count: 2 },
    hottest: { label: 'coretemp Package', celsius: 55 },
    sensors: [
      { label: 'coretemp Package', celsius: 55 },
      { label: 'coretemp Core 0', celsius: 45 },
    ],
  },
  network: { rxRate: 1_500, txRate: 20, rxTotal: 5_000_000, txTotal: 1_000, packetsIn: 3, packetsOut: 1, interface: 'eth0', ipv4: '192.168.1.20' },
  power: { source: 'battery', battery: { percent: 80, state: 'discharging', minutesLeft: 125 } },
});

describe('off', () => {
  it('reads nothing and offers to turn the monitor on', async () => {
    const bridge = show(settingsWith({ enabled: false }), busy);
    await flush(5000);
    expect(readings(bridge)).toHaveLength(0);
    expect(root.textContent).toContain('System monitor');
    expect(root.textContent).toContain('Everything stays on this computer. Nothing is sent anywhere.');
    act(() => button('Turn on').click());
    const sent = bridge.calls.find((c) => c.command === 'update_settings');
    expect((sent?.args.settings as Settings).sysmon).toMatchObject({ enabled: true, refreshSecs: 2 });
  });
});

describe('polling', () => {
  it('retries a null answer after 400 ms, then reads at the chosen rate', async () => {
    let answer: SysmonSample | null = null;
    const bridge = show(settingsWith({ enabled: true, refreshSecs: 5 }), () => answer);
    await flush();
    expect(readings(bridge)).toHaveLength(1);
    expect(root.textContent).toContain('Measuring…');
    await flush(399);
    expect(readings(bridge)).toHaveLength(1);
    await flush(1);
    expect(readings(bridge)).toHaveLength(2);
    answer = busy;
    await flush(400);
    expect(readings(bridge)).toHaveLength(3);
    expect(root.querySelector('.sysmon-overview')?.textContent).toBe(overviewLine(busy));
    await flush(4999);
    expect(readings(bridge)).toHaveLength(3);
    await flush(1);
    expect(readings(bridge)).toHaveLength(4);
  });

  it('never has two readings out and reads again once the slow one is back', async () => {
    let release: (s: SysmonSample) => void = () => {};
    const bridge = show(settingsWith({ enabled: true, refreshSecs: 1 }), () => new Promise<SysmonSample>((r) => (release = r)));
    await flush();
    expect(readings(bridge)).toHaveLength(1);
    // Switching pages changes what is asked for: the cycle restarts, but waits for the reading that is out.
    act(() => appStore.getState().setSettings(settingsWith({ enabled: true, refreshSecs: 2 })));
    await flush(3000);
    expect(readings(bridge)).toHaveLength(1);
    await act(async () => release(busy));
    await flush();
    expect(readings(bridge)).toHaveLength(2);
  });

  it('logs a failed reading and tries again at the normal interval', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bridge = show(settingsWith({ enabled: true, refreshSecs: 2 }), () => new Error('boom'));
    await flush();
    expect(warn).toHaveBeenCalledWith('system reading failed', expect.any(Error));
    await flush(1999);
    expect(readings(bridge)).toHaveLength(1);
    await flush(1);
    expect(readings(bridge)).toHaveLength(2);
    warn.mockRestore();
  });

  it('asks for processes only for pages and dialogs that show them', async () => {
    const bridge = show(settingsWith({ enabled: true, refreshSecs: 1 }), busy);
    await flush();
    expect(readings(bridge)[0].args).toEqual({ processes: true });
    act(() => page('temps').click());
    await flush();
    expect(readings(bridge).at(-1)?.args).toEqual({ processes: false });
  });
});

describe('pages', () => {
  it('lists the pages with values and draws each one without failing on missing figures', async () => {
    show(settingsWith({ enabled: true, temperature: 'fahrenheit' }), busy);
    await flush();
    const tabs = Array.from(root.querySelectorAll('[role="tab"]')).map((t) => t.getAttribute('data-page'));
    expect(tabs).toEqual(['cpu', 'memory', 'disk', 'network', 'temps', 'power']);
    const temps = root.querySelector('[data-page="temps"]')!;
    expect(temps.textContent).toContain('122 °F');
    expect(temps.textContent).toContain('CPU average');
    for (const id of tabs) {
      act(() => page(id!).click());
      expect(root.querySelector('.sysmon-page')).not.toBeNull();
    }
    expect(root.textContent).toContain('On battery, 2 h 5 m left');
    act(() => page('network').click());
    expect(root.textContent).toContain('eth0 · 192.168.1.20');
    act(() => page('cpu').click());
    expect(root.textContent).toContain('0.50  12.3  3.00');
    expect(root.textContent).not.toContain('Apps'); // user time is not measured here
    expect(root.querySelector('.sysmon-procs')?.textContent).toContain('editor');
  });

  it('moves through the list with the arrow keys, wrapping around', async () => {
    show(settingsWith({ enabled: true }), busy);
    await flush();
    const list = root.querySelector('[role="tablist"]')!;
    act(() => {
      list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
    });
    expect(root.querySelector('[aria-selected="true"]')?.getAttribute('data-page')).toBe('power');
    act(() => {
      list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    });
    expect(root.querySelector('[aria-selected="true"]')?.getAttribute('data-page')).toBe('cpu');
  });

  it('opens the processes dialog without a GPU choice on this machine', async () => {
    const bridge = show(settingsWith({ enabled: true }), busy);
    await flush();
    act(() => button('All processes…').click());
    const dialog = root.querySelector('[role="dialog"][aria-label="Processes"]');
    expect(dialog).not.toBeNull();
    const choices = Array.from(dialog!.querySelectorAll('[role="radio"]')).map((r) => r.textContent);
    expect(choices).toEqual(['CPU', 'Memory', 'Disk', 'Network']);
    expect(dialog!.querySelectorAll('tbody tr')).toHaveLength(1); // the shell uses no CPU
    act(() => button('Disk').click());
    expect(dialog!.querySelector('tbody')?.textContent).toContain('editor');
    act(() => button('Network').click());
    expect(dialog!.textContent).toContain("This computer doesn't say which processes use the network.");
    await flush(2000);
    expect(readings(bridge).at(-1)?.args).toEqual({ processes: true });
  });

  it("lists other accounts' processes with CPU and memory, leaves their disk use out, and says so", async () => {
    const everyones = sample({
      ...busy,
      processes: {
        ...busy.processes!,
        list: [
          ...busy.processes!.list,
          // The system's: CPU and memory are public, its reading and writing are not.
          { pid: 1, name: 'systemd', cpu: 2, memory: 9_000_000, diskRead: null, diskWrite: null, gpu: null, netIn: null, netOut: null },
        ],
      },
    });
    show(settingsWith({ enabled: true }), everyones);
    await flush();
    act(() => button('All processes…').click());
    const dialog = root.querySelector('[role="dialog"][aria-label="Processes"]')!;
    const rows = () => Array.from(dialog.querySelectorAll('tbody tr')).map((r) => Array.from(r.children).map((c) => c.textContent));
    const note = () => dialog.querySelector('.sysmon-note')?.textContent;
    expect(rows()).toEqual([
      ['editor', '30%', '4.8 MB', '7'],
      ['systemd', '2%', '8.6 MB', '1'],
    ]);
    expect(note()).toBe("Every process, other users' and the system's included.");
    act(() => button('Memory').click());
    expect(rows().map((r) => r[0])).toEqual(['systemd', 'editor', 'shell']);
    expect(note()).toBe("Every process, other users' and the system's included.");
    act(() => button('Disk').click());
    expect(rows().map((r) => r[0])).toEqual(['editor']);
    expect(note()).toBe("Disk use shows only where the system shares it: other users' and the system's processes need admin rights.");
  });

  it('changes settings from its dialog and turns off', async () => {
    const bridge = show(settingsWith({ enabled: true }), busy);
    await flush();
    act(() => button('Monitor settings').click());
    act(() => button('5 s').click());
    const sent = () => bridge.calls.filter((c) => c.command === 'update_settings').map((c) => (c.args.settings as Settings).sysmon);
    expect(sent().at(-1)).toMatchObject({ refreshSecs: 5, enabled: true });
    act(() => button('Turn off').click());
    expect(sent().at(-1)).toMatchObject({ enabled: false });
    expect(root.querySelector('[aria-label="System monitor settings"]')).toBeNull();
    expect(root.textContent).toContain('Turn on');
  });
});

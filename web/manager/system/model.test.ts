import { describe, expect, it } from 'vitest';
import { sample } from './fixtures';
import {
  appendSample,
  displayedPage,
  emptyHistory,
  headline,
  memorySegments,
  niceCeiling,
  pageEntry,
  pageScale,
  rankProcesses,
  shownPages,
  sparkPath,
} from './model';
import type { ProcessRow } from './types';

describe('history', () => {
  it('keeps the last 60 values and skips missing ones', () => {
    let h = emptyHistory();
    for (let i = 0; i < 65; i++) h = appendSample(h, sample({ cpu: { usage: i } }));
    expect(h.cpu).toHaveLength(60);
    expect(h.cpu[0]).toBe(5);
    expect(h.cpu[59]).toBe(64);
    expect(h.memory).toHaveLength(60);
    expect(h.rx).toEqual([]); // the fixture's rates are null
    h = appendSample(h, sample({ cpu: { usage: null }, memory: { total: 0 } }));
    expect(h.cpu[59]).toBe(64);
    expect(h.memory).toHaveLength(60);
  });

  it('takes the headline temperature in Celsius', () => {
    const s = sample({ temps: { cpu: { avg: 41, max: 42, count: 3 }, hottest: { label: 'x', celsius: 80 } } });
    expect(headline(s.temps)).toEqual({ celsius: 41, words: 'CPU average' });
    expect(appendSample(emptyHistory(), s).temp).toEqual([41]);
  });
});

describe('pages', () => {
  it('lists only pages with something to show', () => {
    expect(shownPages(sample())).toEqual(['cpu', 'memory', 'network']);
    const full = sample({
      gpus: [{ model: 'G', cores: null, usage: 5, renderer: null, tiler: null, memoryInUse: null }],
      disks: { volumes: [{ name: 'Local Disk (/)', mount: '/', total: 100, available: 25, startup: true }] },
      temps: { hottest: { label: 'Computer', celsius: 40 } },
      power: { source: 'ups' },
    });
    expect(shownPages(full)).toEqual(['cpu', 'memory', 'gpu', 'disk', 'network', 'temps', 'power']);
    expect(shownPages(sample({ power: { source: 'ac', lowPowerMode: false } }))).not.toContain('power');
  });

  it('shows the CPU page while the selected one has nothing', () => {
    expect(displayedPage('gpu', sample())).toBe('cpu');
    expect(displayedPage('memory', sample())).toBe('memory');
  });

  it('describes each page in the list', () => {
    const s = sample({
      disks: { volumes: [{ name: 'Data (/data)', mount: '/data', total: 1000, available: 100, startup: false }] },
      power: {
        source: 'battery',
        battery: { percent: 15, state: 'discharging', minutesLeft: 90 },
      },
      temps: { thermal: 'serious' },
    });
    expect(pageEntry('cpu', s, false)).toEqual({ label: 'CPU', value: '12%', detail: 'Load 0.5', level: 'ok' });
    expect(pageEntry('disk', s, false)).toEqual({ label: 'Disk', value: '100 bytes', detail: 'free of 1 KB', level: 'hot' });
    expect(pageEntry('power', s, false)).toEqual({ label: 'Battery', value: '15%', detail: '1 h 30 m left', level: 'warm' });
    expect(pageEntry('temps', s, false)).toEqual({
      label: 'Temperature',
      value: 'Hot: running slower',
      detail: 'Thermal state',
      level: null,
    });
    expect(pageEntry('power', sample({ power: { source: 'ups' } }), false).value).toBe('UPS');
    expect(pageEntry('power', sample({ power: { lowPowerMode: true } }), false).detail).toBe('Power Saver on');
  });
});

describe('charts', () => {
  it.each([
    [0, 1],
    [-5, 1],
    [1, 1],
    [1.5, 2],
    [3, 5],
    [7, 10],
    [10_000, 10_000],
    [10_001, 20_000],
    [0.03, 0.05],
  ])('nice ceiling of %d is %d', (v, ceiling) => {
    expect(niceCeiling(v)).toBeCloseTo(ceiling, 12);
  });

  it('scales an idle disk to 10,000 B/s and temperatures to 20..110', () => {
    const h = { ...emptyHistory(), read: [0, 0], write: [0], temp: [50] };
    expect(pageScale('disk', h)).toEqual({ series: [0, 0], min: 0, max: 10_000 });
    expect(pageScale('network', { ...h, rx: [30_000], tx: [2_000, 5] }).max).toBe(50_000);
    expect(pageScale('temps', h)).toMatchObject({ min: 20, max: 110 });
  });

  it('draws a staircase in 2 px steps ending at the right edge', () => {
    const g = { width: 40, height: 14, length: 20, min: 0, max: 100 };
    // Two values in 2 px slots: 50% -> 6 px up, 100% -> 12 px up.
    expect(sparkPath([50, 100], g, 'area')).toBe('M36 14V8H38V2H40V14Z');
    expect(sparkPath([50, 100], g, 'line')).toBe('M36 7V7H38V1H40');
    expect(sparkPath([], g, 'area')).toBe('');
    // Values outside the range are clamped; only the last `length` are drawn.
    expect(sparkPath(Array(30).fill(500), g, 'area').startsWith('M0 14V2H2')).toBe(true);
    expect(sparkPath([5], { ...g, min: 5, max: 5 }, 'area')).toBe('M38 14V14H40V14Z');
  });
});

describe('processes', () => {
  const row = (pid: number, name: string, cpu: number | null, read: number | null = null, write: number | null = null) =>
    ({ pid, name, cpu, memory: 100, diskRead: read, diskWrite: write, gpu: null, netIn: null, netOut: null }) as ProcessRow;

  it('ranks by value, then name, then pid', () => {
    const list = [row(3, 'b', 5), row(2, 'a', 5), row(1, 'a', 5), row(4, 'z', 9), row(5, 'idle', 0)];
    expect(rankProcesses(list, 'cpu', 5).map((r) => r.pid)).toEqual([4, 1, 2, 3]);
    expect(rankProcesses(list, 'cpu', 2)).toHaveLength(2);
  });

  it('adds disk reads and writes, a null part counting as 0', () => {
    const list = [row(1, 'a', 0), row(2, 'b', 0, null, 10), row(3, 'c', 0, 5, 1)];
    expect(rankProcesses(list, 'disk', 30).map((r) => r.pid)).toEqual([2, 3]);
  });
});

describe('memory segments', () => {
  it('uses one Used segment unless app, wired and compressed are all known', () => {
    const m = sample({ memory: { total: 100, used: 40, app: 10, wired: null } }).memory;
    expect(memorySegments(m).map((s) => [s.label, s.bytes])).toEqual([
      ['Used', 40],
      ['Free', 60],
    ]);
  });

  it('cuts cached files to what is left of the total', () => {
    const m = sample({ memory: { total: 100, used: 0, app: 50, wired: 20, compressed: 10, cached: 90 } }).memory;
    expect(memorySegments(m).map((s) => [s.label, s.bytes])).toEqual([
      ['App', 50],
      ['Wired', 20],
      ['Compressed', 10],
      ['Cached files', 20],
      ['Free', 0],
    ]);
  });
});

// Samples for the System tab's tests: a plain Linux sample with parts laid over.
import type { BatteryStatus, SysmonSample } from './types';

type Part<T> = T extends unknown[] ? T : T extends object ? Partial<T> : T;
type Patch = { [K in Exclude<keyof SysmonSample, 'power'>]?: Part<SysmonSample[K]> } & {
  power?: Partial<Omit<SysmonSample['power'], 'battery'>> & { battery?: Partial<BatteryStatus> | null };
};

export function sample(patch: Patch = {}): SysmonSample {
  const base: SysmonSample = {
    atMs: 1_700_000_000_000,
    overview: {
      chip: 'Test CPU',
      model: null,
      osName: 'Debian GNU/Linux',
      osVersion: '12 (6.1.0)',
      performanceCores: null,
      efficiencyCores: null,
      memoryBytes: 16 * 1024 ** 3,
      uptimeSecs: 3_900,
    },
    cpu: {
      usage: 12.4,
      cores: [
        { usage: 10, kind: 'unknown' },
        { usage: 90, kind: 'unknown' },
      ],
      load: { one: 0.5, five: 12.25, fifteen: 3 },
      user: null,
      system: null,
    },
    memory: {
      total: 1000,
      used: 400,
      swapTotal: 0,
      swapUsed: 0,
      app: null,
      wired: null,
      compressed: null,
      cached: null,
      pressure: null,
    },
    temps: { chip: null, cpu: null, gpu: null, board: null, ssd: null, battery: null, hottest: null, sensors: [], thermal: null },
    gpus: [],
    disks: { volumes: [], readRate: null, writeRate: null, readsPerSec: null, writesPerSec: null, readTotal: null, writeTotal: null },
    network: { rxRate: null, txRate: null, rxTotal: 0, txTotal: 0, packetsIn: null, packetsOut: null, interface: null, ipv4: null },
    power: { source: null, battery: null, lowPowerMode: false, adapterWatts: null },
    processes: null,
  };
  const out: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(patch)) {
    const old = (base as unknown as Record<string, unknown>)[key];
    if (key === 'power' && value && typeof value === 'object' && 'battery' in value && value.battery) {
      const battery = {
        percent: 0, state: 'discharging', minutesLeft: null, cycles: null, health: null, condition: null, celsius: null,
        watts: null, voltage: null, chargeMah: null, fullMah: null, designMah: null, ...(value.battery as object),
      };
      out[key] = { ...(old as object), ...value, battery };
    } else if (value && typeof value === 'object' && !Array.isArray(value) && old && typeof old === 'object') {
      out[key] = { ...(old as object), ...value };
    } else {
      out[key] = value;
    }
  }
  return out as unknown as SysmonSample;
}

// The system sample as the back end sends it (`sysmon_sample`).

export type CoreKind = 'performance' | 'efficiency' | 'unknown';
export type ThermalLevel = 'nominal' | 'fair' | 'serious' | 'critical';
export type PowerSource = 'ac' | 'battery' | 'ups';
export type BatteryState = 'charging' | 'charged' | 'discharging' | 'notCharging';
export type MemoryPressure = 'normal' | 'warning' | 'critical';

export interface TemperatureSummary {
  avg: number | null;
  max: number | null;
  count: number;
}

export interface SensorReading {
  label: string;
  celsius: number | null;
}

export interface VolumeInfo {
  name: string;
  mount: string;
  total: number;
  available: number;
  startup: boolean;
}

export interface GpuActivity {
  model: string | null;
  cores: number | null;
  usage: number | null;
  renderer: number | null;
  tiler: number | null;
  memoryInUse: number | null;
}

export interface BatteryStatus {
  percent: number;
  state: BatteryState;
  minutesLeft: number | null;
  cycles: number | null;
  health: number | null;
  condition: string | null;
  celsius: number | null;
  watts: number | null;
  voltage: number | null;
  chargeMah: number | null;
  fullMah: number | null;
  designMah: number | null;
}

export interface ProcessRow {
  pid: number;
  name: string;
  cpu: number | null;
  memory: number | null;
  diskRead: number | null;
  diskWrite: number | null;
  gpu: number | null;
  netIn: number | null;
  netOut: number | null;
}

export interface ProcessTable {
  list: ProcessRow[];
  total: number;
  gpu: boolean;
  network: boolean;
}

export interface SysmonSample {
  atMs: number;
  overview: {
    chip: string | null;
    model: string | null;
    osName: string | null;
    osVersion: string | null;
    performanceCores: number | null;
    efficiencyCores: number | null;
    memoryBytes: number;
    uptimeSecs: number;
  };
  cpu: {
    usage: number | null;
    cores: { usage: number | null; kind: CoreKind }[];
    load: { one: number | null; five: number | null; fifteen: number | null };
    user: number | null;
    system: number | null;
  };
  memory: {
    total: number;
    used: number;
    swapTotal: number;
    swapUsed: number;
    app: number | null;
    wired: number | null;
    compressed: number | null;
    cached: number | null;
    pressure: MemoryPressure | null;
  };
  temps: {
    chip: TemperatureSummary | null;
    cpu: TemperatureSummary | null;
    gpu: TemperatureSummary | null;
    board: TemperatureSummary | null;
    ssd: number | null;
    battery: number | null;
    hottest: SensorReading | null;
    sensors: SensorReading[];
    thermal: ThermalLevel | null;
  };
  gpus: GpuActivity[];
  disks: {
    volumes: VolumeInfo[];
    readRate: number | null;
    writeRate: number | null;
    readsPerSec: number | null;
    writesPerSec: number | null;
    readTotal: number | null;
    writeTotal: number | null;
  };
  network: {
    rxRate: number | null;
    txRate: number | null;
    rxTotal: number;
    txTotal: number;
    packetsIn: number | null;
    packetsOut: number | null;
    interface: string | null;
    ipv4: string | null;
  };
  power: {
    source: PowerSource | null;
    battery: BatteryStatus | null;
    lowPowerMode: boolean;
    adapterWatts: number | null;
  };
  processes: ProcessTable | null;
}

export type TemperatureUnit = 'system' | 'celsius' | 'fahrenheit';

export interface SysmonConfig {
  enabled: boolean;
  trayLine: boolean;
  refreshSecs: number;
  temperature: TemperatureUnit;
}

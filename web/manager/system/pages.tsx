// The System tab's pages, the busiest-processes section and the processes
// dialog. Each page draws the latest sample and the tab's history.
import type { ComponentChildren } from 'preact';
import { deviceWord } from '@shared/platform';
import { Panel, Segmented, Separator, SettingsDialog } from '../widgets/widgets';
import * as f from './format';
import { icons } from './icons';
import {
  batteryLevel,
  batteryLong,
  formatMetric,
  headline,
  levelColours,
  mainVolume,
  memorySegments,
  memoryShare,
  metricValue,
  niceCeiling,
  pageEntry,
  rankProcesses,
  rateCeiling,
  sourceTexts,
  temperatureLevel,
  thermalTexts,
  usageLevel,
  type Level,
  type PageId,
  type ProcessMetric,
  type SampleHistory,
} from './model';
import { Sparkline } from './Sparkline';
import type { ProcessRow, SysmonSample } from './types';

export interface PageProps {
  sample: SysmonSample;
  history: SampleHistory;
  fahrenheit: boolean;
  refreshSecs: number;
  onProcesses: (metric: ProcessMetric) => void;
}

export const pageIcon = (page: PageId, s: SysmonSample) =>
  page === 'power' ? (s.power.battery ? icons.battery : icons.plug) : page === 'disk' ? icons.disk : icons[page];

// --- building blocks ------------------------------------------------------------

function levelClass(level: Level | null | undefined): string {
  return level ? ` sysmon-level--${level}` : '';
}

function BigValue(props: { value: string; of?: string; level?: Level | null }) {
  return (
    <div class="sysmon-big">
      <span class={`sysmon-big__value${levelClass(props.level)}`}>{props.value}</span>
      {props.of && <span class="sysmon-big__of">{props.of}</span>}
    </div>
  );
}

export function Row(props: { label: string; value: string | null | undefined; title?: string; level?: Level | null }) {
  if (props.value === null || props.value === undefined) return null;
  return (
    <div class="sysmon-row" title={props.title}>
      <span class="sysmon-row__label">{props.label}</span>
      <span class={`sysmon-row__value${levelClass(props.level)}`}>{props.value}</span>
    </div>
  );
}

export function Meter(props: { percent: number; label: string; valueText: string; level?: Level }) {
  const clamped = Math.min(100, Math.max(0, props.percent));
  const level = props.level ?? usageLevel(props.percent);
  return (
    <div
      class="sysmon-meter"
      role="meter"
      aria-label={props.label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(clamped)}
      aria-valuetext={props.valueText}
    >
      <div class="sysmon-meter__fill" style={{ width: `${clamped}%`, background: levelColours[level] }} />
    </div>
  );
}

function Chart(props: {
  series: readonly (readonly number[])[];
  min: number;
  max: number;
  summary: string;
  corner?: string;
  legend?: [string, string];
  note?: string | null;
}) {
  return (
    <div class="sysmon-chart">
      <Sparkline series={props.series} min={props.min} max={props.max} variant="fill" summary={props.summary} label={props.corner} />
      <div class="sysmon-chart__foot">
        {props.legend && (
          <span class="sysmon-legend">
            <span class="sysmon-key sysmon-key--a" />
            {props.legend[0]}
            <span class="sysmon-key sysmon-key--b" />
            {props.legend[1]}
          </span>
        )}
        {props.note && <span class="sysmon-chart__note">{props.note}</span>}
      </div>
    </div>
  );
}

/** "Last {span}: average {avg}, peak {peak}" for a series of at least two values. */
export function oneSeriesNote(values: readonly number[], refreshSecs: number, format: (v: number) => string) {
  if (values.length < 2) return null;
  const avg = values.reduce((a, b) => a + b, 0) / values.length;
  const peak = Math.max(...values);
  return `Last ${f.span(values.length, refreshSecs)}: average ${format(avg)}, peak ${format(peak)}`;
}

function PercentChart(props: { values: readonly number[]; what: string; now: number | null; refreshSecs: number }) {
  return (
    <Chart
      series={[props.values]}
      min={0}
      max={100}
      corner="100%"
      summary={`${props.what} over the last readings, now ${f.percent(props.now)}`}
      note={oneSeriesNote(props.values, props.refreshSecs, (v) => f.percent(v))}
    />
  );
}

function TwoSeriesChart(props: {
  a: readonly number[];
  b: readonly number[];
  labels: [string, string];
  summary: string;
  refreshSecs: number;
}) {
  const max = rateCeiling(props.a, props.b);
  const note =
    props.a.length >= 2 && props.b.length >= 2
      ? `Peak in the last ${f.span(props.a.length, props.refreshSecs)}: ${f.rate(Math.max(...props.a))} ${props.labels[0].toLowerCase()}, ${f.rate(Math.max(...props.b))} ${props.labels[1].toLowerCase()}`
      : null;
  return (
    <Chart series={[props.a, props.b]} min={0} max={max} corner={f.rate(max)} legend={props.labels} summary={props.summary} note={note} />
  );
}

function PageFrame(props: {
  page: PageId;
  sample: SysmonSample;
  fahrenheit: boolean;
  head: ComponentChildren;
  chart?: ComponentChildren;
  details?: ComponentChildren;
  aside?: ComponentChildren;
}) {
  const entry = pageEntry(props.page, props.sample, props.fahrenheit);
  const both = props.details && props.aside;
  return (
    <Panel icon={pageIcon(props.page, props.sample)} title={entry.label} className="sysmon-page">
      <div class="sysmon-page__body">
        <div class="sysmon-page__head">{props.head}</div>
        {props.chart}
        <div class={both ? 'sysmon-columns' : 'sysmon-columns sysmon-columns--single'}>
          {props.details && (
            <section class="sysmon-details">
              <Separator>Details</Separator>
              {props.details}
            </section>
          )}
          {props.aside && <aside class="sysmon-aside">{props.aside}</aside>}
        </div>
      </div>
    </Panel>
  );
}

// --- processes ------------------------------------------------------------------

function emptyText(metric: ProcessMetric, s: SysmonSample): string {
  switch (metric) {
    case 'cpu':
      return 'No process is using the CPU right now.';
    case 'memory':
      return "The processes can't be measured.";
    case 'disk':
      return 'None of the processes that can be measured is reading or writing right now.';
    case 'gpu':
      return s.processes?.gpu
        ? 'Nothing is using the GPU right now.'
        : `This ${deviceWord} doesn't say which processes use the GPU.`;
    case 'network':
      return s.processes?.network
        ? 'Nothing is using the network right now.'
        : `This ${deviceWord} doesn't say which processes use the network.`;
  }
}

export function BusiestProcesses(props: { sample: SysmonSample; metric: ProcessMetric; onOpen: (m: ProcessMetric) => void }) {
  const { sample, metric } = props;
  const table = sample.processes;
  const ranked = table ? rankProcesses(table.list, metric, 5) : [];
  const title = metric === 'disk' ? 'Reading and writing' : metric === 'network' ? 'In and out' : undefined;
  return (
    <div class="sysmon-busiest">
      <Separator>Busiest processes</Separator>
      {!table ? (
        <p class="sysmon-muted">Measuring…</p>
      ) : ranked.length === 0 ? (
        <p class="sysmon-muted">{emptyText(metric, sample)}</p>
      ) : (
        <ol class="sysmon-procs" title={title}>
          {ranked.map((row) => (
            <li key={row.pid}>
              <span class="sysmon-procs__name" title={`${row.name} (${row.pid})`}>
                {row.name}
              </span>
              <span class="sysmon-procs__value">{formatMetric(metricValue(row, metric), metric)}</span>
            </li>
          ))}
        </ol>
      )}
      <button type="button" class="sysmon-link" onClick={() => props.onOpen(metric)}>
        All processes…
      </button>
    </div>
  );
}

const metricLabels: Record<ProcessMetric, string> = { cpu: 'CPU', memory: 'Memory', disk: 'Disk', gpu: 'GPU', network: 'Network' };

type Cell = (row: ProcessRow) => string;
const dialogColumns: Record<ProcessMetric, [string, Cell, string, Cell]> = {
  cpu: ['CPU', (r) => f.percent(r.cpu, 1), 'Memory', (r) => f.memorySize(r.memory)],
  memory: ['Memory', (r) => f.memorySize(r.memory), 'CPU', (r) => f.percent(r.cpu, 1)],
  disk: ['Read', (r) => f.rate(r.diskRead), 'Written', (r) => f.rate(r.diskWrite)],
  gpu: ['GPU', (r) => f.percent(r.gpu, 1), 'CPU', (r) => f.percent(r.cpu, 1)],
  network: ['In', (r) => f.rate(r.netIn), 'Out', (r) => f.rate(r.netOut)],
};

export function offeredMetrics(s: SysmonSample): ProcessMetric[] {
  const gpu = s.gpus.length > 0 || !!s.processes?.gpu;
  return (['cpu', 'memory', 'disk', 'gpu', 'network'] as ProcessMetric[]).filter((m) => m !== 'gpu' || gpu);
}

function totalLine(metric: ProcessMetric, s: SysmonSample): string {
  switch (metric) {
    case 'cpu':
      return `This ${deviceWord}: ${f.percent(s.cpu.usage)} of all cores in use`;
    case 'memory':
      return `This ${deviceWord}: ${f.memorySize(s.memory.used)} used of ${f.memorySize(s.memory.total)}`;
    case 'disk':
      return `This ${deviceWord}: reading ${f.rate(s.disks.readRate)}, writing ${f.rate(s.disks.writeRate)}`;
    case 'gpu':
      return `This ${deviceWord}: ${f.percent(s.gpus[0]?.usage)} busy`;
    case 'network':
      return `This ${deviceWord}: ↓ ${f.rate(s.network.rxRate)} in, ↑ ${f.rate(s.network.txRate)} out`;
  }
}

export function ProcessesDialog(props: {
  sample: SysmonSample;
  metric: ProcessMetric;
  onMetric: (m: ProcessMetric) => void;
  onClose: () => void;
}) {
  const { sample } = props;
  const offered = offeredMetrics(sample);
  const metric = offered.includes(props.metric) ? props.metric : 'cpu';
  const table = sample.processes;
  const ranked = table ? rankProcesses(table.list, metric, 30) : [];
  const [first, firstValue, second, secondValue] = dialogColumns[metric];
  // Linux shows everyone every process's CPU time and memory, but a
  // process's reading and writing only to its own account and to admins.
  const note =
    metric === 'gpu'
      ? "Every process using the GPU, the system's included."
      : metric === 'network'
        ? "Every process with a connection, the system's included."
        : metric === 'disk'
          ? "Disk use shows only where the system shares it: other users' and the system's processes need admin rights."
          : "Every process, other users' and the system's included.";
  return (
    <ProcessesShell onClose={props.onClose}>
      <Segmented
        label="Processes using"
        value={metric}
        options={offered.map((m) => ({ value: m, label: metricLabels[m] }))}
        onChange={props.onMetric}
      />
      <p class="sysmon-muted">{totalLine(metric, sample)}</p>
      {!table ? (
        <p class="sysmon-muted">Measuring…</p>
      ) : ranked.length === 0 ? (
        <p class="sysmon-muted sysmon-centred">{emptyText(metric, sample)}</p>
      ) : (
        <div class="sysmon-table-scroll">
          <table class="sysmon-table">
            <thead>
              <tr>
                <th scope="col">Process</th>
                <th scope="col" class="sysmon-num" aria-sort="descending">
                  {first}
                </th>
                <th scope="col" class="sysmon-num">
                  {second}
                </th>
                <th scope="col" class="sysmon-pid">
                  PID
                </th>
              </tr>
            </thead>
            <tbody>
              {ranked.map((row) => (
                <tr key={row.pid}>
                  <td class="sysmon-table__name" title={row.name}>
                    {row.name}
                  </td>
                  <td class="sysmon-num">{firstValue(row)}</td>
                  <td class="sysmon-num">{secondValue(row)}</td>
                  <td class="sysmon-pid">{row.pid}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <p class="sysmon-muted sysmon-note">{note}</p>
    </ProcessesShell>
  );
}

// The shared dialog frame, titled "Processes".
function ProcessesShell(props: { onClose: () => void; children: ComponentChildren }) {
  return (
    <SettingsDialog title="Processes" className="sysmon-processes" onClose={props.onClose}>
      {props.children}
    </SettingsDialog>
  );
}

// --- the pages --------------------------------------------------------------------

function CoreBars({ sample }: { sample: SysmonSample }) {
  const groups: [string, 'efficiency' | 'performance' | 'unknown'][] = [
    ['Efficiency', 'efficiency'],
    ['Performance', 'performance'],
    ['Cores', 'unknown'],
  ];
  const numbered = sample.cpu.cores.map((c, i) => ({ ...c, n: i + 1 }));
  return (
    <div class="sysmon-cores">
      {groups.map(([heading, kind]) => {
        const cores = numbered.filter((c) => c.kind === kind);
        if (cores.length === 0) return null;
        return (
          <div class="sysmon-cores__group" key={kind} role="group" aria-label={`${heading} cores: ${cores.map((c) => f.percent(c.usage)).join(', ')}`}>
            <div class="sysmon-muted">
              {heading} · {cores.length}
            </div>
            <div class="sysmon-cores__bars">
              {cores.map((c) => {
                const usage = typeof c.usage === 'number' && Number.isFinite(c.usage) ? c.usage : 0;
                const fill = Math.round((Math.min(100, Math.max(0, usage)) / 100) * 16) * 2;
                return (
                  <span class="sysmon-core" key={c.n} title={`Core ${c.n}: ${f.percent(c.usage)}`}>
                    <span class="sysmon-core__fill" style={{ height: `${fill}px`, background: levelColours[usageLevel(usage)] }} />
                  </span>
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function CpuPage(p: PageProps) {
  const s = p.sample;
  const { user, system } = s.cpu;
  const idle = user !== null && system !== null ? Math.max(0, 100 - user - system) : null;
  return (
    <PageFrame
      page="cpu"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={<BigValue value={f.percent(s.cpu.usage)} of="of all cores in use" level={usageLevel(s.cpu.usage)} />}
      chart={<PercentChart values={p.history.cpu} what="CPU use" now={s.cpu.usage} refreshSecs={p.refreshSecs} />}
      details={
        <>
          {s.cpu.cores.length > 0 && <CoreBars sample={s} />}
          <Row label="Apps" value={user === null ? null : f.percent(user, 1)} title="Time the cores spent running apps (user)" />
          <Row label="System" value={system === null ? null : f.percent(system, 1)} title="Time the cores spent running the system itself" />
          <Row label="Idle" value={idle === null ? null : f.percent(idle, 1)} />
          <Row
            label="Load average"
            value={[s.cpu.load.one, s.cpu.load.five, s.cpu.load.fifteen].map(f.load).join('  ')}
            title="Threads ready to run, averaged over the last 1, 5 and 15 minutes"
          />
          <Row
            label="Processes"
            value={s.processes ? f.whole(s.processes.total) : null}
            title="Every process running, the system's included"
          />
          <Row label="Chip" value={s.overview.chip} />
        </>
      }
      aside={<BusiestProcesses sample={s} metric="cpu" onOpen={p.onProcesses} />}
    />
  );
}

function MemoryPage(p: PageProps) {
  const s = p.sample;
  const share = memoryShare(s);
  const segments = memorySegments(s.memory);
  const sum = segments.reduce((a, seg) => a + seg.bytes, 0) || 1;
  const pressure = s.memory.pressure
    ? { normal: ['Normal', 'ok'], warning: ['Elevated', 'warm'], critical: ['Critical', 'hot'] }[s.memory.pressure]
    : null;
  return (
    <PageFrame
      page="memory"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={<BigValue value={f.memorySize(s.memory.used)} of={`used of ${f.memorySize(s.memory.total)}`} level={usageLevel(share)} />}
      chart={<PercentChart values={p.history.memory} what="Memory use" now={share} refreshSecs={p.refreshSecs} />}
      details={
        <>
          <div
            class="sysmon-stack"
            role="img"
            aria-label={`Memory: ${segments.map((seg) => `${seg.label} ${f.memorySize(seg.bytes)}`).join(', ')}`}
          >
            {segments
              .filter((seg) => seg.label !== 'Free')
              .map((seg) => (
                <span key={seg.label} style={{ width: `${(seg.bytes / sum) * 100}%`, background: seg.colour }} />
              ))}
          </div>
          <ul class="sysmon-keys">
            {segments.map((seg) => (
              <li key={seg.label}>
                <span class="sysmon-key" style={{ background: seg.colour }} />
                {seg.label} <span class="sysmon-muted">{f.memorySize(seg.bytes)}</span>
              </li>
            ))}
          </ul>
          <Row
            label="Pressure"
            value={pressure ? pressure[0] : null}
            level={pressure ? (pressure[1] as Level) : null}
            title="How hard macOS is working to make room. Normal is fine even when memory looks full."
          />
          <Row
            label="Swap used"
            value={s.memory.swapTotal > 0 ? `${f.memorySize(s.memory.swapUsed)} of ${f.memorySize(s.memory.swapTotal)}` : 'None'}
          />
        </>
      }
      aside={<BusiestProcesses sample={s} metric="memory" onOpen={p.onProcesses} />}
    />
  );
}

function gpuName(g: SysmonSample['gpus'][number]): string | null {
  const parts = [g.model, g.cores ? `${g.cores} cores` : null].filter((x): x is string => !!x);
  return parts.length ? parts.join(' · ') : null;
}

function GpuPage(p: PageProps) {
  const s = p.sample;
  const first = s.gpus[0];
  return (
    <PageFrame
      page="gpu"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={<BigValue value={f.percent(first?.usage)} of={(first && gpuName(first)) ?? 'busy'} level={usageLevel(first?.usage)} />}
      chart={<PercentChart values={p.history.gpu} what="GPU use" now={first?.usage ?? null} refreshSecs={p.refreshSecs} />}
      details={s.gpus.map((g, i) => (
        <div class="sysmon-block" key={i}>
          {s.gpus.length > 1 && <Row label={gpuName(g) ?? `GPU ${i + 1}`} value={f.percent(g.usage)} />}
          <Row label="Rendering" value={g.renderer === null ? null : f.percent(g.renderer)} title="Drawing pixels" />
          <Row label="Geometry" value={g.tiler === null ? null : f.percent(g.tiler)} title="Working out shapes (the tiler)" />
          <Row label="Memory in use" value={g.memoryInUse === null ? null : f.memorySize(g.memoryInUse)} />
        </div>
      ))}
      aside={<BusiestProcesses sample={s} metric="gpu" onOpen={p.onProcesses} />}
    />
  );
}

function DiskPage(p: PageProps) {
  const s = p.sample;
  const d = s.disks;
  const main = mainVolume(s);
  const perSec = (v: number | null) => (v === null ? null : `${f.whole(v)}/s`);
  return (
    <PageFrame
      page="disk"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={
        main ? (
          <BigValue value={f.diskSize(main.available)} of={`free of ${f.diskSize(main.total)} on ${main.name}`} />
        ) : (
          <BigValue value={f.DASH} of="no disks found" />
        )
      }
      chart={
        d.readRate !== null && (
          <TwoSeriesChart
            a={p.history.read}
            b={p.history.write}
            labels={['Read', 'Written']}
            summary={`Disk activity over the last readings: ${f.rate(d.readRate)} read, ${f.rate(d.writeRate)} written`}
            refreshSecs={p.refreshSecs}
          />
        )
      }
      details={
        <>
          <Row label="Reading" value={d.readRate === null ? null : f.rate(d.readRate)} />
          <Row label="Writing" value={d.writeRate === null ? null : f.rate(d.writeRate)} />
          <Row label="Reads" value={perSec(d.readsPerSec)} title="Read operations per second" />
          <Row label="Writes" value={perSec(d.writesPerSec)} title="Write operations per second" />
          <Row label="Read since startup" value={d.readTotal === null ? null : f.diskSize(d.readTotal)} />
          <Row label="Written since startup" value={d.writeTotal === null ? null : f.diskSize(d.writeTotal)} />
          {d.volumes.map((v) => {
            const share = v.total > 0 ? ((v.total - v.available) / v.total) * 100 : null;
            return (
              <div
                class="sysmon-volume"
                key={v.mount}
                title={`${v.name}${v.startup ? ' (startup disk)' : ''}: ${f.diskSize(v.available)} free of ${f.diskSize(v.total)}`}
              >
                <div class="sysmon-volume__line">
                  <span class="sysmon-volume__name">{v.name}</span>
                  <span class="sysmon-muted">{f.diskSize(v.available)} free</span>
                </div>
                {share !== null && <Meter percent={share} label={`${v.name} used`} valueText={`${f.percent(share)} used`} />}
              </div>
            );
          })}
        </>
      }
      aside={<BusiestProcesses sample={s} metric="disk" onOpen={p.onProcesses} />}
    />
  );
}

function NetworkPage(p: PageProps) {
  const s = p.sample;
  const n = s.network;
  const perSec = (v: number | null) => (v === null ? null : `${f.whole(v)}/s`);
  return (
    <PageFrame
      page="network"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={
        <div class="sysmon-pair">
          <BigValue value={`↓ ${f.rate(n.rxRate)}`} of="in" />
          <BigValue value={`↑ ${f.rate(n.txRate)}`} of="out" />
        </div>
      }
      chart={
        <TwoSeriesChart
          a={p.history.rx}
          b={p.history.tx}
          labels={['In', 'Out']}
          summary={`Network over the last readings: ${f.rate(n.rxRate)} in, ${f.rate(n.txRate)} out`}
          refreshSecs={p.refreshSecs}
        />
      }
      details={
        <>
          <Row
            label="Connection"
            value={n.interface ? [n.interface, n.ipv4].filter(Boolean).join(' · ') : null}
            title="The busiest connected interface, and its address on your local network"
          />
          <Row label="Packets in" value={perSec(n.packetsIn)} />
          <Row label="Packets out" value={perSec(n.packetsOut)} />
          <Row label="Received since startup" value={f.diskSize(n.rxTotal)} />
          <Row label="Sent since startup" value={f.diskSize(n.txTotal)} />
        </>
      }
      aside={<BusiestProcesses sample={s} metric="network" onOpen={p.onProcesses} />}
    />
  );
}

function TempsPage(p: PageProps) {
  const s = p.sample;
  const t = s.temps;
  const h = headline(t);
  const temp = (c: number | null | undefined) => f.temperature(c, p.fahrenheit);
  const group = (g: typeof t.chip) => (g ? `${temp(g.avg)} · max ${temp(g.max)}` : null);
  const thermal = t.thermal ? thermalTexts[t.thermal] : null;
  return (
    <PageFrame
      page="temps"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={
        h ? (
          <BigValue value={temp(h.celsius)} of={h.words.toLowerCase()} level={temperatureLevel(h.celsius)} />
        ) : (
          <p class="sysmon-muted">This {deviceWord} doesn't share its temperature sensors.</p>
        )
      }
      chart={
        h && (
          <Chart
            series={[p.history.temp]}
            min={20}
            max={110}
            summary={`${h.words} over the last readings, now ${temp(h.celsius)}`}
            note={oneSeriesNote(p.history.temp, p.refreshSecs, temp)}
          />
        )
      }
      details={
        <>
          <Row
            label="Thermal state"
            value={thermal?.text ?? null}
            level={thermal?.level}
            title="How hard macOS is working to keep the Mac cool"
          />
          <Row label="Chip" value={group(t.chip)} />
          <Row label="CPU" value={group(t.cpu)} />
          <Row label="GPU" value={group(t.gpu)} />
          <Row label="Around the chip" value={group(t.board)} />
          <Row label="SSD" value={t.ssd === null ? null : temp(t.ssd)} />
          <Row label="Battery" value={t.battery === null ? null : temp(t.battery)} />
          <Row
            label="Hottest sensor"
            value={t.hottest ? temp(t.hottest.celsius) : null}
            title={t.hottest?.label}
            level={t.hottest ? temperatureLevel(t.hottest.celsius) : null}
          />
        </>
      }
      aside={
        t.sensors.length > 0 && (
          <section class="sysmon-sensors">
            <Separator>All sensors ({t.sensors.length})</Separator>
            <ul class="sysmon-sensors__list">
              {t.sensors.map((r, i) => (
                <li key={i}>
                  <span class="sysmon-muted sysmon-sensors__label" title={r.label}>
                    {r.label}
                  </span>
                  <span>{temp(r.celsius)}</span>
                </li>
              ))}
            </ul>
          </section>
        )
      }
    />
  );
}

function PowerRows({ sample }: { sample: SysmonSample }) {
  const pw = sample.power;
  const b = pw.battery;
  return (
    <>
      {b && <Row label="Power source" value={pw.source ? sourceTexts[pw.source] : null} />}
      {b && (
        <Row
          label={b.state === 'charging' ? 'Charging at' : 'Using'}
          value={b.watts === null ? null : f.watts(b.watts)}
          title="Power going into or out of the battery right now"
        />
      )}
      {b && <Row label="Voltage" value={b.voltage === null ? null : `${b.voltage.toFixed(2)} V`} />}
      <Row label="Power adapter" value={pw.adapterWatts ? `${pw.adapterWatts} W` : null} />
      <Row label="Power Saver" value={pw.lowPowerMode ? 'On' : 'Off'} />
    </>
  );
}

function PowerPage(p: PageProps) {
  const s = p.sample;
  const b = s.power.battery;
  if (!b) {
    return (
      <PageFrame
        page="power"
        sample={s}
        fahrenheit={p.fahrenheit}
        head={<BigValue value={s.power.source ? sourceTexts[s.power.source] : f.DASH} />}
        details={<PowerRows sample={s} />}
      />
    );
  }
  const t = b.minutesLeft !== null && b.minutesLeft > 0 ? f.duration(b.minutesLeft * 60) : null;
  const charging = b.state === 'charging';
  const wattsTop = Math.max(10, niceCeiling(Math.max(0, ...p.history.watts)));
  return (
    <PageFrame
      page="power"
      sample={s}
      fahrenheit={p.fahrenheit}
      head={<BigValue value={f.percent(b.percent)} of={batteryLong(b.state, b.minutesLeft)} level={batteryLevel(b.percent)} />}
      chart={
        <>
          <Meter percent={b.percent} label="Battery charge" valueText={f.percent(b.percent)} level={batteryLevel(b.percent)} />
          {p.history.watts.length > 0 ? (
            <Chart
              series={[p.history.watts]}
              min={0}
              max={wattsTop}
              corner={f.watts(wattsTop)}
              summary={
                charging
                  ? 'Power charging the battery over the last readings'
                  : 'Power drawn from the battery over the last readings'
              }
              note={oneSeriesNote(p.history.watts, p.refreshSecs, f.watts)}
            />
          ) : (
            <Chart
              series={[p.history.battery]}
              min={0}
              max={100}
              corner="100%"
              summary={`Battery charge over the last readings, now ${f.percent(b.percent)}`}
              note={oneSeriesNote(p.history.battery, p.refreshSecs, (v) => f.percent(v))}
            />
          )}
        </>
      }
      details={
        <>
          <Row label={charging ? 'Time to full' : 'Time left'} value={t} />
          <Row
            label="Charge"
            value={b.chargeMah !== null && b.fullMah !== null ? `${f.whole(b.chargeMah)} of ${f.whole(b.fullMah)} mAh` : null}
          />
          <Row label="Condition" value={b.condition} />
          <Row
            label="Maximum capacity"
            value={b.health === null ? null : f.percent(b.health)}
            title="How much charge it holds compared with when it was new"
          />
          <Row label="Designed for" value={b.designMah === null ? null : `${b.designMah} mAh`} title="What it held when it was new" />
          <Row label="Cycle count" value={b.cycles === null ? null : f.whole(b.cycles)} />
          <Row label="Temperature" value={b.celsius === null ? null : f.temperature(b.celsius, p.fahrenheit)} />
        </>
      }
      aside={
        <section>
          <Separator>Power</Separator>
          <PowerRows sample={s} />
        </section>
      }
    />
  );
}

export const pages: Record<PageId, (p: PageProps) => preact.JSX.Element> = {
  cpu: CpuPage,
  memory: MemoryPage,
  gpu: GpuPage,
  disk: DiskPage,
  network: NetworkPage,
  temps: TempsPage,
  power: PowerPage,
};


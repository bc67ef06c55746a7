// The System tab: polls one system sample at a time at the chosen rate,
// keeps a short history, lists its pages on the left and draws the chosen
// one on the right.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { getLocaleInfo } from '@shared/locale';
import { deviceWord, isMac, systemWord, trayWord } from '@shared/platform';
import { PixelIcon } from '@shared/PixelIcon';
import { api, useApp } from '../app-store';
import { Checkbox, gearIcon, Segmented, Separator, SettingsDialog } from '../widgets/widgets';
import * as f from './format';
import { icons } from './icons';
import {
  appendSample,
  displayedPage,
  emptyHistory,
  pageEntry,
  pageScale,
  shownPages,
  wantsProcesses,
  type PageId,
  type ProcessMetric,
  type SampleHistory,
} from './model';
import { pageIcon, pages, ProcessesDialog } from './pages';
import { Sparkline } from './Sparkline';
import type { SysmonConfig, SysmonSample, TemperatureUnit } from './types';
import './system.css';

export const NULL_RETRY_MS = 400;

export function sysmonConfig(raw: Record<string, unknown> | undefined): SysmonConfig {
  const r = raw ?? {};
  const refresh = Number(r.refreshSecs);
  const unit = r.temperature;
  return {
    enabled: r.enabled === true,
    trayLine: r.trayLine === true,
    refreshSecs: refresh === 1 || refresh === 2 || refresh === 5 ? refresh : 2,
    temperature: unit === 'celsius' || unit === 'fahrenheit' ? unit : 'system',
  };
}

export function showsFahrenheit(unit: TemperatureUnit): boolean {
  return unit === 'fahrenheit' || (unit === 'system' && getLocaleInfo().fahrenheit);
}

/** The header's overview line, or "Measuring…" before the first sample. */
export function overviewLine(s: SysmonSample | null): string {
  if (!s) return 'Measuring…';
  const o = s.overview;
  const parts: string[] = [];
  if (o.chip) parts.push(o.chip);
  if (o.performanceCores && o.efficiencyCores) parts.push(`${o.performanceCores}P + ${o.efficiencyCores}E cores`);
  else if (s.cpu.cores.length > 0) parts.push(`${s.cpu.cores.length} cores`);
  const gpuCores = s.gpus[0]?.cores;
  if (gpuCores) parts.push(`${gpuCores}-core GPU`);
  if (o.memoryBytes > 0) parts.push(f.memorySize(o.memoryBytes));
  if (o.osVersion) parts.push(`${o.osName ?? 'macOS'} ${o.osVersion}`);
  if (o.uptimeSecs > 0) parts.push(`up ${f.duration(o.uptimeSecs)}`);
  return parts.join(' · ');
}

/**
 * Reads samples while mounted and on: at once, then `refreshSecs` after a
 * sample or 400 ms after a null; never two requests at a time, none while
 * the document is hidden.
 */
export function useSamples(config: SysmonConfig, processes: boolean, read = api.sysmonSample) {
  const [sample, setSample] = useState<SysmonSample | null>(null);
  const [history, setHistory] = useState<SampleHistory>(emptyHistory);
  const inFlight = useRef<Promise<unknown> | null>(null);
  const { enabled, refreshSecs } = config;

  useEffect(() => {
    if (!enabled) {
      setSample(null);
      setHistory(emptyHistory());
      return;
    }
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => void tick(), ms);
    };
    const tick = async () => {
      if (stopped) return;
      if (inFlight.current) {
        // A reading of the previous cycle is still out: read once it is back.
        await inFlight.current.catch(() => undefined);
        if (stopped) return;
      }
      if (document.visibilityState === 'hidden') return;
      const request = read(processes);
      inFlight.current = request;
      try {
        const answer = (await request) as SysmonSample | null;
        if (stopped) return;
        if (answer) {
          setSample(answer);
          setHistory((h) => appendSample(h, answer));
          schedule(refreshSecs * 1000);
        } else {
          schedule(NULL_RETRY_MS);
        }
      } catch (error) {
        if (stopped) return;
        console.warn('system reading failed', error);
        schedule(refreshSecs * 1000);
      } finally {
        if (inFlight.current === request) inFlight.current = null;
      }
    };
    const onVisibility = () => {
      if (document.visibilityState === 'visible' && !inFlight.current) {
        clearTimeout(timer);
        void tick();
      }
    };
    document.addEventListener('visibilitychange', onVisibility);
    void tick();
    return () => {
      stopped = true;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [enabled, refreshSecs, processes, read]);

  return { sample: enabled ? sample : null, history };
}

function OffView({ onTurnOn }: { onTurnOn: () => void }) {
  return (
    <div class="sysmon-off">
      <PixelIcon icon={icons.cpu} scale={8} />
      <h2>System monitor</h2>
      <p>
        See how your {deviceWord} is doing at a glance: CPU, temperatures, GPU, memory, disk, network and battery.
      </p>
      <ul>
        <li>Readings are taken only while it's on, and only while this tab is open (or the {trayWord} line is on).</li>
        <li>Everything stays on this {deviceWord}. Nothing is sent anywhere.</li>
        <li>{isMac ? 'No macOS permission is needed.' : 'No permission is needed.'}</li>
      </ul>
      <button type="button" class="ase-btn ase-btn--primary" onClick={onTurnOn}>
        Turn on
      </button>
    </div>
  );
}

function MonitorSettings(props: {
  config: SysmonConfig;
  onChange: (change: Partial<SysmonConfig>) => void;
  onClose: () => void;
}) {
  const { config, onChange } = props;
  return (
    <SettingsDialog title="System monitor settings" className="sysmon-settings" onClose={props.onClose}>
      <div class="sysmon-field">
        <span>Refresh every</span>
        <Segmented
          label="Refresh every"
          value={config.refreshSecs}
          options={[
            { value: 1, label: '1 s' },
            { value: 2, label: '2 s' },
            { value: 5, label: '5 s' },
          ]}
          onChange={(refreshSecs) => onChange({ refreshSecs })}
        />
      </div>
      <div class="sysmon-field">
        <span>Temperature</span>
        <Segmented
          label="Temperature unit"
          value={config.temperature}
          options={[
            { value: 'system', label: `Match ${systemWord}` },
            { value: 'celsius', label: '°C' },
            { value: 'fahrenheit', label: '°F' },
          ]}
          onChange={(temperature) => onChange({ temperature })}
        />
      </div>
      <div class="sysmon-field">
        <span>{isMac ? 'Menu bar' : 'Tray'}</span>
        <Checkbox checked={config.trayLine} onChange={(trayLine) => onChange({ trayLine })}>
          Show readings in its menu
        </Checkbox>
      </div>
      <Separator />
      <div class="sysmon-field">
        <span>Monitor</span>
        <button
          type="button"
          class="ase-btn"
          onClick={() => {
            onChange({ enabled: false });
            props.onClose();
          }}
        >
          Turn off
        </button>
        <span class="sysmon-muted">Stops all readings.</span>
      </div>
    </SettingsDialog>
  );
}

function PageList(props: {
  sample: SysmonSample;
  history: SampleHistory;
  shown: PageId[];
  current: PageId;
  fahrenheit: boolean;
  onSelect: (page: PageId) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const at = props.shown.indexOf(props.current);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = props.shown[(at + step + props.shown.length) % props.shown.length];
    props.onSelect(next);
    list.current?.querySelector<HTMLElement>(`[data-page="${next}"]`)?.focus();
  };
  return (
    <div class="sysmon-list" role="tablist" aria-orientation="vertical" aria-label={`This ${deviceWord}`} ref={list} onKeyDown={onKey}>
      {props.shown.map((page) => {
        const entry = pageEntry(page, props.sample, props.fahrenheit);
        const scale = pageScale(page, props.history);
        const chosen = page === props.current;
        const trend = page !== 'power' || props.history.battery.length > 0;
        return (
          <button
            type="button"
            role="tab"
            key={page}
            data-page={page}
            aria-selected={chosen}
            tabIndex={chosen ? 0 : -1}
            class={chosen ? 'sysmon-entry is-current' : 'sysmon-entry'}
            onClick={() => props.onSelect(page)}
          >
            <PixelIcon icon={pageIcon(page, props.sample)} />
            <span class="sysmon-entry__label">{entry.label}</span>
            <span class={`sysmon-entry__value${entry.level ? ` sysmon-level--${entry.level}` : ''}`}>{entry.value}</span>
            <span class="sysmon-entry__detail">{entry.detail}</span>
            {trend && (
              <span class="sysmon-entry__trend">
                <Sparkline
                  series={[scale.series]}
                  min={scale.min}
                  max={scale.max}
                  variant="mini"
                  width={40}
                  summary={`${entry.label} trend`}
                />
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}

export function SystemTab() {
  const settings = useApp((s) => s.settings);
  const updateSettings = useApp((s) => s.updateSettings);
  const config = sysmonConfig(settings?.sysmon);
  const fahrenheit = showsFahrenheit(config.temperature);
  const [selected, setSelected] = useState<PageId>('cpu');
  const [dialog, setDialog] = useState<ProcessMetric | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { sample, history } = useSamples(config, wantsProcesses(selected, dialog !== null));

  const change = useCallback(
    (patch: Partial<SysmonConfig>) => {
      if (!settings) return;
      updateSettings({ sysmon: { ...settings.sysmon, ...patch } });
    },
    [settings, updateSettings],
  );
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const closeDialog = useCallback(() => setDialog(null), []);

  if (!config.enabled) {
    return (
      <div class="sysmon">
        <OffView onTurnOn={() => change({ enabled: true })} />
      </div>
    );
  }
  const line = overviewLine(sample);
  const current = sample ? displayedPage(selected, sample) : 'cpu';
  const Page = pages[current];
  return (
    <div class="sysmon">
      <header class="sysmon-header">
        <span class="sysmon-overview" title={line}>
          {line}
        </span>
        <button type="button" class="ase-btn sysmon-gear" onClick={() => setSettingsOpen(true)}>
          <PixelIcon icon={gearIcon} /> Monitor settings
        </button>
      </header>
      {!sample ? (
        <p class="sysmon-muted sysmon-centred">Measuring…</p>
      ) : (
        <div class="sysmon-body">
          <PageList
            sample={sample}
            history={history}
            shown={shownPages(sample)}
            current={current}
            fahrenheit={fahrenheit}
            onSelect={setSelected}
          />
          <Page
            sample={sample}
            history={history}
            fahrenheit={fahrenheit}
            refreshSecs={config.refreshSecs}
            onProcesses={setDialog}
          />
        </div>
      )}
      {settingsOpen && <MonitorSettings config={config} onChange={change} onClose={closeSettings} />}
      {dialog && sample && (
        <ProcessesDialog sample={sample} metric={dialog} onMetric={setDialog} onClose={closeDialog} />
      )}
    </div>
  );
}


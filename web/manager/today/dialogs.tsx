// The Today tab's settings dialogs: clock (focus, breaks, timer sound),
// water and routines. Every control applies its change at once through
// `update`; the back end's normalised settings come back by themselves.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import {
  formatLocaleNumber,
  formatWaterAmount,
  formatWaterShort,
  glassesRatio,
  localeTag,
  ML_PER_OUNCE,
  resolveWaterUnit,
  waterAmountNumber,
  waterConfigOf,
  waterInputToMl,
  type WaterConfig,
  type WaterInputUnit,
} from '@shared/duration';
import { osName, systemWord } from '@shared/platform';
import { useApp } from '../app-store';
import type { DesktopOffer, RunState, Settings } from '../types';
import { Checkbox, RadioGroup, Separator, SettingsDialog, TimeField, useCommitField, useLabelId } from '../widgets/widgets';
import { focusConfig } from './ClockPanel';
import { routineConfigOf, type RoutineConfig } from './panels';
import type { Update } from './types';

interface DialogProps {
  settings: Settings;
  update: Update;
  onClose: () => void;
}

const MAX_STEPS = 8;
const STEP_LIMIT = 60;

/** Options compared as text, so a stored value outside the list selects none. */
const minuteOptions = (values: number[]) => values.map((v) => ({ value: String(v), label: `${v} min` }));

function Field(props: { label: string; children: ComponentChildren }) {
  const id = useLabelId();
  return (
    <div class="field" role="group" aria-labelledby={id}>
      <span class="field__label" id={id}>
        {props.label}
      </span>
      {props.children}
    </div>
  );
}

// --- clock ----------------------------------------------------------------------

/** The focus note, telling where this desktop's tray shows the minutes left. */
export function focusNote(trayStatus: DesktopOffer['trayStatus']): string {
  const base = 'While you focus, pets settle down, and water and routine reminders wait for your break.';
  if (trayStatus === 'hover') return `${base} Hover over the tray icon to see the minutes left.`;
  if (trayStatus === 'label') return `${base} The minutes left show beside the tray icon.`;
  return base;
}

/** What counts as a break, as far as this session lets time away be seen. */
export function breakNote(idleSight: RunState['idleSight']): string {
  const waits = 'It waits while a focus cycle runs.';
  if (idleSight === 'none')
    return `A break is waking the computer, a focus break, or the nudge's buttons: this desktop doesn't tell Purrlocke when you're away from the computer. ${waits}`;
  const base = `A break is 5 minutes away from the computer, waking the computer, a focus break, or the nudge's buttons. ${waits}`;
  if (idleSight === 'xwayland')
    return `${base} In this Wayland session only typing and pointing in apps running through XWayland count as being at the computer.`;
  return base;
}

export function ClockSettingsDialog({ settings, update, onClose }: DialogProps) {
  const trayStatus = useApp((s) => s.desktop.trayStatus);
  const idleSight = useApp((s) => s.run.idleSight);
  const focus = focusConfig(settings);
  const breaks = { enabled: false, afterMin: 60, ...(settings.breaks as Partial<{ enabled: boolean; afterMin: number }>) };
  const timers = { sound: true, ...(settings.timers as Partial<{ sound: boolean }>) };
  const setFocus = (part: Partial<typeof focus>) => update({ focus: { ...settings.focus, ...focus, ...part } });
  const setBreaks = (part: Partial<typeof breaks>) => update({ breaks: { ...settings.breaks, ...breaks, ...part } });
  return (
    <SettingsDialog title="Clock settings" className="today-dialog" onClose={onClose}>
      <Separator>Focus</Separator>
      <Field label="Focus for">
        <RadioGroup name="focus-work" value={String(focus.workMin)} options={minuteOptions([15, 25, 50])} onChange={(v) => setFocus({ workMin: Number(v) })} />
      </Field>
      <Field label="Breaks">
        <RadioGroup name="focus-break" value={String(focus.breakMin)} options={minuteOptions([5, 10])} onChange={(v) => setFocus({ breakMin: Number(v) })} />
      </Field>
      <Checkbox checked={focus.longEvery > 0} onChange={(on) => setFocus({ longEvery: on ? 4 : 0 })}>
        A {focus.longBreakMin}-minute break every 4 rounds
      </Checkbox>
      <p class="settings-dialog__note">{focusNote(trayStatus)}</p>
      <Separator>Breaks</Separator>
      <Checkbox checked={breaks.enabled} onChange={(on) => setBreaks({ enabled: on })}>
        Remind me to take a break
      </Checkbox>
      {breaks.enabled && (
        <Field label="After">
          <RadioGroup name="break-after" value={String(breaks.afterMin)} options={minuteOptions([30, 45, 60, 90])} onChange={(v) => setBreaks({ afterMin: Number(v) })} />
        </Field>
      )}
      <p class="settings-dialog__note">{breakNote(idleSight)}</p>
      <Separator>Timers</Separator>
      <Checkbox checked={timers.sound} onChange={(on) => update({ timers: { ...settings.timers, sound: on } })}>
        Play a sound when a timer ends
      </Checkbox>
      <p class="settings-dialog__note">A pet tells you too, even during focus. With no pet out, {osName} shows a notification, or this window opens on Today if it can't.</p>
    </SettingsDialog>
  );
}

// --- routines -------------------------------------------------------------------

/** Steps as they are stored: trimmed, empty ones dropped. */
export function cleanSteps(steps: readonly string[]): string[] {
  return steps.map((s) => s.trim()).filter((s) => s !== '');
}

export function StepInput({ step, onCommit }: { step: string; onCommit: (text: string) => void }) {
  const field = useCommitField(step, (text) => {
    if (text.trim() !== step) onCommit(text);
  });
  return <input type="text" class="entry step-input" aria-label="Step" maxLength={STEP_LIMIT} {...field} />;
}

export function NewStepInput({ onAdd }: { onAdd: (text: string) => void }) {
  const [text, setText] = useState('');
  const commit = () => {
    if (text.trim() !== '') onAdd(text);
    setText('');
  };
  return (
    <input
      type="text"
      class="entry step-input step-input--new"
      placeholder="Add a step"
      aria-label="New step"
      maxLength={STEP_LIMIT}
      value={text}
      onInput={(event) => setText(event.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          commit();
        }
      }}
    />
  );
}

function RoutineSection(props: { name: string; config: RoutineConfig; raw: unknown; onChange: (config: Record<string, unknown>) => void }) {
  const { name, config } = props;
  const set = (part: Partial<RoutineConfig>) => props.onChange({ ...(props.raw as object), ...config, ...part });
  const setSteps = (steps: string[]) => set({ steps: cleanSteps(steps) });
  return (
    <div class="settings-dialog__routine routine-settings">
      <Separator>{name}</Separator>
      <div class="routine-settings__when time-row">
        <Checkbox checked={config.enabled} onChange={(on) => set({ enabled: on })}>
          Bring it by at
        </Checkbox>
        <TimeField label={`${name} routine time`} minute={config.time} onChange={(time) => set({ time })} />
      </div>
      <ul class="routine-settings__steps">
        {config.steps.map((step, i) => (
          <li key={`${i}-${step}`}>
            <StepInput step={step} onCommit={(text) => setSteps(config.steps.map((s, j) => (j === i ? text : s)))} />
            <button
              type="button"
              class="today-x"
              title="Remove this step"
              aria-label={`Remove: ${step}`}
              onClick={() => setSteps(config.steps.filter((_, j) => j !== i))}
            >
              ×
            </button>
          </li>
        ))}
        {config.steps.length < MAX_STEPS && (
          <li>
            <NewStepInput onAdd={(text) => setSteps([...config.steps, text])} />
          </li>
        )}
      </ul>
    </div>
  );
}

export function RoutineSettingsDialog({ settings, update, onClose }: DialogProps) {
  return (
    <SettingsDialog title="Routine settings" className="today-dialog" onClose={onClose}>
      <RoutineSection name="Morning" config={routineConfigOf(settings.morning)} raw={settings.morning} onChange={(morning) => update({ morning })} />
      <RoutineSection name="Evening" config={routineConfigOf(settings.evening)} raw={settings.evening} onChange={(evening) => update({ evening })} />
      <p class="settings-dialog__note">If Purrlocke opens late, you still get the checklist for up to three hours. Once the evening one is done, your pets go to sleep.</p>
    </SettingsDialog>
  );
}

// --- water ----------------------------------------------------------------------

export function NumberField(props: {
  label: string;
  value: string;
  unit: string;
  parse: (text: string) => number | null;
  commit: (ml: number) => void;
}) {
  const [text, setText] = useState(props.value);
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!focused) setText(props.value);
  }, [props.value, focused]);
  const invalid = props.parse(text) === null;
  return (
    <span class="number-field">
      <input
        type="text"
        inputMode="decimal"
        class={invalid ? 'entry is-invalid' : 'entry'}
        aria-label={props.label}
        aria-invalid={invalid}
        value={text}
        onFocus={() => setFocused(true)}
        onInput={(event) => setText(event.currentTarget.value)}
        onBlur={(event) => {
          const ml = props.parse(event.currentTarget.value);
          setFocused(false);
          if (ml === null) setText(props.value);
          else props.commit(ml);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            event.currentTarget.blur();
          }
        }}
      />
      <span class="number-field__unit">{props.unit}</span>
    </span>
  );
}

export function commonGoals(w: WaterConfig): number[] {
  switch (resolveWaterUnit(w.unit)) {
    case 'liters':
      return [1500, 2000, 2500, 3000, 4000];
    case 'glasses':
      return [6, 8, 10, 12, 16].map((n) => n * w.glassMl);
    case 'ounces':
      return [48, 64, 80, 100, 128].map((oz) => Math.round(oz * ML_PER_OUNCE));
  }
}

export function goalEquivalents(w: WaterConfig): string {
  const tag = localeTag();
  const glasses = `${formatLocaleNumber(glassesRatio(w.goalMl, w.glassMl), 1, tag)} glasses of ${formatWaterShort(w.glassMl, w, tag)}`;
  const bottles = `${formatLocaleNumber(glassesRatio(w.goalMl, w.bottleMl), 1, tag)} bottles of ${formatWaterShort(w.bottleMl, w, tag)}`;
  const litres = formatWaterAmount(w.goalMl, { ...w, unit: 'liters' }, tag);
  switch (resolveWaterUnit(w.unit)) {
    case 'glasses':
      return `That's ${litres}, or ${bottles}.`;
    case 'ounces':
      return `That's about ${litres}, or ${glasses}.`;
    case 'liters':
      return `That's about ${glasses}, or ${bottles}.`;
  }
}

/** Minutes between paced reminders: the drinking hours shared out over the goal's glasses, 15 to 120. */
export function pacedMinutes(w: WaterConfig): number {
  const window = (((w.to - w.from) % 1440) + 1440) % 1440;
  const glasses = Math.max(1, Math.ceil(w.goalMl / Math.max(1, w.glassMl)));
  return Math.min(120, Math.max(15, Math.round(window / glasses)));
}

const EVERY_OPTIONS = [
  { value: '0', label: 'Paced to my goal' },
  { value: '30', label: '30 min' },
  { value: '45', label: '45 min' },
  { value: '60', label: '1 hour' },
  { value: '90', label: '1½ hours' },
];

export function WaterSettingsDialog({ settings, update, onClose }: DialogProps) {
  const w = waterConfigOf(settings.water);
  const u = resolveWaterUnit(w.unit);
  const set = (part: Partial<WaterConfig>) => update({ water: { ...settings.water, ...w, ...part } });
  const goalUnit: WaterInputUnit = u === 'liters' ? 'l' : u === 'ounces' ? 'oz' : 'glasses';
  const sizeUnit: WaterInputUnit = u === 'ounces' ? 'oz' : 'ml';
  const sizeText = (ml: number) => (u === 'ounces' ? formatLocaleNumber(ml / ML_PER_OUNCE, 1) : String(ml));
  return (
    <SettingsDialog title="Water settings" className="today-dialog" onClose={onClose}>
      <Field label="Measure in">
        <RadioGroup
          name="water-unit"
          value={String(w.unit)}
          options={[
            { value: 'system', label: `Match ${systemWord}` },
            { value: 'liters', label: 'Liters' },
            { value: 'glasses', label: 'Glasses' },
            { value: 'ounces', label: 'Ounces' },
          ]}
          onChange={(unit) => set({ unit })}
        />
      </Field>
      <Field label="Daily goal">
        <NumberField
          label="Daily goal"
          value={waterAmountNumber(w.goalMl, w)}
          unit={u === 'liters' ? 'L' : u === 'ounces' ? 'oz' : 'glasses'}
          parse={(text) => waterInputToMl(text, goalUnit, w.glassMl)}
          commit={(goalMl) => set({ goalMl })}
        />
        <div class="water-goals" role="group" aria-label="Common goals">
          {commonGoals(w).map((ml) => {
            const pressed = Math.abs(ml - w.goalMl) <= 2;
            return (
              <button key={ml} type="button" class={pressed ? 'ase-minibtn is-pressed' : 'ase-minibtn'} aria-pressed={pressed} onClick={() => set({ goalMl: ml })}>
                {waterAmountNumber(ml, w)}
              </button>
            );
          })}
        </div>
      </Field>
      <p class="settings-dialog__note water-equivalents">{goalEquivalents(w)}</p>
      <Field label="A glass is">
        <NumberField
          label="Glass size"
          value={sizeText(w.glassMl)}
          unit={sizeUnit}
          parse={(text) => waterInputToMl(text, sizeUnit)}
          commit={(glassMl) =>
            set(u === 'glasses' ? { glassMl, goalMl: Math.round((w.goalMl / Math.max(1, w.glassMl)) * glassMl) } : { glassMl })
          }
        />
      </Field>
      <Field label="A bottle is">
        <NumberField label="Bottle size" value={sizeText(w.bottleMl)} unit={sizeUnit} parse={(text) => waterInputToMl(text, sizeUnit)} commit={(bottleMl) => set({ bottleMl })} />
      </Field>
      <Field label="Drinking hours">
        <span class="water-hours time-row">
          <TimeField label="From" minute={w.from} onChange={(from) => set({ from })} />
          <span>to</span>
          <TimeField label="Until" minute={w.to} onChange={(to) => set({ to })} />
        </span>
      </Field>
      <Separator>Reminders</Separator>
      <Checkbox checked={w.enabled} onChange={(enabled) => set({ enabled })}>
        Remind me to drink water
      </Checkbox>
      <fieldset class="settings-dialog__group water-reminders" disabled={!w.enabled}>
        <Field label="How often">
          <RadioGroup name="water-every" value={String(w.everyMin)} disabled={!w.enabled} options={EVERY_OPTIONS} onChange={(v) => set({ everyMin: Number(v) })} />
        </Field>
        {w.everyMin === 0 && (
          <p class="settings-dialog__note">About every {pacedMinutes(w)} minutes to reach your goal. If you fall behind, reminders come sooner.</p>
        )}
      </fieldset>
    </SettingsDialog>
  );
}

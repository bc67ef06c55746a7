// The rows the settings pages are made of.
import type { ComponentChildren } from 'preact';
import { useEffect, useId, useState } from 'preact/hooks';
import { Checkbox, RadioGroup, Separator, Slider, type RadioOption } from '../widgets/widgets';

export function SettingsGroup(props: { title: string; note?: ComponentChildren; children?: ComponentChildren }) {
  return (
    <section class="settings-group" aria-label={props.title}>
      <Separator>{props.title}</Separator>
      {props.children}
      {props.note && <p class="ase-note settings-group__note">{props.note}</p>}
    </section>
  );
}

const rowClass = (kind: string, child?: boolean, disabled?: boolean) =>
  `settings-row settings-row--${kind}${child ? ' is-child' : ''}${disabled ? ' is-disabled' : ''}`;

export function ToggleRow(props: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  description?: ComponentChildren;
  error?: string | null;
  aside?: ComponentChildren;
  child?: boolean;
  disabled?: boolean;
}) {
  const descId = useId();
  const hasDesc = !!props.description || !!props.error;
  return (
    <div class={rowClass('toggle', props.child, props.disabled)}>
      <div class="settings-row__line">
        <Checkbox checked={props.checked} disabled={props.disabled} describedBy={hasDesc ? descId : undefined} onChange={props.onChange}>
          {props.label}
        </Checkbox>
        {props.aside}
      </div>
      {hasDesc && (
        <div class="settings-row__desc" id={descId}>
          {props.description && <p class="ase-note">{props.description}</p>}
          {props.error && <p class="ase-note settings-row__error">{props.error}</p>}
        </div>
      )}
    </div>
  );
}

export function FieldRow(props: {
  label: string;
  child?: boolean;
  disabled?: boolean;
  control: (labelId: string) => ComponentChildren;
}) {
  const labelId = useId();
  return (
    <div class={rowClass('field', props.child, props.disabled)}>
      <span class="settings-row__label" id={labelId}>
        {props.label}
      </span>
      <div class="settings-row__control" aria-labelledby={labelId}>
        {props.control(labelId)}
      </div>
    </div>
  );
}

export function ChoiceRow<T extends string>(props: {
  label: string;
  name: string;
  value: T;
  options: readonly RadioOption<T>[];
  onChange: (value: T) => void;
  child?: boolean;
  disabled?: boolean;
}) {
  return (
    <FieldRow
      label={props.label}
      child={props.child}
      disabled={props.disabled}
      control={(labelId) => (
        <RadioGroup
          name={props.name}
          value={props.value}
          options={props.options}
          disabled={props.disabled}
          labelledBy={labelId}
          onChange={props.onChange}
        />
      )}
    />
  );
}

/** Shows its own copy while dragged; writes once, when released. */
export function VolumeSlider(props: { value: number; disabled: boolean; onCommit: (value: number) => void }) {
  const [shown, setShown] = useState(props.value);
  useEffect(() => setShown(props.value), [props.value]);
  return (
    <Slider
      value={shown}
      min={0}
      max={100}
      step={5}
      label={`${shown}%`}
      name="Volume"
      disabled={props.disabled}
      onChange={setShown}
      onCommit={props.onCommit}
    />
  );
}

// The form and panel controls the manager's tabs build on: thin components
// over the theme's classes, with their markup, roles and events fixed here.
import type { ComponentChildren, JSX, RefObject } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { formatMinuteOfDay, parseTimeOfDay } from '@shared/time';
import { tabForKey } from '../tabs';
import appIconUrl from '../../theme/generated/app-icon.png';

type Value = string | number | boolean;

export function Slider(props: {
  value: number;
  min: number;
  max: number;
  step?: number;
  label: string;
  name?: string;
  disabled?: boolean;
  onChange: (value: number) => void;
  onCommit?: (value: number) => void;
}) {
  const { value, min, max, step = 1, label, name, disabled, onChange, onCommit } = props;
  const fill = ((value - min) / (max - min)) * 100;
  const commit = (event: { currentTarget: HTMLInputElement }) => onCommit?.(Number(event.currentTarget.value));
  return (
    <div class="ase-slider" style={{ '--val': String(fill) }} data-label={label}>
      <div class="ase-slider__full" data-label={label} />
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-label={name ?? label}
        aria-valuetext={name ? label : undefined}
        onInput={(event) => onChange(Number(event.currentTarget.value))}
        onPointerUp={commit}
        onKeyUp={commit}
      />
    </div>
  );
}

export function Checkbox(props: {
  checked: boolean;
  disabled?: boolean;
  describedBy?: string;
  onChange: (checked: boolean) => void;
  children?: ComponentChildren;
  /** Accessible name, when the children do not give one. */
  label?: string;
  /** Marks the box for focus handling (`data-control`). */
  control?: string;
}) {
  return (
    <label class="ase-check">
      <input
        type="checkbox"
        checked={props.checked}
        disabled={props.disabled}
        aria-describedby={props.describedBy}
        aria-label={props.label}
        data-control={props.control}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span>{props.children}</span>
    </label>
  );
}

export interface RadioOption<T extends Value> {
  value: T;
  label: string;
}

export function RadioGroup<T extends Value>(props: {
  name: string;
  value: T;
  options: readonly RadioOption<T>[];
  disabled?: boolean;
  labelledBy?: string;
  onChange: (value: T) => void;
}) {
  return (
    <div class="radio-group" role="radiogroup" aria-labelledby={props.labelledBy}>
      {props.options.map((option) => (
        <label class="ase-radio" key={String(option.value)}>
          <input
            type="radio"
            name={props.name}
            disabled={props.disabled}
            checked={props.value === option.value}
            onChange={() => props.onChange(option.value)}
          />
          <span>{option.label}</span>
        </label>
      ))}
    </div>
  );
}

export interface SegmentedOption<T extends Value> extends RadioOption<T> {
  marker?: boolean;
}

export function Segmented<T extends Value>(props: {
  label: string;
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange: (value: T) => void;
}) {
  return (
    <div class="segmented" role="radiogroup" aria-label={props.label}>
      {props.options.map((option) => {
        const chosen = option.value === props.value;
        return (
          <button
            type="button"
            key={String(option.value)}
            role="radio"
            aria-checked={chosen}
            class={chosen ? 'ase-minibtn is-pressed' : 'ase-minibtn'}
            onClick={() => props.onChange(option.value)}
          >
            {option.label}
            {option.marker && <span class="segmented__marker" role="img" aria-label="(running)" />}
          </button>
        );
      })}
    </div>
  );
}

export function Separator({ children }: { children?: ComponentChildren }) {
  return <div class="ase-separator">{children !== undefined && children !== null && <span>{children}</span>}</div>;
}

export const gearIcon: PixelIconData = {
  rows: ['...##...', '.######.', '.##..##.', '###..###', '###..###', '.##..##.', '.######.', '...##...'],
  palette: { '#': 'currentColor' },
};

export function Panel(props: {
  icon: PixelIconData;
  title: string;
  className?: string;
  onSettings?: () => void;
  children?: ComponentChildren;
}) {
  // The gear's tooltip would stay over the dialog it opens while the pointer
  // rests: it has none from the click until the pointer leaves the gear.
  const [opened, setOpened] = useState(false);
  return (
    <section class={`ase-window panel${props.className ? ' ' + props.className : ''}`} aria-label={props.title}>
      <div class="ase-window__title panel__title">
        <PixelIcon icon={props.icon} />
        <span class="panel__name">{props.title}</span>
        {props.onSettings && (
          <button
            type="button"
            class="panel__gear"
            title={opened ? undefined : `${props.title} settings`}
            aria-label={`${props.title} settings`}
            onClick={() => {
              setOpened(true);
              props.onSettings?.();
            }}
            onPointerLeave={() => setOpened(false)}
          >
            <PixelIcon icon={gearIcon} scale={1.5} />
          </button>
        )}
      </div>
      {props.children}
    </section>
  );
}

/**
 * One tab stop for a row of buttons (a toolbar): the arrow keys, Home and End
 * move the focus along the buttons inside `row`'s element. The tab stop is
 * the focused button while the focus is in the row; once it has left, the
 * `chosen` button of a set that has one, else the button focused last. Give
 * the i-th button `tabIndex={stop(i)}`.
 */
export function useRovingFocus(count: number, chosen?: number) {
  const [at, setAt] = useState(0);
  const [inside, setInside] = useState(false);
  const current = chosen === undefined || inside ? Math.min(at, Math.max(0, count - 1)) : chosen;
  const buttons = (el: EventTarget | null) => Array.from((el as HTMLElement).querySelectorAll<HTMLElement>('button'));
  const row = {
    onKeyDown(event: JSX.TargetedKeyboardEvent<HTMLElement>) {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const all = buttons(event.currentTarget);
      const from = all.indexOf(event.target as HTMLElement);
      const next = from < 0 ? null : tabForKey(event.key, all, all[from]);
      if (!next) return;
      event.preventDefault();
      next.focus();
    },
    onFocusCapture(event: JSX.TargetedFocusEvent<HTMLElement>) {
      const i = buttons(event.currentTarget).indexOf(event.target as HTMLElement);
      if (i < 0) return;
      setAt(i);
      setInside(true);
    },
    onBlurCapture(event: JSX.TargetedFocusEvent<HTMLElement>) {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setInside(false);
    },
  };
  return { row, stop: (i: number) => (i === current ? 0 : -1) };
}

/** Calls `onEscape` when Escape is pressed anywhere in the page, while the caller is shown (and `onEscape` is not null). */
export function useEscape(onEscape: (() => void) | null): void {
  // Listening from the moment the caller is in the page, as a dialog takes
  // the focus then: an Escape pressed as soon as it shows still closes it.
  useLayoutEffect(() => {
    if (!onEscape) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onEscape]);
}

/**
 * A field edited in place: focused and selected when it appears; `finish`
 * (the text, or null to cancel) runs the caller's `onFinish` only once.
 */
export function useInlineEdit(onFinish: (text: string | null) => void) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (text: string | null) => {
    if (done.current) return;
    done.current = true;
    onFinish(text);
  };
  return { ref, finish };
}

/**
 * A text field that edits a stored value in place: it follows the value while
 * not focused, hands its text to `onCommit` when it loses the focus (Enter
 * blurs it), and Escape puts the value back without committing. `onCommit`
 * returning false also puts the value back (the text was refused).
 */
export function useCommitField(value: string, onCommit: (text: string) => boolean | void) {
  const [text, setText] = useState(value);
  const focused = useRef(false);
  const cancelled = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(value);
  }, [value]);
  return {
    value: text,
    onFocus: () => {
      focused.current = true;
    },
    onInput: (event: JSX.TargetedEvent<HTMLInputElement>) => setText(event.currentTarget.value),
    onBlur: () => {
      focused.current = false;
      if (cancelled.current) {
        cancelled.current = false;
        return;
      }
      if (onCommit(text) === false) setText(value);
    },
    onKeyDown: (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        event.currentTarget.blur();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        cancelled.current = true;
        setText(value);
        event.currentTarget.blur();
      }
    },
  };
}

/**
 * A modal dialog over a backdrop: a titled window, its close button, a body
 * and a row of buttons. `onCancel` runs from the close button, from Escape
 * and from a press that starts on the backdrop (either can be turned off);
 * `initialFocus` takes the focus when the dialog opens, and again whenever
 * `focusKey` changes (a new question in the same dialog).
 */
export function Modal(props: {
  /** The title bar's text, and the dialog's accessible name unless `label` is given. */
  title: string;
  label?: string;
  role?: 'dialog' | 'alertdialog';
  className?: string;
  bodyClass?: string;
  onCancel: () => void;
  /** The close button's accessible name. */
  closeLabel: string;
  closeDisabled?: boolean;
  /** Escape cancels; on unless false. */
  escape?: boolean;
  /** A press on the backdrop cancels; on unless false. */
  backdrop?: boolean;
  initialFocus?: RefObject<HTMLElement>;
  focusKey?: unknown;
  buttons: ComponentChildren;
  children?: ComponentChildren;
}) {
  const { onCancel, initialFocus, focusKey } = props;
  const backdrop = props.backdrop !== false;
  const frame = useRef<HTMLDivElement>(null);
  // The control that opened the dialog takes the focus back when it closes,
  // however it closes, unless the focus has gone somewhere else by then.
  // Read before the dialog takes the focus for itself (below).
  useLayoutEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    return () => {
      const active = document.activeElement;
      const lost = !active || active === document.body || frame.current?.contains(active);
      if (lost && opener && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, []);
  // Focused as the dialog is put in the page, before it is drawn: a key
  // pressed the moment it shows goes to the control meant for it.
  useLayoutEffect(() => {
    initialFocus?.current?.focus();
  }, [initialFocus, focusKey]);
  useEscape(props.escape === false ? null : onCancel);
  const onBackdrop = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onCancel();
  };
  return (
    <div class="modal-backdrop" onPointerDown={backdrop ? onBackdrop : undefined}>
      <div
        ref={frame}
        class={`ase-window dialog${props.className ? ' ' + props.className : ''}`}
        role={props.role ?? 'dialog'}
        aria-modal="true"
        aria-label={props.label ?? props.title}
      >
        <div class="ase-window__title">{props.title}</div>
        <button type="button" class="ase-window__close" aria-label={props.closeLabel} disabled={props.closeDisabled} onClick={onCancel} />
        <div class={`dialog__body${props.bodyClass ? ' ' + props.bodyClass : ''}`}>{props.children}</div>
        <div class="dialog__buttons">{props.buttons}</div>
      </div>
    </div>
  );
}

/**
 * A question that destroys something: an alert dialog whose first button
 * (which takes the focus) confirms, beside Cancel.
 */
export function ConfirmDialog(props: {
  title: string;
  label: string;
  className: string;
  confirmText: string;
  onConfirm: () => void;
  onCancel: () => void;
  children?: ComponentChildren;
}) {
  const confirm = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      title={props.title}
      label={props.label}
      role="alertdialog"
      className={props.className}
      onCancel={props.onCancel}
      closeLabel="Cancel"
      initialFocus={confirm}
      buttons={
        <>
          <button type="button" ref={confirm} class="ase-btn ase-btn--primary" onClick={props.onConfirm}>
            {props.confirmText}
          </button>
          <button type="button" class="ase-btn" onClick={props.onCancel}>
            Cancel
          </button>
        </>
      }
    >
      {props.children}
    </Modal>
  );
}

export function SettingsDialog(props: {
  title: string;
  className?: string;
  onClose: () => void;
  children?: ComponentChildren;
}) {
  const { onClose } = props;
  const done = useRef<HTMLButtonElement>(null);
  return (
    <Modal
      title={props.title}
      className={`settings-dialog${props.className ? ' ' + props.className : ''}`}
      bodyClass="settings-dialog__body"
      onCancel={onClose}
      closeLabel="Close"
      initialFocus={done}
      buttons={
        <button type="button" ref={done} class="ase-btn ase-btn--primary" onClick={onClose}>
          Done
        </button>
      }
    >
      {props.children}
    </Modal>
  );
}

/** What a time field says of a text it cannot read, with an example in the locale's own form. */
export function timeErrorText(): string {
  return `Type a time like ${formatMinuteOfDay(14 * 60 + 30)}`;
}

/**
 * A time of day typed as on a clock ("0930", "1411", "14:11", "9:05",
 * "2:11 pm"). It is a text field rather than the engine's time control: that
 * control keeps every digit in the hour until a colon is typed. The caller
 * owns the text; `error` shows until the next keystroke, beside the field or,
 * in a `.time-row`, on a line of its own under the row.
 */
export function TimeEntry(props: {
  label: string;
  text: string;
  error: string | null;
  disabled?: boolean;
  className?: string;
  inputRef?: RefObject<HTMLInputElement>;
  onText: (text: string) => void;
  onBlur?: (text: string) => void;
  onKeyDown?: (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => void;
}) {
  const errorId = useId();
  return (
    <span class={props.className ? `time-field ${props.className}` : 'time-field'}>
      <input
        ref={props.inputRef}
        type="text"
        class={props.error ? 'entry time-field__input is-invalid' : 'entry time-field__input'}
        aria-label={props.label}
        aria-invalid={props.error ? true : undefined}
        aria-describedby={props.error ? errorId : undefined}
        autocomplete="off"
        spellcheck={false}
        placeholder={formatMinuteOfDay(14 * 60 + 30)}
        disabled={props.disabled}
        value={props.text}
        onInput={(event) => props.onText(event.currentTarget.value)}
        onBlur={(event) => props.onBlur?.(event.currentTarget.value)}
        onKeyDown={props.onKeyDown}
      />
      {props.error && (
        <span id={errorId} class="time-field__error" role="alert">
          {props.error}
        </span>
      )}
    </span>
  );
}

/**
 * A time of day setting: the typed time is kept on Enter or when the field
 * loses the focus; a time that cannot be read says so and keeps what is stored.
 * Escape puts back the stored time.
 */
export function TimeField(props: { label: string; minute: number; disabled?: boolean; onChange: (minute: number) => void }) {
  const shown = formatMinuteOfDay(props.minute);
  const [text, setText] = useState(shown);
  const [error, setError] = useState<string | null>(null);
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(shown);
  }, [shown]);
  const commit = (typed: string) => {
    editing.current = false;
    const minute = parseTimeOfDay(typed);
    if (minute === null) {
      setError(timeErrorText());
      return;
    }
    setError(null);
    setText(formatMinuteOfDay(minute));
    if (minute !== props.minute) props.onChange(minute);
  };
  return (
    <TimeEntry
      label={props.label}
      text={text}
      error={error}
      disabled={props.disabled}
      onText={(typed) => {
        editing.current = true;
        setText(typed);
        setError(null);
      }}
      onBlur={(typed) => {
        if (editing.current) commit(typed);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          commit(event.currentTarget.value);
        } else if (event.key === 'Escape' && (editing.current || error)) {
          event.preventDefault();
          event.stopPropagation();
          editing.current = false;
          setError(null);
          setText(shown);
        }
      }}
    />
  );
}

/** The program's icon, 192 × 192; shown at the size the caller gives. */
export function AppIcon({ size = 96 }: { size?: number }) {
  return <img class="app-icon" src={appIconUrl} width={size} height={size} alt="" />;
}

/** A generated id for labelling controls. */
export const useLabelId = useId;

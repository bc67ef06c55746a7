// The quick-capture window: one line typed, read as candidates, the current
// one shown as a chip; Tab walks them, Enter adds, Esc or losing the focus
// closes.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, listen } from '@shared/bridge';
import type { LocaleInfo } from '@shared/locale';
import { applyThemeAttribute } from '@shared/theme-attr';
import { candidateCommand, candidateLabel, parseCapture, type CaptureContext } from './parse';
import { setLocaleInfo, type WaterConfig } from './text';

export interface CaptureInit {
  theme: string;
  water: WaterConfig;
  locale: LocaleInfo;
}

type Status = { kind: 'idle' } | { kind: 'busy' } | { kind: 'added' } | { kind: 'error'; text: string };

export const closeAfterAddedMs = 600;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function CapturePage() {
  const [text, setText] = useState('');
  const [index, setIndex] = useState(0);
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const [init, setInit] = useState<CaptureInit | null>(null);
  const busy = useRef(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const input = useRef<HTMLInputElement>(null);

  const loadInit = () => {
    invoke<CaptureInit>('capture_init').then(
      (answer) => {
        setLocaleInfo(answer.locale);
        applyThemeAttribute(answer.theme);
        setInit(answer);
      },
      () => {},
    );
  };

  const close = () => {
    clearTimeout(closeTimer.current);
    closeTimer.current = undefined;
    setText('');
    setIndex(0);
    setStatus({ kind: 'idle' });
    invoke('capture_hide').catch(() => {});
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    loadInit();
    input.current?.focus();
    const stop = listen('capture-show', () => {
      loadInit();
      input.current?.focus();
      input.current?.select();
    });
    const onBlur = () => {
      if (!busy.current) closeRef.current();
    };
    window.addEventListener('blur', onBlur);
    return () => {
      stop();
      window.removeEventListener('blur', onBlur);
    };
  }, []);

  // Read afresh from the clock at every draw.
  const ctx: CaptureContext | null = init ? { now: new Date(), water: init.water } : null;
  const candidates = ctx ? parseCapture(text, ctx) : [];
  const current = candidates.length > 0 ? candidates[((index % candidates.length) + candidates.length) % candidates.length] : null;

  const add = () => {
    if (!current || !init || busy.current) return;
    busy.current = true;
    setStatus({ kind: 'busy' });
    const { command, args } = candidateCommand(current);
    invoke(command, args).then(
      () => {
        busy.current = false;
        setText('');
        setIndex(0);
        setStatus({ kind: 'added' });
        clearTimeout(closeTimer.current);
        closeTimer.current = setTimeout(() => closeRef.current(), closeAfterAddedMs);
      },
      (error) => {
        busy.current = false;
        setStatus({ kind: 'error', text: errorText(error) });
        input.current?.focus();
      },
    );
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Tab') {
      event.preventDefault();
      if (candidates.length > 0) setIndex((i) => i + (event.shiftKey ? -1 : 1));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      add();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  };

  const label = current && ctx ? candidateLabel(current, ctx) : null;
  return (
    <div class="capture ase-window">
      <input
        ref={input}
        class="capture__input entry"
        type="text"
        maxLength={240}
        spellcheck={false}
        placeholder="Task, 5 min tea, 15:00 call Omber, 330 ml, note: …"
        aria-label="Quick capture"
        value={text}
        onInput={(event) => {
          setText(event.currentTarget.value);
          setIndex(0);
          setStatus({ kind: 'idle' });
        }}
        onKeyDown={onKeyDown}
      />
      <div class="capture__row">
        {label && (
          <span class="capture__chip ase-badge">
            <span class="capture__chip-lead">{label.lead}</span>
            {label.text && <span class="capture__chip-text">{label.text}</span>}
          </span>
        )}
        {status.kind === 'idle' || status.kind === 'busy' ? (
          <span class="capture__hint ase-mini">Tab: next · Enter: add · Esc: close</span>
        ) : status.kind === 'added' ? (
          <span class="capture__status capture__status--added ase-mini">Added ✓</span>
        ) : (
          <span class="capture__status capture__status--error ase-mini" title={status.text}>
            {status.text}
          </span>
        )}
      </div>
    </div>
  );
}

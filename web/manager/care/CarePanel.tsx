// The "Care" tab of a pet's sheet: bond hearts, mood, need meters and one
// button per care action, with a preview of what each would change.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { HEART_EMPTY } from '@shared/care-icons';
import { MOOD_LABELS, NEED_KINDS, heartIcons, heartsOf, moodOf } from '@shared/care';
import { NeedsMeter } from '@shared/NeedsMeter';
import { PixelIcon } from '@shared/PixelIcon';
import { api, useApp } from '../app-store';
import { SLEEP_ICON } from '@shared/care-icons';
import { NEED_COLOURS, NO_CHANGE, carePanelState, chips, panelButtons, type Change, type PanelButton } from './care-panel';
import './care-panel.css';

export interface CarePanelProps {
  pet: { key: string; displayName: string };
  /** How many of the pet's instances are on the desktop. */
  outCount: number;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function Empty({ children }: { children: ComponentChildren }) {
  return (
    <div class="care-panel__empty">
      <PixelIcon icon={HEART_EMPTY} scale={8} />
      {children}
    </div>
  );
}

export function CarePanel({ pet, outCount }: CarePanelProps) {
  const care = useApp((s) => s.settings?.care ?? false);
  const quest = useApp((s) => s.settings?.quest ?? false);
  const needs = useApp((s) => s.care[pet.key] ?? null);
  const toast = useApp((s) => s.toast);
  const openSettings = useApp((s) => s.openSettings);
  const [preview, setPreview] = useState<string | null>(null);

  const state = carePanelState(care, needs, outCount);
  if (state === 'off') {
    return (
      <Empty>
        <strong>Pet care is off</strong>
        <p class="ase-note">
          {'Turn it on to feed your pets, play with them and earn their hearts.' +
            (quest ? ' Well-cared-for heroes fight harder in the Quest.' : '')}
        </p>
        <button class="ase-btn" onClick={() => openSettings('pets')}>
          Open Settings
        </button>
      </Empty>
    );
  }
  if (state === 'waiting') {
    return (
      <Empty>
        <p class="ase-note" role="status">{`Checking on ${pet.displayName}…`}</p>
      </Empty>
    );
  }
  if (!needs) {
    return (
      <Empty>
        <p class="ase-note">{`Summon ${pet.displayName} to start looking after it.`}</p>
      </Empty>
    );
  }

  const out = outCount > 0;
  const hearts = heartsOf(needs.bond);
  const mood = moodOf(needs);
  const buttons = panelButtons(needs);
  const previewed = buttons.find((b) => b.id === preview) ?? null;
  const change: Change = previewed ? previewed.change : NO_CHANGE;
  const enabled = (b: PanelButton) => out && !(b.needsAwake && needs.asleep);
  const title = (b: PanelButton) =>
    enabled(b) ? b.words : !out ? `Summon ${pet.displayName} first` : "It's asleep";

  const click = (b: PanelButton) => {
    api.careAction(pet.key, b.action).then(
      (answer) => {
        if (typeof answer === 'string' && answer) toast(answer);
      },
      (error) => toast(errorText(error), true),
    );
  };
  const bondLabel = `Bond: ${hearts} of 5 hearts`;

  return (
    <div class="care-panel">
      <div class="care-panel__status">
        <span class="care-hearts" title={bondLabel} aria-label={bondLabel} role="img">
          {heartIcons(hearts).map((icon, i) => (
            <PixelIcon key={i} icon={icon} />
          ))}
        </span>
        <span class={`ase-badge care-mood care-mood--${needs.asleep ? 'sleeping' : mood}`}>
          {needs.asleep ? <PixelIcon icon={SLEEP_ICON} /> : null}
          {needs.asleep ? 'Sleeping' : MOOD_LABELS[mood]}
        </span>
      </div>
      {NEED_KINDS.map((kind) => (
        <NeedsMeter key={kind} kind={kind} value={needs[kind]} change={change[kind]} />
      ))}
      <div class="care-panel__buttons" onPointerLeave={() => setPreview(null)}>
        {buttons.map((b) => {
          const on = enabled(b);
          return (
            <button
              key={b.id}
              class={`ase-btn care-panel__action${b.action.type === 'sleep' || b.action.type === 'wake' ? ' is-wide' : ''}${on ? '' : ' is-dim'}`}
              disabled={!on}
              title={title(b)}
              onPointerEnter={() => on && setPreview(b.id)}
              onFocus={() => on && setPreview(b.id)}
              onBlur={() => setPreview(null)}
              onClick={() => click(b)}
            >
              <PixelIcon icon={b.icon} />
              <span class="care-panel__label">{b.label}</span>
              <span class="visually-hidden">: {b.words}</span>
              {chips(b.change).map((c) => (
                <span key={c.need} class="care-panel__chip" style={{ color: NEED_COLOURS[c.need] }} aria-hidden="true">
                  {c.text}
                </span>
              ))}
            </button>
          );
        })}
      </div>
      {out && needs.asleep ? <p class="ase-note">Sleeping it off; it wakes up once it's rested.</p> : null}
      {!out ? <p class="ase-note">{`Summon ${pet.displayName} to feed it and play.`}</p> : null}
    </div>
  );
}

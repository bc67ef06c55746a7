// The status bar's clock chip: the running focus phase, else the timer that
// ends first, else the running stopwatch, on every tab.
import { DELIVERY_ICONS } from '@shared/care-icons';
import { timerTitle } from '@shared/duration';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { useNow } from '@shared/ticker';
import { formatCountdown } from '@shared/time';
import { appStore, useApp } from '../app-store';
import { useBuddyView } from './hooks';
import { stopwatchIcon } from './icons';
import type { BuddyView, Timer } from './types';

export type ChipSubject = { kind: 'focus' } | { kind: 'timer'; timer: Timer } | { kind: 'stopwatch' } | null;

export function chipSubject(view: BuddyView | null): ChipSubject {
  if (!view) return null;
  if (view.focus.phase !== null) return { kind: 'focus' };
  let first: Timer | null = null;
  for (const t of view.timers) {
    if (t.done || t.endsAt === null) continue;
    if (first === null || t.endsAt < (first.endsAt as number)) first = t;
  }
  if (first) return { kind: 'timer', timer: first };
  if (view.stopwatch.since !== null) return { kind: 'stopwatch' };
  return null;
}

/** The chip's icon, tooltip and text at `nowMs`; null when nothing runs. */
export function chipContent(view: BuddyView | null, nowMs: number): { icon: PixelIconData; title: string; text: string } | null {
  const subject = chipSubject(view);
  if (!view || !subject) return null;
  const now = nowMs / 1000;
  if (subject.kind === 'focus') {
    const f = view.focus;
    const t = formatCountdown(f.paused ? f.left : (f.endsAt ?? now) - now);
    const text = f.paused ? `Paused ${t}` : f.phase === 'focus' ? t : `Break ${t}`;
    return { icon: DELIVERY_ICONS.tomato, title: 'Focus timer', text };
  }
  if (subject.kind === 'timer') {
    return { icon: DELIVERY_ICONS.hourglass, title: timerTitle(subject.timer), text: formatCountdown((subject.timer.endsAt as number) - now) };
  }
  const s = view.stopwatch;
  const secs = Math.floor((s.elapsedMs + nowMs - (s.since as number)) / 1000);
  return { icon: stopwatchIcon, title: 'Stopwatch', text: formatCountdown(secs) };
}

function ClockChip() {
  const [view] = useBuddyView();
  const subject = chipSubject(view);
  const ticking =
    view !== null &&
    ((view.focus.phase !== null && !view.focus.paused) ||
      view.timers.some((t) => !t.done && t.endsAt !== null) ||
      view.stopwatch.since !== null);
  const origin = subject?.kind === 'stopwatch' && view ? (view.stopwatch.since as number) - view.stopwatch.elapsedMs : 0;
  const nowMs = useNow(ticking, 1000, origin);
  const content = chipContent(view, nowMs);
  if (!content) return null;
  return (
    <button type="button" class="statusbar__gold clock-chip" title={content.title} onClick={() => appStore.getState().setTab('today')}>
      <PixelIcon icon={content.icon} scale={2} /> {content.text}
    </button>
  );
}

/** The chip, once the page has its snapshot: the page's start-up asks for nothing else before it. */
export function StatusClockChip() {
  const loaded = useApp((s) => s.loaded);
  return loaded ? <ClockChip /> : null;
}

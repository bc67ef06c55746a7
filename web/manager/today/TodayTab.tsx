// The Today tab: the buddy run by hand. Everything shown comes from the buddy
// view; every change is one buddy action or one settings update.
import { useState } from 'preact/hooks';
import { osName } from '@shared/platform';
import { useNowSeconds } from '@shared/ticker';
import { openPlace, useApp } from '../app-store';
import type { RunState, Settings } from '../types';
import { ClockPanel } from './ClockPanel';
import { ClockSettingsDialog, RoutineSettingsDialog, WaterSettingsDialog } from './dialogs';
import { updateSettings, useAct, useBuddyView } from './hooks';
import { RemindersPanel, RoutinesPanel, TasksPanel, WaterPanel } from './panels';
import './today.css';

export type QuietReason = 'dnd' | 'call' | null;
type Dialog = 'none' | 'clock' | 'water' | 'routines';

export function quietReason(run: RunState, settings: Settings, now: number): QuietReason {
  if (run.dndUntil > now) return 'dnd';
  if (run.inCall && settings.quietCalls) return 'call';
  return null;
}

const things = (n: number) => `${n} ${n === 1 ? 'thing' : 'things'}`;

/** Missed deliveries whose notification the desktop took. */
export function missedText(n: number): string {
  return `${things(n)} came due while no pet was on screen, so ${osName} showed ${n === 1 ? 'a notification' : 'notifications'} instead.`;
}

/** Missed deliveries whose notification could not be posted (no notification server, say). */
export function unpostedText(n: number): string {
  return `${things(n)} came due while no pet was on screen, and ${osName} couldn't show ${n === 1 ? 'a notification' : 'notifications'}.`;
}

export function quietText(n: number, reason: 'dnd' | 'call'): string {
  return `${n} ${n === 1 ? 'thing is' : 'things are'} waiting until ${reason === 'call' ? 'your call ends' : 'Do Not Disturb ends'}.`;
}

function MissedBanner({ shown, unposted }: { shown: number; unposted: number }) {
  // Only where the desktop has a notification settings page to open.
  const settingsPage = useApp((s) => s.desktop.notificationSettings);
  const open = () => openPlace('notification-settings');
  return (
    <div class="today-banner today-banner--missed" role="status">
      {shown > 0 && <p>{missedText(shown)}</p>}
      {unposted > 0 && <p>{unpostedText(unposted)}</p>}
      {shown > 0 && <p class="today-muted">Didn't see it? Make sure notifications from Purrlocke are allowed.</p>}
      {shown > 0 && settingsPage && (
        <button type="button" class="ase-btn" onClick={open}>
          Open Notification Settings
        </button>
      )}
    </div>
  );
}

function QuietBanner({ n, reason }: { n: number; reason: 'dnd' | 'call' }) {
  return (
    <div class="today-banner today-banner--quiet" role="status">
      {quietText(n, reason)}
    </div>
  );
}

export function TodayTab() {
  const [view, setView] = useBuddyView();
  const settings = useApp((s) => s.settings);
  const run = useApp((s) => s.run);
  const now = useNowSeconds(true, 30);
  const act = useAct(setView);
  const [dialog, setDialog] = useState<Dialog>('none');
  if (!view || !settings) return <div class="today" />;
  const unposted = view.unposted?.length ?? 0;
  const quiet = quietReason(run, settings, now);
  const close = () => setDialog('none');
  return (
    <div class="today">
      {view.missed.length > 0 && <MissedBanner shown={view.missed.length - unposted} unposted={unposted} />}
      {quiet && view.waiting > 0 && <QuietBanner n={view.waiting} reason={quiet} />}
      <div class="today__panels">
        <div class="today__column">
          <ClockPanel view={view} settings={settings} act={act} onSettings={() => setDialog('clock')} />
          <TasksPanel view={view} act={act} />
        </div>
        <div class="today__column">
          <WaterPanel view={view} settings={settings} act={act} onSettings={() => setDialog('water')} />
          <RemindersPanel view={view} act={act} />
          <RoutinesPanel view={view} settings={settings} act={act} onSettings={() => setDialog('routines')} />
        </div>
      </div>
      {dialog === 'clock' && <ClockSettingsDialog settings={settings} update={updateSettings} onClose={close} />}
      {dialog === 'water' && <WaterSettingsDialog settings={settings} update={updateSettings} onClose={close} />}
      {dialog === 'routines' && <RoutineSettingsDialog settings={settings} update={updateSettings} onClose={close} />}
    </div>
  );
}

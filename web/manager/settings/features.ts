// What this copy of the program can do on this desktop, as the back end
// reports it in the snapshot, so the settings pages show exactly the
// switches that work here.
import { useApp } from '../app-store';
import type { DesktopOffer, UpdateRoad } from '../types';

export interface PlatformFeatures {
  /** Leaving windows out of screen captures and recordings. */
  captureExclusion: boolean;
  /** Noticing a full-screen application in front. */
  fullScreenDetection: boolean;
  /** Noticing that an application is using the microphone. */
  callDetection: boolean;
  /** How this copy gets its updates. */
  updates: UpdateRoad;
}

export function featuresFrom(desktop: DesktopOffer): PlatformFeatures {
  return {
    captureExclusion: desktop.captureExclusion,
    fullScreenDetection: desktop.fullScreen,
    callDetection: desktop.calls,
    updates: desktop.updates,
  };
}

export function usePlatformFeatures(): PlatformFeatures {
  return featuresFrom(useApp((s) => s.desktop));
}

/** Whether the capture shortcut does anything right now: the session offers global shortcuts, it is on and it was taken. */
export function useCaptureKeyWorks(): boolean {
  const unavailable = useApp((s) => s.run.shortcutsUnavailable);
  const error = useApp((s) => s.run.captureHotkeyError);
  const on = useApp((s) => s.settings?.captureHotkey ?? false);
  return on && !unavailable && !error;
}

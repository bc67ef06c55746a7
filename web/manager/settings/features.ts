// What this platform's back end can do, so the settings pages show exactly
// the switches that work here.
import { platformId, type PlatformId } from '@shared/platform';

export interface PlatformFeatures {
  /** Leaving windows out of screen captures and recordings. */
  captureExclusion: boolean;
  /** Noticing a full-screen application in front. */
  fullScreenDetection: boolean;
  /** Noticing that an application is using the microphone. */
  callDetection: boolean;
}

export function featuresFor(id: PlatformId): PlatformFeatures {
  switch (id) {
    case 'linux':
      // X11 has no way to keep a window out of a screen capture, and the
      // program does not watch the microphone here.
      return { captureExclusion: false, fullScreenDetection: true, callDetection: false };
    default:
      return { captureExclusion: true, fullScreenDetection: true, callDetection: true };
  }
}

export const platformFeatures = featuresFor(platformId);

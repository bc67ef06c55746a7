import { describe, expect, it } from 'vitest';
import { initialDesktop } from '../store';
import { featuresFrom } from './features';
import { pageForKey, privacyBlurb, resolveSettingsPage } from './pages-table';

describe('settings page list', () => {
  it.each([
    ['ArrowUp', 'general', 'codex'],
    ['ArrowDown', 'codex', 'general'],
    ['ArrowDown', 'general', 'tabs'],
    ['ArrowUp', 'tabs', 'general'],
    ['Home', 'system', 'general'],
    ['End', 'general', 'codex'],
    ['ArrowLeft', 'pets', null],
    ['Enter', 'pets', null],
  ] as const)('%s on %s selects %s', (key, from, to) => expect(pageForKey(key, from)).toBe(to));

  it('shows General for an unknown page', () => {
    expect(resolveSettingsPage('nowhere')).toBe('general');
    expect(resolveSettingsPage('codex')).toBe('codex');
  });
});

describe('privacy blurb', () => {
  const sends = { ...initialDesktop, crashReports: true };

  it('names what every platform with all three features offers', () => {
    expect(privacyBlurb(featuresFrom({ ...sends, calls: true, fullScreen: true, captureExclusion: true }))).toBe(
      'Keep pets out of the way while you share your screen, take a call or work full screen, and choose whether crash reports are sent.',
    );
  });

  it('names only what this desktop offers', () => {
    const x11 = featuresFrom({ ...sends, calls: true, fullScreen: true, captureExclusion: false });
    expect(privacyBlurb(x11)).toBe('Keep pets out of the way while you take a call or work full screen, and choose whether crash reports are sent.');
  });

  it.each([
    [{ captureExclusion: true, fullScreenDetection: false, callDetection: false, crashReports: true }, 'Keep pets out of screen sharing and recordings, and choose whether crash reports are sent.'],
    [{ captureExclusion: false, fullScreenDetection: true, callDetection: true, crashReports: true }, 'Keep pets out of the way while you take a call or work full screen, and choose whether crash reports are sent.'],
    [{ captureExclusion: false, fullScreenDetection: false, callDetection: false, crashReports: true }, 'Choose whether crash reports are sent.'],
    // A copy with nowhere to send crash reports offers no choice about them.
    [{ captureExclusion: true, fullScreenDetection: true, callDetection: true, crashReports: false }, 'Keep pets out of the way while you share your screen, take a call or work full screen.'],
    [{ captureExclusion: true, fullScreenDetection: false, callDetection: false, crashReports: false }, 'Keep pets out of screen sharing and recordings.'],
    [{ captureExclusion: false, fullScreenDetection: true, callDetection: true, crashReports: false }, 'Keep pets out of the way while you take a call or work full screen.'],
    [{ captureExclusion: false, fullScreenDetection: false, callDetection: false, crashReports: false }, 'There is nothing to set here in this build of Purrlocke.'],
  ])('%j', (features, text) => expect(privacyBlurb(features)).toBe(text));
});

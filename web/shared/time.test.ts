// A fixed zone with a daylight-saving change, so local-day rules are exercised.
declare const process: { env: Record<string, string | undefined> };
process.env.TZ = 'Europe/Berlin';

import { beforeAll, describe, expect, it } from 'vitest';
import { setLocaleInfo } from './locale';
import {
  formatAgo,
  formatTimeOfDay,
  formatCountdown,
  formatMinuteOfDay,
  formatUntil,
  formatDueIn,
  minutesFromNow,
  untilNextMultiple,
  nextClockTime,
  nextDayBoundary,
  nextDayBoundarySeconds,
  parseTimeOfDay,
} from './time';

/** Unix seconds of a local Berlin time. */
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime() / 1000;

beforeAll(() => setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false }));

describe('a time of day as typed', () => {
  it.each([
    // as on a clock, digits alone: the last two are the minutes
    ['0930', 570],
    ['930', 570],
    ['1411', 851],
    ['1445', 885],
    ['0000', 0],
    ['2359', 1439],
    ['14', 840],
    ['9', 540],
    ['0', 0],
    // with a separator
    ['14:11', 851],
    ['9:05', 545],
    [' 07:05 ', 425],
    ['14.11', 851],
    ['14h11', 851],
    ['9h', 540],
    ['14 : 11', 851],
    // 12-hour times
    ['2:11 pm', 851],
    ['2:11 PM', 851],
    ['2:11pm', 851],
    ['2:11 p.m.', 851],
    ['2 pm', 840],
    ['211pm', 851],
    ['12:30 am', 30],
    ['12:30 pm', 750],
    ['12 am', 0],
    ['0:30 am', 30],
    ['11:59 p', 1439],
    ['2:11\u202fPM', 851],
    // digits of other scripts and full-width ones
    ['\u0661\u0664:\u0661\u0661', 851],
    ['\uff11\uff14\uff1a\uff11\uff11', 851],
    // what cannot be read
    ['', null],
    ['   ', null],
    ['24:00', null],
    ['2400', null],
    ['07:60', null],
    ['1460', null],
    ['7:5', null],
    ['007:05', null],
    ['14111', null],
    ['13 pm', null],
    ['0 pm', null],
    ['2:11 xm', null],
    ['am 2:11 pm', null],
    ['noon', null],
    ['14:11:30', null],
    ['-1:00', null],
  ])('parseTimeOfDay(%j) = %s', (text, minute) => expect(parseTimeOfDay(text)).toBe(minute));

  it.each([
    ['zh-CN', '\u4e0b\u53482:11', 851],
    ['zh-CN', '\u4e0a\u53482:11', 131],
    ['ar-EG', '\u0662:\u0661\u0661 \u0645', 851],
    ['en-US', '\u4e0b\u53482:11', null],
  ])("in %s the locale's own day-period marks count: %j", (tag, text, minute) => expect(parseTimeOfDay(text, tag)).toBe(minute));

  it.each(['en-US', 'en-GB', 'de-DE', 'cs-CZ', 'pl-PL', 'da-DK', 'ru-RU', 'ko-KR', 'ar-EG', 'hi-IN'])(
    'every minute of the day reads back from its %s form',
    (tag) => {
      const format = new Intl.DateTimeFormat(tag, { hour: 'numeric', minute: '2-digit' });
      const unread: string[] = [];
      for (let minute = 0; minute < 1440; minute += 7) {
        const text = format.format(new Date(2000, 0, 1, Math.floor(minute / 60), minute % 60));
        if (parseTimeOfDay(text, tag) !== minute) unread.push(text);
      }
      expect(unread).toEqual([]);
    },
  );
});

describe('times ahead', () => {
  it('minutesFromNow rounds now to whole seconds and adds the minutes', () => {
    expect(minutesFromNow(1.5, 1_000_499)).toBe(1000 + 90);
    expect(minutesFromNow(0.01, 1_000_500)).toBe(1001 + 1);
  });

  it.each([
    ['09:00 at 08:59:59 is today', 540, local(2025, 6, 10, 8, 59, 59), local(2025, 6, 10, 9)],
    ['09:00 at 09:00:00 exactly is tomorrow', 540, local(2025, 6, 10, 9), local(2025, 6, 11, 9)],
    ['00:30 late in the evening is after midnight', 30, local(2025, 6, 10, 23, 50), local(2025, 6, 11, 0, 30)],
    ['03:00 across the spring change', 180, local(2025, 3, 29, 12), local(2025, 3, 30, 3)],
  ])('nextClockTime: %s', (_name, minute, now, expected) => expect(nextClockTime(minute, now)).toBe(expected));

  it.each([
    [1000, 1000, 0, 1000],
    [1001, 1000, 0, 999],
    [1999, 1000, 0, 1],
    [-1, 1000, 0, 1],
    [1250, 1000, 300, 50],
    [100, 30_000, 200, 100],
  ])('untilNextMultiple(%s, %s, %s) = %s', (now, period, anchor, ms) => expect(untilNextMultiple(now, period, anchor)).toBe(ms));

  it.each([
    [59.2, '1:00'],
    [3600, '1:00:00'],
    [3599.1, '1:00:00'],
    [3661, '1:01:01'],
    [-5, '0:00'],
    [0, '0:00'],
    [605, '10:05'],
  ])('formatCountdown(%s) = %s', (seconds, text) => expect(formatCountdown(seconds)).toBe(text));
});

describe('the 04:00 day boundary', () => {
  it.each([
    ['just after midnight: 04:00 of the same date', new Date(2025, 5, 10, 0, 1), new Date(2025, 5, 10, 4)],
    ['03:59:59.999: the same night', new Date(2025, 5, 10, 3, 59, 59, 999), new Date(2025, 5, 10, 4)],
    ['04:00:00.000 exactly: the next day', new Date(2025, 5, 10, 4), new Date(2025, 5, 11, 4)],
    ['in the evening: the next day', new Date(2025, 5, 10, 22, 15), new Date(2025, 5, 11, 4)],
    ['the night of the spring change', new Date(2025, 2, 30, 1, 30), new Date(2025, 2, 30, 4)],
    ['the day before the autumn change', new Date(2025, 9, 25, 12), new Date(2025, 9, 26, 4)],
  ])('%s', (_name, date, boundary) => expect(nextDayBoundary(date).getTime()).toBe(boundary.getTime()));

  it('formatUntil says "until tomorrow" exactly for the next boundary', () => {
    const evening = local(2025, 6, 10, 21);
    expect(formatUntil(local(2025, 6, 11, 4), evening)).toBe('until tomorrow');
    expect(formatUntil(local(2025, 6, 11, 4, 1), evening)).toBe('until 4:01 AM');
    expect(formatUntil(local(2025, 6, 10, 22), evening)).toBe('until 10:00 PM');
  });

  it('between 00:00 and 04:00 "tomorrow" is 04:00 of the same night', () => {
    const night = local(2025, 6, 11, 2, 30);
    expect(nextDayBoundarySeconds(night)).toBe(local(2025, 6, 11, 4));
    expect(formatUntil(local(2025, 6, 11, 4), night)).toBe('until tomorrow');
    expect(formatUntil(local(2025, 6, 12, 4), night)).toBe('until 4:00 AM');
  });
});

describe('relative texts', () => {
  const evening = local(2025, 6, 10, 23, 0);
  const morning = local(2025, 6, 10, 9, 0);
  it.each([
    ['past', evening - 5, evening, 'now'],
    ['now', evening, evening, 'now'],
    ['45 s ahead', evening + 45, evening, 'in under a minute'],
    ['89 min ahead', evening + 89 * 60, evening, 'in 89 min'],
    ['91 min ahead late in the evening', evening + 91 * 60, evening, 'tomorrow at 12:31 AM'],
    ['two hours ahead the same day', morning + 7200, morning, 'at 11:00 AM'],
    ['two days ahead', local(2025, 6, 12, 23, 30), evening, 'Thu, Jun 12 at 11:30 PM'],
  ])('formatDueIn %s', (_name, seconds, now, text) => expect(formatDueIn(seconds, now)).toBe(text));

  const noon = local(2025, 6, 10, 12, 0);
  it.each([
    ['30 s ago', noon - 30, 'just now'],
    ['exactly 60 s ago', noon - 60, '1 min ago'],
    ['59 min 59 s ago', noon - 3599, '59 min ago'],
    ['earlier today', local(2025, 6, 10, 8, 5), '8:05 AM'],
    ['yesterday', local(2025, 6, 9, 23, 59), 'Yesterday'],
    ['three days ago', local(2025, 6, 7, 12), 'Sat'],
    ['seven days ago', local(2025, 6, 3, 12), 'Jun 3'],
    ['last year', local(2024, 12, 20, 12), 'Dec 20, 2024'],
  ])('formatAgo %s', (_name, seconds, text) => expect(formatAgo(seconds, noon)).toBe(text));
});

describe('local times', () => {
  it("times of day and dates use the browser's locale, not the locale store's tag", () => {
    const at = local(2025, 6, 10, 15, 45);
    expect(formatTimeOfDay(at)).toBe('3:45 PM');
    expect(formatMinuteOfDay(15 * 60 + 45)).toBe('3:45 PM');
    expect(formatMinuteOfDay(24 * 60 + 5)).toBe('12:05 AM');
    setLocaleInfo({ tag: 'de-DE', metric: true, fahrenheit: false });
    try {
      expect(formatTimeOfDay(at)).toBe('3:45 PM');
      expect(formatDueIn(local(2025, 6, 12, 23, 30), local(2025, 6, 10, 23))).toBe('Thu, Jun 12 at 11:30 PM');
    } finally {
      setLocaleInfo({ tag: 'en-US', metric: true, fahrenheit: false });
    }
  });
});

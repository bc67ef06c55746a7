import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  defaultWaterConfig,
  formatDuration,
  formatLocaleNumber,
  formatStopwatch,
  formatWaterAmount,
  formatWaterOfGoal,
  formatWaterShort,
  glassesRatio,
  lapRows,
  parseDuration,
  parseTimerText,
  parseWaterAmount,
  parseWaterWithUnit,
  resolveWaterUnit,
  setLocaleInfo,
  timerTitle,
  waterAmountNumber,
  waterInputToMl,
  waterPaceStatus,
  waterUnitWord,
  type WaterConfig,
} from './duration';

const metric = { tag: 'en-US', metric: true, fahrenheit: false };
const cfg = (unit: string, more: Partial<WaterConfig> = {}): WaterConfig => ({ ...defaultWaterConfig, unit, ...more });

beforeEach(() => setLocaleInfo(metric));
afterEach(() => setLocaleInfo(metric));

describe('reading water amounts', () => {
  it.each([
    ['1,5 l', 'system', 1500],
    ['.5 l', 'system', 500],
    [',5 L', 'system', 500],
    ['2 cups', 'system', 473],
    ['2 fl oz', 'system', 59],
    ['2 floz', 'system', 59],
    ['1 ml.', 'system', 1],
    ['330ml', 'system', 330],
    ['33 cl', 'system', 330],
    ['3 dl', 'system', 300],
    ['  12 OZ ', 'system', 355],
    ['1 şişe', 'system', 500],
    ['1 sise', 'system', 500],
    ['2 bardak', 'system', 500],
    ['1 glass', 'system', 250],
    ['2 bottles', 'system', 1000],
    ['2', 'system', 2000],
    ['5', 'system', 5000],
    ['6', 'system', 6],
    ['330', 'liters', 330],
    ['3', 'glasses', 750],
    ['3', 'ounces', 89],
    ['5001 ml', 'system', null],
    ['0.4 ml', 'system', null],
    ['0', 'system', null],
    ['2 apples', 'system', null],
    ['two glasses', 'system', null],
    ['1.2.3 l', 'system', null],
    ['', 'system', null],
    ['l', 'system', null],
  ])('%j in unit %s gives %s', (text, unit, ml) => expect(parseWaterAmount(text, cfg(unit))).toBe(ml));

  it('glass and bottle words follow the configured sizes', () => {
    const sizes = cfg('system', { glassMl: 300, bottleMl: 750 });
    expect(parseWaterAmount('2 glasses', sizes)).toBe(600);
    expect(parseWaterAmount('1 şişe', sizes)).toBe(750);
    expect(parseWaterAmount('1,5', cfg('glasses', { glassMl: 300 }))).toBe(450);
  });

  it('a bare number in the system unit follows the locale store', () => {
    setLocaleInfo({ tag: 'en-US', metric: false, fahrenheit: true });
    expect(parseWaterAmount('3', cfg('system'))).toBe(89);
  });

  it.each([
    ['330', null],
    ['330 ml', 330],
    ['0,5 L', 500],
    ['1 bardak', 250],
    ['9000 ml', null],
  ])('with a unit only: %j gives %s', (text, ml) => expect(parseWaterWithUnit(text, cfg('system'))).toBe(ml));
});

describe('writing water amounts', () => {
  it.each([
    ['system', true, 'liters'],
    ['system', false, 'ounces'],
    ['glasses', false, 'glasses'],
    ['liters', false, 'liters'],
    ['ounces', true, 'ounces'],
  ])('unit %s on a metric=%s locale shows as %s', (unit, isMetric, shown) => expect(resolveWaterUnit(unit, isMetric)).toBe(shown));

  it.each([
    ['ounces', 250, '8.5', 'oz'],
    ['ounces', 500, '17', 'oz'],
    ['liters', 1500, '1.5', 'L'],
    ['liters', 1234, '1.23', 'L'],
    ['liters', 2000, '2', 'L'],
    ['glasses', 250, '1', 'glass'],
    ['glasses', 260, '1', 'glass'],
    ['glasses', 270, '1.1', 'glasses'],
    ['glasses', 2000, '8', 'glasses'],
    ['glasses', 0, '0', 'glasses'],
  ])('%s: %s ml is %s %s', (unit, ml, number, word) => {
    expect(waterAmountNumber(ml, cfg(unit))).toBe(number);
    expect(waterUnitWord(ml, cfg(unit))).toBe(word);
    expect(formatWaterAmount(ml, cfg(unit))).toBe(`${number} ${word}`);
  });

  it('a glass of 0 ml does not divide by zero', () => {
    expect(waterAmountNumber(500, cfg('glasses', { glassMl: 0 }))).toBe('500');
  });

  it('numbers follow the locale store tag, and an invalid tag falls back to the default', () => {
    setLocaleInfo({ tag: 'tr-TR', metric: true, fahrenheit: false });
    expect(formatWaterAmount(1500, cfg('liters'))).toBe('1,5 L');
    expect(formatWaterShort(1250, cfg('liters'))).toBe('1,25 L');
    expect(formatLocaleNumber(12345.678, 1)).toBe('12.345,7');
    setLocaleInfo({ tag: 'not a tag', metric: true, fahrenheit: false });
    expect(formatWaterAmount(1500, cfg('liters'))).toBe('1.5 L');
    expect(formatLocaleNumber(12345.678, 1)).toBe(new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 }).format(12345.678));
  });

  it.each([
    ['liters', 330, '330 ml'],
    ['liters', 999.6, '1000 ml'],
    ['liters', 1000, '1 L'],
    ['system', 250, '250 ml'],
    ['ounces', 250, '8.5 oz'],
    ['glasses', 500, '2 glasses'],
  ])('short form in %s of %s ml: %s', (unit, ml, text) => expect(formatWaterShort(ml, cfg(unit))).toBe(text));

  it('amount of goal names the goal unit once', () => {
    expect(formatWaterOfGoal(750, 2000, cfg('liters'))).toBe('0.75 of 2 L');
    expect(formatWaterOfGoal(250, 250, cfg('glasses'))).toBe('1 of 1 glass');
    expect(formatWaterOfGoal(500, 2000, cfg('glasses'))).toBe('2 of 8 glasses');
  });

  it.each([
    ['1,5', 'l', 250, 1500],
    ['330', 'ml', 250, 330],
    ['12', 'oz', 250, 355],
    ['8', 'glasses', 300, 2400],
    [' 2.5 ', 'l', 250, 2500],
    ['0', 'l', 250, null],
    ['-1', 'ml', 250, null],
    ['abc', 'ml', 250, null],
    ['', 'ml', 250, null],
    ['Infinity', 'ml', 250, null],
    ['0x10', 'ml', 250, null],
  ] as const)('settings field %j in %s (glass %s) is %s ml', (text, unit, glass, ml) => expect(waterInputToMl(text, unit, glass)).toBe(ml));

  it.each([
    ['goal reached', 2000, 2000, 3000, 'done', 'Goal reached'],
    ['no pace known', 500, 2000, null, null, null],
    ['a gap of half a glass is on track', 500, 2000, 625, 'ok', 'On track'],
    ['ahead of the pace', 900, 2000, 600, 'ok', 'On track'],
    ['430 ml behind is rounded to 50', 500, 2000, 930, 'behind', '450 ml behind'],
    ['1230 ml behind', 500, 3000, 1730, 'behind', '1.25 L behind'],
    ['a gap of 130 ml shows the nearest 50', 0, 2000, 130, 'behind', '150 ml behind'],
  ])('pace in litres: %s', (_name, ml, goal, pace, tone, text) => {
    const status = waterPaceStatus(ml, goal, pace, cfg('liters', { glassMl: 250 }));
    expect(status).toEqual(tone === null ? null : { tone, text });
  });

  it('pace gaps are not rounded outside litres', () => {
    expect(waterPaceStatus(0, 2000, 400, cfg('glasses'))).toEqual({ tone: 'behind', text: '1.6 glasses behind' });
    expect(waterPaceStatus(0, 2000, 40, cfg('liters', { glassMl: 60 }))).toEqual({ tone: 'behind', text: '50 ml behind' });
  });

  it.each([
    [2000, 250, 8],
    [2000, 300, 6.7],
    [500, 0, 500],
  ])('glassesRatio(%s, %s) = %s', (ml, per, ratio) => expect(glassesRatio(ml, per)).toBe(ratio));
});

describe('reading durations', () => {
  it.each([
    ['15:00', 900, '', true],
    ['1:30', 90, '', true],
    ['1:30:00', 5400, '', true],
    ['1.5 h', 5400, '', true],
    ['1,5 h', 5400, '', true],
    ['5min', 300, '', true],
    ['90s', 90, '', true],
    ['1h 30m', 5400, '', true],
    ['25', 1500, '', false],
    ['25 tea', 1500, 'Tea', false],
    ['5 min tea', 300, 'Tea', true],
    ['tea for 10 min', 600, 'Tea', true],
    ['for 10 min tea', 600, 'Tea', true],
    ['timer 10 min', 600, '', true],
    ['Pasta 8 MIN', 480, 'Pasta', true],
    ['5 apples 10 min', 300, 'Apples 10 min', false],
    ['24 h', 86400, '', true],
  ])('English %j is %s s labelled %j (explicit %s)', (text, secs, label, explicit) =>
    expect(parseDuration(text)).toEqual({ secs, label, explicit }),
  );

  it.each([
    ['10 dk çay', 600, 'Çay', true],
    ['çay için 5 dakika', 300, 'Çay', true],
    ['1 saat toplantı', 3600, 'Toplantı', true],
    ['30 sn', 30, '', true],
    ['2 sa 15 dak', 8100, '', true],
    ['sonra 10 dk', 600, '', true],
    ['45 saniye yumurta', 45, 'Yumurta', true],
  ])('Turkish %j is %s s labelled %j', (text, secs, label, explicit) => expect(parseDuration(text)).toEqual({ secs, label, explicit }));

  it.each(['0 min', '25 h', '86401 s', '', 'tea', '0:00', 'min 5x', '1:60', '2:75 tea'])('%j gives no length', (text) =>
    expect(parseDuration(text)).toBeNull(),
  );

  it('only the first bare number counts, and only when nothing else was found', () => {
    expect(parseDuration('5 10')).toEqual({ secs: 300, label: '10', explicit: false });
    expect(parseDuration('10 min 5')).toEqual({ secs: 600, label: '5', explicit: true });
  });

  it('timer texts keep the length and the label', () => {
    expect(parseTimerText('5 min tea')).toEqual({ secs: 300, label: 'Tea' });
    expect(parseTimerText('tea')).toBeNull();
  });
});

describe('writing durations', () => {
  it.each([
    [3725, '1 h 2 min 5 s'],
    [3600, '1 h'],
    [90, '1 min 30 s'],
    [3605, '1 h 5 s'],
    [0, '0 s'],
  ])('formatDuration(%s) = %s', (secs, text) => expect(formatDuration(secs)).toBe(text));

  it('a timer without a label is named by its length', () => {
    expect(timerTitle({ label: 'Tea', secs: 300 })).toBe('Tea');
    expect(timerTitle({ label: '', secs: 300 })).toBe('5 min timer');
  });

  it.each([
    [0, '0:00.0'],
    [-50, '0:00.0'],
    [99, '0:00.0'],
    [61_250, '1:01.2'],
    [599_999, '9:59.9'],
    [3_599_999, '59:59.9'],
    [3_600_000, '1:00:00.0'],
    [36_061_900, '10:01:01.9'],
  ])('formatStopwatch(%s) = %s', (ms, text) => expect(formatStopwatch(ms)).toBe(text));

  it('lap rows are the differences between totals, newest first', () => {
    expect(lapRows([])).toEqual([]);
    expect(lapRows([1000, 2500, 2600])).toEqual([
      { n: 3, lap: 100, total: 2600 },
      { n: 2, lap: 1500, total: 2500 },
      { n: 1, lap: 1000, total: 1000 },
    ]);
  });
});

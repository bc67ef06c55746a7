import { describe, expect, it } from 'vitest';
import { formatNumber, magnitudeSuffix } from './number';

describe('formatNumber', () => {
  it.each([
    [0, '0'],
    [0.5, '0'],
    [999.9, '999'],
    [999.99, '999'],
    [1000, '1.00K'],
    [1234, '1.23K'],
    [12_345, '12.3K'],
    [123_456, '123K'],
    [999_999, '999K'],
    [1_000_000, '1.00M'],
    [1_999_999, '1.99M'],
    [2.5e9, '2.50B'],
    [7.77e12, '7.77T'],
    [1e15, '1.00aa'],
    [1e18, '1.00ab'],
    [-1500, '-1.50K'],
    [-0.4, '-0'],
    [Infinity, '∞'],
    [-Infinity, '-∞'],
    [NaN, '∞'],
  ])('%s gives %s', (value, text) => expect(formatNumber(value)).toBe(text));

  it.each([
    [1, 'K'],
    [4, 'T'],
    [5, 'aa'],
    [6, 'ab'],
    [30, 'az'],
    [31, 'ba'],
    [5 + 26 * 26, 'aa'],
  ])('magnitudeSuffix(%s) = %s', (group, suffix) => expect(magnitudeSuffix(group)).toBe(suffix));
});

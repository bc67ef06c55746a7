import { describe, expect, it } from 'vitest';
import { moodOf, type Needs } from './mood';
import { formatNumber, magnitudeSuffix } from './number-format';
import { mulberry32, weightedPick } from './random';

describe('mulberry32', () => {
  it('gives the known sequences', () => {
    const one = mulberry32(1);
    expect([one(), one(), one()]).toEqual([0.6270739405881613, 0.002735721180215478, 0.5274470399599522]);
    const zero = mulberry32(0);
    expect([zero(), zero(), zero()]).toEqual([0.26642920868471265, 0.0003297457005828619, 0.2232720274478197]);
  });
});

describe('weightedPick', () => {
  const weights = [
    ['a', 1],
    ['b', 0],
    ['c', 3],
  ] as const;
  it.each([
    [0, 'a'],
    [0.2499, 'a'],
    [0.25, 'c'],
    [0.99, 'c'],
  ])('r=%s picks %s', (r, key) => {
    expect(weightedPick(() => r, weights)).toBe(key);
  });
  it('takes the last key when every weight is 0 or below', () => {
    expect(weightedPick(() => 0.5, [['x', 0], ['y', -2]] as const)).toBe('y');
  });
});

describe('moodOf', () => {
  const n = (food: number, energy: number, fun: number): Needs => ({ food, energy, fun, bond: 0, asleep: false });
  it.each([
    [null, 'ok'],
    [n(11, 80, 80), 'sad'],
    [n(80, 80, 9), 'sad'],
    [n(80, 24, 80), 'tired'],
    [n(29, 80, 80), 'hungry'],
    [n(80, 80, 24), 'bored'],
    [n(51, 51, 71), 'happy'],
    [n(50, 80, 80), 'ok'],
  ])('%j → %s', (needs, mood) => {
    expect(moodOf(needs)).toBe(mood);
  });
});

describe('formatNumber', () => {
  it.each([
    [0.5, '0'],
    [999.99, '999'],
    [1000, '1.00K'],
    [1234, '1.23K'],
    [12345, '12.3K'],
    [123456, '123K'],
    [999999, '999K'],
    [1999999, '1.99M'],
    [1e15, '1.00aa'],
    [-1500, '-1.50K'],
    [Infinity, '∞'],
    [-Infinity, '-∞'],
  ])('%s → %s', (value, text) => {
    expect(formatNumber(value)).toBe(text);
  });
  it.each([
    [5, 'aa'],
    [6, 'ab'],
    [30, 'az'],
    [31, 'ba'],
  ])('group %s → %s', (g, suffix) => {
    expect(magnitudeSuffix(g)).toBe(suffix);
  });
});

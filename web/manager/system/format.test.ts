import { describe, expect, it } from 'vitest';
import * as f from './format';

describe('system formats', () => {
  it.each<[string, string, string]>([
    ['disk size', f.diskSize(999_600), '1 MB'],
    ['disk size', f.diskSize(0), '0 bytes'],
    ['disk size', f.diskSize(999), '999 bytes'],
    ['disk size', f.diskSize(1_500), '1.5 KB'],
    ['disk size', f.diskSize(12_345_678), '12 MB'],
    ['disk size', f.diskSize(5e18), '5,000 PB'],
    ['memory size', f.memorySize(1536), '1.5 KB'],
    ['memory size', f.memorySize(16 * 1024 ** 3), '16 GB'],
    ['rate', f.rate(10_000), '10 KB/s'],
    ['rate', f.rate(950), '950 B/s'],
    ['missing', f.rate(null), '—'],
    ['not finite', f.percent(Number.NaN), '—'],
    ['percentage', f.percent(12.6), '13%'],
    ['percentage with a decimal', f.percent(12.34, 1), '12.3%'],
    ['temperature', f.temperature(50, true), '122 °F'],
    ['temperature', f.temperature(36.6, false), '37 °C'],
    ['duration', f.duration(59), '<1 m'],
    ['duration', f.duration(90_000), '1 d 1 h'],
    ['duration', f.duration(86_400), '1 d'],
    ['duration', f.duration(3_600), '1 h'],
    ['duration', f.duration(3_900), '1 h 5 m'],
    ['duration', f.duration(300), '5 m'],
    ['duration', f.duration(-1), '—'],
    ['span', f.span(30, 1), '30 s'],
    ['span', f.span(60, 2), '2 m'],
    ['watts', f.watts(7.25), '7.3 W'],
    ['watts', f.watts(12.5), '13 W'],
    ['load', [0.5, 12.25, 3].map(f.load).join('  '), '0.50  12.3  3.00'],
  ])('%s reads %s', (_what, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

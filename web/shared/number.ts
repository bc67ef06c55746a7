// The short number format of game amounts: 999, 1.23K, 12.3K, 123K, 1.00aa.

export function magnitudeSuffix(group: number): string {
  switch (group) {
    case 0:
      return '';
    case 1:
      return 'K';
    case 2:
      return 'M';
    case 3:
      return 'B';
    case 4:
      return 'T';
  }
  const k = group - 5;
  const a = 'a'.charCodeAt(0);
  return String.fromCharCode(a + (Math.floor(k / 26) % 26), a + (k % 26));
}

export function formatNumber(value: number): string {
  if (!Number.isFinite(value)) return value === -Infinity ? '-∞' : '∞';
  if (value < 0) return '-' + formatNumber(-value);
  if (value < 1000) return String(Math.floor(value));
  const group = Math.floor(Math.log10(value) / 3 + 1e-12);
  const mantissa = value / 1000 ** group;
  const decimals = mantissa < 10 ? 2 : mantissa < 100 ? 1 : 0;
  const scale = 10 ** decimals;
  const cut = Math.floor(mantissa * scale + 1e-9) / scale;
  return cut.toFixed(decimals) + magnitudeSuffix(group);
}

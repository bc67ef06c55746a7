// The short number format of gold and game amounts: 1.23K, 12.3K, 123K, 1.99M.

export function magnitudeSuffix(group: number): string {
  switch (group) {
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
  if (!Number.isFinite(value)) return value < 0 ? '-∞' : '∞';
  if (value < 0) return '-' + formatNumber(-value);
  if (value < 1000) return String(Math.floor(value));
  const group = Math.floor(Math.log10(value) / 3 + 1e-12);
  const m = value / 1000 ** group;
  const decimals = m < 10 ? 2 : m < 100 ? 1 : 0;
  const f = 10 ** decimals;
  // Cut, never round: 1,999,999 is 1.99M. The tolerance keeps 1.15 from
  // becoming 1.14 through binary representation.
  const cut = Math.floor(m * f + 1e-9) / f;
  return cut.toFixed(decimals) + magnitudeSuffix(group);
}

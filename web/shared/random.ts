// A small seeded random source, so behaviour and battles can be replayed in
// tests: the same seed gives the same sequence.

/** A source of numbers in [0, 1). */
export type Random = () => number;

export function mulberry32(seed: number): Random {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 15), z | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}

/** A fresh 32-bit seed from the platform's random source. */
export function randomSeed(): number {
  const c = globalThis.crypto;
  if (c?.getRandomValues) return c.getRandomValues(new Uint32Array(1))[0];
  return Math.floor(Math.random() * 4294967296) >>> 0;
}

export function uniform(random: Random, lo: number, hi: number): number {
  return lo + random() * (hi - lo);
}

/**
 * Picks a key with probability proportional to its weight, walking the keys in
 * the order given. Negative weights count as 0; when nothing takes the value
 * below 0 (all weights 0), the last key wins.
 */
export function weightedPick<K extends string>(random: Random, weights: readonly (readonly [K, number])[]): K {
  let total = 0;
  for (const [, w] of weights) total += Math.max(0, w);
  let v = random() * total;
  for (const [key, w] of weights) {
    v -= Math.max(0, w);
    if (v < 0) return key;
  }
  return weights[weights.length - 1][0];
}

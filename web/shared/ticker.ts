// Ticking clocks for live labels (countdowns, the Do Not Disturb chip): one
// timer at a time, aligned to the period's marks, none while inactive.
import { useEffect, useState } from 'preact/hooks';
import { untilNextMultiple } from './time';

export function useNow(active: boolean, periodMs = 100, anchorMs = 0): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      const t = Date.now();
      setNow(t);
      timer = setTimeout(tick, untilNextMultiple(t, periodMs, anchorMs));
    };
    tick();
    return () => clearTimeout(timer);
  }, [active, periodMs, anchorMs]);
  return now;
}

/** The current time in seconds (with a fraction), refreshed every `periodSeconds`. */
export function useNowSeconds(active: boolean, periodSeconds = 1): number {
  return useNow(active, periodSeconds * 1000) / 1000;
}

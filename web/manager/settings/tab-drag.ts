// The tab bar editor's drag: where a held row would land and how far each
// row slides meanwhile.

export interface TabDrag {
  tab: string;
  from: number;
  startY: number;
  dy: number;
  pitch: number;
}

/** Rounds to the nearest whole number, halves up: -0.5 gives 0, 0.5 gives 1. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

export function dragTarget(drag: Pick<TabDrag, 'from' | 'dy' | 'pitch'>, rows: number): number {
  const steps = drag.pitch > 0 ? roundHalfUp(drag.dy / drag.pitch) : 0;
  return Math.min(Math.max(drag.from + steps, 0), rows - 1);
}

/** The vertical shift of row `i` in CSS pixels while `drag` is held. */
export function rowShift(i: number, drag: Pick<TabDrag, 'from' | 'dy' | 'pitch'>, rows: number): number {
  const { from, dy, pitch } = drag;
  const target = dragTarget(drag, rows);
  if (i === from) return Math.min(Math.max(dy, -from * pitch), (rows - 1 - from) * pitch);
  if (from < i && i <= target) return -pitch;
  if (target <= i && i < from) return pitch;
  return 0;
}

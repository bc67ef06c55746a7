// The pet stage's rules without the DOM: row names, frame counts, tick delays
// and where the pet stands in the room.
import { frameDuration, rowDelay, rowRecord, SHEET_ROWS, type PetView, type RowInfo, type SheetLayout } from '@shared/sheet';

export const FRAME_BUTTON_LIMIT = 24;
export const FALLBACK_DELAY_MS = 100;
export const LATE_ROW_DELAY_MS = 400;
export const FLOOR = 181 / 256;
export const SHADOW_COLOUR = 'rgba(65, 39, 24, 0.22)';

type StagePet = Pick<PetView, 'layout' | 'rows'>;

/** How many rows the stage offers: one for an animation, every sheet row for a Codex sheet. */
export function stageRowCount(pet: StagePet): number {
  return pet.layout?.kind === 'animation' ? 1 : Math.max(1, pet.rows?.length ?? 0);
}

export function rowName(pet: StagePet, row: number): string {
  if (pet.layout?.kind === 'animation') return 'Animation';
  return SHEET_ROWS[row]?.label ?? `Row ${row + 1}`;
}

export function stageFrameCount(pet: StagePet, row: number): number {
  const rows = pet.rows ?? [];
  const record = pet.layout?.kind === 'animation' ? rows[0] : rows[row];
  return Math.max(1, record?.frames ?? 1);
}

export function tickDelay(pet: StagePet, layout: Pick<SheetLayout, 'delays'>, row: number, frame: number): number {
  if (pet.layout?.kind === 'animation') {
    const ms = layout.delays?.[frame];
    return typeof ms === 'number' && ms > 0 ? ms : FALLBACK_DELAY_MS;
  }
  if (row >= 9) return LATE_ROW_DELAY_MS;
  return layout.delays ? frameDuration(layout, row, frame) : rowDelay(row);
}

export interface Placement {
  scale: number;
  floor: number;
  x: number;
  y: number;
  w: number;
  h: number;
  shadow: { cx: number; cy: number; rx: number; ry: number };
}

/** Where the cell goes on a W × H canvas: row 0's content stands centred on the floor. */
export function placement(W: number, H: number, box: RowInfo, cellW: number, cellH: number): Placement {
  const bw = Math.max(1, box.right - box.left);
  const bh = Math.max(1, box.bottom - box.top);
  const s = Math.min((W * 0.4) / bw, (H * 0.38) / bh, (W * 0.7) / cellW, (H * 0.64) / cellH);
  const floor = FLOOR * H;
  return {
    scale: s,
    floor,
    x: W / 2 - (box.left + bw / 2) * s,
    y: floor - box.bottom * s,
    w: cellW * s,
    h: cellH * s,
    shadow: { cx: W / 2, cy: floor, rx: Math.min(W * 0.12, bw * s * 0.42), ry: H * 0.015 },
  };
}

/** Row 0's content box as the sheet model gives it. */
export function stageBox(layout: Pick<SheetLayout, 'rows'>): RowInfo {
  return rowRecord(layout, 0);
}

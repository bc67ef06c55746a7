// The pages' model of a pet's sprite sheet: which cell shows which animation
// row and frame, how long a frame lasts, which rows are mirrored, and how far
// the visible sprite reaches from its anchor. Shared by the pet page, the
// manager's pet stage and the Quest renderer; no DOM here.

export type Facing = 'right' | 'left';

/** One sheet row as the library measured it, in cell pixels (bottom and right exclusive). */
export interface RowInfo {
  frames: number;
  bottom: number;
  top: number;
  left: number;
  right: number;
}

export interface RunFacing {
  row1: Facing;
  row2: Facing;
  base: number;
}

export type PetLayout =
  | { kind: 'codex' }
  | {
      kind: 'animation';
      cellW: number;
      cellH: number;
      cols: number;
      delays: number[];
      faces: Facing;
      pixelated: boolean;
    };

/** A library entry as the pages see it. */
export interface PetView {
  key: string;
  id: string;
  displayName: string;
  description: string;
  kind: string | null;
  version: number;
  source: 'library' | 'codex';
  layout: PetLayout;
  rows: RowInfo[];
  runFacing: RunFacing | null;
  sheetUrl: string;
  thumbUrl: string;
  dir: string;
  added: number;
}

/** Animation rows of a sheet, by index. */
export const Row = {
  idle: 0,
  runRight: 1,
  runLeft: 2,
  wave: 3,
  jump: 4,
  rest: 5,
  waiting: 6,
  think: 7,
  review: 8,
  lookA: 9,
  lookB: 10,
} as const;
export type SheetRow = number;

export const SHEET_ROWS: readonly { key: keyof typeof Row; label: string; ms: number }[] = [
  { key: 'idle', label: 'Idle', ms: 180 },
  { key: 'runRight', label: 'Run right', ms: 120 },
  { key: 'runLeft', label: 'Run left', ms: 120 },
  { key: 'wave', label: 'Waving', ms: 150 },
  { key: 'jump', label: 'Jumping', ms: 110 },
  { key: 'rest', label: 'Failed', ms: 190 },
  { key: 'waiting', label: 'Waiting', ms: 170 },
  { key: 'think', label: 'Running', ms: 160 },
  { key: 'review', label: 'Review', ms: 200 },
  { key: 'lookA', label: 'Look 1', ms: 150 },
  { key: 'lookB', label: 'Look 2', ms: 150 },
];

export const CODEX_CELL_W = 192;
export const CODEX_CELL_H = 208;
const CODEX_COLS = 8;

export function rowDelay(row: SheetRow): number {
  return SHEET_ROWS[row]?.ms ?? 150;
}

/** What the behaviour needs of a layout. */
export interface SheetInfo {
  rows: RowInfo[];
  version: number;
  cellW: number;
  animated: boolean;
  delays: number[] | null;
  faces: 1 | -1;
}

export interface SheetLayout extends SheetInfo {
  cellH: number;
  /** Brings a cell to the Codex cell height; the effective scale is scale × unit. */
  unit: number;
  pixelated: boolean;
  /** Every cell number that holds a frame. */
  cells: number[];
  cellIndex(row: SheetRow, frame: number): number;
  mirrored(row: SheetRow): boolean;
  cellOrigin(cell: number): { sx: number; sy: number };
}

export interface RunMapping {
  right: { row: number; mirror: boolean };
  left: { row: number; mirror: boolean };
}

/** Which sheet row, mirrored or not, serves each walking direction. */
export function runRowMap(runFacing: RunFacing | null, flip: boolean): RunMapping {
  if (!runFacing) {
    return flip
      ? { right: { row: 2, mirror: false }, left: { row: 1, mirror: false } }
      : { right: { row: 1, mirror: false }, left: { row: 2, mirror: false } };
  }
  const side = (f: Facing): Facing => (flip ? (f === 'right' ? 'left' : 'right') : f);
  const a = side(runFacing.row1);
  if (side(runFacing.row2) !== a) {
    return a === 'right'
      ? { right: { row: 1, mirror: false }, left: { row: 2, mirror: false } }
      : { right: { row: 2, mirror: false }, left: { row: 1, mirror: false } };
  }
  const row = runFacing.base === 2 ? 2 : 1;
  return { right: { row, mirror: a !== 'right' }, left: { row, mirror: a !== 'left' } };
}

/** The same row seen in a mirror: its horizontal box swaps sides within the cell. */
export function mirrorRow(row: RowInfo, cellW = CODEX_CELL_W): RowInfo {
  return { ...row, left: cellW - row.right, right: cellW - row.left };
}

export function buildSheetLayout(pet: Pick<PetView, 'layout' | 'rows' | 'runFacing' | 'version'>, flip: boolean): SheetLayout {
  const layout = pet.layout;
  if (layout.kind === 'animation') {
    const first = pet.rows[0] ?? { frames: 1, top: 0, left: 0, bottom: layout.cellH, right: layout.cellW };
    const n = Math.max(1, first.frames);
    const cols = Math.max(1, layout.cols);
    return {
      animated: true,
      version: 1,
      cellW: layout.cellW,
      cellH: layout.cellH,
      unit: CODEX_CELL_H / layout.cellH,
      rows: Array.from({ length: Row.review + 1 }, () => first),
      delays: layout.delays,
      faces: layout.faces === 'left' ? -1 : 1,
      pixelated: layout.pixelated,
      cells: Array.from({ length: n }, (_, i) => i),
      cellIndex: (_row, frame) => Math.min(frame, n - 1),
      mirrored: () => false,
      cellOrigin: (c) => ({ sx: (c % cols) * layout.cellW, sy: Math.floor(c / cols) * layout.cellH }),
    };
  }
  const map = runRowMap(pet.runFacing, flip);
  const mapped = (row: SheetRow): { row: number; mirror: boolean } =>
    row === Row.runRight ? map.right : row === Row.runLeft ? map.left : { row, mirror: false };
  const rows: RowInfo[] = [];
  pet.rows.forEach((_, index) => {
    const m = mapped(index);
    const source = pet.rows[m.row];
    if (source) rows[index] = m.mirror ? mirrorRow(source) : source;
  });
  const cells: number[] = [];
  pet.rows.forEach((r, index) => {
    for (let f = 0; f < Math.min(r.frames, CODEX_COLS); f++) cells.push(index * CODEX_COLS + f);
  });
  return {
    animated: false,
    version: pet.version === 2 ? 2 : 1,
    cellW: CODEX_CELL_W,
    cellH: CODEX_CELL_H,
    unit: 1,
    rows,
    delays: null,
    faces: 1,
    pixelated: false,
    cells,
    cellIndex: (row, frame) => mapped(row).row * CODEX_COLS + frame,
    mirrored: (row) => mapped(row).mirror,
    cellOrigin: (c) => ({ sx: (c % CODEX_COLS) * CODEX_CELL_W, sy: Math.floor(c / CODEX_COLS) * CODEX_CELL_H }),
  };
}

/** The record of a row, or the first record when the layout lacks it. */
export function rowRecord(sheet: Pick<SheetInfo, 'rows'>, row: SheetRow): RowInfo {
  return sheet.rows[row] ?? sheet.rows[0] ?? { frames: 1, top: 0, left: 0, bottom: CODEX_CELL_H, right: CODEX_CELL_W };
}

export function frameCount(sheet: Pick<SheetInfo, 'rows'>, row: SheetRow): number {
  return Math.max(1, rowRecord(sheet, row).frames);
}

export function frameDuration(sheet: Pick<SheetInfo, 'delays'>, row: SheetRow, frame: number): number {
  if (sheet.delays) return sheet.delays[frame] ?? 100;
  return rowDelay(row);
}

/** An animation layout drawn facing the other way from its artwork. */
export function flippedByDirection(sheet: Pick<SheetInfo, 'animated' | 'faces'>, dir: number): boolean {
  return sheet.animated && dir !== sheet.faces;
}

/** The row record as it shows on screen, mirrored when the pet is turned by direction. */
export function visibleRow(sheet: SheetInfo, row: SheetRow, dir: number): RowInfo {
  const rec = rowRecord(sheet, row);
  return flippedByDirection(sheet, dir) ? mirrorRow(rec, sheet.cellW) : rec;
}

/** Whether a frame is painted mirrored. */
export function drawFlipped(layout: SheetLayout, row: SheetRow, dir: number): boolean {
  return layout.mirrored(row) !== flippedByDirection(layout, dir);
}

export interface Extents {
  left: number;
  right: number;
  height: number;
}

/** How far the visible sprite of a row reaches from the anchor, in screen pixels. */
export function rowExtents(row: RowInfo, k: number, cellW: number): Extents {
  return {
    left: (row.left - cellW / 2) * k,
    right: (row.right - cellW / 2) * k,
    height: (row.bottom - row.top) * k,
  };
}

export function spriteSize(k: number, cellW: number, cellH: number): { w: number; h: number } {
  return { w: Math.max(1, Math.round(cellW * k)), h: Math.max(1, Math.round(cellH * k)) };
}

/** The band above the sprite for bubbles and texts; the top lane has none. */
export function overlayMargin(spriteH: number, lane: 'bottom' | 'top'): number {
  return lane === 'bottom' ? Math.round(spriteH * 0.34) : 0;
}

/** Where the cell's top-left goes for an anchor (bottom centre of the visible sprite). */
export function cellTopLeft(ax: number, ay: number, k: number, cellW: number, row: RowInfo): { x: number; y: number } {
  return { x: ax - Math.round(cellW * k) / 2, y: ay - row.bottom * k };
}

/** The anchor for a stored cell position. */
export function anchorFromCell(x: number, y: number, k: number, cellW: number, idle: RowInfo): { ax: number; ay: number } {
  return { ax: x + Math.round(cellW * k) / 2, ay: y + idle.bottom * k };
}

/**
 * Image smoothing for a drawing factor (device pixels per sheet pixel): off for
 * pixel art, for whole factors and for large ones, where it would only blur.
 */
export function smoothingFor(factor: number, pixelated: boolean): boolean {
  if (pixelated) return false;
  if (factor >= 1 && Math.abs(factor - Math.round(factor)) <= 0.01) return false;
  if (factor >= 3) return false;
  return true;
}

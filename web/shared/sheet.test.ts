import { describe, expect, it } from 'vitest';
import {
  Row,
  buildSheetLayout,
  drawFlipped,
  frameDuration,
  mirrorRow,
  rowExtents,
  runRowMap,
  smoothingFor,
  spriteSize,
  visibleRow,
  type PetView,
  type RowInfo,
  type RunFacing,
} from './sheet';

const row = (frames: number, left: number, right: number, top = 10, bottom = 200): RowInfo => ({ frames, bottom, top, left, right });

function codexPet(runFacing: RunFacing | null, version = 1): Pick<PetView, 'layout' | 'rows' | 'runFacing' | 'version'> {
  const rows = Array.from({ length: version === 2 ? 11 : 9 }, (_, i) => row(i === 0 ? 6 : 8, 40 + i, 150 - i));
  rows[5] = row(0, 0, 192);
  return { layout: { kind: 'codex' }, rows, runFacing, version };
}

describe('run rows', () => {
  // Which sheet row serves each walking direction, and whether it is mirrored.
  it.each([
    ['no facing', null, false, [1, false], [2, false]],
    ['no facing, flipped', null, true, [2, false], [1, false]],
    ['opposite, as labelled', { row1: 'right', row2: 'left', base: 1 }, false, [1, false], [2, false]],
    ['opposite, reversed art', { row1: 'left', row2: 'right', base: 1 }, false, [2, false], [1, false]],
    ['opposite, flipped', { row1: 'right', row2: 'left', base: 1 }, true, [2, false], [1, false]],
    ['both right, base 1', { row1: 'right', row2: 'right', base: 1 }, false, [1, false], [1, true]],
    ['both left, base 2', { row1: 'left', row2: 'left', base: 2 }, false, [2, true], [2, false]],
    ['both left, base 2, flipped', { row1: 'left', row2: 'left', base: 2 }, true, [2, false], [2, true]],
  ] as const)('%s', (_name, facing, flip, right, left) => {
    const map = runRowMap(facing as RunFacing | null, flip);
    expect([map.right.row, map.right.mirror]).toEqual(right);
    expect([map.left.row, map.left.mirror]).toEqual(left);
  });
});

describe('Codex sheet layout', () => {
  it('maps the run rows to cells and mirrors their boxes', () => {
    const pet = codexPet({ row1: 'left', row2: 'left', base: 2 });
    const layout = buildSheetLayout(pet, false);
    // Walking right shows sheet row 2 mirrored; walking left shows it as drawn.
    expect(layout.cellIndex(Row.runRight, 3)).toBe(2 * 8 + 3);
    expect(layout.cellIndex(Row.runLeft, 3)).toBe(2 * 8 + 3);
    expect(layout.mirrored(Row.runRight)).toBe(true);
    expect(layout.mirrored(Row.runLeft)).toBe(false);
    expect(layout.rows[Row.runRight]).toEqual(mirrorRow(pet.rows[2]));
    expect(layout.rows[Row.runLeft]).toEqual(pet.rows[2]);
    expect(layout.rows[Row.wave]).toEqual(pet.rows[3]);
    expect(layout.cellOrigin(2 * 8 + 3)).toEqual({ sx: 3 * 192, sy: 2 * 208 });
  });

  it('swaps plain run rows when the pet is in runFlipped', () => {
    const layout = buildSheetLayout(codexPet(null), true);
    expect(layout.cellIndex(Row.runRight, 0)).toBe(16);
    expect(layout.cellIndex(Row.runLeft, 0)).toBe(8);
  });

  it('lists only cells that hold frames, an empty row none', () => {
    const layout = buildSheetLayout(codexPet(null), false);
    expect(layout.cells.slice(0, 7)).toEqual([0, 1, 2, 3, 4, 5, 8]);
    expect(layout.cells.some((c) => c >= 40 && c < 48)).toBe(false);
    expect(layout.cells).toHaveLength(6 + 7 * 8);
  });

  it('falls back to the first record for a row the sheet lacks', () => {
    const layout = buildSheetLayout(codexPet(null, 1), false);
    expect(layout.version).toBe(1);
    expect(visibleRow(layout, Row.lookA, 1)).toEqual(layout.rows[0]);
  });
});

describe('animation layout', () => {
  const pet: Pick<PetView, 'layout' | 'rows' | 'runFacing' | 'version'> = {
    layout: { kind: 'animation', cellW: 64, cellH: 52, cols: 3, delays: [80, 120], faces: 'left', pixelated: true },
    rows: [row(5, 10, 30, 4, 50)],
    runFacing: null,
    version: 1,
  };
  const layout = buildSheetLayout(pet, false);

  it('uses one row for every animation and never mirrors by row', () => {
    expect(layout.rows).toHaveLength(9);
    expect(layout.rows.every((r) => r === pet.rows[0])).toBe(true);
    expect(layout.cellIndex(Row.jump, 2)).toBe(2);
    expect(layout.cellIndex(Row.jump, 17)).toBe(4);
    expect(layout.mirrored(Row.runLeft)).toBe(false);
    expect(layout.cells).toEqual([0, 1, 2, 3, 4]);
    expect(layout.cellOrigin(4)).toEqual({ sx: 64, sy: 52 });
    expect(layout.unit).toBe(4);
    expect(layout.faces).toBe(-1);
  });

  it('takes frame times from its delays, 100 ms where one is missing', () => {
    expect(frameDuration(layout, Row.idle, 1)).toBe(120);
    expect(frameDuration(layout, Row.idle, 4)).toBe(100);
    const codex = buildSheetLayout(codexPet(null), false);
    expect(frameDuration(codex, Row.rest, 0)).toBe(190);
    expect(frameDuration(codex, 42, 0)).toBe(150);
  });

  it('mirrors by direction within its own cell width', () => {
    // Art faces left: walking right turns it round.
    expect(drawFlipped(layout, Row.runRight, 1)).toBe(true);
    expect(drawFlipped(layout, Row.runRight, -1)).toBe(false);
    expect(visibleRow(layout, Row.idle, 1)).toMatchObject({ left: 34, right: 54 });
  });
});

describe('geometry', () => {
  it('measures extents from the cell centre at the scale', () => {
    expect(rowExtents(row(1, 40, 150, 10, 200), 0.5, 192)).toEqual({ left: -28, right: 27, height: 95 });
    expect(spriteSize(0.5, 192, 208)).toEqual({ w: 96, h: 104 });
    expect(spriteSize(0.001, 192, 208)).toEqual({ w: 1, h: 1 });
  });
});

describe('smoothing', () => {
  it.each([
    [1.5, false, true],
    [0.5, false, true],
    [1.995, false, false],
    [2.0, false, false],
    [3.2, false, false],
    [1.0, false, false],
    [1.5, true, false],
  ])('factor %s pixelated %s → smoothing %s', (factor, pixelated, on) => {
    expect(smoothingFor(factor, pixelated)).toBe(on);
  });
});

import { describe, expect, it } from 'vitest';
import { buildSheetLayout, type PetLayout, type RowInfo } from '@shared/sheet';
import { pet } from '../fixtures';
import { petFacts, runNote, scalePercent, scaleToSend, statusText, homeTitle, summonTitle } from './sheet-facts';
import { placement, rowName, stageFrameCount, stageRowCount, tickDelay } from './stage-model';

const row = (frames: number): RowInfo => ({ frames, top: 40, left: 50, bottom: 200, right: 142 });
const animation = (delays: number[], frames = delays.length): PetLayout & { kind: 'animation' } => ({
  kind: 'animation',
  cellW: 64,
  cellH: 48,
  cols: 4,
  delays,
  faces: 'right',
  pixelated: true,
});
const codexPet = (rows: number, frames = 6) => pet('l_c', 'Codey', { rows: Array.from({ length: rows }, () => row(frames)) });
const gifPet = (delays: number[], frames = delays.length) =>
  pet('l_g', 'Giffy', { layout: animation(delays), rows: [row(frames)], version: 1 });

describe('stage rows', () => {
  it.each([
    [0, 'Idle'],
    [2, 'Run left'],
    [8, 'Review'],
    [10, 'Look 2'],
    [11, 'Row 12'],
  ])('Codex row %i is named %s', (index, name) => {
    expect(rowName(codexPet(12), index)).toBe(name);
  });

  it('names every row of an animation "Animation" and offers only one', () => {
    const gif = gifPet([50, 60, 70]);
    expect(rowName(gif, 0)).toBe('Animation');
    expect(stageRowCount(gif)).toBe(1);
    expect(stageFrameCount(gif, 0)).toBe(3);
  });

  it('offers every sheet row of a Codex pet, with at least one frame each', () => {
    expect(stageRowCount(codexPet(9))).toBe(9);
    expect(stageRowCount(codexPet(11))).toBe(11);
    expect(stageFrameCount(codexPet(9, 0), 3)).toBe(1);
  });
});

describe('tick delay', () => {
  it.each([
    [0, 0, 180],
    [1, 3, 120],
    [8, 0, 200],
    [9, 0, 400],
    [10, 2, 400],
  ])('Codex row %i frame %i waits %i ms', (r, frame, ms) => {
    const p = codexPet(11);
    expect(tickDelay(p, buildSheetLayout(p, false), r, frame)).toBe(ms);
  });

  it.each([
    [0, 50],
    [1, 100], // a frame without a delay
    [2, 100], // beyond the list
  ])('animation frame %i waits %i ms', (frame, ms) => {
    const p = gifPet([50, 0], 3);
    expect(tickDelay(p, buildSheetLayout(p, false), 0, frame)).toBe(ms);
  });
});

describe('stage placement', () => {
  it('stands row 0 centred on the floor at 181/256 of the height', () => {
    const box = { frames: 1, left: 50, right: 142, top: 40, bottom: 200 };
    const at = placement(768, 512, box, 192, 208);
    const s = Math.min((768 * 0.4) / 92, (512 * 0.38) / 160, (768 * 0.7) / 192, (512 * 0.64) / 208);
    expect(at.scale).toBeCloseTo(s);
    expect(at.floor).toBeCloseTo((181 / 256) * 512);
    // the content's centre is the canvas centre, its bottom the floor
    expect(at.x + (box.left + 46) * s).toBeCloseTo(384);
    expect(at.y + box.bottom * s).toBeCloseTo(at.floor);
    expect(at.w).toBeCloseTo(192 * s);
    expect(at.shadow).toMatchObject({ cx: 384, cy: at.floor });
    expect(at.shadow.rx).toBeCloseTo(Math.min(768 * 0.12, 92 * s * 0.42));
    expect(at.shadow.ry).toBeCloseTo(512 * 0.015);
  });

  it('survives an empty content box', () => {
    const at = placement(300, 200, { frames: 1, left: 10, right: 10, top: 5, bottom: 5 }, 64, 64);
    expect(Number.isFinite(at.scale)).toBe(true);
    expect(at.scale).toBeGreaterThan(0);
  });
});

describe('sheet texts', () => {
  it.each([
    [undefined, 50],
    [0.5, 50],
    [1.234, 123],
    [0.25, 25],
  ])('a stored scale of %s shows %i%%', (scale, percent) => {
    expect(scalePercent(scale)).toBe(percent);
  });

  it.each([
    [25, 0.25],
    [150, 1.5],
    [5, 0.25],
    [400, 1.5],
    [72, 0.7],
  ])('the slider at %i sends %s', (percent, scale) => {
    expect(scaleToSend(percent)).toBe(scale);
  });

  it.each([
    [0, 'Resting', 'Not on the desktop'],
    [1, 'Out', 'On the desktop now'],
    [3, '3 out', 'On the desktop now'],
  ])('status with %i out', (count, text, title) => {
    expect(statusText(count)).toMatchObject({ text, title });
  });

  it('titles Summon and Home by how many are out', () => {
    expect(summonTitle('Ash', 0)).toBe('Put Ash on the desktop');
    expect(summonTitle('Ash', 2)).toBe('Put another Ash on the desktop');
    expect(homeTitle(1)).toBe('Send it home');
    expect(homeTitle(3)).toBe('Send all 3 home');
  });

  it.each<[Parameters<typeof runNote>[0], string]>([
    [null, 'Plays the run rows as labelled.'],
    [{ row1: 'left', row2: 'left', base: 1 }, 'Both run rows face left; one is mirrored.'],
    [{ row1: 'left', row2: 'right', base: 1 }, 'Run rows were swapped; fixed.'],
    [{ row1: 'right', row2: 'left', base: 1 }, 'Run rows face the right way.'],
  ])('run note for %o', (facing, note) => {
    expect(runNote(facing)).toBe(note);
  });

  it.each([
    [codexPet(9), ['Format', 'Codex sheet, V1'], ['Sheet', '1536×1872 · 9 rows']],
    [codexPet(11), ['Format', 'Codex sheet, V1'], ['Sheet', '1536×2288 · 11 rows']],
    [gifPet([10, 10, 10, 10, 10]), ['Format', 'Animation (GIF/WebP)'], ['Frames', '5 · 64×48']],
  ])('facts of %#', (p, format, size) => {
    const facts = petFacts(p).map((f) => [f.label, f.value]);
    expect(facts.slice(0, 2)).toEqual([format, size]);
    expect(facts.slice(2)).toEqual([
      ['Kind', 'pet'],
      ['From', 'Purrlocke library'],
      ['ID', p.id],
    ]);
  });

  it('leaves out the kind when there is none and names the outside folder', () => {
    const facts = petFacts(pet('c_x', 'Cleo', { kind: null, source: 'codex' })).map((f) => f.label + ':' + f.value);
    expect(facts).not.toContain('Kind:null');
    expect(facts.filter((f) => f.startsWith('Kind'))).toEqual([]);
    expect(facts).toContain('From:~/.codex/pets');
  });
});

// How long one behaviour step and one whole page tick take.
//   npx vitest bench --run pet/behaviour.bench.ts
import { bench, describe } from 'vitest';
import { mulberry32 } from '@shared/random';
import { Row, buildSheetLayout, type RowInfo } from '@shared/sheet';
import { newPetState, stepPet, type PetState, type StepContext } from './behaviour';
import { makeWorld } from './test-env';

const rows: RowInfo[] = Array.from({ length: 11 }, () => ({ frames: 8, top: 8, bottom: 200, left: 46, right: 146 }));
const sheet = buildSheetLayout({ layout: { kind: 'codex' }, rows, runFacing: null, version: 2 }, false);
const world = { left: 0, right: 1920, top: 0, floor: 1040 };
const base: StepContext = {
  dt: 16,
  world,
  scale: 0.5,
  cursor: null,
  hovering: false,
  drag: null,
  asleep: false,
  events: [],
  tuning: { wander: true, activity: 'normal', walkSpeed: 'normal', gravity: true, paused: false, stay: false, mood: 'ok' },
};
const random = mulberry32(1);

function keepWalking(s: PetState): void {
  if (s.mode === 'walk') return;
  Object.assign(s, { mode: 'walk', row: Row.runRight, dir: s.ax < 1500 ? 1 : -1, walkTarget: s.ax < 1500 ? 1800 : 100, modeTime: 1000 });
  s.row = s.dir === 1 ? Row.runRight : Row.runLeft;
}

describe('stepPet', () => {
  const idle = newPetState(900, 1040);
  bench('idle (paused)', () => {
    stepPet(idle, { ...base, tuning: { ...base.tuning, paused: true } }, sheet, random);
  });

  const walker = newPetState(200, 1040);
  bench('walking', () => {
    keepWalking(walker);
    stepPet(walker, base, sheet, random);
  });

  const looker = newPetState(900, 1040);
  bench('looking at a near cursor', () => {
    stepPet(looker, { ...base, cursor: { x: 960, y: 900 }, tuning: { ...base.tuning, paused: true } }, sheet, random);
  });

  const faller = newPetState(900, 100);
  bench('falling', () => {
    if (faller.mode !== 'fall') Object.assign(faller, { mode: 'fall', row: Row.jump, ay: 100, vy: 0, bounced: false });
    stepPet(faller, base, sheet, random);
  });
});

describe('page tick (step, emote, place, draw key, click-through, schedule)', async () => {
  const idle = makeWorld({ paused: true });
  await idle.page.boot();
  bench('idle', () => {
    idle.clock.now += 180;
    idle.page.tick();
  });

  const walking = makeWorld();
  await walking.page.boot();
  bench('walking', () => {
    keepWalking(walking.page.pet!);
    walking.clock.now += 16;
    walking.page.tick();
  });
});

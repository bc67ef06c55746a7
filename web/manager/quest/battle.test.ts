import { describe, expect, it } from 'vitest';
import {
  autoStep,
  battleLineUp,
  battleSeed,
  defaultPartyKeys,
  foeFighters,
  makeBattleReport,
  mulberry32,
  simulateBattle,
  timelineLength,
  type AutoState,
  type BattleOutcome,
  type Fighter,
} from './battle';
import { gameView, heroView } from './fixtures';
import { copyKit, defaultKit, heroStats, perkKit, type Kit } from './heroes';
import { foesForStage, type Stats } from './stages';

const knightStats: Stats = { hp: 120, atk: 14, def: 8, spd: 10, crit: 0.06 };
const hero = (id: string, cls: Fighter['cls'], stats: Stats, extra: Partial<Fighter> = {}): Fighter => ({ id, side: 'hero', name: id, cls, stats, ...extra });
const foe = (id: string, stats: Partial<Stats>, extra: Partial<Fighter> = {}): Fighter => ({
  id,
  side: 'foe',
  name: id,
  cls: 'monster',
  stats: { hp: 100, atk: 10, def: 5, spd: 9, crit: 0, ...stats },
  affixes: [],
  kind: 'goblin',
  ...extra,
});

describe('mulberry32', () => {
  it.each([
    [1, [0.6270739405881613, 0.002735721180215478, 0.5274470399599522]],
    [0, [0.26642920868471265, 0.0003297457005828619, 0.2232720274478197]],
  ])('seed %i', (seed, values) => {
    const r = mulberry32(seed);
    expect([r(), r(), r()]).toEqual(values);
  });

  it('battle seeds mix the clock with the stage', () => {
    expect(battleSeed(0, 2 ** 32 + 5)).toBe(5);
    expect(battleSeed(2, 0)).toBe(15838);
  });
});

describe('a reference fight', () => {
  const run = () => simulateBattle([hero('h0', 'knight', knightStats)], foeFighters(foesForStage(0)), 12345);

  it('a level-1 knight alone loses stage 0 after 10 events at 5.4 s', () => {
    const outcome = run();
    expect(outcome.won).toBe(false);
    expect(outcome.events).toHaveLength(10);
    expect(outcome.duration).toBe(5.4);
    const first = outcome.events.find((e) => e.actor === 'h0')!;
    expect(first.t).toBe(0.65);
    expect(first.move).toBe('attack');
    expect(first.hits[0].amount).toBeCloseTo(9.35, 2);
    const knightMoves = outcome.events.filter((e) => e.actor === 'h0').map((e) => e.move);
    expect(knightMoves[2]).toBe('strike');
    expect(outcome.events.at(-1)!.hits.at(-1)).toMatchObject({ target: 'h0', ko: true, hp: 0 });
  });

  it('the same seed gives the same fight, and inputs are left alone', () => {
    const heroes = [hero('h0', 'knight', { ...knightStats })];
    const foes = foeFighters(foesForStage(0));
    const before = JSON.stringify([heroes, foes]);
    const a = simulateBattle(heroes, foes, 777);
    expect(simulateBattle(heroes, foes, 777)).toEqual(a);
    expect(JSON.stringify([heroes, foes])).toBe(before);
    expect(simulateBattle(heroes, foes, 778)).not.toEqual(a);
  });

  it('a hero without perks fights exactly as one carrying the default kit', () => {
    const foes = foeFighters(foesForStage(3));
    for (const cls of ['knight', 'beast', 'guardian', 'mystic'] as const) {
      const plain = simulateBattle([hero('h0', cls, { hp: 300, atk: 30, def: 10, spd: 12, crit: 0.1 })], foes, 99);
      const kitted = simulateBattle([hero('h0', cls, { hp: 300, atk: 30, def: 10, spd: 12, crit: 0.1 }, { kit: copyKit(defaultKit) })], foes, 99);
      expect(kitted).toEqual(plain);
    }
    expect(perkKit('knight', [0, 0, 0, 0])).toBeNull();
  });
});

describe('blows', () => {
  it('a shield eats the first blow: no draw, no thorns, no drain, no on-hit effect', () => {
    const thorny: Kit = { ...copyKit(defaultKit), thorns: 0.5 };
    const attacker = hero('h0', 'knight', { hp: 100, atk: 50, def: 0, spd: 200, crit: 0 }, { onHit: [{ kind: 'leech', chance: 1, power: 1 }, { kind: 'burn', chance: 1, power: 1 }] });
    const target = foe('f0', { hp: 1000, spd: 0 }, { affixes: ['shielded', 'vampiric'], kit: thorny });
    const outcome = simulateBattle([attacker], [target], 5);
    const first = outcome.events[0];
    expect(first.hits).toEqual([{ target: 'f0', amount: 0, crit: false, heal: false, hp: 1000, ko: false, blocked: true }]);
    expect(first.effects).toBeUndefined();
    const second = outcome.events[1];
    expect(second.hits[0].amount).toBeGreaterThan(0);
    expect(second.hits.some((h) => h.indirect === 'thorns')).toBe(true);
  });

  it('the last hero falling and thorns felling the last foe in one event is a win', () => {
    const thorny: Kit = { ...copyKit(defaultKit), thorns: 10 };
    const guardian = hero('h0', 'guardian', { hp: 1, atk: 1, def: 0, spd: 0, crit: 0 }, { kit: thorny });
    const brute = foe('f0', { hp: 5, atk: 100, def: 0, spd: 200 });
    const outcome = simulateBattle([guardian], [brute], 3);
    expect(outcome.won).toBe(true);
    const last = outcome.events.at(-1)!;
    expect(last.hits.map((h) => [h.target, h.ko, h.indirect ?? null])).toEqual([
      ['h0', true, null],
      ['f0', true, 'thorns'],
    ]);
    expect(makeBattleReport(outcome, [guardian, brute])).toEqual({ kills: ['goblin'], flawless: false });
  });

  it('a boss enrages after its 9th move and hits ×1.5, then ×1.68', () => {
    const wall = hero('h0', 'guardian', { hp: 1e12, atk: 0, def: 0, spd: 1, crit: 0 });
    const boss = foe('f0', { hp: 1e12, atk: 100, def: 0, spd: 100, crit: 0 }, { cls: 'boss' });
    const outcome = simulateBattle([wall], [boss], 11);
    const bossEvents = outcome.events.filter((e) => e.actor === 'f0');
    const enrageAt = bossEvents.findIndex((e) => e.move === 'enrage');
    expect(enrageAt).toBe(9);
    const moves = bossEvents.filter((e) => e.move !== 'enrage');
    expect(moves[2].move).toBe('smash');
    // the roll is 0.9 to 1.1: compare the 10th and 11th basic blows against the bands
    const tenth = moves[9];
    const eleventh = moves[10];
    expect(tenth.move).toBe('attack');
    expect(tenth.hits[0].amount).toBeGreaterThanOrEqual(100 * 1.5 * 0.9 - 1e-9);
    expect(tenth.hits[0].amount).toBeLessThanOrEqual(100 * 1.5 * 1.1 + 1e-9);
    expect(eleventh.hits[0].amount).toBeGreaterThanOrEqual(100 * 1.68 * 0.9 - 1e-9);
    expect(eleventh.hits[0].amount).toBeLessThanOrEqual(100 * 1.68 * 1.1 + 1e-9);
  });

  it('a burn tick that kills is an event of its own and the unit does not act', () => {
    // The burner's first blow (9 to 11) cannot fell 1000 hp, but the burn it
    // sets (a thousand times the blow) kills at the target's first turn.
    const burner = hero('h0', 'knight', { hp: 1e9, atk: 10, def: 0, spd: 40, crit: 0 }, { onHit: [{ kind: 'burn', chance: 1, power: 1000 }] });
    const target = foe('f0', { hp: 1000, atk: 1, def: 0, spd: 30 });
    const outcome = simulateBattle([burner], [target], 8);
    expect(outcome.won).toBe(true);
    const targetEvents = outcome.events.filter((e) => e.actor === 'f0');
    expect(targetEvents).toHaveLength(1);
    expect(targetEvents[0].move).toBe('burn');
    expect(targetEvents[0].hits).toHaveLength(1);
    expect(targetEvents[0].hits[0]).toMatchObject({ target: 'f0', indirect: 'burn', ko: true, hp: 0 });
    expect(outcome.events.at(-1)).toBe(targetEvents[0]);
    expect(makeBattleReport(outcome, [burner, target]).kills).toEqual(['goblin']);
  });

  it('taunt draws two basic blows to the guardian; a fallen taunter draws none', () => {
    const kit = perkKit('guardian', [0, 2, 0, 0])!;
    const guardian = hero('h0', 'guardian', { hp: 1e9, atk: 1, def: 0, spd: 10, crit: 0 }, { kit });
    const other = hero('h1', 'knight', { hp: 1e9, atk: 1, def: 0, spd: 0.01, crit: 0 });
    const foes = [foe('f0', { hp: 1e12, atk: 1, spd: 10 })];
    const outcome = simulateBattle([guardian, other], foes, 21);
    const rallyAt = outcome.events.findIndex((e) => e.move === 'rally');
    expect(outcome.events[rallyAt].effects).toContainEqual({ target: 'h0', kind: 'taunt' });
    const after = outcome.events.slice(rallyAt + 1).filter((e) => e.actor === 'f0').slice(0, 2);
    expect(after.map((e) => e.hits[0].target)).toEqual(['h0', 'h0']);
  });
});

describe('the reserve', () => {
  it('joins after the first hero falls, with gauge 50, last in turn order, and breaks flawless when it falls', () => {
    const frail = hero('h0', 'knight', { hp: 1, atk: 1, def: 0, spd: 1, crit: 0 });
    const strong = hero('h1', 'knight', { hp: 1e6, atk: 1, def: 0, spd: 1, crit: 0 });
    const reserve = hero('h3', 'knight', { hp: 5, atk: 1000, def: 0, spd: 10, crit: 0 });
    const brute = foe('f0', { hp: 2000, atk: 50, def: 0, spd: 20 });
    const outcome = simulateBattle([frail, strong], [brute], 4, reserve);
    const joinAt = outcome.events.findIndex((e) => e.move === 'join');
    expect(joinAt).toBeGreaterThan(0);
    expect(outcome.events[joinAt - 1].hits.some((h) => h.target === 'h0' && h.ko)).toBe(true);
    expect(outcome.events[joinAt].actor).toBe('h3');
    // gauge 50 at spd 10: it is reached in the pass it joined, then nine more steps
    const firstMove = outcome.events.find((e, i) => i > joinAt && e.actor === 'h3')!;
    expect(firstMove.t).toBeCloseTo(outcome.events[joinAt].t + 0.45, 6);
    const report = makeBattleReport(outcome, [frail, strong, reserve, brute]);
    expect(report.flawless).toBe(false);
  });

  it('waits outside when nobody falls', () => {
    const big = hero('h0', 'knight', { hp: 1e6, atk: 1000, def: 0, spd: 30, crit: 0 });
    const reserve = hero('h3', 'knight', knightStats);
    const outcome = simulateBattle([big], foeFighters(foesForStage(1)), 1, reserve);
    expect(outcome.won).toBe(true);
    expect(outcome.events.some((e) => e.move === 'join')).toBe(false);
    expect(makeBattleReport(outcome, [big, reserve])).toMatchObject({ flawless: true });
  });
});

describe('limits and reports', () => {
  it('a stalemate ends as a loss at the time limit', () => {
    const outcome = simulateBattle([hero('h0', 'knight', { hp: 1e9, atk: 0, def: 0, spd: 0.1, crit: 0 })], [foe('f0', { hp: 1e9, atk: 0, spd: 0.1 })], 1);
    expect(outcome.won).toBe(false);
    expect(outcome.duration).toBe(90);
  });

  it('the event limit is checked only at the start of a step', () => {
    const fast = (id: string) => hero(id, 'knight', { hp: 1e12, atk: 1, def: 0, spd: 400, crit: 0 });
    const outcome = simulateBattle([fast('h0'), fast('h1'), fast('h2')], [foe('f0', { hp: 1e12, atk: 1, spd: 399 })], 1);
    expect(outcome.won).toBe(false);
    expect(outcome.events.length).toBeGreaterThanOrEqual(300);
    const lastStep = outcome.events.at(-1)!.t;
    expect(outcome.events.filter((e) => e.t === lastStep).length).toBeGreaterThan(1);
    expect(outcome.events.filter((e) => e.t < lastStep).length).toBeLessThan(300);
  });

  it('kills keep repeats and strip only rare suffixes; a loss is never flawless', () => {
    const fighters: Fighter[] = [
      hero('h0', 'knight', knightStats),
      foe('f0', {}, { kind: 'goblin' }),
      foe('f1', {}, { kind: 'goblin' }),
      foe('f2', {}, { kind: 'batilisk_2' }),
      foe('f3', {}, { kind: 'elf_m' }),
    ];
    const ko = (target: string) => ({ target, amount: 1, crit: false, heal: false, hp: 0, ko: true });
    const outcome: BattleOutcome = {
      won: false,
      duration: 1,
      events: [
        { t: 0.1, actor: 'h0', move: 'attack', element: 'hit', hits: [ko('f0'), ko('f1')] },
        { t: 0.2, actor: 'f2', move: 'burn', element: 'burn', hits: [{ ...ko('f2'), indirect: 'burn' }] },
        { t: 0.3, actor: 'h0', move: 'attack', element: 'hit', hits: [ko('f3')] },
      ],
    };
    expect(makeBattleReport(outcome, fighters)).toEqual({ kills: ['goblin', 'goblin', 'batilisk', 'elf_m'], flawless: false });
    expect(makeBattleReport({ ...outcome, won: true }, fighters).flawless).toBe(true);
  });
});

describe('the battle flow rules', () => {
  const state = (mode: AutoState['mode'], pushWins = 0, stronger = false): AutoState => ({ mode, pushWins, stronger });
  it.each([
    ['manual first clear moves on', state('off'), 3, true, true, 4, 4, 'off'],
    ['manual replay stays', state('off'), 2, true, false, 4, 2, 'off'],
    ['farm first clear stays', state('farm'), 3, true, true, 4, 3, 'farm'],
    ['farm loss stops', state('farm'), 3, false, false, 4, 3, 'off'],
    ['push first clear moves on', state('push'), 3, true, true, 4, 4, 'push'],
    ['push 5th replay win goes to the frontier', state('push', 4), 2, true, false, 6, 6, 'push'],
    ['push replay win while stronger goes to the frontier', state('push', 0, true), 2, true, false, 6, 6, 'push'],
    ['push replay win farms on', state('push', 1), 2, true, false, 6, 2, 'push'],
    ['push loss falls back one stage', state('push', 3, true), 6, false, false, 6, 5, 'push'],
    ['push loss at the first stage stops', state('push'), 0, false, false, 0, 0, 'off'],
  ] as const)('%s', (_name, s, stage, won, firstClear, cleared, next, mode) => {
    const step = autoStep(s, stage, won, firstClear, cleared);
    expect(step.next).toBe(next);
    expect(step.state.mode).toBe(mode);
  });

  it('the push counter and the stronger flag reset when the frontier is tried', () => {
    expect(autoStep(state('push', 4, true), 2, true, false, 6).state).toEqual(state('push', 0, false));
    expect(autoStep(state('push', 1), 2, true, false, 6).state).toEqual(state('push', 2, false));
  });

  it('the default party takes pets out first, then the library, three at most', () => {
    expect(defaultPartyKeys(['c', 'gone', 'a', 'c'], ['a', 'b', 'c', 'd'])).toEqual(['c', 'a', 'b']);
    expect(defaultPartyKeys([], ['x'])).toEqual(['x']);
  });

  it('a fight of 40 events lasts 25.85 s of timeline', () => {
    expect(timelineLength(40)).toBeCloseTo(25.85, 9);
  });
});

describe('the line-up of a battle', () => {
  const pets = new Map(
    [
      { key: 'l_knight', displayName: 'Knight', kind: 'person' },
      { key: 'l_beast', displayName: 'Beast', kind: 'animal' },
      { key: 'l_bot', displayName: 'Bot', kind: 'robot' },
      { key: 'l_imp', displayName: 'Imp', kind: 'monster' },
      { key: 'l_spare', displayName: 'Spare', kind: 'person' },
    ].map((p) => [p.key, p]),
  );
  const heroes = Object.fromEntries([...pets.keys()].map((k) => [k, heroView({ level: 5 })]));

  it('takes the first three party keys that are library pets with heroes, then the reserve with its floor', () => {
    const view = gameView({
      heroes: { ...heroes, l_spare: heroView({ level: 1 }) },
      party: ['l_gone', 'l_knight', 'l_beast', 'l_bot', 'l_imp'],
      reserve: 'l_spare',
      cleared: 3,
    });
    const lineUp = battleLineUp(view, 2, pets);
    expect(lineUp.party.map((p) => [p.key, p.fighter.id, p.fighter.cls])).toEqual([
      ['l_knight', 'h0', 'knight'],
      ['l_beast', 'h1', 'beast'],
      ['l_bot', 'h2', 'guardian'],
    ]);
    const reserve = lineUp.reserve!;
    expect([reserve.key, reserve.fighter.id]).toEqual(['l_spare', 'h3']);
    const own = heroStats(reserve.build);
    const mean = lineUp.party.reduce((s, p) => s + p.fighter.stats.hp, 0) / 3;
    expect(reserve.fighter.stats.hp).toBeCloseTo(Math.max(own.hp, 0.8 * mean), 9);
    expect(reserve.fighter.stats.spd).toBe(own.spd);
    expect(lineUp.foeUnits.map((f) => f.id)).toEqual(['f0', 'f1']);
  });

  it.each([
    ['a reserve in the party', 'l_knight'],
    ['a reserve gone from the library', 'l_gone'],
  ])('leaves out %s', (_name, reserve) => {
    const view = gameView({ heroes, party: ['l_knight'], reserve });
    expect(battleLineUp(view, 0, pets).reserve).toBeNull();
  });

  it.each([
    ['a lucky replay meets the mimic', 2, 3, ['mimic']],
    ['a lucky first clear does not', 3, 3, ['goblin', 'goblin', 'slime']],
    ['a lucky boss replay does not', 4, 9, ['goblin']],
  ] as const)('%s', (_name, stage, cleared, kinds) => {
    const view = gameView({ heroes, party: ['l_knight'], lucky: true, cleared });
    expect(battleLineUp(view, stage, pets).foes.map((f) => f.kind)).toEqual(kinds);
  });
});

// The Quest tab's battle flow for a program outside the page: the back
// end's play-through tests hand it the game view and the pet list as the tab
// has them, it fights with the tab's own line-up and simulation and keeps the
// tab's push mode, and the test books what it answers through the commands.
//
// Run from web/ with vite-node. One JSON object a line on standard input, one
// answer a line on standard output ("ready" comes first), by `type`:
// - party {out, library}: the default party's keys → {keys};
// - fight {view, pets, stage, seed} → {won, report, duration, party, foes},
//   party and foes being the power figures that the arena's bar compares;
// - stronger: a hero got stronger from the sheet → {};
// - after {stage, won, firstClear, cleared}: the push mode's next stage →
//   {next}; when a loss at the first stage turned the mode off, the player
//   chooses Push again.
// A request that fails answers {error}.
import { createInterface } from 'node:readline';
import {
  autoStep,
  battleLineUp,
  defaultPartyKeys,
  makeBattleReport,
  simulateBattle,
  type AutoState,
  type FightPet,
} from '../manager/quest/battle';
import { foePower, heroPower } from '../manager/quest/heroes';
import type { GameView } from '../manager/quest/types';

type Ask =
  | { type: 'party'; out: string[]; library: string[] }
  | { type: 'fight'; view: GameView; pets: FightPet[]; stage: number; seed: number }
  | { type: 'stronger' }
  | { type: 'after'; stage: number; won: boolean; firstClear: boolean; cleared: number };

let auto: AutoState = { mode: 'push', pushWins: 0, stronger: false };

function fight(view: GameView, pets: FightPet[], stage: number, seed: number) {
  const lineUp = battleLineUp(view, stage, new Map(pets.map((p) => [p.key, p])));
  const party = lineUp.party.map((p) => p.fighter);
  if (!party.length) return { error: 'no fighter in the party' };
  const reserve = lineUp.reserve?.fighter ?? null;
  const outcome = simulateBattle(party, lineUp.foeUnits, seed >>> 0, reserve);
  return {
    won: outcome.won,
    report: makeBattleReport(outcome, [...party, ...(reserve ? [reserve] : []), ...lineUp.foeUnits]),
    duration: outcome.duration,
    party: party.reduce((sum, f) => sum + heroPower(f.stats), 0),
    foes: foePower(lineUp.foes),
  };
}

function answer(ask: Ask): unknown {
  switch (ask.type) {
    case 'party':
      return { keys: defaultPartyKeys(ask.out, ask.library) };
    case 'fight':
      return fight(ask.view, ask.pets, ask.stage, ask.seed);
    case 'stronger':
      auto = { ...auto, stronger: true };
      return {};
    case 'after': {
      const step = autoStep(auto, ask.stage, ask.won, ask.firstClear, ask.cleared);
      auto = step.state.mode === 'off' ? { mode: 'push', pushWins: 0, stronger: false } : step.state;
      return { next: step.next };
    }
  }
  return { error: 'unknown request' };
}

const lines = createInterface({ input: process.stdin });
lines.on('line', (line) => {
  let reply: unknown;
  try {
    reply = answer(JSON.parse(line) as Ask);
  } catch (e) {
    reply = { error: String(e) };
  }
  process.stdout.write(`${JSON.stringify(reply)}\n`);
});
process.stdout.write('ready\n');

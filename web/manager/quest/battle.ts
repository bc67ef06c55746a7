// The battle simulation: a whole fight is run at once from a seed, recorded
// as events, reported to the back end and only then played back.
import { mulberry32, type Random } from '@shared/random';
import { classOf, defaultKit, heroBuild, heroStats, perkKit, reserveFloor, ringEffect, type HeroBuild, type HeroClass, type Kit, type OnHitEffect } from './heroes';
import { baseKind, foesForStage, isBossStage, type AffixId, type FoeSpec, type Stats } from './stages';
import type { GameView, HeroView } from './types';

export { mulberry32 };

export type Side = 'hero' | 'foe';

export interface Fighter {
  id: string;
  side: Side;
  name: string;
  cls: HeroClass | 'boss' | 'monster';
  stats: Stats;
  kit?: Kit;
  onHit?: OnHitEffect[];
  affixes?: AffixId[];
  lucky?: boolean;
  kind?: string;
}

export type Move = 'attack' | 'strike' | 'frenzy' | 'rally' | 'spark' | 'smash' | 'enrage' | 'burn' | 'join';
export type Element = 'hit' | 'slash' | 'claw' | 'heal' | 'bolt' | 'quake' | 'rage' | 'burn' | 'join';

const ELEMENT: Readonly<Record<Move, Element>> = {
  attack: 'hit',
  strike: 'slash',
  frenzy: 'claw',
  rally: 'heal',
  spark: 'bolt',
  smash: 'quake',
  enrage: 'rage',
  burn: 'burn',
  join: 'join',
};

export interface HitEntry {
  target: string;
  amount: number;
  crit: boolean;
  heal: boolean;
  hp: number;
  ko: boolean;
  blocked?: boolean;
  indirect?: 'thorns' | 'burn';
  drain?: boolean;
}

export type EffectKind = 'shield' | 'boost' | 'chill' | 'burn' | 'stun' | 'taunt';

export interface EffectMark {
  target: string;
  kind: EffectKind;
}

export interface BattleEvent {
  t: number;
  actor: string;
  move: Move;
  element: Element;
  hits: HitEntry[];
  effects?: EffectMark[];
}

export interface BattleOutcome {
  won: boolean;
  events: BattleEvent[];
  duration: number;
}

export interface BattleReport {
  kills: string[];
  flawless: boolean;
}

export function heroFighter(id: string, name: string, build: HeroBuild): Fighter {
  const fighter: Fighter = { id, side: 'hero', name, cls: build.cls, stats: heroStats(build) };
  const ring = ringEffect(build.gear[7], build.frontier);
  if (ring) fighter.onHit = [ring];
  const kit = perkKit(build.cls, build.perks);
  if (kit) fighter.kit = kit;
  return fighter;
}

export function foeFighters(foes: readonly FoeSpec[]): Fighter[] {
  return foes.map((f, i) => ({
    id: `f${i}`,
    side: 'foe',
    name: f.name,
    cls: f.boss ? 'boss' : 'monster',
    stats: { ...f.stats },
    affixes: [...f.affixes],
    lucky: f.lucky,
    kind: f.kind,
  }));
}

/** A pet as the fight needs it: its class comes from its key, kind and layout. */
export interface FightPet {
  key: string;
  displayName: string;
  kind?: string | null;
  layout?: unknown;
}

export interface PartyFighter<P extends FightPet> {
  key: string;
  pet: P;
  hero: HeroView;
  build: HeroBuild;
  fighter: Fighter;
}

export interface BattleLineUp<P extends FightPet> {
  party: PartyFighter<P>[];
  reserve: PartyFighter<P> | null;
  foes: FoeSpec[];
  foeUnits: Fighter[];
}

/**
 * Who fights a stage: the first three party keys that are library pets with a
 * hero (h0, h1, h2), the reserve (h3) when it is set, out of the party and a
 * library pet, never much weaker than the party, and the stage's foes, the
 * treasure mimic on a lucky replay.
 */
export function battleLineUp<P extends FightPet>(view: GameView, stage: number, petByKey: ReadonlyMap<string, P>): BattleLineUp<P> {
  const party: PartyFighter<P>[] = [];
  for (const key of view.party) {
    const pet = petByKey.get(key);
    const hero = view.heroes[key];
    if (!pet || !hero || party.length >= 3) continue;
    const build = heroBuild(view, key, classOf(pet));
    if (!build) continue;
    party.push({ key, pet, hero, build, fighter: heroFighter(`h${party.length}`, pet.displayName, build) });
  }
  let reserve: PartyFighter<P> | null = null;
  const rKey = view.reserve && !view.party.includes(view.reserve) ? view.reserve : null;
  const rPet = rKey ? petByKey.get(rKey) : undefined;
  const rHero = rKey ? view.heroes[rKey] : undefined;
  const rBuild = rKey && rPet && rHero ? heroBuild(view, rKey, classOf(rPet)) : null;
  if (rKey && rPet && rHero && rBuild) {
    const fighter = heroFighter('h3', rPet.displayName, rBuild);
    fighter.stats = reserveFloor(
      fighter.stats,
      party.map((p) => p.fighter.stats),
    );
    reserve = { key: rKey, pet: rPet, hero: rHero, build: rBuild, fighter };
  }
  const lucky = view.lucky && stage < view.cleared && !isBossStage(stage);
  const foes = foesForStage(stage, lucky);
  return { party, reserve, foes, foeUnits: foeFighters(foes) };
}

/** A fresh seed for every battle: the clock's low 32 bits mixed with the stage. */
export function battleSeed(stage: number, nowMs = Date.now()): number {
  return ((nowMs % 4294967296) ^ Math.imul(stage, 7919)) >>> 0;
}

const STEP = 0.05;
const TIME_LIMIT = 90;
const EVENT_LIMIT = 300;
const ENRAGE_AFTER = 9;
const VAMPIRIC = 0.25;
const RESERVE_GAUGE = 50;
const MOMENTUM_CAP = 5;
const OPENER = 30;

interface Unit extends Fighter {
  hp: number;
  gauge: number;
  moves: number;
  shield: boolean;
  burn: { amount: number; ticks: number } | null;
  ward: number;
  bless: number;
  taunt: number;
  momentum: number;
}

function copyFighter(f: Fighter): Fighter {
  return {
    ...f,
    stats: { ...f.stats },
    kit: f.kit ? structuredCloneKit(f.kit) : undefined,
    onHit: f.onHit?.map((e) => ({ ...e })),
    affixes: f.affixes ? [...f.affixes] : undefined,
  };
}

function structuredCloneKit(kit: Kit): Kit {
  return { ...kit, strike: { ...kit.strike }, frenzy: { ...kit.frenzy }, rally: { ...kit.rally }, spark: { ...kit.spark } };
}

function makeUnit(f: Fighter, gauge: number, shielded: boolean): Unit {
  const copy = copyFighter(f);
  return {
    ...copy,
    hp: copy.stats.hp,
    gauge,
    moves: copy.kit?.opener ? copy.kit.every - 1 : 0,
    shield: shielded,
    burn: null,
    ward: 0,
    bless: 0,
    taunt: 0,
    momentum: 0,
  };
}

const isHeroClass = (cls: Fighter['cls']) => cls !== 'boss' && cls !== 'monster';

/** Runs a whole fight. Heroes in party order, foes in formation order, the reserve waits outside. */
export function simulateBattle(heroes: readonly Fighter[], foes: readonly Fighter[], seed: number, reserve: Fighter | null = null): BattleOutcome {
  const r: Random = mulberry32(seed);
  const units: Unit[] = [...heroes, ...foes].map((f, i) => {
    const opener = f.kit?.opener ? OPENER : 0;
    const gauge = r() * 40 + (i % 3) * 5 + opener;
    return makeUnit(f, gauge, (f.affixes ?? []).includes('shielded'));
  });
  const covers: Unit[] = units.filter((u) => u.kit && u.kit.cover !== 1);
  let reserveWaiting: Fighter | null = reserve;
  const events: BattleEvent[] = [];
  let time = 0;
  let marks: EffectMark[] = [];

  const living = (side: Side) => units.filter((u) => u.side === side && u.hp > 0);
  const other = (side: Side): Side => (side === 'hero' ? 'foe' : 'hero');
  const pick = <T>(list: readonly T[]): T => list[Math.floor(r() * list.length)];
  const pickTarget = (list: readonly Unit[]): Unit => {
    const taunter = list.find((u) => u.taunt > 0);
    if (taunter) {
      taunter.taunt -= 1;
      return taunter;
    }
    return pick(list);
  };
  const heal = (u: Unit, x: number, drain = false): HitEntry | null => {
    const h = Math.min(u.stats.hp - u.hp, x);
    if (h <= 0 || u.hp <= 0) return null;
    u.hp += h;
    const entry: HitEntry = { target: u.id, amount: h, crit: false, heal: true, hp: u.hp, ko: false };
    if (drain) entry.drain = true;
    return entry;
  };
  const mostHurt = (list: readonly Unit[]): Unit => {
    let best = list[0];
    for (const u of list) if (u.hp / u.stats.hp < best.hp / best.stats.hp) best = u;
    return best;
  };
  const enrageFactor = (u: Unit) => (u.cls === 'boss' && u.moves > ENRAGE_AFTER ? 1.5 * 1.12 ** (u.moves - 10) : 1);
  const kitOf = (u: Unit): Readonly<Kit> => u.kit ?? defaultKit;
  const attackFactor = (u: Unit, kit: Readonly<Kit>) => {
    const allies = living(u.side).length;
    const rage = kit.rage !== 1 && u.hp < 0.4 * u.stats.hp ? kit.rage : 1;
    return (1 + kit.momentum * u.momentum) * (1 + kit.pack * (allies - 1)) * rage;
  };
  const takenFactor = (t: Unit) => {
    const kit = kitOf(t);
    let f = kit.taken * (kit.guard !== 1 && t.hp > t.stats.hp / 2 ? kit.guard : 1);
    for (const c of covers) if (c !== t && c.side === t.side && c.hp > 0) f *= c.kit!.cover;
    return f;
  };

  interface Blow {
    entries: HitEntry[];
    blocked: boolean;
    damage: number;
  }

  const strike = (a: Unit, t: Unit, multIn: number, pierce = 0, critFactor = 1.6): Blow => {
    const blow: Blow = { entries: [], blocked: false, damage: 0 };
    if (a.hp <= 0) return blow;
    if (t.shield) {
      t.shield = false;
      blow.blocked = true;
      blow.entries.push({ target: t.id, amount: 0, crit: false, heal: false, hp: t.hp, ko: false, blocked: true });
      return blow;
    }
    const kit = a.kit;
    const crit = r() < a.stats.crit + (kit?.crit ?? 0);
    const roll = 0.9 + r() * 0.2;
    let mult = multIn;
    let atk = a.stats.atk * enrageFactor(a);
    if (kit) {
      atk *= attackFactor(a, kit);
      if (kit.execute !== 1 && t.hp < 0.35 * t.stats.hp) mult *= kit.execute;
    }
    const def = t.stats.def * (1 + t.bless) * (1 - pierce);
    let damage = ((atk * atk) / (atk + def)) * mult * roll * (crit ? critFactor : 1);
    damage *= takenFactor(t);
    if (t.ward > 0) {
      damage *= t.ward;
      t.ward = 0;
    }
    t.hp = Math.max(0, t.hp - damage);
    blow.damage = damage;
    blow.entries.push({ target: t.id, amount: damage, crit, heal: false, hp: t.hp, ko: t.hp === 0 });

    const thorns = t.kit?.thorns ?? 0;
    if (thorns > 0 && damage > 0) {
      const back = Math.min(a.hp, damage * thorns);
      a.hp -= back;
      blow.entries.push({ target: a.id, amount: back, crit: false, heal: false, hp: a.hp, ko: a.hp === 0, indirect: 'thorns' });
    }
    if ((a.affixes ?? []).includes('vampiric') && a.hp > 0) {
      const e = heal(a, damage * VAMPIRIC, true);
      if (e) blow.entries.push(e);
    }
    for (const effect of a.onHit ?? []) {
      if (effect.kind === 'leech') {
        if (a.hp > 0) {
          const e = heal(a, damage * effect.power, true);
          if (e) blow.entries.push(e);
        }
        continue;
      }
      if (t.hp <= 0) continue;
      const chance = effect.chance * Math.min(1, mult) * (effect.kind === 'stun' && t.cls === 'boss' ? 0.5 : 1);
      if (r() < chance) {
        if (effect.kind === 'burn') t.burn = { amount: damage * effect.power, ticks: 2 };
        else if (effect.kind === 'chill') t.gauge -= effect.power;
        else t.gauge = Math.min(t.gauge, -effect.power);
        marks.push({ target: t.id, kind: effect.kind });
      }
    }
    return blow;
  };

  const powerStrike = (u: Unit, enemies: Unit[], out: HitEntry[]) => {
    const kit = kitOf(u);
    const target = pickTarget(enemies);
    out.push(...strike(u, target, kit.strike.mult, kit.strike.pierce).entries);
    if (kit.strike.cleave > 0) {
      const others = enemies.filter((e) => e !== target && e.hp > 0);
      if (others.length) out.push(...strike(u, pick(others), kit.strike.cleave, kit.strike.pierce).entries);
    }
    if (kit.strike.heal > 0) {
      const e = heal(u, kit.strike.heal * u.stats.hp);
      if (e) out.push(e);
    }
    if (kit.strike.ward > 0 && u.hp > 0) {
      u.ward = kit.strike.ward;
      marks.push({ target: u.id, kind: 'shield' });
    }
    if (kit.momentum > 0 && u.momentum < MOMENTUM_CAP) {
      u.momentum += 1;
      marks.push({ target: u.id, kind: 'boost' });
    }
  };

  const frenzy = (u: Unit, enemies: Unit[], out: HitEntry[]) => {
    const kit = kitOf(u);
    for (let k = 0; k < kit.frenzy.hits; k++) {
      const list = k === 0 ? enemies : living(other(u.side));
      if (!list.length) break;
      const target = k === 0 ? pickTarget(list) : pick(list);
      const blow = strike(u, target, kit.frenzy.mult, 0, kit.frenzy.crit);
      out.push(...blow.entries);
      if (kit.frenzy.slow > 0 && target.hp > 0 && !blow.blocked) {
        target.gauge -= kit.frenzy.slow;
        marks.push({ target: target.id, kind: 'chill' });
      }
      if (kit.frenzy.drain > 0 && blow.entries.length) {
        const e = heal(u, blow.entries[0].amount * kit.frenzy.drain, true);
        if (e) out.push(e);
      }
    }
  };

  const spark = (u: Unit, enemies: Unit[], allies: Unit[], out: HitEntry[], echo: boolean) => {
    const kit = kitOf(u);
    const s = kit.spark;
    let targets: Unit[];
    if (s.focus) {
      let top: Unit | null = null;
      for (const e of enemies) if (e.hp > 0 && (!top || e.hp > top.hp)) top = e;
      targets = top ? [top] : [];
    } else targets = enemies;
    const mine: HitEntry[] = [];
    for (const target of targets) {
      const blow = strike(u, target, s.mult, 0, s.crit);
      mine.push(...blow.entries);
      if (target.hp > 0 && !blow.blocked) {
        if (s.slow > 0) {
          target.gauge -= s.slow;
          marks.push({ target: target.id, kind: 'chill' });
        }
        if (s.burn > 0 && blow.entries.length) {
          target.burn = { amount: blow.entries[0].amount * s.burn, ticks: 2 };
          marks.push({ target: target.id, kind: 'burn' });
        }
      }
    }
    out.push(...mine);
    if (s.surge > 0) for (const a of allies) if (a !== u && a.hp > 0) a.gauge += s.surge;
    if (s.siphon > 0) {
      const up = living(u.side);
      if (up.length) {
        const dealt = mine.filter((e) => !e.heal && e.target !== u.id).reduce((sum, e) => sum + e.amount, 0);
        const e = heal(mostHurt(up), s.siphon * dealt);
        if (e) out.push(e);
      }
    }
    if (!echo && s.echo > 0 && r() < s.echo) {
      const now = living(other(u.side));
      if (now.length && u.hp > 0) spark(u, now, allies, out, true);
    }
  };

  const rally = (u: Unit, enemies: Unit[], allies: Unit[], out: HitEntry[]) => {
    const kit = kitOf(u);
    const rl = kit.rally;
    for (const a of allies) {
      const h = Math.min(a.stats.hp - a.hp, rl.heal * a.stats.hp);
      const amount = Math.max(0, h);
      a.hp += amount;
      out.push({ target: a.id, amount, crit: false, heal: true, hp: a.hp, ko: false });
    }
    if (rl.aegis) {
      const m = mostHurt(allies);
      m.shield = true;
      marks.push({ target: m.id, kind: 'shield' });
    }
    if (rl.bless > 0)
      for (const a of allies) {
        const next = Math.min(3 * rl.bless, a.bless + rl.bless);
        if (next > a.bless) {
          a.bless = next;
          marks.push({ target: a.id, kind: 'boost' });
        }
      }
    if (rl.taunt > 0) {
      u.taunt = rl.taunt;
      marks.push({ target: u.id, kind: 'taunt' });
    }
    if (rl.hit > 0) out.push(...strike(u, pickTarget(enemies), rl.hit, rl.pierce).entries);
  };

  let outcome: boolean | null = null;
  const endChecks = () => {
    if (living('foe').length > 0 && reserveWaiting && units.some((u) => u.side === 'hero' && u.hp <= 0)) {
      const joined = makeUnit({ ...reserveWaiting, side: 'hero' }, RESERVE_GAUGE, false);
      reserveWaiting = null;
      units.push(joined);
      if (joined.kit && joined.kit.cover !== 1) covers.push(joined);
      events.push({ t: time, actor: joined.id, move: 'join', element: 'join', hits: [] });
    }
    if (living('foe').length === 0) outcome = true;
    else if (living('hero').length === 0) outcome = false;
  };

  main: while (time < TIME_LIMIT && events.length < EVENT_LIMIT) {
    time = Math.round((time + STEP) * 1000) / 1000;
    for (let i = 0; i < units.length; i++) {
      const u = units[i];
      if (u.hp <= 0) continue;
      u.gauge += u.stats.spd * 0.5;
      if (u.gauge < 100) continue;
      u.gauge -= 100;
      marks = [];
      let tick: HitEntry | null = null;
      if (u.burn) {
        const amount = Math.min(u.hp, u.burn.amount);
        u.hp -= amount;
        u.burn.ticks -= 1;
        if (u.burn.ticks <= 0) u.burn = null;
        tick = { target: u.id, amount, crit: false, heal: false, hp: u.hp, ko: u.hp === 0, indirect: 'burn' };
        if (u.hp === 0) {
          events.push({ t: time, actor: u.id, move: 'burn', element: 'burn', hits: [tick] });
          endChecks();
          if (outcome !== null) break main;
          continue;
        }
      }
      u.moves += 1;
      const enemies = living(other(u.side));
      if (!enemies.length) break;
      const allies = living(u.side);
      const kit = kitOf(u);
      const special = u.moves % kit.every === 0;
      const hits: HitEntry[] = tick ? [tick] : [];
      let move: Move = 'attack';
      if (special && u.cls === 'boss') {
        move = 'smash';
        for (const e of enemies) hits.push(...strike(u, e, 0.8).entries);
      } else if (special && isHeroClass(u.cls)) {
        switch (u.cls) {
          case 'knight':
            move = 'strike';
            powerStrike(u, enemies, hits);
            break;
          case 'beast':
            move = 'frenzy';
            frenzy(u, enemies, hits);
            break;
          case 'guardian':
            move = 'rally';
            rally(u, enemies, allies, hits);
            break;
          case 'mystic':
            move = 'spark';
            spark(u, enemies, allies, hits, false);
            break;
        }
      } else hits.push(...strike(u, pickTarget(enemies), 1).entries);
      const event: BattleEvent = { t: time, actor: u.id, move, element: ELEMENT[move], hits };
      if (marks.length) event.effects = marks;
      events.push(event);
      endChecks();
      if (outcome !== null) break main;
      if (u.cls === 'boss' && u.moves === ENRAGE_AFTER) events.push({ t: time, actor: u.id, move: 'enrage', element: 'rage', hits: [] });
    }
  }
  return { won: outcome === true, events, duration: time };
}

/** What the back end books: the kinds knocked out and whether no hero fell. */
export function makeBattleReport(outcome: BattleOutcome, fighters: readonly Fighter[]): BattleReport {
  const byId = new Map(fighters.map((f) => [f.id, f]));
  const kills: string[] = [];
  let heroFell = false;
  for (const event of outcome.events)
    for (const hit of event.hits) {
      if (!hit.ko) continue;
      const f = byId.get(hit.target);
      if (!f) continue;
      if (f.side === 'hero') heroFell = true;
      else kills.push(baseKind(f.kind ?? ''));
    }
  return { kills, flawless: outcome.won && !heroFell };
}

// ---- the battle flow's pure rules ----

export type AutoMode = 'off' | 'push' | 'farm';

export const AUTO_MODES: readonly { id: AutoMode; label: string; hint: string }[] = [
  { id: 'off', label: 'Manual', hint: 'Fight one battle at a time' },
  { id: 'push', label: 'Push', hint: 'Keep going: on to the next stage after each win; after a loss, farm the last stage a while and try again' },
  { id: 'farm', label: 'Farm', hint: 'Replay this stage for gold until you stop (or lose)' },
];

export interface AutoState {
  mode: AutoMode;
  pushWins: number;
  stronger: boolean;
}

/** Where the tab goes after a battle, and what becomes of the automatic mode. */
export function autoStep(
  state: AutoState,
  stage: number,
  won: boolean,
  firstClear: boolean,
  cleared: number,
): { next: number; state: AutoState } {
  let { mode, pushWins, stronger } = state;
  let next = stage;
  if (mode !== 'farm' && won && firstClear) next = stage + 1;
  if (mode === 'push' && won && !firstClear) {
    pushWins += 1;
    if (pushWins >= 5 || stronger) {
      pushWins = 0;
      stronger = false;
      next = cleared;
    }
  }
  if (mode === 'push' && !won) {
    pushWins = 0;
    stronger = false;
    next = Math.max(0, cleared - 1);
  }
  if ((mode === 'farm' && !won) || (mode === 'push' && !won && cleared === 0)) mode = 'off';
  return { next, state: { mode, pushWins, stronger } };
}

/** The party the tab asks for when the saved one holds no library pet. */
export function defaultPartyKeys(outKeys: readonly string[], libraryKeys: readonly string[]): string[] {
  const keys: string[] = [];
  for (const key of [...outKeys, ...libraryKeys]) {
    if (!libraryKeys.includes(key) || keys.includes(key)) continue;
    keys.push(key);
    if (keys.length === 3) break;
  }
  return keys;
}

/** Seconds of timeline: each event moves at 0.4 + 0.62 i and lands 0.17 s later; the end 1.1 s after. */
export function timelineLength(events: number): number {
  if (events <= 0) return 1.1;
  return 0.4 + 0.62 * (events - 1) + 0.17 + 1.1;
}

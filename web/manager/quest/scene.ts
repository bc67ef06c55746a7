// The battle renderer: one canvas that plays a simulated fight back on a
// timeline of cues, with the scenery of the stage's region, the monsters and
// effects of the atlases, health bars, floating numbers, particles, coins,
// the closing banner and the evolution cutscene. Without an atlas it draws
// what it has: outdoor scenery, stand-in figures and strokes.
import { HAT_ART } from '@shared/hat-art';
import { tierColour, tierName } from '@shared/hero';
import { drawPixelArt, pixelArtSize } from '@shared/pixel-art';
import { monsterArt } from './monster-art';
import { buildSheetLayout, Row, type PetView, type SheetLayout } from '@shared/sheet';
import { drawCell, loadSheet } from '@shared/sheet-image';
import type { BattleEvent, BattleOutcome, HitEntry } from './battle';
import { hitEffect } from './tuning';
import { EFFECTS, loadAtlas, spriteOf, tileRect } from './art';
import { effectsFor, roomOf, type EffectCue, type Room } from './scene-art';
import { loopTheme, regionOf, type FoeSpec } from './stages';

export interface SceneHero {
  id: string;
  pet: Pick<PetView, 'key' | 'displayName' | 'layout' | 'rows' | 'runFacing' | 'version' | 'sheetUrl'>;
  hat: string | null;
  tier: number;
  fx: string | null;
  maxHp: number;
  reserve: boolean;
}

export interface SceneFoe {
  id: string;
  spec: FoeSpec;
}

export interface Payout {
  gold: number;
  firstClear: boolean;
  lucky: boolean;
  newRecord: boolean;
  idleUp: boolean;
  boss: boolean;
  item: string | null;
}

export interface Cue {
  at: number;
  kind: 'move' | 'land';
  event: BattleEvent;
  index: number;
}

/** Move cue of event i at 0.4 + 0.62 i, its land 0.17 s later; the end 1.1 s after the last land. */
export function buildTimeline(events: readonly BattleEvent[]): { cues: Cue[]; end: number } {
  const cues: Cue[] = [];
  events.forEach((event, index) => {
    const at = 0.4 + 0.62 * index;
    cues.push({ at, kind: 'move', event, index }, { at: at + 0.17, kind: 'land', event, index });
  });
  const lastLand = cues.length ? cues[cues.length - 1].at : 0;
  return { cues, end: lastLand + 1.1 };
}

/** How fast the timeline runs at a moment: slower through the opening and the close. */
export function timelineRate(t: number, speed: number, firstMove: number, lastLand: number): number {
  if (t < firstMove) return Math.min(speed, 1.5);
  if (t >= lastLand) return Math.min(speed, 2);
  return speed;
}

export function coinsFor(foe: Pick<FoeSpec, 'lucky' | 'boss'>): number {
  return foe.lucky ? 24 : foe.boss ? 8 : 4;
}

/** Where the units stand, as fractions of the width. */
export function placeUnits(partyCount: number, reserve: boolean, foes: readonly Pick<FoeSpec, 'boss'>[]): { party: number[]; reserve: number | null; foes: number[] } {
  const start = reserve ? 0.45 : 0.4;
  const step = reserve ? 0.13 : 0.15;
  const party = Array.from({ length: partyCount }, (_, i) => start - step * i);
  let k = 0;
  const alone = foes.length === 1;
  const foeX = foes.map((f) => (f.boss ? (alone ? 0.7 : 0.8) : 0.62 + 0.14 * k++));
  return { party, reserve: reserve ? 0.06 : null, foes: foeX };
}

/** The pause after a landing blow, in seconds. */
/** A chip's box under the banner: its left edge and row, its width given. */
export interface ChipBox {
  x: number;
  row: number;
  width: number;
}

/**
 * Lays the banner's chips out side by side, centred, `gap` apart, starting a
 * new row where the next would pass `margin` from either side of a canvas
 * `width` wide. Each chip keeps the width it needs.
 */
export function layChips(widths: readonly number[], width: number, gap: number, margin: number): ChipBox[] {
  const room = width - 2 * margin;
  const rows: number[][] = [];
  let used = 0;
  widths.forEach((w, i) => {
    const row = rows[rows.length - 1];
    if (row && used + gap + w <= room) {
      row.push(i);
      used += gap + w;
    } else {
      rows.push([i]);
      used = w;
    }
  });
  const boxes: ChipBox[] = [];
  rows.forEach((row, r) => {
    const total = row.reduce((sum, i) => sum + widths[i], 0) + gap * (row.length - 1);
    let x = Math.max(margin, (width - total) / 2);
    for (const i of row) {
      boxes[i] = { x: Math.round(x), row: r, width: widths[i] };
      x += widths[i] + gap;
    }
  });
  return boxes;
}

export function hitStop(event: BattleEvent, lastFoeFalls: boolean, speed: number, light: boolean, reducedMotion: boolean): number {
  if (light) return 0;
  let ms = 45;
  if (lastFoeFalls) ms = 250;
  else if (event.hits.some((h) => h.ko)) ms = 120;
  else if (event.hits.some((h) => h.crit)) ms = 80;
  else if (event.move === 'attack') ms = 25;
  const s = ms / 1000 / Math.max(1, speed);
  return Math.min(s, reducedMotion ? 0.03 : 0.3);
}

interface Unit {
  id: string;
  side: 'hero' | 'foe';
  name: string;
  x: number;
  homeX: number;
  hp: number;
  maxHp: number;
  shownHp: number;
  down: boolean;
  present: boolean;
  lunge: number;
  flash: number;
  scale: number;
  hero?: SceneHero;
  foe?: FoeSpec;
  sheet?: { image: ImageBitmap; layout: SheetLayout } | null;
  status: string | null;
  statusT: number;
}

interface Floater {
  x: number;
  y: number;
  text: string;
  colour: string;
  t: number;
  big: boolean;
}

interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  t: number;
  life: number;
  colour: string;
  size: number;
}

interface Stroke {
  x: number;
  y: number;
  kind: string;
  t: number;
  life: number;
}

interface Coin {
  x: number;
  y: number;
  vx: number;
  vy: number;
  t: number;
  value: number;
}

/** An effect animation or glow playing at a place. */
interface FxPlay extends EffectCue {
  x: number;
  y: number;
  t: number;
}

interface Cutscene {
  key: string;
  from: number;
  to: number;
  t: number;
  sheet: { image: ImageBitmap; layout: SheetLayout } | null;
  burst: boolean;
}

/** How long the evolution cutscene lasts, in seconds. */
export const EVOLVE_SECONDS = 3.2;
/** Monster pixels per atlas pixel. */
const FOE_PX = 3;
/** Effect frames are drawn this much larger than the atlas. */
const FX_SCALE = 1.5;

const FONT = "'Purrlocke Pixel', sans-serif";
/** Space between a banner chip's words and its ends. */
const CHIP_PAD = 6;

// The closing banner: its title's baseline (as a part of the arena's
// height) and size, and its rows of chips below.
const BANNER_Y = 0.32;
const BANNER_TITLE_PX = 34;
const CHIP_TOP = 14;
const CHIP_H = 20;
const CHIP_ROW = 26;
/** Above a chip, the loot chip's chest stands this far out. */
const CHEST_RISE = 10;

const sheetCache = new Map<string, Promise<ImageBitmap | null>>();

function fetchSheet(url: string): Promise<ImageBitmap | null> {
  let p = sheetCache.get(url);
  if (!p) {
    p = loadSheet(url).catch(() => null);
    sheetCache.set(url, p);
  }
  return p;
}


export class BattleScene {
  onDone: ((won: boolean) => void) | null = null;
  sound: (id: string, gain?: number) => void = () => {};
  /** Where coins fly to, in canvas pixels (the gold counter). */
  coinTarget = { x: 0, y: 0 };
  onCoin: ((value: number) => void) | null = null;

  private ctx: CanvasRenderingContext2D | null;
  private units: Unit[] = [];
  private stage = 0;
  private floaters: Floater[] = [];
  private particles: Particle[] = [];
  private coins: Coin[] = [];
  private strokes: Stroke[] = [];
  private fx: FxPlay[] = [];
  private dungeon: HTMLImageElement | null = null;
  private effects: HTMLImageElement | null = null;
  private room: { key: string; canvas: HTMLCanvasElement } | null = null;
  private scratch: HTMLCanvasElement | null = null;
  private cutscene: Cutscene | null = null;
  /** Finds a pet that is not in the fight (for the evolution cutscene). */
  petOf: ((key: string) => SceneHero['pet'] | undefined) | null = null;
  private banner: { text: string; t: number; chips: string[] } | null = null;
  private cues: Cue[] = [];
  private cueAt = 0;
  private end = 0;
  private clock = 0;
  private speed = 1;
  private light = false;
  private playing = false;
  private outcome: BattleOutcome | null = null;
  private payout: Payout | null = null;
  private coinValue = 0;
  private stopLeft = 0;
  private slowLeft = 0;
  private shake = 0;
  private visible = true;
  private frame = 0;
  private last = 0;
  private disposed = false;
  private time = 0;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly reducedMotion = false,
  ) {
    this.ctx = canvas.getContext('2d');
    this.loop = this.loop.bind(this);
    if (typeof requestAnimationFrame !== 'undefined') this.frame = requestAnimationFrame(this.loop);
  }

  async setup(stage: number, heroes: readonly SceneHero[], foes: readonly SceneFoe[]): Promise<void> {
    this.stage = stage;
    this.playing = false;
    this.banner = null;
    this.floaters = [];
    this.particles = [];
    this.coins = [];
    const party = heroes.filter((h) => !h.reserve);
    const reserve = heroes.find((h) => h.reserve) ?? null;
    const place = placeUnits(party.length, !!reserve, foes.map((f) => f.spec));
    const units: Unit[] = [];
    const base = (id: string, side: 'hero' | 'foe', name: string, x: number, maxHp: number): Unit => ({
      id,
      side,
      name,
      x,
      homeX: x,
      hp: maxHp,
      maxHp,
      shownHp: maxHp,
      down: false,
      present: true,
      lunge: 0,
      flash: 0,
      scale: 1,
      status: null,
      statusT: 0,
    });
    party.forEach((h, i) => units.push({ ...base(h.id, 'hero', h.pet.displayName, place.party[i], h.maxHp), hero: h }));
    if (reserve) units.push({ ...base(reserve.id, 'hero', reserve.pet.displayName, place.reserve!, reserve.maxHp), hero: reserve, present: false });
    foes.forEach((f, i) => {
      const u = base(f.id, 'foe', f.spec.name, place.foes[i], f.spec.stats.hp);
      u.foe = f.spec;
      u.scale = (f.spec.boss ? 1.45 : 1) * (f.spec.affixes.includes('giant') ? 1.25 : 1);
      units.push(u);
    });
    this.units = units;
    const atlases = Promise.all([loadAtlas('dungeon'), loadAtlas('effects')]).then(([d, e]) => {
      this.dungeon = d;
      this.effects = e;
    });
    await Promise.all([
      atlases,
      ...units
        .filter((u) => u.hero)
        .map(async (u) => {
          const image = await fetchSheet(u.hero!.pet.sheetUrl);
          u.sheet = image ? { image, layout: buildSheetLayout(u.hero!.pet as PetView, false) } : null;
        }),
    ]);
  }

  play(outcome: BattleOutcome, speed: number, payout: Payout, light = false): void {
    this.outcome = outcome;
    this.payout = payout;
    this.speed = speed;
    this.light = light;
    const timeline = buildTimeline(outcome.events);
    this.cues = timeline.cues;
    this.end = timeline.end;
    this.cueAt = 0;
    this.clock = 0;
    this.playing = true;
    const foes = this.units.filter((u) => u.foe);
    const coins = foes.reduce((n, u) => n + coinsFor(u.foe!), 0);
    this.coinValue = coins > 0 ? payout.gold / coins : 0;
    if (!light) {
      const text = payout.lucky ? 'A MIMIC!' : payout.boss ? 'BOSS!' : 'FIGHT!';
      this.banner = { text, t: 0, chips: [] };
      this.sound('encounter');
    } else this.banner = null;
  }

  skip(): void {
    if (!this.playing) return;
    while (this.cueAt < this.cues.length) this.applyCue(this.cues[this.cueAt++], true);
    this.finish();
  }

  setSpeed(n: number): void {
    this.speed = n;
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
  }

  celebrate(petKey: string, text: string): void {
    const u = this.units.find((x) => x.hero?.pet.key === petKey);
    const x = u ? u.x * this.canvas.width : this.canvas.width / 2;
    this.floaters.push({ x, y: this.groundY() - 90, text, colour: '#fbf236', t: 0, big: true });
    this.burst(x, this.groundY() - 40, '#fbf236', 18);
  }

  /** The evolution cutscene: the hero glows, flickers into its new tier's colour and bursts. */
  evolve(petKey: string, from: number, to: number): void {
    const u = this.units.find((x) => x.hero?.pet.key === petKey);
    const cut: Cutscene = { key: petKey, from, to, t: 0, sheet: u?.sheet ?? null, burst: false };
    this.cutscene = cut;
    if (u) u.flash = 1;
    const pet = u?.hero?.pet ?? this.petOf?.(petKey);
    if (!cut.sheet && pet)
      void fetchSheet(pet.sheetUrl).then((image) => {
        if (image && this.cutscene === cut) cut.sheet = { image, layout: buildSheetLayout(pet as PetView, false) };
      });
  }

  shower(gold: number): void {
    const n = 24;
    for (let i = 0; i < n; i++) this.dropCoin(this.canvas.width * (0.3 + Math.random() * 0.4), this.groundY() - 120, gold / n);
  }

  dispose(): void {
    this.disposed = true;
    if (typeof cancelAnimationFrame !== 'undefined') cancelAnimationFrame(this.frame);
    this.onDone = null;
  }

  // ---- timeline ----

  private groundY(): number {
    return this.canvas.height * 0.8;
  }

  private unit(id: string): Unit | undefined {
    return this.units.find((u) => u.id === id);
  }

  private applyCue(cue: Cue, quiet: boolean): void {
    const actor = this.unit(cue.event.actor);
    if (cue.kind === 'move') {
      if (cue.event.move === 'join' && actor) {
        actor.present = true;
        actor.x = 0;
        if (!quiet) this.say(actor, 'JOIN!', '#99e550');
        if (!quiet) this.sound('join');
      } else if (cue.event.move === 'enrage' && actor) {
        if (!quiet) this.say(actor, 'ENRAGED!', '#d95763');
        if (!quiet) this.sound('enrage');
      } else if (actor && !quiet) actor.lunge = actor.side === 'hero' ? 1 : -1;
      return;
    }
    const event = cue.event;
    for (const hit of event.hits) this.applyHit(event, hit, quiet);
    for (const mark of event.effects ?? []) {
      const t = this.unit(mark.target);
      const word = { shield: 'GUARD', boost: 'UP!', chill: 'CHILL', burn: 'BURN', stun: 'STUN', taunt: 'TAUNT!' }[mark.kind];
      if (t && !quiet) this.say(t, word, '#cbdbfc');
    }
    if (quiet) return;
    const few = this.light || this.speed >= 4 || this.reducedMotion;
    if (this.effects) this.playEffects(event, actor, few);
    else this.pushStrokes(event, actor, few);
    const sound = { hit: 'hit', slash: 'slash', claw: 'claw', heal: 'heal', bolt: 'thunder', quake: 'smash', rage: 'enrage', burn: 'fire', join: 'join' }[event.element];
    if (event.hits.some((h) => h.crit)) this.sound('crit');
    else if (event.hits.some((h) => h.blocked)) this.sound('block');
    else this.sound(sound);
    if (actor?.hero?.fx && event.move === 'attack') {
      const fx = hitEffect(actor.hero.fx);
      if (fx) this.sound(fx.sound, 0.5);
    }
    const foesUp = this.units.some((u) => u.side === 'foe' && u.hp > 0);
    const lastFoeFalls = !foesUp && event.hits.some((h) => h.ko && this.unit(h.target)?.side === 'foe');
    this.stopLeft = hitStop(event, lastFoeFalls, this.speed, this.light, this.reducedMotion);
    if (lastFoeFalls && !this.reducedMotion && !this.light) this.slowLeft = 0.35;
    if (!this.reducedMotion && event.hits.some((h) => h.crit || h.ko)) this.shake = Math.max(this.shake, 6);
  }

  /** Where an effect lands on a unit: its body's middle, and the ground under it. */
  private spot(u: Unit): { x: number; y: number; ground: number } {
    const sprite = u.foe ? spriteOf(u.foe.kind) : null;
    const tall = sprite ? (sprite.box[3] - sprite.box[1]) * this.foePx(u, sprite.w) : 64 * u.scale;
    return { x: u.x * this.canvas.width, y: this.groundY() - tall / 2, ground: this.groundY() };
  }

  private playEffects(event: BattleEvent, actor: Unit | undefined, few: boolean): void {
    const targets = (heal: boolean) => [...new Set(event.hits.filter((h) => !!h.heal === heal && !h.indirect).map((h) => h.target))].map((id) => this.unit(id)).filter((u): u is Unit => !!u);
    const cues = effectsFor(event.element, actor?.hero?.fx && event.move === 'attack' ? actor.hero.fx : null, few);
    for (const cue of cues) {
      const at = cue.on === 'actor' ? (actor ? [actor] : []) : cue.on === 'healed' ? targets(true) : event.element === 'burn' ? event.hits.map((h) => this.unit(h.target)).filter((u): u is Unit => !!u) : targets(false);
      for (const u of at) {
        const p = this.spot(u);
        this.fx.push({ ...cue, x: p.x, y: cue.anchor === 'bottom' ? p.ground : p.y, t: 0 });
      }
    }
  }

  private pushStrokes(event: BattleEvent, actor: Unit | undefined, few: boolean): void {
    const targets = [...new Set(event.hits.filter((h) => !h.heal && !h.indirect).map((h) => h.target))];
    for (const id of targets) {
      const t = this.unit(id);
      if (!t) continue;
      const tx = t.x * this.canvas.width;
      const ty = this.groundY() - 36 * t.scale;
      if (!few || event.move !== 'attack') this.strokes.push({ x: tx, y: ty, kind: event.element, t: 0, life: 0.3 });
      if (event.move === 'attack' && actor?.hero?.fx && !few) this.strokes.push({ x: tx, y: ty, kind: `fx:${actor.hero.fx}`, t: 0, life: 0.45 });
    }
    if (event.element === 'heal' && actor) this.strokes.push({ x: actor.x * this.canvas.width, y: this.groundY() - 30, kind: 'heal', t: 0, life: 0.5 });
  }

  private applyHit(event: BattleEvent, hit: HitEntry, quiet: boolean): void {
    const t = this.unit(hit.target);
    if (!t) return;
    t.hp = hit.hp;
    if (quiet) t.shownHp = hit.hp;
    const x = t.x * this.canvas.width;
    const y = this.groundY() - 70 * t.scale;
    if (!quiet) {
      if (hit.blocked) this.floaters.push({ x, y, text: 'BLOCK', colour: '#cbdbfc', t: 0, big: false });
      else if (hit.heal) this.floaters.push({ x, y, text: `+${Math.round(hit.amount)}`, colour: '#99e550', t: 0, big: false });
      else {
        const text = `${Math.round(hit.amount)}${hit.crit ? ' CRIT' : ''}`;
        this.floaters.push({ x, y, text, colour: hit.indirect === 'burn' ? '#df7126' : hit.crit ? '#fbf236' : '#ffffff', t: 0, big: hit.crit });
        t.flash = 1;
        const many = this.light || this.speed >= 4 || this.reducedMotion ? 4 : 10;
        this.burst(x, y + 20, event.element === 'bolt' ? '#5fcde4' : event.element === 'heal' ? '#99e550' : '#df7126', many);
      }
    }
    if (hit.ko && !t.down) {
      t.down = true;
      if (!quiet) this.sound(t.side === 'foe' ? 'koFoe' : 'ko');
      if (t.foe) {
        const n = coinsFor(t.foe);
        for (let i = 0; i < n; i++) {
          if (quiet) this.onCoin?.(this.coinValue);
          else this.dropCoin(x, y, this.coinValue);
        }
      }
    }
  }

  private say(u: Unit, text: string, colour: string): void {
    u.status = text;
    u.statusT = 0;
    this.floaters.push({ x: u.x * this.canvas.width, y: this.groundY() - 110 * u.scale, text, colour, t: 0, big: false });
  }

  private burst(x: number, y: number, colour: string, n: number): void {
    for (let i = 0; i < n; i++)
      this.particles.push({ x, y, vx: (Math.random() - 0.5) * 160, vy: -Math.random() * 160, t: 0, life: 0.5 + Math.random() * 0.3, colour, size: 2 + Math.random() * 3 });
  }

  private dropCoin(x: number, y: number, value: number): void {
    this.coins.push({ x, y, vx: (Math.random() - 0.5) * 120, vy: -80 - Math.random() * 100, t: 0, value });
  }

  private finish(): void {
    if (!this.playing) return;
    this.playing = false;
    const won = this.outcome?.won ?? false;
    const p = this.payout;
    const chips: string[] = [];
    if (won && p) {
      if (p.lucky) chips.push('JACKPOT ×20');
      if (p.firstClear) chips.push('FIRST CLEAR');
      if (p.newRecord) chips.push('NEW BEST!');
      if (p.idleUp) chips.push('IDLE GOLD UP');
      if (p.item) chips.push(`${p.item.toUpperCase()} LOOT!`);
    }
    this.banner = { text: won ? 'VICTORY!' : 'DEFEAT', t: 0, chips };
    this.sound(won ? (p?.boss ? 'bossVictory' : p?.lucky ? 'jackpot' : 'victory') : 'defeat');
    if (won && p?.item) this.sound('loot');
    const done = this.onDone;
    done?.(won);
  }

  private advance(dt: number): void {
    // coins and particles move in real time
    this.time += dt;
    for (const p of this.particles) {
      p.t += dt;
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      p.vy += 400 * dt;
    }
    this.particles = this.particles.filter((p) => p.t < p.life);
    for (const k of this.strokes) k.t += dt;
    for (const f of this.fx) f.t += dt;
    this.fx = this.fx.filter((f) => f.t < f.life);
    if (this.cutscene) {
      this.cutscene.t += dt;
      if (this.cutscene.t >= EVOLVE_SECONDS) this.cutscene = null;
    }
    this.strokes = this.strokes.filter((k) => k.t < k.life);
    for (const f of this.floaters) f.t += dt;
    this.floaters = this.floaters.filter((f) => f.t < 1.1);
    const arrived: Coin[] = [];
    for (const c of this.coins) {
      c.t += dt;
      if (c.t < 0.5) {
        c.x += c.vx * dt;
        c.y += c.vy * dt;
        c.vy += 500 * dt;
      } else {
        const k = Math.min(1, dt * 6);
        c.x += (this.coinTarget.x - c.x) * k;
        c.y += (this.coinTarget.y - c.y) * k;
        if (Math.hypot(this.coinTarget.x - c.x, this.coinTarget.y - c.y) < 12 || c.t > 2) arrived.push(c);
      }
    }
    if (arrived.length) {
      this.coins = this.coins.filter((c) => !arrived.includes(c));
      for (const c of arrived) {
        this.onCoin?.(c.value);
        this.sound('coin', 0.6);
      }
    }
    for (const u of this.units) {
      u.shownHp += (u.hp - u.shownHp) * Math.min(1, dt * 10);
      u.flash = Math.max(0, u.flash - dt * 4);
      u.lunge = u.lunge > 0 ? Math.max(0, u.lunge - dt * 5) : Math.min(0, u.lunge + dt * 5);
      if (u.present && u.x < u.homeX) u.x = Math.min(u.homeX, u.x + dt * 0.6);
    }
    this.shake = Math.max(0, this.shake - dt * 30);
    if (this.banner) this.banner.t += dt;

    if (!this.playing) return;
    if (this.stopLeft > 0) {
      this.stopLeft -= dt;
      return;
    }
    let rate = timelineRate(this.clock, this.speed, this.cues[0]?.at ?? 0, this.cues[this.cues.length - 1]?.at ?? 0);
    if (this.slowLeft > 0) {
      this.slowLeft -= dt;
      rate *= 0.35;
    }
    this.clock += dt * rate;
    while (this.cueAt < this.cues.length && this.cues[this.cueAt].at <= this.clock) {
      this.applyCue(this.cues[this.cueAt++], false);
      if (this.stopLeft > 0) break;
    }
    if (this.cueAt >= this.cues.length && this.clock >= this.end) this.finish();
  }

  private loop(now: number): void {
    if (this.disposed) return;
    const dt = this.last ? Math.min(0.1, (now - this.last) / 1000) : 0;
    this.last = now;
    this.advance(dt);
    if (this.visible) this.draw();
    this.frame = requestAnimationFrame(this.loop);
  }

  // ---- drawing ----

  private draw(): void {
    const ctx = this.ctx;
    if (!ctx) return;
    const W = this.canvas.width;
    const H = this.canvas.height;
    ctx.save();
    if (this.shake > 0) ctx.translate((Math.random() - 0.5) * this.shake, (Math.random() - 0.5) * this.shake);
    this.drawScenery(ctx, W, H);
    for (const u of this.units) if (u.present) this.drawUnit(ctx, u);
    for (const k of this.strokes) this.drawStroke(ctx, k);
    for (const f of this.fx) this.drawFx(ctx, f);
    for (const p of this.particles) {
      ctx.globalAlpha = 1 - p.t / p.life;
      ctx.fillStyle = p.colour;
      ctx.fillRect(p.x, p.y, p.size, p.size);
    }
    ctx.globalAlpha = 1;
    for (const c of this.coins) {
      const coin = this.dungeon ? tileRect('coin_anim', Math.floor(c.t * 12 + c.value)) : null;
      if (coin) {
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(this.dungeon!, coin[0], coin[1], coin[2], coin[3], Math.round(c.x - coin[2]), Math.round(c.y - coin[3]), coin[2] * 2, coin[3] * 2);
        continue;
      }
      ctx.fillStyle = '#fbf236';
      ctx.beginPath();
      ctx.arc(c.x, c.y, 4, 0, Math.PI * 2);
      ctx.fill();
      ctx.strokeStyle = '#b07a1e';
      ctx.stroke();
    }
    ctx.textAlign = 'center';
    for (const f of this.floaters) {
      ctx.globalAlpha = Math.max(0, 1 - f.t / 1.1);
      ctx.font = `bold ${f.big ? 18 : 13}px ${FONT}`;
      ctx.fillStyle = '#1b1a20';
      const rise = this.reducedMotion ? 0 : f.t * 30;
      ctx.fillText(f.text, f.x + 1, f.y - rise + 1);
      ctx.fillStyle = f.colour;
      ctx.fillText(f.text, f.x, f.y - rise);
    }
    ctx.globalAlpha = 1;
    if (this.banner && this.banner.t < 1.6 + (this.playing ? 0 : 100)) {
      ctx.font = `bold ${BANNER_TITLE_PX}px ${FONT}`;
      ctx.fillStyle = '#1b1a20';
      ctx.fillText(this.banner.text, W / 2 + 2, H * BANNER_Y + 2);
      ctx.fillStyle = this.banner.text === 'DEFEAT' ? '#d95763' : '#fbf236';
      ctx.fillText(this.banner.text, W / 2, H * BANNER_Y);
      ctx.font = `bold 12px ${FONT}`;
      // Each chip is as wide as its words; the loot chip holds its chest at
      // its left end, before the words.
      const { chips } = this.banner;
      const chest = this.dungeon ? tileRect('chest_full_open_anim', Math.min(2, Math.floor(this.banner.t * 4))) : null;
      const chestAt = (chip: string) => (chest && chip.endsWith('LOOT!') ? chest[2] * 2 + 2 : 0);
      const boxes = layChips(
        chips.map((chip) => Math.ceil(ctx.measureText(chip).width) + CHIP_PAD * 2 + chestAt(chip)),
        W,
        6,
        8,
      );
      ctx.textAlign = 'left';
      chips.forEach((chip, i) => {
        const { x, row, width } = boxes[i];
        const top = H * BANNER_Y + CHIP_TOP + row * CHIP_ROW;
        ctx.fillStyle = 'rgba(27,26,32,0.8)';
        ctx.fillRect(x, top, width, CHIP_H);
        ctx.fillStyle = '#fbf236';
        ctx.fillText(chip, x + CHIP_PAD + chestAt(chip), top + 14);
        if (chest && chestAt(chip)) {
          ctx.imageSmoothingEnabled = false;
          ctx.drawImage(this.dungeon!, chest[0], chest[1], chest[2], chest[3], x + 2, top - CHEST_RISE, chest[2] * 2, chest[3] * 2);
        }
      });
      ctx.textAlign = 'center';
    }
    if (this.cutscene) this.drawCutscene(ctx, W, H, this.cutscene);
    ctx.restore();
  }

  private drawStroke(ctx: CanvasRenderingContext2D, k: Stroke): void {
    const p = k.t / k.life;
    ctx.save();
    ctx.globalAlpha = Math.max(0, 1 - p);
    ctx.lineWidth = 3;
    const { x, y } = k;
    switch (k.kind) {
      case 'slash':
      case 'fx:wind':
        ctx.strokeStyle = k.kind === 'slash' ? '#ffffff' : '#cbdbfc';
        ctx.beginPath();
        ctx.arc(x - 10, y + 10, 26, -Math.PI / 2, -Math.PI / 2 + Math.PI * p);
        ctx.stroke();
        break;
      case 'claw':
        ctx.strokeStyle = '#ffffff';
        for (let i = -1; i <= 1; i++) {
          ctx.beginPath();
          ctx.moveTo(x - 14 + i * 8, y - 16);
          ctx.lineTo(x + 6 + i * 8, y + 16);
          ctx.stroke();
        }
        break;
      case 'bolt':
      case 'fx:bolt': {
        ctx.strokeStyle = '#fbf236';
        ctx.beginPath();
        ctx.moveTo(x, 0);
        for (let i = 1; i <= 6; i++) ctx.lineTo(x + (i % 2 ? 10 : -10), (y * i) / 6);
        ctx.stroke();
        break;
      }
      case 'heal':
      case 'fx:splash':
        ctx.strokeStyle = k.kind === 'heal' ? '#99e550' : '#5fcde4';
        ctx.beginPath();
        ctx.arc(x, y, 8 + 30 * p, 0, Math.PI * 2);
        ctx.stroke();
        break;
      case 'quake':
      case 'fx:spikes':
        ctx.fillStyle = k.kind === 'quake' ? '#8f563b' : '#9badb7';
        for (let i = -2; i <= 2; i++) {
          ctx.beginPath();
          ctx.moveTo(x + i * 12 - 5, this.groundY());
          ctx.lineTo(x + i * 12, this.groundY() - 18 * (1 - p));
          ctx.lineTo(x + i * 12 + 5, this.groundY());
          ctx.fill();
        }
        break;
      case 'fx:fire':
      case 'fx:explosion':
      case 'burn':
        ctx.fillStyle = k.kind === 'fx:fire' || k.kind === 'burn' ? '#df7126' : '#fbf236';
        ctx.beginPath();
        ctx.arc(x, y, 6 + 22 * p, 0, Math.PI * 2);
        ctx.fill();
        break;
      case 'fx:hearts':
        ctx.fillStyle = '#ff8fb1';
        ctx.font = `16px ${FONT}`;
        ctx.fillText('♥', x - 10, y - 20 * p);
        ctx.fillText('♥', x + 8, y - 6 - 24 * p);
        break;
      case 'fx:portal':
        ctx.strokeStyle = '#b45fe4';
        ctx.beginPath();
        ctx.ellipse(x, y, 10 + 10 * p, 22, 0, 0, Math.PI * 2);
        ctx.stroke();
        break;
      default:
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(x - 4, y - 4, 8, 8);
    }
    ctx.restore();
  }

  private drawScenery(ctx: CanvasRenderingContext2D, W: number, H: number): void {
    const region = regionOf(this.stage);
    const room = roomOf(region.backdrop);
    if (room && this.dungeon) {
      this.drawRoom(ctx, W, H, region.backdrop, room);
      const theme = loopTheme(this.stage);
      if (theme) {
        ctx.fillStyle = theme.wash;
        ctx.fillRect(0, 0, W, H);
      }
      return;
    }
    const gy = this.groundY();
    const outdoor = ['meadow', 'wood', 'mire', 'hollow'].includes(region.backdrop);
    const sky = ctx.createLinearGradient(0, 0, 0, gy);
    sky.addColorStop(0, region.sky[0]);
    sky.addColorStop(1, region.sky[1]);
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, W, gy);
    if (outdoor) {
      ctx.fillStyle = region.ground[1];
      const drift = this.reducedMotion ? 0 : (this.time * 6) % W;
      for (let i = -1; i < 6; i++) {
        ctx.beginPath();
        ctx.ellipse(i * (W / 4) - drift, gy, W / 5, H * 0.18, 0, Math.PI, 0);
        ctx.fill();
      }
    } else {
      ctx.fillStyle = region.ground[1];
      for (let x = 0; x < W; x += 32)
        for (let y = 0; y < gy; y += 16) {
          ctx.globalAlpha = 0.25;
          ctx.fillRect(x + ((y / 16) % 2) * 16, y, 30, 14);
        }
      ctx.globalAlpha = 1;
    }
    ctx.fillStyle = region.ground[0];
    ctx.fillRect(0, gy, W, H - gy);
    ctx.fillStyle = region.ground[1];
    ctx.fillRect(0, gy, W, 4);
    const theme = loopTheme(this.stage);
    if (theme) {
      ctx.fillStyle = theme.wash;
      ctx.fillRect(0, 0, W, H);
    }
  }

  private foePx(u: Unit, spriteW: number): number {
    return FOE_PX * u.scale * (spriteW >= 32 ? 0.8 : 1);
  }

  /** A canvas to colour a sprite frame on before it is drawn. */
  private scratchCanvas(w: number, h: number): CanvasRenderingContext2D | null {
    if (typeof document === 'undefined') return null;
    if (!this.scratch) this.scratch = document.createElement('canvas');
    if (this.scratch.width < w) this.scratch.width = w;
    if (this.scratch.height < h) this.scratch.height = h;
    const c = this.scratch.getContext('2d');
    c?.clearRect(0, 0, this.scratch.width, this.scratch.height);
    return c;
  }

  /** A monster from the dungeon atlas: idle or running, facing the heroes, in the loop's colours. */
  private drawFoe(ctx: CanvasRenderingContext2D, u: Unit, x: number, gy: number): void {
    const sprite = spriteOf(u.foe!.kind)!;
    const theme = loopTheme(this.stage);
    const moving = u.lunge !== 0;
    const frames = moving ? sprite.run : sprite.idle;
    const phase = u.id.charCodeAt(u.id.length - 1);
    const [fx, fy] = frames[Math.floor(this.time * (moving ? 12 : 5) + phase) % frames.length];
    const px = this.foePx(u, sprite.w);
    const [l, , r, b] = sprite.box;
    const cx = (l + r) / 2;
    let source: CanvasImageSource = this.dungeon!;
    let sx = fx;
    let sy = fy;
    const tint = u.flash > 0.5 ? 'rgba(255,255,255,0.9)' : theme && !u.down ? theme.tint : null;
    if (tint) {
      const c = this.scratchCanvas(sprite.w, sprite.h);
      if (c) {
        c.globalCompositeOperation = 'source-over';
        c.drawImage(this.dungeon!, fx, fy, sprite.w, sprite.h, 0, 0, sprite.w, sprite.h);
        c.globalCompositeOperation = 'source-atop';
        c.globalAlpha = u.flash > 0.5 ? 1 : 0.45;
        c.fillStyle = tint;
        c.fillRect(0, 0, sprite.w, sprite.h);
        c.globalAlpha = 1;
        c.globalCompositeOperation = 'source-over';
        source = this.scratch!;
        sx = 0;
        sy = 0;
      }
    }
    ctx.save();
    ctx.imageSmoothingEnabled = false;
    if (theme && !u.down) {
      ctx.shadowColor = theme.glow;
      ctx.shadowBlur = 8;
    }
    ctx.translate(Math.round(x), Math.round(gy));
    ctx.scale(-1, 1);
    ctx.drawImage(source, sx, sy, sprite.w, sprite.h, -cx * px, -b * px, sprite.w * px, sprite.h * px);
    ctx.restore();
    const region = regionOf(this.stage);
    if (u.foe!.boss && region.foes.includes(u.foe!.kind) && HAT_ART.crown) {
      const top = gy - (b - sprite.box[1]) * px;
      const head = x - (sprite.head - cx) * px;
      drawPixelArt(ctx, HAT_ART.crown, head - 11, top - 8, 2);
    }
  }

  private drawFx(ctx: CanvasRenderingContext2D, f: FxPlay): void {
    const img = this.effects;
    if (!img) return;
    ctx.save();
    ctx.imageSmoothingEnabled = false;
    if (f.glow) {
      const rect = EFFECTS.glows[f.name];
      if (!rect) return void ctx.restore();
      const p = f.t / f.life;
      const size = 64 * FX_SCALE * f.scale * (0.9 + 0.3 * p);
      ctx.globalCompositeOperation = 'lighter';
      ctx.globalAlpha = Math.max(0, 1 - p * p);
      ctx.drawImage(img, rect[0], rect[1], rect[2], rect[3], f.x - size / 2, f.y - size / 2, size, size);
    } else {
      const meta = EFFECTS.effects[f.name];
      if (!meta) return void ctx.restore();
      const frame = meta.frames[Math.min(meta.frames.length - 1, Math.floor(f.t * f.fps))];
      const k = FX_SCALE * f.scale;
      // the effect's 64 × 64 frame, centred on the spot or standing on the ground
      const left = f.x - 32 * k;
      const top = f.anchor === 'bottom' ? f.y - 64 * k : f.y - 32 * k;
      ctx.drawImage(img, frame[0], frame[1], meta.w, meta.h, left + meta.box[0] * k, top + meta.box[1] * k, meta.w * k, meta.h * k);
    }
    ctx.restore();
  }

  /** A dungeon room built from the tiles: back wall with banners and columns, a fountain, a stone floor. */
  private drawRoom(ctx: CanvasRenderingContext2D, W: number, H: number, backdrop: string, room: Room): void {
    const key = `${backdrop}:${W}x${H}`;
    if (this.room?.key !== key && typeof document !== 'undefined') {
      const canvas = document.createElement('canvas');
      canvas.width = W;
      canvas.height = H;
      const c = canvas.getContext('2d');
      if (c) this.buildRoom(c, W, H, room);
      this.room = { key, canvas };
    }
    if (this.room) ctx.drawImage(this.room.canvas, 0, 0);
    if (room.fountain) {
      const T = 32;
      const wallBottom = this.wallBottom();
      const fx = Math.floor(W / 2 / T) * T - T / 2;
      const n = Math.floor(this.time * 8);
      this.tile(ctx, `wall_fountain_mid_${room.fountain}_anim`, fx, wallBottom - T, n);
      this.tile(ctx, `wall_fountain_basin_${room.fountain}_anim`, fx, wallBottom, n);
    }
  }

  private wallBottom(): number {
    return Math.round(this.groundY() - 80);
  }

  private tile(ctx: CanvasRenderingContext2D, name: string, x: number, y: number, frame = 0, scale = 2): void {
    const r = tileRect(name, frame);
    if (!r || !this.dungeon) return;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.dungeon, r[0], r[1], r[2], r[3], x, y, r[2] * scale, r[3] * scale);
  }

  private buildRoom(c: CanvasRenderingContext2D, W: number, H: number, room: Room): void {
    const T = 32;
    const wallBottom = this.wallBottom();
    const cols = Math.ceil(W / T) + 1;
    c.fillStyle = '#1b1a20';
    c.fillRect(0, 0, W, H);
    // the floor: mostly plain slabs, the variants scattered by a fixed hash
    for (let y = wallBottom, j = 0; y < H; y += T, j++)
      for (let i = 0; i < cols; i++) {
        const h = ((i * 73856093) ^ (j * 19349663)) >>> 0;
        this.tile(c, `floor_${room.floors[h % room.floors.length]}`, i * T - T / 2, y);
      }
    // the back wall, its ledge at the top
    for (let y = wallBottom - T; y > -T; y -= T) for (let i = 0; i < cols; i++) this.tile(c, 'wall_mid', i * T - T / 2, y);
    for (let i = 0; i < cols; i++) this.tile(c, 'wall_top_mid', i * T - T / 2, -12);
    const middle = Math.floor(W / 2 / T) * T - T / 2;
    for (let i = 2; i < cols; i += 5) {
      const x = i * T - T / 2;
      if (Math.abs(x - middle) < T * 1.5) continue;
      this.tile(c, `wall_banner_${room.banner}`, x, wallBottom - 3 * T + 12);
    }
    if (room.fountain) this.tile(c, 'wall_fountain_top', middle, wallBottom - 2 * T);
    // shade where the wall meets the floor
    const shade = c.createLinearGradient(0, wallBottom, 0, wallBottom + 18);
    shade.addColorStop(0, 'rgba(0,0,0,0.45)');
    shade.addColorStop(1, 'rgba(0,0,0,0)');
    c.fillStyle = shade;
    c.fillRect(0, wallBottom, W, 18);
    for (const x of [T * 3, W - T * 4]) this.tile(c, 'column', x, wallBottom + 10 - 96);
    if (room.props === 'skull') for (const x of [T * 1.2, W - T * 2.4, W * 0.52]) this.tile(c, 'skull', Math.round(x), wallBottom + 4);
    if (room.props === 'crate') {
      this.tile(c, 'crate', T * 1, wallBottom - 8);
      this.tile(c, 'crate', T * 2, wallBottom - 4);
      this.tile(c, 'crate', W - T * 2.5, wallBottom - 6);
    }
    c.fillStyle = room.wash;
    c.fillRect(0, 0, W, H);
    // darker towards the ceiling
    const dark = c.createLinearGradient(0, 0, 0, wallBottom);
    dark.addColorStop(0, 'rgba(10,8,20,0.45)');
    dark.addColorStop(1, 'rgba(10,8,20,0)');
    c.fillStyle = dark;
    c.fillRect(0, 0, W, wallBottom);
  }

  private drawCutscene(ctx: CanvasRenderingContext2D, W: number, H: number, cut: Cutscene): void {
    const t = cut.t;
    const a = Math.min(1, t / 0.3) * (t > EVOLVE_SECONDS - 0.4 ? Math.max(0, (EVOLVE_SECONDS - t) / 0.4) : 1);
    const colour = tierColour(cut.to);
    const cx = W / 2;
    const cy = H * 0.56;
    ctx.save();
    ctx.globalAlpha = a;
    ctx.fillStyle = 'rgba(10,8,20,0.72)';
    ctx.fillRect(0, 0, W, H);
    const burstAt = 1.4;
    if (!cut.burst && t >= burstAt) {
      cut.burst = true;
      this.burst(cx, cy, colour, this.reducedMotion ? 10 : 40);
      this.burst(cx, cy, '#ffffff', this.reducedMotion ? 4 : 16);
    }
    // the glow behind the hero swells until the burst
    const glowRect = this.effects ? EFFECTS.glows[t < burstAt ? 'glow' : 'glow_bright'] : null;
    if (glowRect) {
      const size = (t < burstAt ? 90 + 60 * (t / burstAt) : 220 - 40 * Math.min(1, (t - burstAt) / 0.6)) * (this.reducedMotion ? 1 : 1 + 0.05 * Math.sin(t * 20));
      ctx.globalCompositeOperation = 'lighter';
      ctx.drawImage(this.effects!, glowRect[0], glowRect[1], 64, 64, cx - size / 2, cy - size / 2, size, size);
      ctx.globalCompositeOperation = 'source-over';
    }
    // the hero: flickering between itself and a silhouette of the new tier's colour, faster and faster
    const sheet = cut.sheet;
    const h = 120;
    if (sheet) {
      const layout = sheet.layout;
      const frames = Math.max(1, layout.rows[Row.idle]?.frames ?? 1);
      const w = (h * layout.cellW) / layout.cellH;
      const cell = layout.cellIndex(Row.idle, Math.floor(t * 6) % frames);
      const flicker = t < burstAt && !this.reducedMotion && Math.sin(t * t * 14) > 0;
      const x0 = cx - w / 2;
      const y0 = cy - h * 0.6;
      if (flicker) {
        const c = this.scratchCanvas(Math.ceil(w), h);
        if (c) {
          drawCell(c, sheet.image, layout, cell, 0, 0, w, h, layout.faces < 0);
          c.globalCompositeOperation = 'source-atop';
          c.fillStyle = colour;
          c.fillRect(0, 0, w, h);
          c.globalCompositeOperation = 'source-over';
          ctx.drawImage(this.scratch!, 0, 0, Math.ceil(w), h, x0, y0, Math.ceil(w), h);
        }
      } else drawCell(ctx, sheet.image, layout, cell, x0, y0, w, h, layout.faces < 0);
    }
    // rings going out at the burst, and the words
    if (t >= burstAt) {
      const p = Math.min(1, (t - burstAt) / 0.7);
      ctx.strokeStyle = colour;
      ctx.lineWidth = 4 * (1 - p) + 1;
      ctx.globalAlpha = a * (1 - p);
      ctx.beginPath();
      ctx.arc(cx, cy, 30 + 140 * p, 0, Math.PI * 2);
      ctx.stroke();
      ctx.globalAlpha = a;
      ctx.textAlign = 'center';
      ctx.font = `bold 30px ${FONT}`;
      const pop = this.reducedMotion ? 1 : Math.min(1, (t - burstAt) / 0.15);
      ctx.fillStyle = '#1b1a20';
      ctx.fillText('EVOLVED!', cx + 2, H * 0.2 + 2);
      ctx.fillStyle = '#fbf236';
      ctx.globalAlpha = a * pop;
      ctx.fillText('EVOLVED!', cx, H * 0.2);
      ctx.font = `bold 15px ${FONT}`;
      const from = tierName(cut.from);
      const to = tierName(cut.to);
      const line = `${from}  →  ${to}`;
      const width = ctx.measureText(line).width;
      ctx.textAlign = 'left';
      let x = cx - width / 2;
      for (const [text, fill] of [
        [from, tierColour(cut.from)],
        ['  →  ', '#ffffff'],
        [to, colour],
      ] as const) {
        ctx.fillStyle = '#1b1a20';
        ctx.fillText(text, x + 1, H * 0.2 + 25);
        ctx.fillStyle = fill;
        ctx.fillText(text, x, H * 0.2 + 24);
        x += ctx.measureText(text).width;
      }
    } else {
      ctx.textAlign = 'center';
      ctx.font = `bold 16px ${FONT}`;
      ctx.fillStyle = '#ffffff';
      ctx.fillText('…', cx, H * 0.2);
    }
    ctx.restore();
  }

  private drawUnit(ctx: CanvasRenderingContext2D, u: Unit): void {
    const W = this.canvas.width;
    const gy = this.groundY();
    const x = u.x * W + u.lunge * 24;
    const size = 64 * u.scale;
    ctx.globalAlpha = u.down ? 0.35 : 1;
    if (u.hero) {
      const sheet = u.sheet;
      if (sheet) {
        const layout = sheet.layout;
        const frames = Math.max(1, layout.rows[Row.idle]?.frames ?? 1);
        const frame = Math.floor(this.time * 6) % frames;
        const h = size * 1.3;
        const w = (h * layout.cellW) / layout.cellH;
        drawCell(ctx, sheet.image, layout, layout.cellIndex(Row.idle, frame), x - w / 2, gy - h, w, h, layout.faces < 0);
      } else {
        ctx.fillStyle = '#cbdbfc';
        ctx.beginPath();
        ctx.arc(x, gy - size / 2, size / 2.5, 0, Math.PI * 2);
        ctx.fill();
      }
      const hat = u.hero.hat ? HAT_ART[u.hero.hat] : null;
      const top = sheet ? gy - size * 1.3 * (1 - (sheet.layout.rows[Row.idle]?.top ?? 0) / sheet.layout.cellH) : gy - size / 2 - size / 2.5;
      if (hat) drawPixelArt(ctx, hat, x - 13, top - 8, 2);
    } else if (u.foe && this.dungeon && spriteOf(u.foe.kind)) {
      this.drawFoe(ctx, u, x, gy);
    } else if (u.foe) {
      const theme = loopTheme(this.stage);
      const art = monsterArt(u.foe.kind);
      const px = Math.max(2, Math.round((size * 0.9) / art.rows.length));
      const w = pixelArtSize(art).w * px;
      const h = art.rows.length * px;
      if (theme && !u.down) {
        ctx.shadowColor = theme.glow;
        ctx.shadowBlur = 8;
      }
      drawPixelArt(ctx, u.flash > 0.5 ? { rows: art.rows, palette: { ...art.palette, b: '#ffffff', c: '#ffffff' } } : art, x - w / 2, gy - h, px);
      ctx.shadowBlur = 0;
      if (theme) {
        // the loop's tint over the body, pixel by pixel
        ctx.globalAlpha = u.down ? 0.2 : 0.45;
        drawPixelArt(ctx, { rows: art.rows, palette: { b: theme.tint, c: theme.tint } }, x - w / 2, gy - h, px);
        ctx.globalAlpha = u.down ? 0.35 : 1;
      }
      const region = regionOf(this.stage);
      if (u.foe.boss && region.foes.includes(u.foe.kind) && HAT_ART.crown) drawPixelArt(ctx, HAT_ART.crown, x - 11, gy - h - 10, 2);
    }
    ctx.globalAlpha = 1;
    // health bar
    const bw = 50;
    const frac = Math.max(0, Math.min(1, u.shownHp / u.maxHp));
    ctx.fillStyle = 'rgba(27,26,32,0.75)';
    ctx.fillRect(x - bw / 2, gy + 8, bw, 6);
    ctx.fillStyle = u.side === 'hero' ? '#99e550' : '#d95763';
    ctx.fillRect(x - bw / 2 + 1, gy + 9, (bw - 2) * frac, 4);
  }
}

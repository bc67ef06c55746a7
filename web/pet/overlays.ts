// Bubbles, z's, food, hearts and floating texts over the pet: which show, how
// long they live, and when the picture next changes. Drawing is in
// overlay-draw.ts.
import type { DeliveryIcon, Food } from '@shared/care-icons';
import type { Mood } from '@shared/mood';
import type { Random } from '@shared/random';
import type { Mode } from './behaviour';

export type EmoteKind = 'hungry' | 'bored' | 'tired' | 'sad' | 'no' | 'nudge' | 'treasure' | 'sleep';

export interface Emote {
  kind: EmoteKind;
  since: number;
  icon?: DeliveryIcon;
}

export interface Heart {
  dx: number;
  since: number;
}

export interface OverlayState {
  emote: Emote | null;
  food: { food: Food; since: number } | null;
  hearts: Heart[];
  gold: { amount: number; since: number } | null;
  cheer: { text: string; since: number } | null;
}

export const POP_IN = 120;
export const FADE_OUT = 160;
export const EMOTE_LIFE = 2600;
export const FOOD_LIFE = 2600;
export const HEART_LIFE = 1400;
export const GOLD_LIFE = 1300;
export const CHEER_LIFE = 1800;
export const BITE_MS = FOOD_LIFE / 4;
export const TREASURE_OFFER_MS = 180000;
const FADE_START = EMOTE_LIFE - FADE_OUT;

export function newOverlayState(): OverlayState {
  return { emote: null, food: null, hearts: [], gold: null, cheer: null };
}

export function isPersistent(kind: EmoteKind): boolean {
  return kind === 'sleep' || kind === 'treasure' || kind === 'nudge';
}

function emoteShows(e: Emote | null, now: number): boolean {
  return !!e && (isPersistent(e.kind) || now - e.since < EMOTE_LIFE);
}

/** Hearts fan out from the middle and start one after another. */
export function addHearts(ov: OverlayState, now: number, count = 3): void {
  for (let r = 0; r < count; r++) {
    ov.hearts.push({ dx: (r - (count - 1) / 2) * 0.35, since: now + 140 * r });
  }
}

/** The page fields the emote choice reads and updates. */
export interface EmoteInputs {
  nudge: DeliveryIcon | null;
  treasure: { amount: number; until: number } | null;
  quiet: boolean;
  needsKnown: boolean;
  mood: Mood;
  mode: Mode;
  nextEmote: number;
}

const MOOD_EMOTES: ReadonlySet<Mood> = new Set(['hungry', 'bored', 'tired', 'sad']);

/**
 * Chooses the bubble, in priority order: a waiting nudge, sleep, an offered
 * treasure, then now and then a need.
 */
export function selectEmote(ov: OverlayState, page: EmoteInputs, now: number, random: Random): void {
  const kind = ov.emote?.kind;
  if (page.nudge) {
    if (!(kind === 'nudge' && ov.emote?.icon === page.nudge)) ov.emote = { kind: 'nudge', since: now, icon: page.nudge };
    return;
  }
  if (kind === 'nudge') ov.emote = null;
  if (page.mode === 'rest' || page.mode === 'wake') {
    if (ov.emote?.kind !== 'sleep') ov.emote = { kind: 'sleep', since: now };
    return;
  }
  if (ov.emote?.kind === 'sleep') ov.emote = null;
  if (page.treasure && page.treasure.until <= now) page.treasure = null;
  if (page.treasure) {
    if (ov.emote?.kind !== 'treasure') ov.emote = { kind: 'treasure', since: now };
    return;
  }
  if (ov.emote?.kind === 'treasure') ov.emote = null;
  const foodShows = !!ov.food && now - ov.food.since < FOOD_LIFE;
  if (
    MOOD_EMOTES.has(page.mood) &&
    page.needsKnown &&
    !page.quiet &&
    now >= page.nextEmote &&
    !emoteShows(ov.emote, now) &&
    !foodShows
  ) {
    ov.emote = { kind: page.mood as EmoteKind, since: now };
    page.nextEmote = now + 25000 + random() * 20000;
  }
}

/** Drops what has run its course; true when anything is left to draw. */
export function pruneOverlays(ov: OverlayState, now: number): boolean {
  if (ov.emote && !isPersistent(ov.emote.kind) && now - ov.emote.since >= EMOTE_LIFE) ov.emote = null;
  if (ov.gold && now - ov.gold.since >= GOLD_LIFE) ov.gold = null;
  if (ov.cheer && now - ov.cheer.since >= CHEER_LIFE) ov.cheer = null;
  if (ov.food && now - ov.food.since >= FOOD_LIFE) ov.food = null;
  if (ov.hearts.length) ov.hearts = ov.hearts.filter((h) => now - h.since < HEART_LIFE);
  return !!(ov.emote || ov.gold || ov.cheer || ov.food || ov.hearts.length);
}

export function foodBites(age: number): number {
  return Math.min(3, Math.floor((age / FOOD_LIFE) * 4));
}

/** The bubble's bob offset in art pixels. */
export function bob(age: number): number {
  return Math.round(Math.sin(age / 180)) || 0;
}

/** ms from `age` until the bob offset next changes. */
export function nextBobChange(age: number): number {
  const u = age / 180;
  const turn = 2 * Math.PI;
  const base = Math.floor(u / turn) * turn;
  const marks = [Math.PI / 6, (5 * Math.PI) / 6, (7 * Math.PI) / 6, (11 * Math.PI) / 6];
  for (let t = 0; t < 2; t++) {
    for (const m of marks) {
      const angle = base + t * turn + m;
      if (angle > u) return angle * 180 - age;
    }
  }
  return Infinity;
}

/**
 * What the overlays look like now, as a key that changes when the picture does,
 * and the ms until it next changes. A null key with due 0 means the overlays
 * animate continuously.
 */
export function overlayKey(ov: OverlayState, now: number): { key: string | null; due: number } {
  const e = ov.emote;
  const eAge = e ? now - e.since : 0;
  const heartsShow = ov.hearts.some((h) => h.since <= now);
  if (
    heartsShow ||
    ov.gold ||
    ov.cheer ||
    e?.kind === 'sleep' ||
    (e && eAge < POP_IN) ||
    (e && !isPersistent(e.kind) && eAge >= FADE_START)
  ) {
    return { key: null, due: 0 };
  }
  let key = '';
  let due = Infinity;
  for (const h of ov.hearts) due = Math.min(due, h.since - now);
  if (ov.food) {
    const age = now - ov.food.since;
    const b = foodBites(age);
    key += 'f' + ov.food.food + b;
    if (b < 3) due = Math.min(due, (b + 1) * BITE_MS - age);
  }
  if (e) {
    key += 'e' + e.kind;
    if (isPersistent(e.kind)) {
      key += (e.icon ?? '') + bob(eAge);
      due = Math.min(due, nextBobChange(eAge));
    } else {
      due = Math.min(due, FADE_START - eAge);
    }
  }
  return { key, due };
}

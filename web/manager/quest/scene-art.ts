// What the battle renderer draws from the atlases, as plain data: which
// effects a blow shows, and how each dungeon stage's room is furnished.
import { EFFECTS } from './art';
import type { Element } from './battle';
import { hitEffect } from './tuning';

export interface EffectCue {
  /** An effect animation or a glow of the effects atlas. */
  name: string;
  glow: boolean;
  fps: number;
  /** Seconds on screen. */
  life: number;
  anchor: 'centre' | 'bottom';
  on: 'target' | 'actor' | 'healed';
  scale: number;
}

const anim = (name: string, fps: number, anchor: 'centre' | 'bottom' = 'centre', on: EffectCue['on'] = 'target', scale = 1): EffectCue => ({
  name,
  glow: false,
  fps,
  life: (EFFECTS.effects[name]?.frames.length ?? 1) / fps,
  anchor,
  on,
  scale,
});
const glow = (name: string, life: number, on: EffectCue['on'] = 'target', scale = 1): EffectCue => ({ name, glow: true, fps: 0, life, anchor: 'centre', on, scale });

/**
 * The effects of one blow: by its element (the class's special or a basic
 * hit), plus the hero's chosen hit effect on a basic attack. With `few`
 * (light playback, high speed, reduced motion) basic hits show only a flash.
 */
export function effectsFor(element: Element, heroFx: string | null, few: boolean): EffectCue[] {
  const out: EffectCue[] = [];
  switch (element) {
    case 'hit':
      out.push(glow('glimmer', 0.2, 'target', 0.7));
      break;
    case 'slash':
      out.push(anim('spear', 30), glow('flare', 0.25, 'target', 0.8));
      break;
    case 'claw':
      out.push(anim('wind', 30));
      break;
    case 'bolt':
      out.push(glow(['bolt_1', 'bolt_2', 'bolt_3'][Math.floor(Math.random() * 3)], 0.3), anim('fire', 24, 'bottom', 'target', 0.8));
      break;
    case 'heal':
      out.push(glow('glow', 0.5, 'actor', 1.2), anim('splash', 18, 'bottom', 'healed'));
      break;
    case 'quake':
      out.push(anim('spikes', 28, 'bottom'));
      break;
    case 'burn':
      out.push(anim('fire', 22, 'bottom', 'target', 0.8));
      break;
    case 'rage':
      out.push(glow('flare', 0.6, 'actor', 1.4));
      break;
    case 'join':
      out.push(glow('glow_bright', 0.5, 'actor'));
      break;
  }
  const chosen = heroFx ? hitEffect(heroFx) : null;
  if (chosen && !few) out.push(chosen.glow ? glow(chosen.animation, 0.35) : anim(chosen.animation, chosen.fps, chosen.anchor));
  if (few && element === 'hit') return out.slice(0, 1);
  return out;
}

export interface Room {
  banner: 'red' | 'blue' | 'green' | 'yellow';
  fountain: 'red' | 'blue' | null;
  props: 'skull' | 'crate' | null;
  /** A wash over the room in the region's mood. */
  wash: string;
  /** Floor variants and how often each is used (floor_1 most). */
  floors: readonly number[];
}

const ROOMS: Readonly<Record<string, Room>> = {
  crypt: { banner: 'green', fountain: 'blue', props: 'skull', wash: 'rgba(60,40,110,0.28)', floors: [1, 1, 1, 1, 1, 2, 3, 1, 1, 5, 1, 7] },
  warcamp: { banner: 'red', fountain: null, props: 'crate', wash: 'rgba(140,70,30,0.2)', floors: [1, 1, 1, 1, 3, 1, 4, 1, 6] },
  frozen: { banner: 'blue', fountain: 'blue', props: null, wash: 'rgba(200,225,255,0.3)', floors: [1, 1, 1, 2, 1, 3, 1, 5] },
  pit: { banner: 'yellow', fountain: 'red', props: 'skull', wash: 'rgba(170,40,30,0.26)', floors: [1, 1, 1, 2, 1, 5, 1, 6, 1, 8] },
};

/** The room of a dungeon backdrop; outdoor backdrops have none. */
export function roomOf(backdrop: string): Room | null {
  return ROOMS[backdrop] ?? null;
}

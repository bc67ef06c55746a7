// A pet's needs and the mood word the pages derive from them.

export interface Needs {
  food: number;
  energy: number;
  fun: number;
  bond: number;
  asleep: boolean;
}

export type Mood = 'ok' | 'happy' | 'hungry' | 'tired' | 'bored' | 'sad';

/** The first rule that holds wins; sleep does not change the mood. */
export function moodOf(needs: Needs | null | undefined): Mood {
  if (!needs) return 'ok';
  if (needs.food < 12 || needs.fun < 10) return 'sad';
  if (needs.energy < 25) return 'tired';
  if (needs.food < 30) return 'hungry';
  if (needs.fun < 25) return 'bored';
  if (needs.fun > 70 && needs.food > 50 && needs.energy > 50) return 'happy';
  return 'ok';
}

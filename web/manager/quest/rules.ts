// What the Quest tab says: away rewards, tips after a loss, toasts after a
// battle or an action, bounty tasks, the bag's order and its junk.
import { formatNumber } from '@shared/number-format';
import type { BattleOutcome } from './battle';
import { effectiveIlvl, gearPowerChange, heroPower, heroStats, type HeroBuild } from './heroes';
import { monsterName, stageTitle, type FoeSpec } from './stages';
import { hatName, itemMessageName, percentText, SLOT_NAMES, unlockLabel } from './tuning';
import { GEAR_SLOTS, RARITIES, type ActResult, type BattleResult, type Bounty, type GameView, type HeroView, type Item } from './types';

export function durationText(minutes: number): string {
  const total = Math.max(0, Math.floor(minutes));
  const h = Math.floor(total / 60);
  const m = total % 60;
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

/** The "While you were away" dialog, or null when there is too little to show. */
export function awayRewards(view: Pick<GameView, 'away'>): { gold: number; text: string } | null {
  const { gold, minutes, treasures, treasureGold } = view.away;
  const sum = gold + treasureGold;
  if (!(minutes >= 10) || !(sum >= 1)) return null;
  let text = `Your pets worked for ${durationText(minutes)}`;
  if (treasures > 0) text += ` and found ${treasures} ${treasures === 1 ? 'treasure' : 'treasures'}`;
  return { gold: sum, text: text + '.' };
}

export interface PartyMember {
  key: string;
  name: string;
  hero: HeroView;
  build: HeroBuild;
}

/** The advice after a lost battle. */
export function battleTips(args: {
  view: GameView;
  stage: number;
  party: readonly PartyMember[];
  foes: readonly FoeSpec[];
  partyPower: number;
  foePower: number;
  outcome: BattleOutcome | null;
}): string {
  const { view, stage, party, foes } = args;
  const tips: string[] = [];
  const atCap = party.filter((m) => m.hero.evolveCost !== null && m.hero.level >= m.hero.cap);
  const canEvolve = atCap.find((m) => view.gold >= (m.hero.evolveCost ?? Infinity));
  const ratio = args.partyPower > 0 ? args.foePower / args.partyPower : Infinity;
  if (canEvolve) tips.push(`${canEvolve.name} can evolve now: ×1.6 stats!`);
  else if (atCap.length) tips.push(`${atCap[0].name} is at the level cap: ${formatNumber(atCap[0].hero.evolveCost ?? 0)} gold to evolve.`);
  else if (ratio > 1.02 && party.length) {
    const p = Math.round((ratio - 1) * 100);
    const n = Number.isFinite(ratio) ? Math.ceil(Math.log(ratio) / Math.log(1.08)) : 1;
    let weakest = party[0];
    for (const m of party) if (heroPower(heroStats(m.build)) < heroPower(heroStats(weakest.build))) weakest = m;
    tips.push(`About ${p}% short — roughly ${n} more level${n === 1 ? '' : 's'} each. Level ${weakest.name} first.`);
  } else tips.push('So close! Try again, or level up a little.');

  const bagSlots = new Set(view.bag.map((e) => e.item.slot));
  const empty = party.find((m) => GEAR_SLOTS.some((slot) => !m.hero.gear[slot] && bagSlots.has(slot)));
  if (empty) {
    const slot = GEAR_SLOTS.find((s) => !empty.hero.gear[s] && bagSlots.has(s))!;
    tips.push(`${empty.name} has no ${SLOT_NAMES[slot].toLowerCase()}, and there's one in the bag.`);
  } else if (view.shop) {
    const worn = party.flatMap((m) => GEAR_SLOTS.map((s) => m.hero.gear[s]).filter((i): i is Item => !!i));
    if (worn.length) {
      const mean = worn.reduce((sum, i) => sum + effectiveIlvl(i, view.cleared), 0) / worn.length;
      if (mean <= stage - 10) tips.push(`The party's gear is from around stage ${Math.round(mean) + 1}: the shopkeeper sells newer.`);
    }
  }

  if (args.outcome?.events.some((e) => e.move === 'enrage')) tips.push('The boss enraged: more ATK ends it sooner.');
  else if (foes.some((f) => f.affixes.includes('armored'))) tips.push("Armored foes: a Knight's Power Strike pierces armour.");
  else if (foes.some((f) => f.affixes.includes('vampiric'))) tips.push('Vampires heal as they bite: hit hard and fast.');
  return tips.join(' ');
}

export function accountToasts(result: Pick<ActResult, 'accountUp' | 'unlocks' | 'view'>): string[] {
  const out: string[] = [];
  if (result.accountUp !== null && result.accountUp !== undefined)
    out.push(`Account level ${result.accountUp}! Every hero is now +${percentText(result.view.account.bonus)} stronger, for good.`);
  const labels: string[] = [];
  for (const id of result.unlocks ?? []) {
    const label = unlockLabel(id);
    if (!labels.includes(label)) labels.push(label);
  }
  if (labels.length) out.push(`Unlocked: ${labels.join(', ')}.`);
  return out;
}

/** The toasts after a battle, in the order they show. */
export function battleToasts(result: BattleResult, manual: boolean): string[] {
  const out: string[] = [];
  if (result.hat) out.push(`New hat: ${hatName(result.hat)}! Put it on a pet in the hero sheet.`);
  if (result.nextRegion !== null && result.nextRegion !== undefined) out.push(`${stageTitle(result.nextRegion)} is open!`);
  if (result.rebirthReady) out.push('Rebirth is open! Start over for stars that make everything stronger.');
  if (result.item) {
    const name = itemMessageName(result.item);
    if (result.sold > 0) out.push(`The bag is full: ${name} went to the shopkeeper for ${formatNumber(result.sold)} gold.`);
    else if (manual || result.item.rarity === 'epic' || result.item.rarity === 'legendary')
      out.push(`Found ${name} (${SLOT_NAMES[result.item.slot]}): it's in the bag.`);
  }
  out.push(...accountToasts(result));
  for (const r of result.ranks ?? [])
    out.push(`Monster book: ${monsterName(r.kind)} reached rank ${r.rank}. Every hero is a little stronger.`);
  return out;
}

export function bountyTaskText(bounty: Bounty): string {
  const n = bounty.goal;
  switch (bounty.task.type) {
    case 'wins':
      return `Win ${n} battles`;
    case 'bosses':
      return `Beat ${n} bosses`;
    case 'kills':
      return `Defeat ${n} × ${monsterName(bounty.task.kind)}`;
    case 'flawless':
      return `Win ${n} battles without anyone falling`;
    case 'reach':
      return `Clear stage ${bounty.task.stage}`;
  }
}

/** Progress and goal of a bounty: a reach task counts the stages cleared. */
export function bountyProgress(bounty: Bounty, cleared: number): [number, number] {
  if (bounty.task.type === 'reach') return [Math.min(cleared, bounty.task.stage), bounty.task.stage];
  return [Math.min(bounty.progress, bounty.goal), bounty.goal];
}

/** Rarity from legendary down, then effective level high to low, then id high to low. */
export function bagOrder<T extends { item: Item }>(entries: readonly T[], frontier: number): T[] {
  const rank = (i: Item) => RARITIES.indexOf(i.rarity);
  return [...entries].sort(
    (a, b) =>
      rank(b.item) - rank(a.item) ||
      effectiveIlvl(b.item, frontier) - effectiveIlvl(a.item, frontier) ||
      b.item.id - a.item.id,
  );
}

/** Unlocked bag items that would make no party member stronger. */
export function junkIds(bag: readonly { item: Item }[], party: readonly HeroBuild[]): number[] {
  return bag
    .filter(({ item }) => !item.locked && party.every((b) => gearPowerChange(b, item) <= 0))
    .map(({ item }) => item.id);
}

/** Whether a hero has an upgrade its owner can pay for now. */
export function upgradeAffordable(hero: HeroView, gold: number): boolean {
  if (hero.level >= hero.cap) return hero.evolveCost !== null && gold >= hero.evolveCost;
  if (gold >= hero.levelCost) return true;
  return hero.trainCosts.some((c) => c !== null && gold >= c);
}

/** The text of the reward the ribbon offers before a battle. */
export function stageOffer(view: GameView, stage: number, reward: number, lucky: boolean): string {
  if (stage > view.cleared) return 'Clear the stage before this one first.';
  if (lucky) return 'A treasure mimic is lurking here! Beat it for ×20 gold.';
  if (stage === view.cleared) {
    const raises = stage % 5 === 4 ? ' raises what your pets earn' : '';
    return `First clear +${formatNumber(reward)} gold${raises}`;
  }
  return `Replay +${formatNumber(reward)} gold`;
}

/**
 * The board while a fight plays: what the fight will have changed is shown
 * as it was before it, so the map, the header and the reward line keep the
 * ending to themselves; what the player does meanwhile (levels, gear, sales,
 * a claimed bounty) shows at once. `result` is the battle's reply, null while
 * it is on its way; `live` is the newest view, with or without the fight in it.
 */
export function viewBeforeFight(live: GameView, before: GameView, result: BattleResult | null): GameView {
  // a view as new as the reply has the fight's gold in it
  const fightGold = result && live.rev >= result.view.rev ? result.gold + result.sold : 0;
  const known = new Set(before.bag.map((e) => e.item.id));
  const loot = result ? (result.item && result.sold === 0 ? result.item.id : null) : undefined;
  // the drop stays out of the bag; with the reply still on its way, anything new does
  const bag = live.bag.filter((e) => (loot === undefined ? known.has(e.item.id) : e.item.id !== loot));
  const claimed = new Set(live.bounties.map((b) => b.bounty.id));
  return {
    ...live,
    gold: result ? live.gold - fightGold : before.gold,
    income: before.income,
    earners: before.earners,
    idleRate: before.idleRate,
    idleNext: before.idleNext,
    cleared: before.cleared,
    record: before.record,
    starGain: before.starGain,
    nextStarAt: before.nextStarAt,
    hats: before.hats,
    won: before.won,
    lost: before.lost,
    lucky: before.lucky,
    account: before.account,
    bag,
    bagCap: before.bagCap,
    shop: before.shop && live.shop,
    book: before.book,
    bookBonus: before.bookBonus,
    // a bounty claimed meanwhile goes; its replacement waits
    bounties: before.bounties.filter((b) => claimed.has(b.bounty.id)),
  };
}

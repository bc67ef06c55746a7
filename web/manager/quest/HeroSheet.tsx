// The hero sheet: a pet's level, evolution, training, gear, hats, hit
// effects and perks, each wired to its command.
import { useState } from 'preact/hooks';
import { HAT_ART } from '@shared/hat-art';
import { HERO_CLASS_ICONS, HERO_CLASSES } from '@shared/hero';
import { PixelIcon } from '@shared/PixelIcon';
import { formatNumber } from '@shared/number-format';
import { api } from '../app-store';
import { useQuest } from './context';
import { gameStore } from './game-store';
import { chosenPerks, CLASS_SPECS, classOf, gearPowerChange, heroPower, heroStats, PERKS, ringEffect, STAT_LABELS, type HeroBuild } from './heroes';
import { ItemIcon } from './ItemIcon';
import {
  effectLine,
  hatName,
  HIT_EFFECTS,
  isUnlocked,
  itemName,
  percentText,
  QuestTuning,
  SLOT_NAMES,
  tierColour,
  tierName,
  unlockLevel,
} from './tuning';
import { GEAR_SLOTS, type GameView, type Item } from './types';

type SheetTab = 'stats' | 'gear' | 'skills';

const statText = (v: number) => formatNumber(Math.round(v));

export function heroPowerOf(build: HeroBuild | null): number {
  return build ? heroPower(heroStats(build)) : 0;
}

/** Whether a bag item would make this hero stronger by more than half a point. */
export function gearWanted(view: GameView, build: HeroBuild): boolean {
  return view.bag.some((e) => gearPowerChange(build, e.item) > 0.5);
}

export function skillsWanted(tier: number, perks: readonly number[]): boolean {
  return QuestTuning.perkTiers.some((t, r) => tier >= t && !(perks[r] === 1 || perks[r] === 2));
}

export function HeroSheet({ petKey }: { petKey: string }) {
  const q = useQuest();
  const [tab, setTab] = useState<SheetTab>('stats');
  const [preview, setPreview] = useState<number | null>(null);
  const pet = q.petByKey.get(petKey);
  const hero = q.view.heroes[petKey];
  const build = q.buildOf(petKey);
  if (!pet || !hero || !build) return <div class="quest-sheet quest-muted">Pick a hero.</div>;
  const cls = classOf(pet);
  const stats = heroStats(build);
  const power = heroPower(stats);
  const party = q.view.party;
  const inParty = party.includes(petKey);
  const reserveOpen = isUnlocked(q.view, 'reserve');
  const isReserve = q.view.reserve === petKey;

  const accept = (view: GameView | null) => view && gameStore.getState().accept(view);
  const levelUp = async (count: number) => {
    const before = hero.level;
    const view = await q.send(api.levelUp(petKey, count) as Promise<GameView>);
    if (!view) return;
    accept(view);
    const gained = (view.heroes[petKey]?.level ?? before) - before;
    q.audio.play(gained <= 1 ? 'levelUp' : 'levelUpBig');
    q.celebrate(petKey, gained <= 1 ? 'LV UP!' : `+${gained} LV!`);
    q.stronger();
  };
  const evolve = async () => {
    const view = await q.send(api.evolve(petKey) as Promise<GameView>);
    if (!view) return;
    accept(view);
    q.audio.play('evolve');
    q.evolve(petKey, hero.tier, view.heroes[petKey]?.tier ?? hero.tier + 1);
    q.stronger();
  };
  const train = async (stat: number) => {
    const view = await q.send(api.train(petKey, stat) as Promise<GameView>);
    if (!view) return;
    accept(view);
    q.audio.play('click');
    q.stronger();
  };
  const setParty = async (keys: string[], sound: string) => {
    const view = await q.send(api.setParty(keys) as Promise<GameView>);
    if (!view) return;
    accept(view);
    q.audio.play(sound);
  };
  const join = () => setParty([...party.filter((k) => k !== petKey), petKey].slice(-3), 'confirm');
  const leave = () => setParty(party.filter((k) => k !== petKey), 'decline');
  const reserve = async () => {
    const r = await q.act({ type: 'setReserve', key: isReserve ? null : petKey });
    if (r) q.audio.play(isReserve ? 'decline' : 'confirm');
  };

  const room = Math.max(0, hero.cap - hero.level);
  const previewStats = preview !== null ? heroStats({ ...build, level: build.level + preview }) : null;
  const evolved = heroStats({ ...build, tier: build.tier + 1 });
  const bare = heroStats({ ...build, gear: build.gear.map(() => null) });
  const gearBonus = { hp: stats.hp - bare.hp, atk: stats.atk - bare.atk, def: stats.def - bare.def };

  return (
    <section class="quest-sheet" aria-label={`${pet.displayName}'s hero sheet`}>
      <header class="quest-sheet__head">
        <img class="quest-thumb" src={pet.thumbUrl} alt="" width={48} height={48} />
        <div>
          <h2 class="quest-sheet__name">{pet.displayName}</h2>
          <div class="quest-sheet__sub">
            <span style={{ color: tierColour(hero.tier) }}>{tierName(hero.tier)}</span> · <PixelIcon icon={HERO_CLASS_ICONS[cls]} scale={1} /> {HERO_CLASSES[cls].name} · Power {formatNumber(power)}
          </div>
        </div>
        <div class="quest-sheet__actions">
          {inParty ? (
            <button type="button" class="ase-btn" disabled={party.length <= 1} onClick={leave}>
              Leave
            </button>
          ) : (
            <button type="button" class="ase-btn ase-btn--primary" onClick={join}>
              Join
            </button>
          )}
          {reserveOpen && !inParty && (
            <button type="button" class={`ase-btn${isReserve ? ' is-selected' : ''}`} aria-pressed={isReserve} onClick={reserve}>
              Reserve
            </button>
          )}
        </div>
      </header>
      <div class="quest-sheet__tabs" role="tablist">
        {(['stats', 'gear', 'skills'] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            class={`ase-minibtn quest-subtab${tab === id ? ' is-pressed' : ''}`}
            onClick={() => setTab(id)}
          >
            {id === 'stats' ? 'Stats' : id === 'gear' ? 'Gear' : 'Skills'}
            {id === 'gear' && gearWanted(q.view, build) && <span class="quest-dot" aria-label="better gear in the bag" />}
            {id === 'skills' && skillsWanted(hero.tier, hero.perks) && <span class="quest-dot" aria-label="a perk to choose" />}
          </button>
        ))}
      </div>

      {tab === 'stats' && (
        <div class="quest-sheet__body">
          <div class="quest-levelbar">
            <span>
              Lv {hero.level} / {hero.cap}
            </span>
            <div class="quest-bar">
              <div style={{ width: `${Math.min(100, (hero.level / Math.max(1, hero.cap)) * 100)}%` }} />
            </div>
          </div>
          {room === 0 && hero.evolveCost !== null ? (
            <button type="button" class="ase-btn ase-btn--primary" disabled={q.gold < hero.evolveCost} onClick={evolve}>
              Evolve to {tierName(hero.tier + 1)} · {formatNumber(hero.evolveCost)} gold · Power {formatNumber(power)} → {formatNumber(heroPower(evolved))}
            </button>
          ) : (
            <div class="quest-levelbuttons" onMouseLeave={() => setPreview(null)}>
              <button type="button" class="ase-btn" disabled={q.gold < hero.levelCost || room === 0} onMouseEnter={() => setPreview(1)} onClick={() => levelUp(1)}>
                +1 · {formatNumber(hero.levelCost)} gold
              </button>
              <button
                type="button"
                class="ase-btn"
                disabled={q.gold < hero.cost10 || room === 0}
                onMouseEnter={() => setPreview(Math.min(10, room))}
                onClick={() => levelUp(Math.min(10, room))}
              >
                +{Math.min(10, room)} · {formatNumber(hero.cost10)} gold
              </button>
              <button
                type="button"
                class="ase-btn"
                disabled={hero.maxLevels === 0}
                onMouseEnter={() => setPreview(hero.maxLevels || null)}
                onClick={() => levelUp(4294967295)}
              >
                {hero.maxLevels > 0 ? (
                  <>
                    Max +{hero.maxLevels} · {formatNumber(hero.maxCost)} gold
                  </>
                ) : (
                  'Max'
                )}
              </button>
            </div>
          )}
          <table class="quest-stats">
            <tbody>
              {STAT_LABELS.map((label, i) => {
                const key = (['hp', 'atk', 'def', 'spd'] as const)[i];
                const cost = hero.trainCosts[i];
                return (
                  <tr key={label}>
                    <th>{label}</th>
                    <td>
                      {key === 'spd' ? stats.spd.toFixed(1) : statText(stats[key])}
                      {previewStats && <span class="quest-preview"> → {key === 'spd' ? previewStats.spd.toFixed(1) : statText(previewStats[key])}</span>}
                    </td>
                    <td class="quest-muted">×{hero.train[i] ?? 0}</td>
                    <td>
                      <button type="button" class="ase-btn" disabled={cost === null || q.gold < (cost ?? Infinity)} onClick={() => train(i)}>
                        Train{cost !== null && ` · ${formatNumber(cost)} gold`}
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <div class="quest-chips">
            <span class="quest-chip" title="Account level bonus">Account +{percentText(q.view.account.bonus)}</span>
            <span class="quest-chip" title="Monster book bonus">Book +{percentText(q.view.bookBonus)}</span>
            <span class="quest-chip" title="Care bonus">
              {'♥'.repeat(Math.min(5, hero.hearts))}
              {'♡'.repeat(Math.max(0, 5 - hero.hearts))} {hero.happy ? 'happy ' : ''}+{percentText(hero.careBuff)}
            </span>
            <span class="quest-chip" title="What the gear adds">
              Gear +{statText(gearBonus.hp)} HP · +{statText(gearBonus.atk)} ATK · +{statText(gearBonus.def)} DEF
            </span>
          </div>
          <p class="quest-special">
            <b>{CLASS_SPECS[cls].special}</b>: {HERO_CLASSES[cls].blurb}
          </p>
          {chosenPerks(cls, hero.perks).map((p) => (
            <p key={p.id} class="quest-special">
              <b>{p.name}</b>: {p.blurb}
            </p>
          ))}
        </div>
      )}

      {tab === 'gear' && <GearTab petKey={petKey} build={build} />}

      {tab === 'skills' && (
        <div class="quest-sheet__body">
          {PERKS[cls].map((row, r) => {
            const opensAt = QuestTuning.perkTiers[r];
            const open = hero.tier >= opensAt;
            return (
              <div key={r} class={`quest-perkrow${open ? '' : ' is-locked'}`}>
                <span class="quest-muted">{open ? `Row ${r + 1}` : `Opens at ${tierName(opensAt)}`}</span>
                {row.map((perk, i) => {
                  const chosen = hero.perks[r] === i + 1;
                  return (
                    <button
                      key={perk.id}
                      type="button"
                      class={`ase-btn quest-perk${chosen ? ' is-selected' : ''}`}
                      disabled={!open}
                      title={perk.blurb}
                      aria-pressed={chosen}
                      onClick={async () => {
                        const r2 = await q.act({ type: 'pickPerk', key: petKey, row: r, choice: chosen ? 0 : i + 1 });
                        if (r2) {
                          q.audio.play('equip');
                          q.stronger();
                        }
                      }}
                    >
                      <b>{perk.name}</b>
                      <small>{perk.blurb}</small>
                    </button>
                  );
                })}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}

function GearTab({ petKey, build }: { petKey: string; build: HeroBuild }) {
  const q = useQuest();
  const hero = q.view.heroes[petKey]!;
  const [open, setOpen] = useState<string | null>(null);
  const bagFull = q.view.bag.length >= q.view.bagCap;
  const equip = async (item: Item) => {
    const r = await q.act({ type: 'equipItem', key: petKey, item: item.id });
    if (r) {
      q.audio.play('equip');
      q.stronger();
      setOpen(null);
    }
  };
  return (
    <div class="quest-sheet__body">
      <ul class="quest-gear">
        {GEAR_SLOTS.map((slot) => {
          const worn = hero.gear[slot];
          const options = q.view.bag
            .filter((e) => e.item.slot === slot)
            .map((e) => ({ item: e.item, change: gearPowerChange(build, e.item) }))
            .sort((a, b) => b.change - a.change);
          const effect = worn ? ringEffect(worn, q.view.cleared) : null;
          return (
            <li key={slot} class="quest-gear__slot">
              <ItemIcon item={worn} slot={slot} />
              <div class="quest-gear__text">
                <span class="quest-muted">{SLOT_NAMES[slot]}</span>
                {worn ? <span>{itemName(worn)}</span> : <span class="quest-muted">Empty</span>}
                {effect && <small>{effectLine(effect)}</small>}
              </div>
              {options.length > 0 && (
                <button type="button" class="ase-btn" aria-expanded={open === slot} onClick={() => setOpen(open === slot ? null : slot)}>
                  Change
                </button>
              )}
              {worn && (
                <button
                  type="button"
                  class="ase-btn"
                  disabled={bagFull}
                  onClick={async () => {
                    const r = await q.act({ type: 'unequip', key: petKey, slot });
                    if (r) {
                      q.audio.play('unequip');
                      q.stronger();
                    }
                  }}
                >
                  Take it off
                </button>
              )}
              {open === slot && (
                <ul class="quest-gear__options">
                  {options.map(({ item, change }) => (
                    <li key={item.id}>
                      <button type="button" class="ase-btn" onClick={() => equip(item)}>
                        <ItemIcon item={item} slot={slot} />
                        <span>{itemName(item)}</span>
                        <span class={change > 0 ? 'quest-up' : 'quest-down'}>
                          {change > 0 ? '+' : ''}
                          {formatNumber(Math.round(change))}
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
      <h3>Hats</h3>
      <div class="quest-hats">
        <button type="button" class={`ase-btn${hero.hat === null ? ' is-selected' : ''}`} aria-pressed={hero.hat === null} onClick={() => wearHat(null)}>
          None
        </button>
        {q.view.hats.map((hat) => (
          <button key={hat} type="button" class={`ase-btn${hero.hat === hat ? ' is-selected' : ''}`} aria-pressed={hero.hat === hat} onClick={() => wearHat(hat)}>
            {HAT_ART[hat] && <PixelIcon icon={{ rows: [...HAT_ART[hat].rows], palette: { ...HAT_ART[hat].palette } }} scale={2} />} {hatName(hat)}
          </button>
        ))}
      </div>
      <h3>Hit effect</h3>
      <div class="quest-hats">
        <button type="button" class={`ase-btn${hero.fx === null ? ' is-selected' : ''}`} aria-pressed={hero.fx === null} onClick={() => setFx(null)}>
          Plain
        </button>
        {HIT_EFFECTS.map((fx) => {
          const unlocked = isUnlocked(q.view, `fx:${fx.id}`);
          return (
            <button key={fx.id} type="button" class={`ase-btn${hero.fx === fx.id ? ' is-selected' : ''}`} aria-pressed={hero.fx === fx.id} disabled={!unlocked} onClick={() => setFx(fx.id)}>
              {fx.name}
              {!unlocked && <small> Lv {unlockLevel(`fx:${fx.id}`)}</small>}
            </button>
          );
        })}
      </div>
    </div>
  );

  async function wearHat(hat: string | null) {
    const view = await q.send(api.equip(petKey, hat) as Promise<GameView>);
    if (view) {
      gameStore.getState().accept(view);
      q.audio.play('confirm');
    }
  }

  async function setFx(fx: string | null) {
    const r = await q.act({ type: 'setFx', key: petKey, fx });
    if (r && fx) q.audio.play('click');
  }
}

// The Quest tab: the header, the world map, the arena with its battle flow,
// the party dock, the hero sheet and the side panels.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useStore } from 'zustand';
import { formatNumber } from '@shared/number-format';
import { PixelIcon } from '@shared/PixelIcon';
import { MonsterFace } from './MonsterFace';
import { ItemIcon } from './ItemIcon';
import { COIN_ICON } from '@shared/hat-art';
import { errorText } from '../api';
import { api, appStore, useApp } from '../app-store';
import { Segmented } from '../widgets/widgets';
import { QuestAudio } from './audio';
import { soundSpriteUrl } from './art';
import {
  AUTO_MODES,
  autoStep,
  battleLineUp,
  battleSeed,
  defaultPartyKeys,
  heroFighter,
  makeBattleReport,
  simulateBattle,
  type AutoMode,
  type AutoState,
  type BattleOutcome,
  type Fighter,
  type PartyFighter,
} from './battle';
import { QuestContext, useQuest as useQuestCtx, type QuestCtx } from './context';
import { gameStore, startGameView, useGameView } from './game-store';
import { classOf, foePower, heroBuild, heroPower, type HeroBuild } from './heroes';
import { HeroSheet } from './HeroSheet';
import { AwayDialog, BagPanel, BookPanel, BountiesPanel, RebirthDialog } from './panels';
import { accountToasts, awayRewards, battleTips, battleToasts, stageOffer, upgradeAffordable, viewBeforeFight, type PartyMember } from './rules';
import { BattleScene, type SceneFoe, type SceneHero } from './scene';
import { AFFIXES, foesForStage, isBossStage, loopOf, REGIONS, regionIndexOf, stageLabel, type FoeSpec } from './stages';
import { bookTotalRank, hatName, isUnlocked, itemName, QuestTuning, stageReward, starMult, tierColour, unlockLadder, unlockLevel } from './tuning';
import type { PetView } from '@shared/sheet';
import type { ActResult, BattleResult, GameAction, GameView, Item, RebirthResult } from './types';
import './quest.css';

export const questAudio = new QuestAudio(soundSpriteUrl);

type Panel = 'adventure' | 'bag' | 'book' | 'bounties';

/** Where the Adventure was scrolled to when last seen, for the tab's next opening. */
let adventureScroll = 0;

const PANELS: readonly { id: Panel; name: string; hint: string }[] = [
  { id: 'adventure', name: 'Adventure', hint: 'The world and the fight' },
  { id: 'bag', name: 'Bag & Shop', hint: "Gear the heroes aren't wearing, and the shopkeeper" },
  { id: 'book', name: 'Book', hint: 'Every monster defeated; ranks make every hero a little stronger' },
  { id: 'bounties', name: 'Bounties', hint: 'Tasks that pay gold, XP and items' },
];

export function QuestTab() {
  const settings = useApp((s) => s.settings);
  const pets = useApp((s) => s.pets);
  const updateSettings = useApp((s) => s.updateSettings);
  const setTab = useApp((s) => s.setTab);
  if (!settings) return null;
  if (settings.quest === false)
    return (
      <div class="quest quest-empty">
        <h2>Quest is off</h2>
        <p>Turn it on and your pets earn gold on the desktop, level up, and go adventuring.</p>
        <button type="button" class="ase-btn ase-btn--primary" onClick={() => updateSettings({ quest: true })}>
          Turn on Quest
        </button>
      </div>
    );
  if (pets.length === 0)
    return (
      <div class="quest quest-empty">
        <h2>Your pets are the heroes</h2>
        <p>Import a pet first, and it can start adventuring.</p>
        <button type="button" class="ase-btn ase-btn--primary" onClick={() => setTab('pets')}>
          Go to Pets
        </button>
      </div>
    );
  return <QuestGame />;
}

function useShownGold(target: number, reduced: boolean): number {
  const [shown, setShown] = useState(target);
  const from = useRef(target);
  useEffect(() => {
    if (reduced || typeof requestAnimationFrame === 'undefined') {
      setShown(target);
      return;
    }
    const start = performance.now();
    const begin = from.current;
    const ms = target >= begin ? 600 : 300;
    let raf = 0;
    const tick = () => {
      const p = Math.min(1, (performance.now() - start) / ms);
      const v = begin + (target - begin) * p;
      from.current = v;
      setShown(v);
      if (p < 1) raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(raf);
  }, [target]);
  return shown;
}

interface Ribbon {
  won: boolean;
  gold: number;
  xp: number;
  item: Item | null;
  tag: string | null;
  hat: string | null;
  tip: string | null;
}

function QuestGame() {
  const view = useGameView(() => api.game());
  const error = useStore(gameStore, (s) => s.error);
  if (!view)
    return (
      <div class="quest quest-empty">
        {error ? (
          <>
            <p>{error}</p>
            <button type="button" class="ase-btn" onClick={() => void startGameView(() => api.game())}>
              Try again
            </button>
          </>
        ) : (
          <p class="quest-muted">Loading the Quest…</p>
        )}
      </div>
    );
  return <QuestBoard view={view} />;
}

const reducedMotion = () => typeof matchMedia !== 'undefined' && matchMedia('(prefers-reduced-motion: reduce)').matches;

/** A fight on its way: the board as it was before it, and the reply once it came. */
interface FightVeil {
  before: GameView;
  result: BattleResult | null;
}

function QuestBoard({ view: stored }: { view: GameView }) {
  const pets = useApp((s) => s.pets);
  const instances = useApp((s) => s.instances);
  const settings = useApp((s) => s.settings)!;
  const heldGold = useApp((s) => s.heldGold);
  const reduced = useMemo(reducedMotion, []);
  const petByKey = useMemo(() => new Map(pets.map((p) => [p.key, p])), [pets]);

  const [stage, setStage] = useState(stored.cleared);
  const [running, setRunning] = useState(false);
  const [speed, setSpeed] = useState<1 | 2 | 4>(1);
  const [auto, setAuto] = useState<AutoState>({ mode: 'off', pushWins: 0, stronger: false });
  const [panel, setPanel] = useState<Panel>('adventure');
  const [selected, setSelected] = useState<string | null>(() => appStore.getState().takeQuestHero());
  const [bagSeen, setBagSeen] = useState(() => Math.max(0, ...stored.bag.map((e) => e.item.id)));
  const [bookSeen, setBookSeen] = useState(() => bookTotalRank(stored.book));
  const [away, setAway] = useState<{ gold: number; text: string } | null>(null);
  const [rebirthOpen, setRebirthOpen] = useState(false);
  const [ribbon, setRibbon] = useState<Ribbon | null>(null);
  const [picked, setPicked] = useState<number | null>(null);
  const [ladderOpen, setLadderOpen] = useState(false);
  const [mapLoop, setMapLoop] = useState(() => loopOf(Math.max(stored.cleared, stored.record)));
  const [mapRegion, setMapRegion] = useState(() => regionIndexOf(stored.cleared));
  // while a fight plays, the board keeps its ending to itself until the last blow
  const [veil, setVeil] = useState<FightVeil | null>(null);
  const view = useMemo(() => (veil ? viewBeforeFight(stored, veil.before, veil.result) : stored), [stored, veil]);

  const canvas = useRef<HTMLCanvasElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const goldRef = useRef<HTMLSpanElement>(null);
  const scene = useRef<BattleScene | null>(null);
  const live = useRef({ view, stage, auto, speed, running });
  live.current = { view, stage, auto, speed, running };

  // sound follows the settings
  questAudio.enabled = settings.questSound !== false;
  questAudio.volume = (settings.questVolume ?? 70) / 100;

  const toast = (text: string, error = false) => appStore.getState().toast(text, error);
  const accept = (v: GameView | null | undefined) => gameStore.getState().accept(v);

  const send = useCallback(async <T,>(call: Promise<T>): Promise<T | null> => {
    try {
      return await call;
    } catch (e) {
      toast(errorText(e), true);
      questAudio.play('denied');
      return null;
    }
  }, []);

  const markStronger = () => setAuto((a) => ({ ...a, stronger: true }));

  const act = useCallback(async (action: GameAction): Promise<ActResult | null> => {
    const r = await send(api.act(action) as Promise<ActResult>);
    if (!r) return null;
    const held = appStore.getState().heldGold;
    if (held !== null) appStore.getState().holdGold(held + (r.gold ?? 0));
    accept(r.view);
    for (const t of accountToasts(r)) toast(t);
    if (action.type === 'equipItem' || action.type === 'unequip' || action.type === 'pickPerk') markStronger();
    return r;
  }, []);

  const library = (key: string) => petByKey.has(key);
  const partyKeys = view.party.filter((k) => library(k) && view.heroes[k]);
  const reserveKey = view.reserve && !view.party.includes(view.reserve) && library(view.reserve) && view.heroes[view.reserve] ? view.reserve : null;
  const buildOf = (key: string): HeroBuild | null => {
    const pet = petByKey.get(key);
    return pet ? heroBuild(view, key, classOf(pet)) : null;
  };

  const ctx: QuestCtx = {
    view,
    pets,
    petByKey,
    gold: view.gold,
    audio: questAudio,
    buildOf,
    send,
    act,
    stronger: markStronger,
    celebrate: (key, text) => scene.current?.celebrate(key, text),
    evolve: (key, from, to) => scene.current?.evolve(key, from, to),
  };

  // the scene lives as long as the tab
  useEffect(() => {
    if (!canvas.current) return;
    const s = new BattleScene(canvas.current, reduced);
    s.sound = (id, gain) => questAudio.play(id, gain);
    s.petOf = (key) => appStore.getState().pets.find((p) => p.key === key);
    s.onCoin = (value) => {
      const held = appStore.getState().heldGold;
      if (held !== null) appStore.getState().holdGold(held + value);
    };
    scene.current = s;
    const onVisibility = () => {
      s.setVisible(!document.hidden && !root.current?.querySelector('.quest-adventure.is-hidden'));
      if (document.hidden) setAuto((a) => ({ ...a, mode: 'off' }));
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      s.dispose();
      scene.current = null;
    };
  }, []);

  // opening and closing the tab
  useEffect(() => {
    let closed = false;
    void send(api.game() as Promise<GameView>).then((fresh) => {
      if (closed || !fresh) return;
      accept(fresh);
      const rewards = awayRewards(fresh);
      if (rewards) {
        appStore.getState().holdGold(fresh.gold - rewards.gold);
        setAway(rewards);
      } else void api.gameSeen().catch(() => {});
    });
    return () => {
      closed = true;
      void api.gameSeen().catch(() => {});
      appStore.getState().holdGold(null);
      questAudio.suspend();
    };
  }, []);

  // a saved party without a library pet gets the default one
  const askedParty = useRef(false);
  useEffect(() => {
    if (askedParty.current || partyKeys.length > 0) return;
    const keys = defaultPartyKeys(
      instances.map((i) => i.petKey),
      pets.map((p) => p.key),
    );
    if (!keys.length) return;
    askedParty.current = true;
    void send(api.setParty(keys) as Promise<GameView>).then(accept);
  }, [partyKeys.length, pets.length]);

  const hero = selected && view.heroes[selected] && petByKey.has(selected) ? selected : (partyKeys[0] ?? pets[0]?.key ?? null);

  // the fight
  const lucky = view.lucky && stage < view.cleared && !isBossStage(stage);
  const foes: FoeSpec[] = useMemo(() => foesForStage(stage, lucky), [stage, lucky]);
  const partyBuilds = partyKeys.map((k) => buildOf(k)).filter((b): b is HeroBuild => b !== null);
  const partyStats = partyBuilds.map((b) => heroFighter('x', '', b).stats);
  const powerParty = partyStats.reduce((s, x) => s + heroPower(x), 0);
  const powerFoes = foePower(foes);

  /** Coins fly from the arena to the gold counter in the header. */
  const aimCoins = () => {
    const s = scene.current;
    if (!s || !goldRef.current || !canvas.current) return;
    const a = goldRef.current.getBoundingClientRect();
    const b = canvas.current.getBoundingClientRect();
    s.coinTarget = {
      x: ((a.left + a.width / 2 - b.left) / Math.max(1, b.width)) * canvas.current.width,
      y: ((a.top - b.top) / Math.max(1, b.height)) * canvas.current.height,
    };
  };

  // between battles the arena shows the party facing the chosen stage's foes
  const partySig = JSON.stringify([partyKeys, reserveKey, partyKeys.map((k) => view.heroes[k]?.hat), lucky]);
  useEffect(() => {
    const s = scene.current;
    if (!s || live.current.running) return;
    const prep = prepareBattle(live.current.view, stage, petByKey);
    void s.setup(stage, prep.sceneHeroes, prep.sceneFoes);
  }, [stage, partySig, pets]);

  const fight = async (target = live.current.stage) => {
    const { view: v } = live.current;
    const s = scene.current;
    if (!s || live.current.running || target > v.cleared) return;
    const prep = prepareBattle(v, target, petByKey);
    if (!prep.party.length) return;
    const { party, reserve, members: memberInfo, foes: stageFoes, foeUnits, sceneHeroes, sceneFoes } = prep;
    live.current.running = true;
    setRunning(true);
    setRibbon(null);
    await s.setup(target, sceneHeroes, sceneFoes);
    const outcome = simulateBattle(party, foeUnits, battleSeed(target), reserve);
    appStore.getState().holdGold(v.gold);
    setVeil({ before: v, result: null });
    let result: BattleResult;
    try {
      result = (await api.battle(target, outcome.won, makeBattleReport(outcome, [...party, ...(reserve ? [reserve] : []), ...foeUnits]))) as BattleResult;
    } catch (e) {
      appStore.getState().holdGold(null);
      setVeil(null);
      toast(errorText(e), true);
      questAudio.play('denied');
      live.current.running = false;
      setRunning(false);
      setAuto((a) => ({ ...a, mode: 'off' }));
      return;
    }
    setVeil({ before: v, result });
    const mode = live.current.auto.mode;
    const fast = mode !== 'off' && powerOf(party) >= 3 * foePower(stageFoes);
    aimCoins();
    s.onDone = (won) => finishBattle(target, won, outcome, result, memberInfo, stageFoes, fast, powerOf(party), foePower(stageFoes));
    s.play(
      outcome,
      fast ? 8 : live.current.speed,
      {
        gold: result.gold,
        firstClear: result.firstClear,
        lucky: result.lucky,
        newRecord: result.newRecord,
        idleUp: result.idleUp,
        boss: isBossStage(target),
        item: result.item && result.sold === 0 ? result.item.rarity : null,
      },
      fast,
    );
  };

  const finishBattle = (
    target: number,
    won: boolean,
    outcome: BattleOutcome,
    result: BattleResult,
    members: PartyMember[],
    stageFoes: FoeSpec[],
    fast: boolean,
    pp: number,
    fp: number,
  ) => {
    appStore.getState().holdGold(null);
    accept(result.view);
    setVeil(null);
    const v = gameStore.getState().view ?? result.view;
    const manual = live.current.auto.mode === 'off';
    for (const t of battleToasts(result, manual)) toast(t);
    setRibbon({
      won,
      gold: result.gold,
      xp: result.xp,
      item: result.item && result.sold === 0 ? result.item : null,
      tag: result.lucky ? 'Jackpot ×20' : result.firstClear ? 'First clear' : null,
      hat: result.hat,
      tip: won ? null : battleTips({ view: v, stage: target, party: members, foes: stageFoes, partyPower: pp, foePower: fp, outcome }) || 'Defeat. Level up and try again.',
    });
    const step = autoStep(live.current.auto, target, won, result.firstClear, v.cleared);
    setAuto(step.state);
    live.current.auto = step.state;
    setStage(step.next);
    live.current.stage = step.next;
    setMapRegion(regionIndexOf(step.next));
    setMapLoop(loopOf(step.next));
    const pause = fast ? 500 : won ? 1300 : 1800;
    setTimeout(() => {
      live.current.running = false;
      setRunning(false);
      if (live.current.auto.mode !== 'off' && !document.hidden) setTimeout(() => void fight(live.current.stage), 50);
    }, pause);
  };

  const chooseMode = (mode: AutoMode) => {
    const next = { mode, pushWins: 0, stronger: false };
    setAuto(next);
    live.current.auto = next;
    if (mode !== 'off' && !live.current.running) void fight();
  };

  const pickStage = (n: number) => {
    if (live.current.running) return;
    setStage(n);
    live.current.stage = n;
    setAuto((a) => ({ ...a, mode: 'off' }));
  };

  const rebirth = async () => {
    setRebirthOpen(false);
    const r = await send(api.rebirth() as Promise<RebirthResult>);
    if (!r) return;
    accept(r.view);
    setStage(0);
    live.current.stage = 0;
    setMapLoop(0);
    setMapRegion(0);
    questAudio.play('rebirth');
    toast(`Reborn with ${r.view.stars} stars: everything is ×${starMult(r.view.stars).toFixed(1)} for good!`);
    if (r.hat) toast(`New hat: ${hatName(r.hat)}!`);
  };

  const collectAway = () => {
    if (!away) return;
    aimCoins();
    scene.current?.shower(away.gold);
    questAudio.play('coin');
    setAway(null);
    setTimeout(() => {
      appStore.getState().holdGold(null);
      void send(api.gameSeen() as Promise<GameView>).then(accept);
    }, 1100);
  };

  // the arena keeps playing behind another panel, but draws only while shown
  useEffect(() => scene.current?.setVisible(panel === 'adventure' && !document.hidden), [panel]);
  // each panel opens at its top, not where the last one was scrolled to;
  // the Adventure, which the tab opens on, where it was left
  const main = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = panel === 'adventure' ? adventureScroll : 0;
  }, [panel]);
  const keepScroll = () => {
    if (panel === 'adventure' && main.current) adventureScroll = main.current.scrollTop;
  };
  // a hero picked from a card low in the panel: its sheet, below the dock, comes into view
  const [revealed, setRevealed] = useState(0);
  const pickHero = (key: string) => {
    setSelected(key);
    setRevealed((n) => n + 1);
  };
  useEffect(() => {
    const sheet = main.current?.querySelector<HTMLElement>('.quest-sheet');
    if (revealed && main.current && sheet) bringIntoView(main.current, sheet, reduced);
  }, [revealed]);

  const switchPanel = (p: Panel) => {
    if (panel === 'bag' || p === 'bag') setBagSeen(Math.max(0, ...view.bag.map((e) => e.item.id)));
    if (panel === 'book' || p === 'book') setBookSeen(bookTotalRank(view.book));
    setPanel(p);
  };

  const shownGold = useShownGold(heldGold ?? view.gold, reduced);
  const newBag = view.bag.filter((e) => e.item.id > bagSeen).length;
  const newRanks = Math.max(0, bookTotalRank(view.book) - bookSeen);
  const readyBounties = view.bounties.filter((b) => b.done).length;
  const bossFill = (view.cleared % 5) / 5;
  const bossGain = view.idleRate > 0 ? Math.round((view.idleNext / view.idleRate - 1) * 100) : 0;
  const reward = stageReward(stage, stage === view.cleared, false, 1, view.stars);
  const richer = Math.max(0, view.cleared - 1);

  return (
    <QuestContext.Provider value={ctx}>
      <div class="quest" ref={root} onPointerDown={() => questAudio.unlock()}>
        <header class="quest-header">
          <span class="quest-gold" ref={goldRef} title="Gold">
            <PixelIcon icon={{ rows: COIN_ICON.rows as string[], palette: COIN_ICON.palette as Record<string, string> }} scale={2} /> <span class="quest-gold__figure">{formatNumber(shownGold)}</span>
          </span>
          <span class="quest-muted quest-income">{view.income > 0 ? `+${formatNumber(view.income)}/min` : 'No pets earning'}</span>
          <span class="quest-meter" title={`+${bossGain}% at next boss`}>
            <span class="quest-bar">
              <span style={{ width: `${bossFill * 100}%` }} />
            </span>
            <small>+{bossGain}% at next boss</small>
          </span>
          <button type="button" class="quest-account" aria-expanded={ladderOpen} onClick={() => setLadderOpen(!ladderOpen)}>
            Account Lv {view.account.level}
            <span class="quest-bar">
              <span style={{ width: `${view.account.next > 0 ? (view.account.into / view.account.next) * 100 : 0}%` }} />
            </span>
          </button>
          <span title="Stars">★ {view.stars}</span>
          <span>Best {view.record}</span>
          <button type="button" class="ase-btn" disabled={view.starGain <= 0} onClick={() => setRebirthOpen(true)}>
            {view.starGain > 0 ? (
              `Rebirth +${view.starGain}`
            ) : (
              <>
                Rebirth {Math.min(view.cleared, QuestTuning.rebirthAt)}/{QuestTuning.rebirthAt}{' '}
                <span class="quest-bar">
                  <span style={{ width: `${(Math.min(view.cleared, QuestTuning.rebirthAt) / QuestTuning.rebirthAt) * 100}%` }} />
                </span>
              </>
            )}
          </button>
          <label class="quest-sound">
            <input
              type="checkbox"
              checked={settings.questSound !== false}
              onChange={(e) => {
                const on = (e.target as HTMLInputElement).checked;
                appStore.getState().updateSettings({ questSound: on });
                questAudio.enabled = on;
                if (on) {
                  questAudio.unlock();
                  questAudio.play('coin');
                } else questAudio.suspend();
              }}
            />
            Sound
          </label>
          {ladderOpen && (
            <div class="quest-ladder" role="dialog" aria-label="Account levels">
              {unlockLadder().map((g) => (
                <div key={g.level} class={g.level <= view.account.level ? 'is-open' : ''}>
                  <b>Lv {g.level}</b> {g.names.join(', ')}
                </div>
              ))}
            </div>
          )}
        </header>

        <nav class="quest-panels" role="tablist">
          {PANELS.map((p) => {
            const badge = p.id === 'bag' ? newBag : p.id === 'book' ? newRanks : p.id === 'bounties' ? readyBounties : 0;
            return (
              <button key={p.id} type="button" role="tab" aria-selected={panel === p.id} title={p.hint} class={`ase-minibtn quest-subtab${panel === p.id ? ' is-pressed' : ''}`} onClick={() => switchPanel(p.id)}>
                {p.name}
                {p.id !== 'adventure' && <span class={badge > 0 ? 'quest-badge' : 'quest-badge is-empty'}>{badge > 0 ? badge : ''}</span>}
              </button>
            );
          })}
        </nav>

        <div class="quest-main" ref={main} onScroll={keepScroll}>
          <div class={`quest-adventure${panel === 'adventure' ? '' : ' is-hidden'}`}>
            <WorldMap view={view} stage={stage} loop={mapLoop} region={mapRegion} onLoop={setMapLoop} onRegion={setMapRegion} onPick={pickStage} />
            <div class="quest-stagebar">
              <b>Stage {stage + 1}</b> <span>{stageLabel(stage)}</span>
              {isBossStage(stage) && <span class="quest-tag">Boss</span>}
              {lucky && <span class="quest-tag">Mimic x20</span>}
              {(foes[0]?.affixes ?? []).map((a) => (
                <span key={a} class="quest-tag" title={AFFIXES[a].blurb}>
                  {AFFIXES[a].name}
                </span>
              ))}
              <span class="quest-power" title="Party power against the foes">
                <span class="quest-bar">
                  <span style={{ width: `${powerParty + powerFoes > 0 ? (powerParty / (powerParty + powerFoes)) * 100 : 0}%` }} />
                </span>
                {reserveKey && <small>+R</small>}
              </span>
            </div>
            {/* The fight and how it ended: toasts keep off it. */}
            <canvas ref={canvas} class="quest-arena" width={720} height={260} aria-label="Battle" data-keep-clear="0 1" />
            {/* What the last fight brought, or the advice after a defeat: toasts keep off its words. */}
            <div class="quest-ribbon" aria-live="polite" data-keep-clear="words">
              {ribbon ? (
                ribbon.won ? (
                  <>
                    <span>+{formatNumber(ribbon.gold)} gold</span> <span>+{ribbon.xp} XP</span>
                    {ribbon.item && (
                      <span class={`quest-ribbon__item quest-item-name--${ribbon.item.rarity}`}>
                        <ItemIcon item={ribbon.item} slot={ribbon.item.slot} size={16} /> {itemName(ribbon.item)}
                      </span>
                    )}
                    {ribbon.tag && <span class="quest-tag">{ribbon.tag}</span>}
                    {ribbon.hat && <span> {hatName(ribbon.hat)} unlocked</span>}
                  </>
                ) : (
                  <span class="quest-ribbon__tip" title={ribbon.tip ?? undefined}>
                    {ribbon.tip}
                  </span>
                )
              ) : (
                <>
                  <span>{stageOffer(view, stage, reward, lucky)}</span>
                  {stage <= view.cleared && stage < richer - 4 && (
                    <button type="button" class="ase-link" onClick={() => pickStage(richer)}>
                      Stage {richer + 1} pays +{formatNumber(stageReward(richer, false, false, 1, view.stars))}
                    </button>
                  )}
                </>
              )}
            </div>
            <div class="quest-controls">
              <button type="button" class="ase-btn ase-btn--primary" disabled={running || partyKeys.length === 0 || stage > view.cleared} onClick={() => void fight()}>
                {running ? 'Fighting…' : 'Fight!'}
              </button>
              <button type="button" class="ase-btn" disabled={!running} onClick={() => scene.current?.skip()}>
                Skip
              </button>
              <Segmented
                label="Speed"
                value={speed}
                options={[
                  { value: 1, label: '1×' },
                  { value: 2, label: '2×' },
                  { value: 4, label: '4×' },
                ]}
                onChange={(n) => {
                  setSpeed(n as 1 | 2 | 4);
                  scene.current?.setSpeed(n as number);
                }}
              />
              <div class="quest-modes" role="group" aria-label="Automatic mode">
                {AUTO_MODES.map((m) => (
                  <button key={m.id} type="button" title={m.hint} aria-pressed={auto.mode === m.id} class={`ase-btn${auto.mode === m.id ? ' is-selected' : ''}`} onClick={() => chooseMode(m.id)}>
                    {m.label}
                  </button>
                ))}
              </div>
            </div>
            <PartyDock partyKeys={partyKeys} reserveKey={reserveKey} selected={hero} onSelect={pickHero} />
            {hero && <HeroSheet petKey={hero} />}
          </div>
          {panel === 'bag' && <BagPanel party={partyKeys} newAbove={bagSeen} picked={picked} onPick={setPicked} />}
          {panel === 'book' && <BookPanel />}
          {panel === 'bounties' && <BountiesPanel />}
        </div>
        {away && <AwayDialog gold={away.gold} text={away.text} onCollect={collectAway} />}
        {rebirthOpen && <RebirthDialog onRebirth={rebirth} onClose={() => setRebirthOpen(false)} />}
      </div>
    </QuestContext.Provider>
  );
}

/** The fighters and the scene's units of one battle, from the view. */
function prepareBattle(v: GameView, target: number, petByKey: Map<string, PetView>) {
  const lineUp = battleLineUp(v, target, petByKey);
  const party = lineUp.party.map((p) => p.fighter);
  const members: PartyMember[] = lineUp.party.map(({ key, pet, hero, build }) => ({ key, name: pet.displayName, hero, build }));
  const sceneHero = ({ pet, hero, fighter }: PartyFighter<PetView>, reserve: boolean): SceneHero => ({
    id: fighter.id,
    pet,
    hat: hero.hat,
    tier: hero.tier,
    fx: hero.fx,
    maxHp: fighter.stats.hp,
    reserve,
  });
  const sceneHeroes = lineUp.party.map((p) => sceneHero(p, false));
  if (lineUp.reserve) sceneHeroes.push(sceneHero(lineUp.reserve, true));
  const { foes, foeUnits } = lineUp;
  const sceneFoes: SceneFoe[] = foeUnits.map((f, i) => ({ id: f.id, spec: foes[i] }));
  return { party, reserve: lineUp.reserve?.fighter ?? null, members, foes, foeUnits, sceneHeroes, sceneFoes };
}

/** Scrolls the panel the least that shows all of the sheet, or as much of it as fits from its top. */
function bringIntoView(panel: HTMLElement, sheet: HTMLElement, reduced: boolean) {
  const view = panel.getBoundingClientRect();
  const top = view.top + panel.clientTop;
  const bottom = top + panel.clientHeight;
  const box = sheet.getBoundingClientRect();
  const by = Math.min(box.bottom - bottom, box.top - top);
  if (by > 0) panel.scrollBy({ top: by, behavior: reduced ? 'auto' : 'smooth' });
}

function powerOf(party: readonly Fighter[]): number {
  return party.reduce((s, f) => s + heroPower(f.stats), 0);
}

function WorldMap(props: { view: GameView; stage: number; loop: number; region: number; onLoop(n: number): void; onRegion(n: number): void; onPick(stage: number): void }) {
  const { view, loop, region } = props;
  const maxLoop = loopOf(Math.max(view.cleared, view.record));
  const first = loop * 40 + region * 5;
  return (
    <div class="quest-map">
      <div class="quest-map__loops">
        <button type="button" class="ase-btn" disabled={loop <= 0} aria-label="Previous loop" onClick={() => props.onLoop(loop - 1)}>
          ‹
        </button>
        <span>Loop {loop + 1}</span>
        <button type="button" class="ase-btn" disabled={loop >= maxLoop} aria-label="Next loop" onClick={() => props.onLoop(loop + 1)}>
          ›
        </button>
      </div>
      <div class="quest-map__regions">
        {REGIONS.map((r, i) => {
          const start = loop * 40 + i * 5;
          const locked = start > view.cleared;
          const done = Math.max(0, Math.min(5, view.cleared - start));
          return (
            <button key={r.name} type="button" class={`quest-region${region === i ? ' is-selected' : ''}${locked ? ' is-locked' : ''}`} disabled={locked} title={r.name} onClick={() => props.onRegion(i)}>
              <span class="quest-region__face" style={{ background: r.sky[1] }}>
                <MonsterFace kind={r.bossKind} hidden={locked} height={18} />
              </span>
              <span class="quest-pips">
                {[0, 1, 2, 3, 4].map((k) => (
                  <i key={k} class={k < done ? 'is-on' : ''} />
                ))}
              </span>
            </button>
          );
        })}
      </div>
      <div class="quest-map__stages">
        {[0, 1, 2, 3, 4].map((k) => {
          const n = first + k;
          const state = n < view.cleared ? 'done' : n === view.cleared ? 'next' : 'locked';
          return (
            <button
              key={n}
              type="button"
              class={`quest-node is-${state}${props.stage === n ? ' is-selected' : ''}${k === 4 ? ' is-boss' : ''}`}
              disabled={state === 'locked'}
              aria-label={`Stage ${n + 1}`}
              onClick={() => props.onPick(n)}
            >
              {n + 1}
              {view.record > view.cleared && n === view.record - 1 && <span class="quest-flag" aria-label="best">⚑</span>}
            </button>
          );
        })}
      </div>
    </div>
  );
}

function PartyDock({ partyKeys, reserveKey, selected, onSelect }: { partyKeys: string[]; reserveKey: string | null; selected: string | null; onSelect(key: string): void }) {
  const { view, pets, petByKey, gold } = useQuestCtx();
  const bench = pets.filter((p) => !partyKeys.includes(p.key) && p.key !== reserveKey);
  const reserveOpen = isUnlocked(view, 'reserve');
  const card = (key: string, reserve = false) => {
    const pet = petByKey.get(key);
    const hero = view.heroes[key];
    if (!pet || !hero) return null;
    return (
      <button key={key} type="button" class={`quest-herocard${selected === key ? ' is-selected' : ''}`} style={{ borderColor: tierColour(hero.tier) }} title={pet.displayName} onClick={() => onSelect(key)}>
        <img src={pet.thumbUrl} alt="" width={40} height={40} />
        <small>Lv {hero.level}</small>
        {reserve && <span class="quest-r">R</span>}
        {upgradeAffordable(hero, gold) && <span class="quest-upmark" aria-label="upgrade affordable">▲</span>}
      </button>
    );
  };
  return (
    <div class="quest-dock">
      <div class="quest-dock__party">
        <span class="quest-muted">Party {partyKeys.length}/3</span>
        {partyKeys.map((k) => card(k))}
        {Array.from({ length: 3 - partyKeys.length }, (_, i) => (
          <span key={i} class="quest-herocard is-empty">
            Join
          </span>
        ))}
        {reserveOpen ? (reserveKey ? card(reserveKey, true) : <span class="quest-herocard is-empty">Reserve</span>) : <span class="quest-herocard is-locked">Lv {unlockLevel('reserve')}</span>}
      </div>
      <div class="quest-dock__bench">{bench.length ? bench.map((p) => card(p.key)) : <span class="quest-muted">Everyone's fighting.</span>}</div>
    </div>
  );
}

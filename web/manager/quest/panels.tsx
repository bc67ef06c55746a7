// The Quest tab's side panels (bag and shop, monster book, bounties) and its
// two dialogs (away rewards, rebirth).
import { useEffect, useRef, useState } from 'preact/hooks';
import { formatNumber } from '@shared/number-format';
import { useEscape } from '../widgets/widgets';
import { MonsterFace } from './MonsterFace';
import { useQuest } from './context';
import { effectiveIlvl, gearPowerChange, itemStats, ringEffect } from './heroes';
import type { Stats } from './stages';
import { ItemIcon } from './ItemIcon';
import { bagOrder, bountyProgress, bountyTaskText, junkIds } from './rules';
import { BOOK_KINDS, homeRegion, monsterName } from './stages';
import {
  BAG_FILTERS,
  bookRank,
  bookRankSpan,
  bookTotalRank,
  effectLine,
  isUnlocked,
  itemName,
  percentText,
  rarityOf,
  RING_EFFECT_SPECS,
  SLOT_NAMES,
  starMult,
  unlockLevel,
  type BagFilter,
} from './tuning';
import type { Item } from './types';

export function BagPanel({ party, newAbove, picked, onPick }: { party: string[]; newAbove: number; picked: number | null; onPick(id: number | null): void }) {
  const q = useQuest();
  const [filter, setFilter] = useState<BagFilter>('all');
  const [junkArmed, setJunkArmed] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(t);
  }, []);
  const view = q.view;
  const builds = party.map((k) => q.buildOf(k)).filter((b) => b !== null);
  const slots = BAG_FILTERS.find((f) => f.id === filter)!.slots;
  const entries = bagOrder(view.bag, view.cleared).filter((e) => slots.includes(e.item.slot));
  const junk = junkIds(view.bag, builds);
  const bagFull = view.bag.length >= view.bagCap;
  const pickedItem = view.bag.find((e) => e.item.id === picked) ?? null;

  const sellJunk = async () => {
    if (Date.now() - junkArmed > 3000) {
      setJunkArmed(Date.now());
      return;
    }
    setJunkArmed(0);
    const r = await q.act({ type: 'sell', items: junk });
    if (r) q.audio.play('sell');
  };

  return (
    <div class="quest-panel quest-bag">
      <section class="quest-shop" aria-label="Shop">
        <h2>Shopkeeper</h2>
        {!view.shop ? (
          <p class="quest-muted">The shopkeeper opens at account level {unlockLevel('shop')}.</p>
        ) : (
          <>
            <div class="quest-shop__offers">
              {view.shop.offers.map((offer, index) =>
                offer ? (
                  <div key={index} class="quest-offer">
                    <button type="button" class="quest-item" title={itemName(offer.item)} onClick={() => onPick(null)}>
                      <ItemIcon item={offer.item} slot={offer.item.slot} />
                      <span>{itemName(offer.item)}</span>
                    </button>
                    <button
                      type="button"
                      class="ase-btn"
                      disabled={q.gold < offer.price || bagFull}
                      onClick={async () => {
                        const r = await q.act({ type: 'shopBuy', index });
                        if (r) {
                          q.audio.play('buy');
                          if (r.item) onPick(r.item.id);
                        }
                      }}
                    >
                      Buy {formatNumber(offer.price)}
                    </button>
                  </div>
                ) : (
                  <div key={index} class="quest-offer is-sold">
                    Sold
                  </div>
                ),
              )}
            </div>
            <div class="quest-shop__foot">
              <span class="quest-muted">New stock in {restockText(view.shop.refreshAt, now)}</span>
              {view.shop.rerollCost !== null && (
                <button
                  type="button"
                  class="ase-btn"
                  disabled={q.gold < view.shop.rerollCost}
                  onClick={async () => {
                    const r = await q.act({ type: 'shopReroll' });
                    if (r) q.audio.play('buy');
                  }}
                >
                  Restock {formatNumber(view.shop.rerollCost)}
                </button>
              )}
            </div>
          </>
        )}
      </section>
      <section aria-label="Bag">
        <div class="quest-bag__head">
          <h2>
            Bag {view.bag.length}/{view.bagCap}
          </h2>
          <div class="quest-filters" role="group" aria-label="Show">
            {BAG_FILTERS.map((f) => (
              <button key={f.id} type="button" class={`ase-minibtn quest-subtab${filter === f.id ? ' is-pressed' : ''}`} aria-pressed={filter === f.id} onClick={() => setFilter(f.id)}>
                {f.name}
              </button>
            ))}
          </div>
          <button type="button" class="ase-btn" disabled={junk.length === 0} onClick={sellJunk}>
            {junkArmed && Date.now() - junkArmed <= 3000 ? `Sell ${junk.length}? Click again` : 'Sell junk'}
          </button>
        </div>
        <div class="quest-grid">
          {entries.map(({ item }) => (
            <button
              key={item.id}
              type="button"
              class={`quest-cell${picked === item.id ? ' is-selected' : ''}`}
              style={{ borderColor: rarityOf(item.rarity).colour }}
              title={itemName(item)}
              aria-label={itemName(item)}
              onClick={() => onPick(picked === item.id ? null : item.id)}
            >
              <ItemIcon item={item} slot={item.slot} />
              {item.id > newAbove && <span class="quest-new">New</span>}
              {item.locked && <span class="quest-lock">🔒</span>}
            </button>
          ))}
          {filter === 'all' && Array.from({ length: Math.max(0, view.bagCap - view.bag.length) }, (_, i) => <span key={`e${i}`} class="quest-cell is-empty" />)}
        </div>
        {pickedItem && <ItemCard item={pickedItem.item} sell={pickedItem.sell} party={party} onGone={() => onPick(null)} />}
      </section>
    </div>
  );
}

/** What an item adds, as one line: "+120 HP · +14 ATK · +3% crit". */
export function itemStatsLine(s: Stats): string {
  const parts: string[] = [];
  if (Math.round(s.hp) > 0) parts.push(`+${formatNumber(Math.round(s.hp))} HP`);
  if (Math.round(s.atk) > 0) parts.push(`+${formatNumber(Math.round(s.atk))} ATK`);
  if (Math.round(s.def) > 0) parts.push(`+${formatNumber(Math.round(s.def))} DEF`);
  if (s.spd > 0) parts.push(`+${s.spd.toFixed(1)} SPD`);
  if (Math.round(s.crit * 100) > 0) parts.push(`+${Math.round(s.crit * 100)}% crit`);
  return parts.join(' · ');
}

function restockText(refreshAt: number, nowMs: number): string {
  const secs = Math.max(0, refreshAt - Math.floor(nowMs / 1000));
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

function ItemCard({ item, sell, party, onGone }: { item: Item; sell: number; party: string[]; onGone(): void }) {
  const q = useQuest();
  const rarity = rarityOf(item.rarity);
  const effective = effectiveIlvl(item, q.view.cleared);
  const effect = ringEffect(item, q.view.cleared);
  return (
    <div class="quest-card" aria-label="Item">
      <h3 class={`quest-item-name quest-item-name--${rarity.id}`}>{itemName(item)}</h3>
      <p class="quest-muted">
        {rarity.name} {SLOT_NAMES[item.slot]} · level {item.ilvl} · quality {item.quality}
      </p>
      <p>{itemStatsLine(itemStats(item, q.view.cleared))}</p>
      {item.ilvl > effective && <p class="quest-muted">Counts as stage {effective + 1} this run: it grows back as you go deeper.</p>}
      {effect && item.effect && (
        <p title={RING_EFFECT_SPECS[item.effect].blurb}>
          {RING_EFFECT_SPECS[item.effect].name}: {effectLine(effect)}
        </p>
      )}
      <ul class="quest-card__heroes">
        {party.map((key) => {
          const build = q.buildOf(key);
          const pet = q.petByKey.get(key);
          if (!build || !pet) return null;
          const change = gearPowerChange(build, item);
          return (
            <li key={key}>
              <button
                type="button"
                class="ase-btn"
                onClick={async () => {
                  const r = await q.act({ type: 'equipItem', key, item: item.id });
                  if (r) {
                    q.audio.play('equip');
                    q.stronger();
                    onGone();
                  }
                }}
              >
                {pet.displayName}{' '}
                <span class={change > 0 ? 'quest-up' : 'quest-down'}>
                  {change > 0 ? '+' : ''}
                  {formatNumber(Math.round(change))}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div class="quest-card__foot">
        <button
          type="button"
          class="ase-btn"
          disabled={item.locked}
          onClick={async () => {
            const r = await q.act({ type: 'sell', items: [item.id] });
            if (r) {
              q.audio.play('sell');
              onGone();
            }
          }}
        >
          Sell {formatNumber(sell)}
        </button>
        <button type="button" class="ase-btn" onClick={() => q.act({ type: 'lock', item: item.id, locked: !item.locked })}>
          {item.locked ? 'Unlock' : 'Lock'}
        </button>
      </div>
    </div>
  );
}

export function BookPanel() {
  const q = useQuest();
  const book = q.view.book;
  const met = BOOK_KINDS.filter((k) => (book[k] ?? 0) > 0).length;
  return (
    <div class="quest-panel">
      <h2>Monster book</h2>
      <p class="quest-muted">
        {met}/33 met · {bookTotalRank(book)} ranks · Every hero +{percentText(q.view.bookBonus)}
      </p>
      <ul class="quest-book">
        {BOOK_KINDS.map((kind) => {
          const kills = book[kind] ?? 0;
          const rank = bookRank(kills);
          const span = bookRankSpan(kills);
          const home = homeRegion(kind);
          const style = kills > 0 && home ? { background: `linear-gradient(${home.sky[1]} calc(100% - 8px), ${home.ground[0]} calc(100% - 8px))` } : undefined;
          return (
            <li key={kind} class={`quest-page${kills > 0 ? '' : ' is-unmet'}`} style={style}>
              <MonsterFace kind={kind} hidden={kills === 0} height={48} />
              <b>{kills > 0 ? monsterName(kind) : '???'}</b>
              {kills > 0 ? (
                <>
                  <span class="quest-pips" aria-label={`rank ${rank}`}>
                    {[1, 2, 3].map((r) => (
                      <i key={r} class={r <= rank ? 'is-on' : ''} />
                    ))}
                  </span>
                  <small>{formatNumber(kills)} defeated</small>
                  {span && (
                    <div class="quest-bar">
                      <div style={{ width: `${((kills - span[0]) / (span[1] - span[0])) * 100}%` }} />
                    </div>
                  )}
                </>
              ) : (
                <small>Not met yet</small>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function BountiesPanel() {
  const q = useQuest();
  if (!isUnlocked(q.view, 'bounties'))
    return (
      <div class="quest-panel">
        <h2>Bounties</h2>
        <p class="quest-muted">The bounty board opens at account level {unlockLevel('bounties')}.</p>
      </div>
    );
  return (
    <div class="quest-panel">
      <h2>Bounties</h2>
      <ul class="quest-bounties">
        {q.view.bounties.map(({ bounty, gold, done }) => {
          const [n, goal] = bountyProgress(bounty, q.view.cleared);
          return (
            <li key={bounty.id} class="quest-bounty">
              <b>{bountyTaskText(bounty)}</b>
              <div class="quest-bar" aria-label={`${n} of ${goal}`}>
                <div style={{ width: `${goal > 0 ? (n / goal) * 100 : 0}%` }} />
              </div>
              <small>
                {n}/{goal} · +{formatNumber(gold)} gold · +{bounty.xp} XP{bounty.item ? ` · + ${rarityOf(bounty.item).name} item` : ''}
              </small>
              <button
                type="button"
                class="ase-btn ase-btn--primary"
                disabled={!done}
                onClick={async () => {
                  const r = await q.act({ type: 'claimBounty', id: bounty.id });
                  if (r) q.audio.play('jackpot');
                }}
              >
                {done ? 'Claim' : 'Not yet'}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function AwayDialog({ gold, text, onCollect }: { gold: number; text: string; onCollect(): void }) {
  return (
    <div class="quest-modal" role="dialog" aria-modal="true" aria-labelledby="quest-away-title">
      <div class="quest-modal__box">
        <h2 id="quest-away-title">While you were away</h2>
        <p class="quest-away__gold">+{formatNumber(gold)}</p>
        <p>{text}</p>
        <button type="button" class="ase-btn ase-btn--primary" autoFocus onClick={onCollect}>
          Collect
        </button>
      </div>
    </div>
  );
}

export const HOLD_MS = 1200;

export function RebirthDialog({ onRebirth, onClose }: { onRebirth(): void; onClose(): void }) {
  const q = useQuest();
  const view = q.view;
  const [progress, setProgress] = useState(0);
  const timer = useRef<{ start: number; raf: number } | null>(null);
  useEscape(onClose);
  const stop = () => {
    if (timer.current) cancelAnimationFrame(timer.current.raf);
    timer.current = null;
    setProgress(0);
  };
  const start = () => {
    if (timer.current || view.starGain <= 0) return;
    const t = { start: performance.now(), raf: 0 };
    timer.current = t;
    const tick = () => {
      const p = (performance.now() - t.start) / HOLD_MS;
      if (p >= 1) {
        stop();
        onRebirth();
        return;
      }
      setProgress(p);
      t.raf = requestAnimationFrame(tick);
    };
    t.raf = requestAnimationFrame(tick);
  };
  useEffect(() => stop, []);
  const n = view.starGain;
  return (
    <div class="quest-modal" role="dialog" aria-modal="true" aria-labelledby="quest-rebirth-title" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="quest-modal__box">
        <h2 id="quest-rebirth-title">Rebirth</h2>
        {n > 0 && (
          <>
            <p class="quest-away__gold">+{n} {n === 1 ? 'star' : 'stars'}</p>
            <p>
              Everything ×{starMult(view.stars).toFixed(1)} now, ×{starMult(view.stars + n).toFixed(1)} after.
            </p>
            <p class="quest-muted">Clear stage {view.nextStarAt} first for one more star.</p>
          </>
        )}
        <div class="quest-rebirth__lists">
          <div>
            <h3>Starts over</h3>
            <ul>
              <li>Gold and stages</li>
              <li>Hero levels and evolutions</li>
              <li>Training</li>
            </ul>
          </div>
          <div>
            <h3>Stays</h3>
            <ul>
              <li>Stars</li>
              <li>Hats and the first-time crown</li>
              <li>Gear and the bag</li>
              <li>Account level</li>
              <li>Record and party</li>
            </ul>
          </div>
        </div>
        <button
          type="button"
          class="ase-btn ase-btn--primary quest-hold"
          disabled={n <= 0}
          style={{ '--hold': `${Math.round(progress * 100)}%` }}
          onPointerDown={start}
          onPointerUp={stop}
          onPointerLeave={stop}
          onKeyDown={(e) => (e.key === ' ' || e.key === 'Enter') && !e.repeat && (e.preventDefault(), start())}
          onKeyUp={(e) => (e.key === ' ' || e.key === 'Enter') && stop()}
        >
          Hold to Rebirth
        </button>
      </div>
    </div>
  );
}

// The card page: the hover card of a pet or a delivery's speech bubble,
// whichever the back end last sent over the card channel.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { createChannel, invoke } from '@shared/bridge';
import { MOOD_LABELS, NEED_KINDS, heartIcons, heartsOf, moodOf } from '@shared/care';
import { DELIVERY_ICONS, FOOD_ICONS, type Food } from '@shared/care-icons';
import { HERO_CLASS_NAMES, heroClassOf, tierName } from '@shared/hero';
import { NeedsMeter } from '@shared/NeedsMeter';
import { PixelIcon } from '@shared/PixelIcon';
import { applyThemeAttribute } from '@shared/theme-attr';
import {
  applyMessage,
  emptyView,
  sinceText,
  type Bubble,
  type CardAction,
  type CardMessage,
  type CardView,
  type Hover,
} from './card-state';

export const NOTICE_MS = 2200;

const send = (action: CardAction) => void invoke('card_action', { action }).catch(() => {});
const buddy = (action: unknown) => void invoke('buddy_action', { action }).catch(() => {});

const FOODS: { food: Food; label: string }[] = [
  { food: 'snack', label: 'Snack' },
  { food: 'meal', label: 'Meal' },
  { food: 'treat', label: 'Treat' },
];

function clockTime(d: Date): string {
  return d.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

function HoverCard({ hover, notice }: { hover: Hover; notice: string | null }) {
  const { pet, instance, needs, care, level, tier } = hover;
  const showNeeds = care && needs !== null;
  const asleep = !!needs?.asleep;
  const hearts = needs ? heartsOf(needs.bond) : 0;
  const mood = moodOf(needs);
  return (
    <div class="ase-window card-hover">
      <div class="ase-window__title card-hover__title">
        <span class="card-hover__name">{pet.displayName}</span>
        {level !== null ? (
          <span class="ase-badge card-hover__level" data-least={`Lv ${level}…`}>
            <span>{`Lv ${level} ${tierName(tier ?? 0)} ${HERO_CLASS_NAMES[heroClassOf(pet)]}`}</span>
          </span>
        ) : null}
      </div>
      <div class="card-hover__body">
        {showNeeds ? (
          <>
            <div class="card-hover__status">
              <span class="care-hearts" title={`Bond: ${hearts} of 5 hearts`}>
                {heartIcons(hearts).map((icon, i) => (
                  <PixelIcon key={i} icon={icon} />
                ))}
              </span>
              <span class={`care-mood care-mood--${asleep ? 'sleeping' : mood}`}>
                {asleep ? 'Sleeping' : MOOD_LABELS[mood]}
              </span>
            </div>
            {NEED_KINDS.map((kind) => (
              <NeedsMeter key={kind} kind={kind} value={needs![kind]} />
            ))}
            <div class="card-hover__row">
              {FOODS.map(({ food, label }) => (
                <button
                  key={food}
                  class="ase-btn card-hover__food"
                  disabled={asleep}
                  onClick={() => send({ type: 'feed', food })}
                >
                  <PixelIcon icon={FOOD_ICONS[food]} />
                  <span>{label}</span>
                </button>
              ))}
            </div>
            <div class="card-hover__row">
              <button class="ase-btn" disabled={asleep} onClick={() => send({ type: 'play' })}>
                Play
              </button>
              {asleep ? (
                <button class="ase-btn" onClick={() => send({ type: 'wake' })}>
                  Wake up
                </button>
              ) : (
                <button class="ase-btn" onClick={() => send({ type: 'sleep' })}>
                  Nap
                </button>
              )}
            </div>
          </>
        ) : null}
        {!care ? <p class="ase-note card-hover__note">Pet care is off. Turn it on in Settings.</p> : null}
        <div class={`card-hover__tools${care ? '' : ' is-wrapping'}`}>
          <button class="ase-toolbtn" title="Wave" onClick={() => send({ type: 'wave' })}>
            Wave
          </button>
          {!care ? (
            <button class="ase-toolbtn" title="Jump" onClick={() => send({ type: 'jump' })}>
              Jump
            </button>
          ) : null}
          <button
            class={`ase-toolbtn${instance.stay ? ' is-pressed' : ''}`}
            title="Stay in one spot"
            aria-pressed={instance.stay}
            onClick={() => send({ type: 'stay' })}
          >
            Stay
          </button>
          <button class="ase-toolbtn" title="Send home" onClick={() => send({ type: 'home' })}>
            Home
          </button>
          <button class="ase-toolbtn card-hover__more" title="Open Purrlocke" onClick={() => send({ type: 'open' })}>
            ⋯
          </button>
        </div>
      </div>
      {notice ? <div class="ase-tooltip card-hover__notice">{notice}</div> : null}
    </div>
  );
}

function BubbleView({ bubble }: { bubble: Bubble }) {
  const { nudge, tailX, below } = bubble;
  const ref = useRef<HTMLDivElement>(null);
  const routine = nudge.key.kind === 'morning' || nudge.key.kind === 'evening' ? nudge.key.kind : null;
  const since = sinceText(nudge.since, Date.now(), clockTime);

  // Report the drawn height for every new drawing and every later change of size.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    let last: number | null = null;
    const measure = () => {
      const height = Math.ceil(el.getBoundingClientRect().height);
      if (height === last) return;
      last = height;
      void invoke('card_fit', { height }).catch(() => {});
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [nudge, tailX, below]);

  return (
    <div ref={ref} class={`card-bubble${below ? ' is-below' : ''}`} style={{ '--tail-x': `${tailX}px` }}>
      <div class="card-bubble__body">
        <div class="card-bubble__head">
          <PixelIcon icon={DELIVERY_ICONS[nudge.icon] ?? DELIVERY_ICONS.bell} />
          <span class="card-bubble__title">{nudge.title}</span>
          {since ? <span class="ase-mini card-bubble__since">{since}</span> : null}
          <button
            class="card-bubble__close"
            title="Not now (tap the pet to bring it back)"
            aria-label="Close"
            onClick={() => buddy({ type: 'close' })}
          >
            ×
          </button>
        </div>
        <div class="card-bubble__text">{nudge.text}</div>
        {routine && nudge.steps.length > 0 ? (
          <div class="card-bubble__steps">
            {nudge.steps.map((step, i) => (
              <label key={i} class="ase-check">
                <input
                  type="checkbox"
                  checked={step.done}
                  onChange={(e) =>
                    buddy({ type: 'checkStep', routine, step: i, done: (e.currentTarget as HTMLInputElement).checked })
                  }
                />
                <span>{step.label}</span>
              </label>
            ))}
          </div>
        ) : null}
        {nudge.buttons.length > 0 ? (
          <div class="card-bubble__buttons">
            {nudge.buttons.map((b, i) => (
              <button key={i} class={`ase-btn${b.primary ? ' ase-btn--primary' : ''}`} onClick={() => buddy(b.action)}>
                {b.label}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      <div class="card-bubble__tail" />
    </div>
  );
}

export function CardApp() {
  const [view, setView] = useState<CardView>(emptyView);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const channel = createChannel<CardMessage>((message) => {
      if (!message || typeof message !== 'object') return;
      if (message.type === 'show' || message.type === 'nudge') applyThemeAttribute(message.theme);
      setView((v) => applyMessage(v, message));
      if (message.type !== 'show' && message.type !== 'nudge' && message.type !== 'update') {
        if (noticeTimer.current) clearTimeout(noticeTimer.current);
        noticeTimer.current = setTimeout(() => {
          noticeTimer.current = null;
          setView((v) => ({ ...v, notice: null }));
        }, NOTICE_MS);
      }
    });
    void invoke('card_init', { channel }).catch(() => {});
    return () => {
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
    };
  }, []);

  if (view.bubble) return <BubbleView bubble={view.bubble} />;
  if (!view.hover) return null;
  return <HoverCard hover={view.hover} notice={view.notice} />;
}

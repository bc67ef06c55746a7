// What the card page knows: the last messages of its channel.
import type { Needs } from '@shared/care';
import type { DeliveryIcon, Food } from '@shared/care-icons';

export interface CardPet {
  key: string;
  displayName: string;
  kind?: string;
  layout?: unknown;
}

export interface CardInstance {
  id: string;
  petKey: string;
  stay: boolean;
}

export interface Hover {
  pet: CardPet;
  instance: CardInstance;
  needs: Needs | null;
  care: boolean;
  level: number | null;
  tier: number | null;
}

export interface DeliveryButton {
  label: string;
  action: unknown;
  primary: boolean;
}

export interface Delivery {
  key: { kind: string; id: number | null };
  icon: DeliveryIcon;
  title: string;
  text: string;
  since: number | null;
  steps: { label: string; done: boolean }[];
  buttons: DeliveryButton[];
}

export interface Bubble {
  nudge: Delivery;
  tailX: number;
  below: boolean;
}

export interface CardView {
  hover: Hover | null;
  bubble: Bubble | null;
  notice: string | null;
}

export type CardMessage =
  | ({ type: 'show'; theme: string } & Hover)
  | { type: 'nudge'; nudge: Delivery; theme: string; tailX: number; below: boolean }
  | { type: 'update'; instance: CardInstance; needs: Needs | null }
  | { type: 'notice'; text: string };

export type CardAction =
  | { type: 'feed'; food: Food }
  | { type: 'play' | 'sleep' | 'wake' | 'wave' | 'jump' | 'stay' | 'home' | 'open' };

export const emptyView: CardView = { hover: null, bubble: null, notice: null };

/** The view after one message; a notice's timing is the page's business. */
export function applyMessage(view: CardView, message: CardMessage): CardView {
  switch (message.type) {
    case 'show': {
      const { pet, instance, needs, care, level, tier } = message;
      return { hover: { pet, instance, needs, care, level, tier }, bubble: null, notice: null };
    }
    case 'nudge':
      return { ...view, bubble: { nudge: message.nudge, tailX: message.tailX, below: message.below } };
    case 'update':
      if (!view.hover || view.hover.instance.id !== message.instance?.id) return view;
      return { ...view, hover: { ...view.hover, instance: message.instance, needs: message.needs } };
    default:
      return { ...view, notice: (message as { text?: string }).text ?? '' };
  }
}

/** The clock time of `since` once more than 120 s have passed, else null. */
export function sinceText(since: number | null, nowMs: number, format: (d: Date) => string): string | null {
  if (since === null || nowMs / 1000 - since <= 120) return null;
  return format(new Date(since * 1000));
}

// Paints the overlays of overlays.ts above the pet.
import { DELIVERY_ICONS, FOOD_ICONS, FUN_ICON, HEART_FULL } from '@shared/care-icons';
import { COIN_ICON } from '@shared/hat-art';
import { formatNumber } from '@shared/number-format';
import { drawPixelArt, pixelArtSize, type PixelArt } from '@shared/pixel-art';
import type { Context2D } from '@shared/sheet-image';
import { pixelFont } from './font';
import {
  CHEER_LIFE,
  EMOTE_LIFE,
  FADE_OUT,
  FOOD_LIFE,
  GOLD_LIFE,
  HEART_LIFE,
  POP_IN,
  bob,
  foodBites,
  isPersistent,
  type OverlayState,
} from './overlays';

/** Where the overlays go, in device pixels. */
export interface OverlayGeometry {
  cw: number;
  cx: number;
  headY: number;
  feetY: number;
  facing: number;
  px: number;
  dpr: number;
}

const INK = '#1b1a20';
const Z_COLOUR = '#c9dcff';
const GOLD_COLOUR = '#fbf236';
const CHEER_COLOUR = '#99e550';
const Z_CYCLE = 2400;

export function drawOverlays(ctx: Context2D, ov: OverlayState, now: number, g: OverlayGeometry): void {
  ctx.save();
  ctx.imageSmoothingEnabled = false;
  if (ov.food) drawFood(ctx, ov.food.food, now - ov.food.since, g);
  const e = ov.emote;
  if (e?.kind === 'sleep') drawZs(ctx, now, g);
  else if (e) drawBubble(ctx, e.kind, e.icon, now - e.since, g);
  if (ov.gold) floatingText(ctx, '+' + formatNumber(ov.gold.amount), GOLD_COLOUR, (now - ov.gold.since) / GOLD_LIFE, 1, g);
  if (ov.cheer) drawCheer(ctx, ov.cheer.text, (now - ov.cheer.since) / CHEER_LIFE, g);
  for (const h of ov.hearts) {
    const q = (now - h.since) / HEART_LIFE;
    if (q < 0) continue;
    const { w, h: ah } = pixelArtSize(HEART_FULL);
    ctx.globalAlpha = q < 0.7 ? 1 : Math.max(0, 1 - (q - 0.7) / 0.3);
    const x = g.cx + h.dx * g.cw * 0.5 - (w * g.px) / 2 + Math.sin(6 * q + 9 * h.dx) * g.px;
    const y = g.headY - ah * g.px - q * g.cw * 0.35;
    drawPixelArt(ctx, HEART_FULL, x, y, g.px);
  }
  ctx.restore();
}

function drawFood(ctx: Context2D, food: keyof typeof FOOD_ICONS, age: number, g: OverlayGeometry): void {
  const b = foodBites(age);
  if (b >= 3 || age >= FOOD_LIFE) return;
  const art = FOOD_ICONS[food];
  const { w, h } = pixelArtSize(art);
  const s = 1.2 * g.px;
  const left = g.cx + g.facing * g.cw * 0.22 - (w * s) / 2;
  const top = g.feetY - h * s;
  const d = Math.ceil(w * (1 - b / 3));
  if (g.facing < 0) {
    drawPixelArt(ctx, art, left, top, s, d);
    return;
  }
  // Facing right the bites come off the left side, next to the pet.
  ctx.save();
  ctx.beginPath();
  ctx.rect(left + (w - d) * s, top, d * s + 1, h * s + 1);
  ctx.clip();
  drawPixelArt(ctx, art, left, top, s);
  ctx.restore();
}

function drawZs(ctx: Context2D, now: number, g: OverlayGeometry): void {
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineWidth = Math.max(1, 0.9 * g.px);
  ctx.strokeStyle = INK;
  ctx.fillStyle = Z_COLOUR;
  for (let i = 0; i < 3; i++) {
    const p = (now / Z_CYCLE + i / 3) % 1;
    ctx.globalAlpha = p < 0.15 ? p / 0.15 : 1 - Math.max(0, p - 0.7) / 0.3;
    ctx.font = pixelFont(Math.round((5 + 4 * p) * g.px));
    const x = g.cx + g.cw * 0.12 + p * g.cw * 0.18;
    const y = g.headY - p * g.cw * 0.3;
    ctx.strokeText('z', x, y);
    ctx.fillText('z', x, y);
  }
  ctx.globalAlpha = 1;
}

const GLYPHS: Partial<Record<string, { text: string; colour: string }>> = {
  bored: { text: '?', colour: INK },
  tired: { text: '…', colour: INK },
  sad: { text: '…', colour: INK },
  no: { text: '!', colour: '#ff5555' },
};

function bubbleArt(kind: string, icon: string | undefined): PixelArt | null {
  if (kind === 'hungry') return FOOD_ICONS.meal;
  if (kind === 'treasure') return COIN_ICON;
  if (kind === 'nudge' && icon && icon in DELIVERY_ICONS) return DELIVERY_ICONS[icon as keyof typeof DELIVERY_ICONS];
  return null;
}

function drawBubble(ctx: Context2D, kind: string, icon: string | undefined, age: number, g: OverlayGeometry): void {
  const persistent = isPersistent(kind as never);
  const v = persistent ? Math.min(1, age / POP_IN) : Math.min(1, age / POP_IN, (EMOTE_LIFE - age) / FADE_OUT);
  if (v <= 0) return;
  const c = g.px;
  const left = Math.round(g.cx + g.cw * 0.08);
  const top = Math.round(g.headY - 11 * c - 4 * c);
  ctx.globalAlpha = v;
  ctx.fillStyle = INK;
  ctx.fillRect(left + c, top, 12 * c, 11 * c);
  ctx.fillRect(left, top + c, 14 * c, 9 * c);
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(left + c, top + c, 12 * c, 9 * c);
  ctx.fillStyle = INK;
  ctx.fillRect(left + 2 * c, top + 11 * c, 3 * c, c);
  ctx.fillRect(left + 2 * c, top + 12 * c, c, c);
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(left + 3 * c, top + 10 * c, c, c);
  const midX = left + 7 * c;
  const midY = top + 5.5 * c;
  const art = bubbleArt(kind, icon);
  if (art) {
    const { w, h } = pixelArtSize(art);
    const dy = persistent ? bob(age) * c : 0;
    drawPixelArt(ctx, art, Math.round(midX - (w * c) / 2), Math.round(midY - (h * c) / 2 + dy), c);
  } else {
    const glyph = GLYPHS[kind];
    if (glyph) {
      ctx.font = pixelFont(Math.round(7 * c));
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = glyph.colour;
      ctx.fillText(glyph.text, midX, midY);
    }
  }
  ctx.globalAlpha = 1;
}

function floatingText(ctx: Context2D, text: string, colour: string, q: number, size: number, g: OverlayGeometry): void {
  if (q < 0 || q >= 1) return;
  ctx.globalAlpha = q < 0.75 ? 1 : 1 - (q - 0.75) / 0.25;
  ctx.font = pixelFont(Math.round(8 * g.px * size));
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  ctx.lineJoin = 'round';
  ctx.lineWidth = Math.max(2, 1.4 * g.px);
  ctx.strokeStyle = INK;
  const y = g.headY - q * g.cw * 0.35;
  ctx.strokeText(text, g.cx, y);
  ctx.fillStyle = colour;
  ctx.fillText(text, g.cx, y);
  ctx.globalAlpha = 1;
}

function drawCheer(ctx: Context2D, text: string, q: number, g: OverlayGeometry): void {
  if (q < 0 || q >= 1) return;
  floatingText(ctx, text, CHEER_COLOUR, q, q < 0.08 ? 1.5 - 6 * q : 1, g);
  const side = Math.floor(10 * q) % 2 === 0 ? -1 : 1;
  const { w, h } = pixelArtSize(FUN_ICON);
  const x = g.cx + side * g.cw * 0.28 - (w * g.px) / 2;
  const y = g.headY - h * g.px - q * g.cw * 0.25 - (side > 0 ? 3 * g.dpr : 0);
  ctx.globalAlpha = 1;
  drawPixelArt(ctx, FUN_ICON, x, y, g.px);
}

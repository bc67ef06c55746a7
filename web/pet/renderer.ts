// Paints one frame of the pet on its canvas: the cell (tilted and mirrored),
// the hat, the overlays, the resize grip and, in debug mode, the hit mask.
import { drawPixelArt, pixelArtSize, type PixelArt } from '@shared/pixel-art';
import type { RowInfo, SheetLayout } from '@shared/sheet';
import { drawCell, setSmoothing, type CellGrid } from '@shared/sheet-image';
import type { HitMasks } from './hit-masks';
import { drawOverlays } from './overlay-draw';
import type { OverlayState } from './overlays';

export interface GripRect {
  x: number;
  y: number;
  size: number;
}

export interface FrameDescription {
  margin: number;
  overlay: { state: OverlayState; now: number; facing: number } | null;
  hat: { art: PixelArt; head: { x: number; y: number } } | null;
  /** the image the cell comes from: the sheet, or a copy of its cells at the drawn size */
  sheet: CanvasImageSource;
  /** where the cells lie in `sheet` */
  grid: CellGrid;
  layout: SheetLayout;
  cell: number;
  flip: boolean;
  rowInfo: RowInfo;
  tilt: number;
  grip: GripRect | null;
  masks: HitMasks | null;
}

/** What the page needs of a renderer; tests use a recording one. */
export interface Renderer {
  resize(w: number, h: number): void;
  /** The size in device pixels a cell is drawn at for a sprite of w × h with an overlay margin above it. */
  cellSizeFor(w: number, h: number, margin: number): { w: number; h: number };
  draw(frame: FrameDescription): void;
}

export class PetRenderer implements Renderer {
  private readonly ctx: CanvasRenderingContext2D;
  private ratio = 1;
  size = { w: 0, h: 0 };

  constructor(private readonly canvas: HTMLCanvasElement) {
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('no 2d context for the pet');
    this.ctx = ctx;
  }

  resize(w: number, h: number): void {
    this.ratio = window.devicePixelRatio || 1;
    this.canvas.width = Math.round(w * this.ratio);
    this.canvas.height = Math.round(h * this.ratio);
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    this.size = { w, h };
  }

  cellSizeFor(w: number, h: number, margin: number): { w: number; h: number } {
    // As resize() and draw() work them out.
    const ratio = window.devicePixelRatio || 1;
    return { w: Math.round(w * ratio), h: Math.round((h + margin) * ratio) - Math.round(margin * ratio) };
  }

  draw(f: FrameDescription): void {
    const ctx = this.ctx;
    const ratio = this.ratio;
    const W = this.canvas.width;
    const a = Math.round(f.margin * ratio);
    const H = this.canvas.height - a;
    const { cellW, cellH } = f.layout;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    setSmoothing(ctx, W / cellW, f.layout.pixelated);
    if (f.tilt !== 0) {
      const py = a + (f.rowInfo.top / cellH) * H;
      ctx.translate(W / 2, py);
      ctx.rotate(f.tilt);
      ctx.translate(-W / 2, -py);
    }
    drawCell(ctx, f.sheet, f.grid, f.cell, 0, a, W, H, f.flip);
    if (f.hat) {
      const s = Math.max(1, Math.round(W / 64));
      const { x: hx, y: hy } = f.hat.head;
      const x = ((f.flip ? cellW - hx : hx) * W) / cellW;
      const y = a + (hy * H) / cellH;
      const size = pixelArtSize(f.hat.art);
      ctx.imageSmoothingEnabled = false;
      drawPixelArt(ctx, f.hat.art, Math.round(x - (size.w * s) / 2), Math.round(y - (size.h - 2) * s), s);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (f.overlay) {
      drawOverlays(ctx, f.overlay.state, f.overlay.now, {
        cw: W,
        cx: W / 2,
        headY: a + (f.rowInfo.top * H) / cellH,
        feetY: a + (f.rowInfo.bottom * H) / cellH,
        facing: f.overlay.facing,
        px: Math.max(1, Math.round(W / 64)),
        dpr: ratio,
      });
    }
    if (f.grip) this.drawGrip(f.grip, f.margin);
    if (f.masks) this.drawMask(f.masks, f.cell, f.flip, a, W, H);
  }

  private drawGrip(grip: GripRect, margin: number): void {
    const ctx = this.ctx;
    const ratio = this.ratio;
    const u = Math.max(1, Math.round(ratio));
    const ox = Math.round(grip.x * ratio);
    const oy = Math.round((grip.y + margin) * ratio);
    const n = Math.round((grip.size * ratio) / u);
    const strokes = (shift: number) => {
      for (let j = 0; j < 3; j++) {
        for (let t = 0; t <= 3 * j; t++) ctx.fillRect(ox + (n - 1 - 3 * j + t - shift) * u, oy + t * u, u, u);
      }
    };
    ctx.fillStyle = 'rgba(0,0,0,0.85)';
    strokes(0);
    ctx.fillStyle = 'rgba(255,255,255,0.9)';
    strokes(1);
  }

  private drawMask(masks: HitMasks, cell: number, flip: boolean, a: number, W: number, H: number): void {
    const ctx = this.ctx;
    const mask = masks.get(cell);
    if (mask) {
      const pw = Math.ceil(W / mask.width);
      const ph = Math.ceil(H / mask.height);
      ctx.fillStyle = 'rgba(255,0,80,0.35)';
      for (let y = 0; y < mask.height; y++) {
        for (let x = 0; x < mask.width; x++) {
          if (!mask.at(x, y)) continue;
          const mx = flip ? mask.width - 1 - x : x;
          ctx.fillRect(Math.floor((mx * W) / mask.width), a + Math.floor((y * H) / mask.height), pw, ph);
        }
      }
    }
    ctx.strokeStyle = 'rgba(255,0,80,0.8)';
    ctx.lineWidth = 1;
    ctx.strokeRect(0.5, 0.5, this.canvas.width - 1, this.canvas.height - 1);
  }
}

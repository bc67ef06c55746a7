// The animated preview of the selected pet in its little room. One sheet image
// at a time; only the frame on show is drawn, once per tick.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { buildSheetLayout, type PetView } from '@shared/sheet';
import { drawCell, loadSheet, setSmoothing } from '@shared/sheet-image';
import { useRovingFocus } from '../widgets/widgets';
import { RoomBack, RoomFront } from './Room';
import {
  FRAME_BUTTON_LIMIT,
  placement,
  rowName,
  SHADOW_COLOUR,
  stageBox,
  stageFrameCount,
  stageRowCount,
  tickDelay,
} from './stage-model';

export interface StageProps {
  pet: PetView;
  flipped: boolean;
  /** How the sheet image is fetched; tests pass their own. */
  load?: (url: string) => Promise<ImageBitmap | HTMLCanvasElement>;
}

type Sheet = ImageBitmap | HTMLCanvasElement;

/** Whether the page is on screen; a hidden manager window keeps no timer running. */
function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => typeof document === 'undefined' || !document.hidden);
  useEffect(() => {
    const update = () => setVisible(!document.hidden);
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return visible;
}

function release(image: Sheet | null) {
  if (image && 'close' in image) image.close();
}

export function Stage({ pet, flipped, load = loadSheet }: StageProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const image = useRef<{ url: string; sheet: Sheet } | null>(null);
  const loading = useRef(0);
  const tick = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [imageVersion, setImageVersion] = useState(0);
  const [row, setRow] = useState(0);
  const [held, setHeld] = useState<number | null>(null);
  const [shown, setShown] = useState(0);
  const visible = usePageVisible();
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const layout = useMemo(() => buildSheetLayout(pet, flipped), [pet, flipped]);
  const rows = stageRowCount(pet);
  const frames = stageFrameCount(pet, row);

  const draw = (frame: number) => {
    setShown(frame);
    const canvas = canvasRef.current;
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    const W = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const H = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== W) canvas.width = W;
    if (canvas.height !== H) canvas.height = H;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, W, H);
    const sheet = image.current?.sheet;
    if (sheet) {
      const at = placement(W, H, stageBox(layout), layout.cellW, layout.cellH);
      setSmoothing(ctx, at.scale, layout.pixelated);
      ctx.fillStyle = SHADOW_COLOUR;
      ctx.beginPath();
      ctx.ellipse(at.shadow.cx, at.shadow.cy, at.shadow.rx, at.shadow.ry, 0, 0, Math.PI * 2);
      ctx.fill();
      drawCell(ctx, sheet, layout, layout.cellIndex(row, frame), at.x, at.y, at.w, at.h, layout.mirrored(row));
    }
  };
  const drawRef = useRef(draw);
  drawRef.current = draw;

  // The sheet image: loaded once per address, the previous one released.
  useEffect(() => {
    if (image.current?.url === pet.sheetUrl) {
      setImageVersion((v) => v + 1);
      return;
    }
    const token = ++loading.current;
    load(pet.sheetUrl).then(
      (sheet) => {
        if (token !== loading.current) return release(sheet);
        release(image.current?.sheet ?? null);
        image.current = { url: pet.sheetUrl, sheet };
        setImageVersion((v) => v + 1);
      },
      () => {}, // the previous image stays in use
    );
  }, [pet.sheetUrl]);

  useEffect(
    () => () => {
      loading.current++;
      if (tick.current) clearTimeout(tick.current);
      release(image.current?.sheet ?? null);
      image.current = null;
    },
    [],
  );

  // Play or hold the row.
  useLayoutEffect(() => {
    if (tick.current) clearTimeout(tick.current);
    tick.current = null;
    const count = stageFrameCount(pet, row);
    let frame = held === null ? (visible ? 0 : Math.min(shownRef.current, count - 1)) : Math.min(held, count - 1);
    drawRef.current(frame);
    if (held !== null || !visible) return;
    const next = () => {
      tick.current = setTimeout(() => {
        frame = (frame + 1) % count;
        drawRef.current(frame);
        next();
      }, tickDelay(pet, layout, row, frame));
    };
    next();
    return () => {
      if (tick.current) clearTimeout(tick.current);
      tick.current = null;
    };
  }, [layout, row, held, imageVersion, visible]);

  // A held frame is drawn again at once when the canvas changes size; a playing row at its next tick.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (tick.current === null) drawRef.current(shownRef.current);
    });
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);
  const name = pet.displayName;
  const playing = held === null;
  const frameButtons = frames <= FRAME_BUTTON_LIMIT;
  // The play button and the frames are one tab stop, and so are the rows.
  const strip = useRovingFocus(frameButtons ? frames + 1 : 0);
  const rowSet = useRovingFocus(rows, row);
  return (
    <section class="stage" aria-label={`${name}, animated`}>
      <div class="stage__room">
        <div class="stage__scene">
          <RoomBack />
          <canvas ref={canvasRef} class="stage__canvas" aria-label={`${name} at home`} role="img" />
          <RoomFront />
          <div class="stage__label">
            <b>{rowName(pet, row)}</b> {shown + 1}/{frames}
          </div>
        </div>
      </div>
      <div
        class="stage__controls"
        {...(frameButtons ? { role: 'toolbar', 'aria-label': 'Frames', ...strip.row } : {})}
      >
        <button
          type="button"
          class={playing ? 'ase-toolbtn' : 'ase-toolbtn is-pressed'}
          aria-label={playing ? 'Pause' : 'Play'}
          title={playing ? 'Pause' : 'Play'}
          tabIndex={frameButtons ? strip.stop(0) : undefined}
          onClick={() => setHeld(playing ? shown : null)}
        >
          <span class={playing ? 'ase-icon ase-icon--ani_stop' : 'ase-icon ase-icon--ani_play'} />
        </button>
        {frameButtons ? (
          <div class="stage__frames">
            {Array.from({ length: frames }, (_, i) => (
              <button
                type="button"
                key={i}
                class={`ase-minibtn stage__frame${i === shown ? ' is-shown' : ''}${held === i ? ' is-pressed' : ''}`}
                aria-label={`Frame ${i + 1}`}
                aria-pressed={held === i}
                title={`Hold frame ${i + 1}`}
                tabIndex={strip.stop(i + 1)}
                onClick={() => setHeld(i)}
              />
            ))}
          </div>
        ) : (
          <input
            class="stage__slider"
            type="range"
            min={1}
            max={frames}
            value={shown + 1}
            aria-label={`Frame ${shown + 1}`}
            onInput={(e) => setHeld(Number(e.currentTarget.value) - 1)}
          />
        )}
      </div>
      {pet.layout?.kind !== 'animation' && (
        <div class="stage__rows" role="toolbar" aria-label="Animation" {...rowSet.row}>
          {Array.from({ length: rows }, (_, i) => (
            <button
              type="button"
              key={i}
              class={i === row ? 'ase-minibtn is-pressed' : 'ase-minibtn'}
              aria-pressed={i === row}
              title={`${stageFrameCount(pet, i)} frames`}
              tabIndex={rowSet.stop(i)}
              onClick={() => {
                setRow(i);
                setHeld(null);
              }}
            >
              {rowName(pet, i)}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

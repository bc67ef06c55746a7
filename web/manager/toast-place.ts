// Where the stack of toasts goes: inside the tab's area, as near its usual
// corner (bottom right) as it can be without covering a control (or a part
// of the page the tab keeps clear), and covering as little of the tab's
// words and pictures as it must; narrower (its toasts wrapping to more
// lines) where only a narrower stack finds a clear place.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * What lies under a spot: what must stay clear (a control, the words a
 * picture draws), or content (words, pictures) that may be covered at a cost.
 */
export interface Obstacle {
  box: Box;
  kind: 'clear' | 'content';
}

/** The grid the spots are tried on, in px. */
export const SPOT_STEP = 4;

// Costs per covered grid cell, and per px of distance from the corner: what
// must stay clear is covered only where every spot covers some; moving
// across the whole window costs less than covering a line of words.
const CLEAR_COST = 1e9;
const CONTENT_COST = 40;
const DISTANCE_COST = 1;

/** A place for the stack, and what it costs there. */
interface Spot {
  left: number;
  top: number;
  cost: number;
}

/**
 * The top-left corner for a stack of `width` × `height` px inside `area`:
 * the spot of lowest cost, where the cost counts the cells it covers of what
 * must stay clear and of content and its distance from the area's bottom-right
 * corner. A stack larger than the area sits in that corner.
 */
export function toastSpot(area: Box, width: number, height: number, obstacles: readonly Obstacle[]): { left: number; top: number } {
  const { left, top } = bestSpot(area, width, height, obstacles);
  return { left, top };
}

/**
 * Of the sizes the stack can take (its own width first, then narrower ones,
 * each with the height it wraps to), the one whose best spot costs least, and
 * that spot. A narrower stack costs as much as moving by the width it gives up,
 * so it is taken only for a clearer place.
 *
 * Where every spot of every size covers some of what must stay clear, the
 * stack goes where it covers the least of it: every covered control counts
 * the same by its area, as any of them may be the next one wanted, and the
 * stack's toasts go by themselves within seconds (a click on one sends it
 * off at once).
 */
export function stackPlace(
  area: Box,
  sizes: readonly { width: number; height: number }[],
  obstacles: readonly Obstacle[],
): { size: number; left: number; top: number } {
  let best = { size: 0, left: 0, top: 0 };
  let bestCost = Infinity;
  sizes.forEach(({ width, height }, i) => {
    const spot = bestSpot(area, width, height, obstacles);
    const cost = spot.cost + DISTANCE_COST * Math.max(0, sizes[0].width - width);
    if (i === 0 || cost < bestCost) {
      bestCost = cost;
      best = { size: i, left: spot.left, top: spot.top };
    }
  });
  return best;
}

function bestSpot(area: Box, width: number, height: number, obstacles: readonly Obstacle[]): Spot {
  const corner = { left: area.right - width, top: area.bottom - height, cost: Infinity };
  const step = SPOT_STEP;
  const cols = Math.floor((area.right - area.left) / step);
  const rows = Math.floor((area.bottom - area.top) / step);
  const w = Math.ceil(width / step);
  const h = Math.ceil(height / step);
  if (w > cols || h > rows || w <= 0 || h <= 0) return corner;

  // The grid ends at the corner; the cost of each cell, then its sums from
  // the top-left (one row and column of zeros before the cells).
  const x0 = area.right - cols * step;
  const y0 = area.bottom - rows * step;
  const cost = new Float64Array(cols * rows);
  for (const { box, kind } of obstacles) {
    const c0 = Math.max(0, Math.floor((box.left - x0) / step));
    const c1 = Math.min(cols, Math.ceil((box.right - x0) / step));
    const r0 = Math.max(0, Math.floor((box.top - y0) / step));
    const r1 = Math.min(rows, Math.ceil((box.bottom - y0) / step));
    const each = kind === 'clear' ? CLEAR_COST : CONTENT_COST;
    for (let r = r0; r < r1; r++) for (let c = c0; c < c1; c++) cost[r * cols + c] = Math.max(cost[r * cols + c], each);
  }
  const sums = new Float64Array((cols + 1) * (rows + 1));
  for (let r = 0; r < rows; r++) {
    let line = 0;
    for (let c = 0; c < cols; c++) {
      line += cost[r * cols + c];
      sums[(r + 1) * (cols + 1) + c + 1] = sums[r * (cols + 1) + c + 1] + line;
    }
  }
  const covered = (r: number, c: number) =>
    sums[(r + h) * (cols + 1) + c + w] - sums[r * (cols + 1) + c + w] - sums[(r + h) * (cols + 1) + c] + sums[r * (cols + 1) + c];

  // A spot is a block of w × h cells; the stack lies in its bottom-right.
  let best = { r: rows - h, c: cols - w };
  let bestCost = Infinity;
  for (let r = rows - h; r >= 0; r--) {
    for (let c = cols - w; c >= 0; c--) {
      const total = covered(r, c) + DISTANCE_COST * step * (cols - w - c + (rows - h - r));
      if (total < bestCost) {
        bestCost = total;
        best = { r, c };
      }
    }
  }
  return { left: x0 + (best.c + w) * step - width, top: y0 + (best.r + h) * step - height, cost: bestCost };
}

/** How much of what must stay clear and of the content a box lies over, in px² (overlapping obstacles count twice). */
export function coverOf(box: Box, obstacles: readonly Obstacle[]): { clear: number; content: number } {
  const out = { clear: 0, content: 0 };
  for (const o of obstacles) {
    const w = Math.min(box.right, o.box.right) - Math.max(box.left, o.box.left);
    const h = Math.min(box.bottom, o.box.bottom) - Math.max(box.top, o.box.top);
    if (w <= 0 || h <= 0) continue;
    if (o.kind === 'clear') out.clear += w * h;
    else out.content += w * h;
  }
  return out;
}

/**
 * Whether a stack standing at `at` moves to `best` once what lies under it
 * changed: when it covers what must stay clear, or when the better spot
 * would uncover a quarter of it or more.
 */
export function movesOn(at: Box, best: Box, obstacles: readonly Obstacle[]): boolean {
  const now = coverOf(at, obstacles);
  if (now.clear > 0) return true;
  const then = coverOf(best, obstacles);
  return now.content - then.content >= ((at.right - at.left) * (at.bottom - at.top)) / 4;
}

import { memo } from 'preact/compat';
import type { PixelArt } from './pixel-art';

/** A small picture given as text rows, one character per pixel; see PixelArt. */
export type PixelIconData = PixelArt;

function PixelIconView({ icon, scale = 2 }: { icon: PixelIconData; scale?: number }) {
  const width = Math.max(0, ...icon.rows.map((r) => r.length));
  const height = icon.rows.length;
  const cells = [];
  for (let y = 0; y < height; y++) {
    const row = icon.rows[y];
    for (let x = 0; x < row.length; x++) {
      const fill = icon.palette[row[x]];
      if (fill) cells.push(<rect key={`${x},${y}`} x={x} y={y} width={1} height={1} fill={fill} />);
    }
  }
  return (
    <svg
      class="pixel-icon"
      width={width * scale}
      height={height * scale}
      viewBox={`0 0 ${width} ${height}`}
      shape-rendering="crispEdges"
      aria-hidden="true"
    >
      {cells}
    </svg>
  );
}

export const PixelIcon = memo(PixelIconView, (a, b) => a.icon === b.icon && (a.scale ?? 2) === (b.scale ?? 2));

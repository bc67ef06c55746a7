// The little room the stage shows its pet in: a cosy living room behind the
// pet and two plants in front of it, 384 × 256 pixels, the floor at 181.
import { memo } from 'preact/compat';

type Rect = [x: number, y: number, w: number, h: number, fill: string];

const BACK: Rect[] = [
  // wall and skirting
  [0, 0, 384, 181, '#8f5e4a'],
  [0, 0, 384, 6, '#6e4638'],
  ...Array.from({ length: 12 }, (_, i): Rect => [i * 32 + 15, 6, 2, 167, '#855646']),
  [0, 171, 384, 10, '#5a382c'],
  // floorboards
  [0, 181, 384, 75, '#a0704c'],
  ...Array.from({ length: 5 }, (_, i): Rect => [0, 190 + i * 14, 384, 2, '#8a5e3e']),
  ...Array.from({ length: 8 }, (_, i): Rect => [((i * 97) % 360) + 8, 192 + (i % 5) * 14, 2, 12, '#8a5e3e']),
  // rug
  [112, 200, 160, 30, '#b84a4a'],
  [118, 204, 148, 22, '#d4725c'],
  [124, 208, 136, 14, '#b84a4a'],
  // window with night sky
  [148, 34, 88, 76, '#4a3024'],
  [154, 40, 76, 64, '#2c3a63'],
  [191, 40, 2, 64, '#4a3024'],
  [154, 71, 76, 2, '#4a3024'],
  [166, 50, 2, 2, '#fbf236'],
  [210, 58, 2, 2, '#fbf236'],
  [178, 84, 2, 2, '#cbdbfc'],
  [214, 46, 8, 8, '#eee3b8'],
  [144, 108, 96, 6, '#6e4638'],
  // curtains
  [136, 28, 16, 90, '#5b6ee1'],
  [232, 28, 16, 90, '#5b6ee1'],
  [132, 26, 120, 4, '#3b2a22'],
  // picture frame
  [40, 56, 52, 40, '#3b2a22'],
  [44, 60, 44, 32, '#99e550'],
  [44, 78, 44, 14, '#6abe30'],
  [70, 64, 8, 8, '#fbf236'],
  // shelf with books
  [290, 84, 68, 6, '#5a382c'],
  [296, 62, 8, 22, '#d95763'],
  [305, 66, 7, 18, '#639bff'],
  [313, 60, 9, 24, '#eec39a'],
  [323, 68, 7, 16, '#99e550'],
  [338, 70, 14, 14, '#d77bba'],
  // lamp
  [318, 124, 4, 49, '#3b2a22'],
  [304, 104, 32, 22, '#fbf236'],
  [308, 108, 24, 14, '#f7e26b'],
  [310, 171, 20, 4, '#3b2a22'],
];

const FRONT: Rect[] = [
  // left plant
  [10, 222, 36, 34, '#8f563b'],
  [6, 218, 44, 8, '#a86a48'],
  [14, 168, 8, 52, '#6abe30'],
  [4, 180, 14, 8, '#37946e'],
  [24, 160, 10, 60, '#37946e'],
  [34, 176, 14, 8, '#6abe30'],
  [0, 196, 16, 8, '#37946e'],
  [36, 196, 16, 8, '#37946e'],
  // right plant
  [340, 226, 36, 30, '#8f563b'],
  [336, 222, 44, 8, '#a86a48'],
  [352, 176, 8, 48, '#37946e'],
  [362, 164, 8, 60, '#6abe30'],
  [340, 188, 14, 8, '#6abe30'],
  [370, 182, 14, 8, '#37946e'],
  [344, 204, 12, 8, '#37946e'],
  [366, 200, 16, 8, '#6abe30'],
];

function Picture({ rects, className }: { rects: Rect[]; className: string }) {
  return (
    <svg
      class={className}
      viewBox="0 0 384 256"
      preserveAspectRatio="none"
      shape-rendering="crispEdges"
      aria-hidden="true"
    >
      {rects.map(([x, y, w, h, fill], i) => (
        <rect key={i} x={x} y={y} width={w} height={h} fill={fill} />
      ))}
    </svg>
  );
}

export const RoomBack = memo(() => <Picture rects={BACK} className="stage__back" />);
export const RoomFront = memo(() => <Picture rects={FRONT} className="stage__front" />);

// A monster's standing figure from the dungeon atlas, for the world map and
// the book: cropped to its body and scaled to fit `height`, black while the
// monster is still unknown. Without the atlas, a small drawn stand-in.
import { PixelIcon } from '@shared/PixelIcon';
import { dungeonUrl, DUNGEON, spriteOf, useAtlas } from './art';
import { monsterFace } from './monster-art';

export function MonsterFace({ kind, hidden, height }: { kind: string; hidden: boolean; height: number }) {
  const atlas = useAtlas('dungeon');
  const sprite = spriteOf(kind);
  if (atlas === null || !sprite) return <PixelIcon icon={monsterFace(kind, hidden)} scale={height >= 32 ? 2 : 1} />;
  const [l, t, r, b] = sprite.box;
  const [fx, fy] = sprite.idle[0];
  // whole pixels wherever the figure fits at 1× or more, so it stays crisp
  const fit = height / (b - t);
  const k = fit >= 1 ? Math.min(3, Math.floor(fit)) : fit;
  return (
    <span
      class={`quest-monster${hidden ? ' is-hidden' : ''}`}
      role="img"
      aria-hidden="true"
      style={{
        width: `${(r - l) * k}px`,
        height: `${(b - t) * k}px`,
        backgroundImage: `url(${dungeonUrl})`,
        backgroundPosition: `${-(fx + l) * k}px ${-(fy + t) * k}px`,
        backgroundSize: `${DUNGEON.width * k}px ${DUNGEON.height * k}px`,
      }}
    />
  );
}

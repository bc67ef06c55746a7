// Builds the Quest's art and sound into web/theme/generated/quest/: the
// dungeon, effects and items atlases (indexed PNGs, with the metadata of the
// first two as JSON) and the sound sprite. Run by the pages build
// (`npm run art`); the output is a pure function of the sources here.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDungeon } from './dungeon';
import { buildEffects } from './effects';
import { buildItems } from './items';
import { encodeIndexedPng } from './raster';
import { buildSoundSprite } from './sounds';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'generated', 'quest');
mkdirSync(out, { recursive: true });

const dungeon = buildDungeon();
writeFileSync(join(out, 'dungeon.png'), encodeIndexedPng(dungeon.pix));
writeFileSync(join(out, 'dungeon.json'), JSON.stringify(dungeon.meta) + '\n');
const effects = buildEffects();
writeFileSync(join(out, 'effects.png'), encodeIndexedPng(effects.pix));
writeFileSync(join(out, 'effects.json'), JSON.stringify(effects.meta) + '\n');
writeFileSync(join(out, 'items.png'), encodeIndexedPng(buildItems()));
writeFileSync(join(out, 'sounds.wav'), buildSoundSprite());
console.log(`quest art: ${Object.keys(dungeon.meta.sprites).length} sprites, ${Object.keys(dungeon.meta.tiles).length} tiles, ${Object.keys(effects.meta.effects).length} effects, items, sound sprite`);

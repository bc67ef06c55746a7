import { describe, expect, it } from 'vitest';
import { BOOK_KINDS, baseKind, foesForStage, loopAffixes, loopTheme, monsterName, stageHash, stageLabel, stageTitle } from './stages';

describe('stage hash and affixes', () => {
  it.each([
    [0, 406875151],
    [1, 2609739964],
    [40, 2175602660],
  ])('stage %i hashes to %i', (stage, hash) => expect(stageHash(stage)).toBe(hash));

  it.each([
    [0, []],
    [40, ['armored']],
    [80, ['fierce', 'armored']],
    [81, ['shielded', 'giant']],
    [240, ['giant', 'vampiric']],
  ])('stage %i carries %j', (stage, affixes) => expect(loopAffixes(stage)).toEqual(affixes));

  it('never pairs armored with vampiric', () => {
    for (let stage = 80; stage < 400; stage++) {
      const a = loopAffixes(stage);
      expect(a).toHaveLength(2);
      expect(a[0]).not.toBe(a[1]);
      expect(a.includes('armored') && a.includes('vampiric')).toBe(false);
    }
  });

  it.each([
    [39, null],
    [40, 'Shadow'],
    [80, 'Ember'],
    [200, 'Gilded'],
    [240, 'Shadow II'],
    [440, 'Shadow III'],
    [560, 'Void III'],
  ])('stage %i has the theme %s', (stage, name) => expect(loopTheme(stage)?.name ?? null).toBe(name));
});

describe('stage names', () => {
  it.each([
    [0, 'Goblin Meadow', 'Goblin Meadow 1'],
    [4, 'Goblin Meadow', 'Goblin Meadow — Goblin King'],
    [40, 'Shadow Goblin Meadow', 'Shadow Goblin Meadow 1'],
    [79, 'Shadow Demon Pit', 'Shadow Demon Pit — Shadow Elder Dragon'],
    [39, 'Demon Pit', 'Demon Pit — Demon Lord'],
  ])('stage %i is %s / %s', (stage, title, label) => {
    expect(stageTitle(stage)).toBe(title);
    expect(stageLabel(stage)).toBe(label);
  });

  it('names monsters, rare looks and unknown kinds', () => {
    expect(monsterName('tiny_zombie')).toBe('Ghoul');
    expect(monsterName('batilisk_2')).toBe('Batilisk');
    expect(monsterName('dragon')).toBe('Elder Dragon');
    expect(monsterName('yeti')).toBe('yeti');
    expect(baseKind('batilisk_2')).toBe('batilisk');
    expect(baseKind('elf_m')).toBe('elf_m');
  });

  it('lists 33 book kinds, region monsters first and the dragon last', () => {
    expect(BOOK_KINDS).toHaveLength(33);
    expect(new Set(BOOK_KINDS).size).toBe(33);
    expect(BOOK_KINDS.slice(0, 4)).toEqual(['goblin', 'slime', 'elf_m', 'elf_f']);
    expect(BOOK_KINDS[22]).toBe('big_demon');
    expect(BOOK_KINDS[23]).toBe('mimic');
    expect(BOOK_KINDS[32]).toBe('dragon');
  });
});

describe('foes of a stage', () => {
  const brief = (stage: number, lucky = false) => foesForStage(stage, lucky).map((f) => [f.name, f.kind, f.boss]);

  it('first loop formations and strengths', () => {
    const [goblin] = foesForStage(0);
    expect(brief(0)).toEqual([['Goblin', 'goblin', false]]);
    expect(goblin.stats.hp).toBeCloseTo(171, 9);
    expect(goblin.stats.atk).toBeCloseTo(35.1, 9);
    expect(goblin.stats).toMatchObject({ def: 7, spd: 9, crit: 0.05 });
    expect(goblin.threat).toBe(1.5);

    const pair = foesForStage(1);
    expect(pair.map((f) => f.name)).toEqual(['Goblin', 'Swamp Slime']);
    for (const f of pair) {
      expect(f.stats.hp).toBeCloseTo(99, 9);
      expect(f.stats.atk).toBeCloseTo(28.6, 9);
      expect(f.stats.def).toBeCloseTo(7.7, 9);
    }
    expect(brief(3).map((f) => f[0])).toEqual(['Goblin', 'Goblin', 'Swamp Slime']);
  });

  it('bosses: early factors alone, an escort from stage 14 on, the dragon at the end of later loops', () => {
    const [king] = foesForStage(4);
    expect(brief(4)).toEqual([['Goblin King', 'goblin', true]]);
    expect(king.stats.hp).toBeCloseTo(90 * 1.1 ** 4 * 2, 9);
    expect(king.stats.spd).toBe(8);
    expect(brief(9)).toEqual([['Elf Queen', 'elf_f', true]]);
    const crypt = foesForStage(14);
    expect(crypt.map((f) => [f.name, f.boss, f.threat])).toEqual([
      ['The Necromancer', true, 1.3],
      ['Skeleton', false, 1.3],
    ]);
    expect(crypt[0].stats.hp).toBeCloseTo(90 * 1.1 ** 14 * 2.7, 6);
    expect(crypt[1].stats.hp).toBeCloseTo(90 * 1.1 ** 13 * 0.62, 6);
    expect(brief(39)).toEqual([
      ['Demon Lord', 'big_demon', true],
      ['Imp', 'imp', false],
    ]);
    expect(brief(44)).toEqual([
      ['Shadow Goblin King', 'goblin', true],
      ['Shadow Goblin', 'goblin', false],
    ]);
    expect(foesForStage(44).every((f) => f.affixes.join() === 'armored')).toBe(true);
    expect(brief(79)).toEqual([
      ['Shadow Elder Dragon', 'dragon', true],
      ['Shadow Imp', 'imp', false],
    ]);
  });

  it('rare monsters and affixes from the second loop on', () => {
    const [archer] = foesForStage(40);
    expect([archer.name, archer.kind]).toEqual(['Shadow Orc Archer', 'orc_archer_1']);
    expect(archer.stats.def).toBeCloseTo(7 * 1.1 ** 40 * 3, 6);
    expect(archer.stats.hp).toBeCloseTo(90 * 1.1 ** 40 * 1.9 * 0.8, 6);

    const ember = foesForStage(81);
    expect(ember.map((f) => [f.name, f.kind])).toEqual([
      ['Ember Goblin', 'goblin'],
      ['Ember Bogslime', 'bogslime_2'],
    ]);
    expect(ember[1].stats.spd).toBeCloseTo(7.2, 9);
    expect(ember[0].affixes).toEqual(['shielded', 'giant']);

    const [minotaur] = foesForStage(240);
    expect([minotaur.name, minotaur.kind, minotaur.affixes]).toEqual(['Shadow II Minotaur', 'minotaur_3', ['giant', 'vampiric']]);
  });

  it('a lucky replay meets one mimic; a boss stage never does', () => {
    const [mimic] = foesForStage(3, true);
    expect([mimic.name, mimic.kind, mimic.lucky, mimic.boss, mimic.affixes, mimic.threat]).toEqual(['Mimic', 'mimic', true, false, [], 1.5]);
    expect(mimic.stats.hp).toBeCloseTo(1.5 * 3 * 90 * 1.1 ** 3 * 0.62, 9);
    expect(mimic.stats.hp).toBeCloseTo(334.21, 2);
    expect(mimic.stats.atk).toBeCloseTo(8.31, 2);
    expect(mimic.stats.def).toBeCloseTo(9.32, 2);
    expect(mimic.stats.spd).toBe(7);
    expect(brief(4, true)).toEqual(brief(4));
  });

  it('an explicit affix list overrides the loop', () => {
    const [goblin] = foesForStage(0, false, ['swift']);
    expect(goblin.stats.spd).toBeCloseTo(9 * 1.3, 9);
    expect(goblin.affixes).toEqual(['swift']);
  });
});

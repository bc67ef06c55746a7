// Puts the Quest tab in its place in the manager's frame: the tab itself, the
// status bar's gold chip, the heroes the Pets tab shows (in hand before the
// window first shows), and the sound engine the settings page previews.
import { h } from 'preact';
import { useStore } from 'zustand';
import { PixelIcon } from '@shared/PixelIcon';
import { COIN_ICON } from '@shared/hat-art';
import { formatNumber } from '@shared/number-format';
import { api, appStore, useApp } from '../app-store';
import { frameParts, questParts, questSound, readyWaits, tabViews } from '../seams';
import { gameStore, startGameView, useGameView } from './game-store';
import { QuestTab, questAudio } from './QuestTab';

const coin = { rows: [...COIN_ICON.rows], palette: { ...COIN_ICON.palette } };

function GoldChip() {
  const on = useApp((s) => s.settings?.quest !== false && s.settings !== null);
  const held = useApp((s) => s.heldGold);
  const view = useGameView(() => api.game(), on);
  if (!on || !view) return null;
  return h(
    'button',
    { type: 'button', class: 'statusbar__gold', title: 'Gold', onClick: () => appStore.getState().setTab('quest') },
    h(PixelIcon, { icon: coin, scale: 2 }),
    ' ',
    formatNumber(held ?? view.gold),
  );
}

function useHeroes() {
  const on = useApp((s) => s.settings?.quest !== false && s.settings !== null);
  useGameView(() => api.game(), on);
  const heroes = useStore(gameStore, (s) => s.view?.heroes ?? null);
  return on ? heroes : null;
}

tabViews.quest = QuestTab;
frameParts.goldChip = GoldChip;
questParts.useHeroes = useHeroes;
questSound.engine = questAudio;
// The Pets tab shows each pet's hero beside it from the window's first look.
readyWaits.push(() => {
  const settings = appStore.getState().settings;
  return settings && settings.quest !== false ? startGameView(() => api.game()) : undefined;
});

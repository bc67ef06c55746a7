// Puts the Today tab and the status bar's clock chip in their places in the manager's frame.
import { frameParts, tabViews } from '../seams';
import { StatusClockChip } from './ClockChip';
import { TodayTab } from './TodayTab';

tabViews.today = TodayTab;
frameParts.focusChip = StatusClockChip;

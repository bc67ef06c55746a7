// Puts the Stats tab in its place in the manager's tab frame.
import { tabViews } from '../seams';
import { StatsTab } from './StatsTab';

tabViews.stats = StatsTab;

// Puts the System tab in its place in the manager's tab frame.
import { tabViews } from '../seams';
import { SystemTab } from './SystemTab';

tabViews.system = SystemTab;

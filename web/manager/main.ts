import '../theme/theme.css';
import './manager.css';
import { h, render } from 'preact';
import { suppressContextMenu } from '@shared/context-menu';
import { trackInputMode } from '@shared/input-mode';
import { ManagerApp } from './ManagerApp';
import { ConflictDialog, DropOverlay } from './pets/import-parts';
import { onCloseRequested } from '@shared/bridge';
import { frameParts, noteInputs, runCloseGuards } from './seams';
import './stats/register';
import './system/register';
import './gallery/register';
import './notes/register';
import './quest/register';
import './today/register';

frameParts.dropOverlay = DropOverlay;
frameParts.conflictDialog = ConflictDialog;
suppressContextMenu();
trackInputMode();
// The title bar's close button waits for pending saves, as Ctrl+W does; so
// does the program's exit, which asks the page the same way.
noteInputs(window);
onCloseRequested(() => runCloseGuards());
const root = document.getElementById('root');
if (root) render(h(ManagerApp, null), root);

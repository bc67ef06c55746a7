import '../theme/theme.css';
import './manager.css';
import { h, render } from 'preact';
import { suppressContextMenu } from '@shared/context-menu';
import { ManagerApp } from './ManagerApp';
import { ConflictDialog, DropOverlay } from './pets/import-parts';
import { frameParts } from './seams';
import './system/register';
import './notes/register';
import './quest/register';

frameParts.dropOverlay = DropOverlay;
frameParts.conflictDialog = ConflictDialog;
suppressContextMenu();
const root = document.getElementById('root');
if (root) render(h(ManagerApp, null), root);

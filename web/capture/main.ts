import '../theme/theme.css';
import './capture.css';
import { h, render } from 'preact';
import { suppressContextMenu } from '@shared/context-menu';
import { CapturePage } from './CapturePage';

suppressContextMenu();
document.body.classList.add('capture-page');
const root = document.getElementById('root');
if (root) render(h(CapturePage, null), root);

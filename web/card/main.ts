import '../theme/theme.css';
import './card.css';
import { h, render } from 'preact';
import { suppressContextMenu } from '@shared/context-menu';
import { CardApp } from './CardApp';

suppressContextMenu();
const root = document.getElementById('root');
if (root) render(h(CardApp, null), root);

import '../theme/theme.css';
import './manager.css';
import { h, render } from 'preact';
import { suppressContextMenu } from '@shared/context-menu';
import { ManagerApp } from './ManagerApp';
import './system/register';

suppressContextMenu();
const root = document.getElementById('root');
if (root) render(h(ManagerApp, null), root);

// Puts the Notes tab in its place in the manager's tab frame.
import { h } from 'preact';
import { tabViews } from '../seams';
import { NotesTab, notesPageStore } from './NotesTab';
import './notes.css';

tabViews.notes = function Notes() {
  return h(NotesTab, { store: notesPageStore() });
};

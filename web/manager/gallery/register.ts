// Puts the Gallery tab and the address dialog in their places in the frame.
import { frameParts, tabViews } from '../seams';
import { GalleryTab } from './GalleryTab';
import { UrlDialog } from './UrlDialog';

tabViews.gallery = GalleryTab;
frameParts.urlDialog = UrlDialog;

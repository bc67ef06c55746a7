// The online pet gallery as the pages name it. The build may set its
// display name (PURRLOCKE_GALLERY_NAME); the back end names it the same way.
export const galleryName: string = import.meta.env.VITE_PURRLOCKE_GALLERY_NAME || 'the pet gallery';
// Its https origin (scheme and host, no trailing slash): the back end's
// gallery address, the images the Gallery tab shows and the address hint.
export const galleryBase: string = import.meta.env.VITE_PURRLOCKE_GALLERY_ORIGIN || 'https://gallery.purrlocke.app';

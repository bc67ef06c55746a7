// The pixel font of overlay texts. The page loads it at start; until it has
// loaded, or when it cannot, texts fall back to monospace.

export const PIXEL_FONT_FAMILY = 'Purrlocke Pixel';

export function pixelFont(sizePx: number): string {
  return `${sizePx}px "${PIXEL_FONT_FAMILY}", monospace`;
}

/** Adds the font to the document; failures are ignored. */
export async function loadPixelFont(url: string | null): Promise<void> {
  if (!url || typeof FontFace === 'undefined') return;
  try {
    const face = new FontFace(PIXEL_FONT_FAMILY, `url(${JSON.stringify(url)})`);
    document.fonts.add(await face.load());
  } catch {
    // monospace serves
  }
}

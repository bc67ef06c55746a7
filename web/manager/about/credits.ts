// Credits for outside works the pages use: art, fonts or sounds made by
// others. The interface's own art and fonts are the program's and need none.
// A feature that ships an outside work adds its paragraph here, with link
// buttons whose targets `open_external` knows.

export interface CreditLink {
  text: string;
  target: string;
}

export interface Credit {
  id: string;
  parts: (string | CreditLink)[];
}

export const credits: Credit[] = [];

// Shelf packing of atlas cells: items go, in the order given, onto the first
// shelf with room for them; a new shelf opens below the last when none has.
// Callers sort by height (tallest first) to keep shelves full.

export interface Placed {
  x: number;
  y: number;
}

export class ShelfPacker {
  private shelves: { y: number; h: number; used: number }[] = [];
  private bottom = 0;

  constructor(
    readonly width: number,
    readonly height: number,
    readonly gap = 0,
  ) {}

  place(w: number, h: number): Placed {
    for (const s of this.shelves) {
      if (h <= s.h && s.used + w <= this.width) {
        const at = { x: s.used, y: s.y };
        s.used += w + this.gap;
        return at;
      }
    }
    const shelf = { y: this.bottom, h, used: w + this.gap };
    if (shelf.y + h > this.height) throw new Error(`atlas of ${this.width}x${this.height} is full (a ${w}x${h} cell would end at ${shelf.y + h})`);
    this.shelves.push(shelf);
    this.bottom += h + this.gap;
    return { x: 0, y: shelf.y };
  }

  /** Height used so far. */
  get used(): number {
    return this.bottom;
  }
}

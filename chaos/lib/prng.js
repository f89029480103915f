'use strict';

/**
 * A seeded pseudo-random generator (sfc32, seeded through splitmix32), so that a seed replays
 * the same schedule: nothing here uses Math.random. `fork(label)` gives an independent stream
 * for one part of the schedule, so that adding draws to one part leaves the others as they were.
 */
class Prng {
  constructor(seed) {
    let s = hashText(String(seed));
    const next32 = () => {
      s = (s + 0x9e3779b9) | 0;
      let z = s;
      z = Math.imul(z ^ (z >>> 16), 0x85ebca6b);
      z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35);
      return (z ^ (z >>> 16)) >>> 0;
    };
    this.seedText = String(seed);
    this.a = next32();
    this.b = next32();
    this.c = next32();
    this.d = next32();
    for (let i = 0; i < 12; i++) this.uint32();
  }

  uint32() {
    const t = (((this.a + this.b) | 0) + this.d) | 0;
    this.d = (this.d + 1) | 0;
    this.a = this.b ^ (this.b >>> 9);
    this.b = (this.c + (this.c << 3)) | 0;
    this.c = (this.c << 21) | (this.c >>> 11);
    this.c = (this.c + t) | 0;
    return t >>> 0;
  }

  /** A number in [0, 1). */
  next() {
    return this.uint32() / 4294967296;
  }

  /** A whole number from min to max, both included. */
  int(min, max) {
    return min + Math.floor(this.next() * (max - min + 1));
  }

  /** A number in [min, max). */
  range(min, max) {
    return min + this.next() * (max - min);
  }

  chance(p) {
    return this.next() < p;
  }

  pick(items) {
    return items[Math.floor(this.next() * items.length)];
  }

  /** One of the keys of {key: weight}, by weight. */
  weighted(weights) {
    const entries = Object.entries(weights).filter(([, w]) => w > 0);
    let r = this.next() * entries.reduce((sum, [, w]) => sum + w, 0);
    for (const [key, w] of entries) {
      r -= w;
      if (r < 0) return key;
    }
    return entries[entries.length - 1][0];
  }

  /** The items in a new random order. */
  shuffled(items) {
    const copy = [...items];
    for (let i = copy.length - 1; i > 0; i--) {
      const j = Math.floor(this.next() * (i + 1));
      [copy[i], copy[j]] = [copy[j], copy[i]];
    }
    return copy;
  }

  /** A waiting time drawn from an exponential distribution with this mean. */
  exponential(mean) {
    return -Math.log(1 - this.next()) * mean;
  }

  fork(label) {
    return new Prng(`${this.seedText}/${label}`);
  }
}

/** FNV-1a over the text's UTF-16 units. */
function hashText(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

module.exports = { Prng };

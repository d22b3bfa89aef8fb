// The search that the viewer's searches are checked against: every hit of
// `pattern` in `hay`, from the front and not overlapping, compared byte by
// byte, ASCII letters folded unless `exact`.

export const fold = (b) => (b >= 65 && b <= 90 ? b + 32 : b);

export function plainSearch(hay, pattern, exact) {
  const hits = [];
  const same = (a, b) => (exact ? a === b : fold(a) === fold(b));
  for (let i = 0; i + pattern.length <= hay.length;) {
    let j = 0;
    while (j < pattern.length && same(hay[i + j], pattern[j])) j++;
    if (j === pattern.length) {
      hits.push(i);
      i += pattern.length;
    } else {
      i++;
    }
  }
  return hits;
}

// A random number generator from `seed`: random(n) is in [0, n).
export function seeded(seed) {
  return (n) => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return seed % n;
  };
}

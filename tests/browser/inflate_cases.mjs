// The large streams of make-web-cases that the browser's own inflater is
// offered, and how many sections of each it inflates: the good one only;
// every other gives way to the engine's inflater, which says what the
// command line says.
export const inflateCases = [
  ['inflate-good.rif', 1],
  ['inflate-bad-checksum.rif', 0],
  ['inflate-truncated.rif', 0],
  ['inflate-dictionary.rif', 0],
  ['inflate-trailing-bytes.rif', 0],
  ['inflate-wide-window.rif', 0],
];

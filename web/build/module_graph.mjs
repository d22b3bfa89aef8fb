// The imports between the viewer's modules, from esbuild's metafile.

// A circle of imports among the metafile's inputs, as the paths in it with
// the first again at the end, or null when there is none.
export function findCycle(meta) {
  const graph = new Map(Object.entries(meta.inputs).map(([path, input]) =>
    [path, input.imports.map((i) => i.path)]));
  const state = new Map();  // path -> 'open' while on the stack, 'done' after
  const stack = [];
  const visit = (path) => {
    if (state.get(path) === 'done') return null;
    if (state.get(path) === 'open') return [...stack.slice(stack.indexOf(path)), path];
    state.set(path, 'open');
    stack.push(path);
    for (const next of graph.get(path) || []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    stack.pop();
    state.set(path, 'done');
    return null;
  };
  for (const path of graph.keys()) {
    const cycle = visit(path);
    if (cycle) return cycle;
  }
  return null;
}

// The inputs of a bundle made for `side` ('page' or 'worker') that lie in
// the other side's folder of web/src: code of the workers must not run in
// the page, nor the page's in a worker. Only shared/ serves both.
export function crossing(meta, side) {
  const other = side === 'page' ? 'worker' : 'page';
  const folder = new RegExp('(^|/)src/' + other + '/');
  return Object.keys(meta.inputs).filter((path) => folder.test(path));
}

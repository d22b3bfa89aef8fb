// @ts-check
// The findings, read by the engine's C++ (findings.h): each engine gives
// the part that its sections hold, and one engine finds from all of them
// and the file's version. Parts cross as the engine wrote them.

/**
 * @typedef {import('../shared/story_types.js').FindingFound} FindingFound
 * @typedef {import('./story_reader.js').StoryReader} StoryReader
 */

const encoder = new TextEncoder();

/**
 * What the findings need of sections `keys`, numbered `positions` in file
 * order: a part, its bytes as the engine gave them.
 * @param {StoryReader} story
 * @param {number[]} keys
 * @param {number[]} positions
 * @returns {Uint8Array}
 */
export function findingsPart(story, keys, positions) {
  const e = story.engine;
  return story.withRoom(8 * keys.length, (p) => {
    new Int32Array(e.HEAPU8.buffer, p, keys.length).set(keys);
    new Int32Array(e.HEAPU8.buffer, p + 4 * keys.length, keys.length).set(positions);
    const at = e._rifcat_findings_part(story.fileHandle(), p, p + 4 * keys.length, keys.length);
    return story.answer(at, (f) => {
      const bytes = f.bytes.slice(f.at, f.bytes.length);
      f.at = f.bytes.length;
      return bytes;
    });
  });
}

/**
 * The findings of the engines' parts and the file's version.
 * @param {StoryReader} story
 * @param {Uint8Array[]} parts
 * @param {{value: string, section: number, line: number} | null} version
 * @returns {FindingFound[]}
 */
export function findingsOf(story, parts, version) {
  const e = story.engine;
  const text = encoder.encode(version?.value ?? '');
  const size = parts.reduce((sum, p) => sum + 4 + p.length, 0);
  return story.withRoom(size + text.length, (p) => {
    const view = new DataView(e.HEAPU8.buffer);
    let at = p;
    for (const part of parts) {
      view.setUint32(at, part.length, true);
      e.HEAPU8.set(part, at + 4);
      at += 4 + part.length;
    }
    e.HEAPU8.set(text, at);
    const answer = e._rifcat_findings(story.fileHandle(), p, size, parts.length, at,
        version ? text.length : -1, version?.section ?? 0, version?.line ?? 0);
    if (answer === 0) throw new Error('The findings could not be read: out of memory, or a part is not one.');
    return story.answer(answer, (f) => Array.from({length: f.count()}, () => {
      const {evidence, ...finding} = f.record('finding');
      const places = Array.from({length: evidence}, () => f.record('findingPlace'));
      return /** @type {FindingFound} */ ({...finding, evidence: places});
    }));
  });
}

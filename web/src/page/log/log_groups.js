// @ts-check
// The log's query as the engines take it, and its entries grouped by
// message: each engine groups its own, and one of them puts the groups
// together, so that the page only holds the few buffers that come back.
import {Op, SEVERITIES} from '../../shared/protocol.js';

/**
 * `query` as the engines take it.
 * @param {import('../story/story.js').Query} query
 * @returns {import('../../shared/story_types.js').StoryQuery}
 */
export function engineQuery(query) {
  let severities = 0;
  for (const name of query.severities ?? SEVERITIES) {
    const i = SEVERITIES.indexOf(name);
    if (i < 0) throw new Error('There is no severity "' + name + '".');
    severities |= 1 << i;
  }
  // The bounds are read by the engines, which refuse one they cannot.
  return {severities, topics: query.topics ?? [], text: query.text ?? '', from: query.from ?? null,
    to: query.to ?? null, shape: query.shape ?? null};
}

/**
 * Whether `q` lets every entry pass.
 * @param {import('../../shared/story_types.js').StoryQuery} q
 */
export function passesAll(q) {
  return q.severities === (1 << SEVERITIES.length) - 1 && q.topics.length === 0 && q.text === '' &&
    q.from === null && q.to === null && q.shape === null;
}

/**
 * The entries of file A that match `query`, grouped by message, the most
 * said first.
 * @param {import('../engines/engine_content.js').EngineContent} content
 * @param {import('../story/story.js').Told} told
 * @param {import('../story/story.js').Query} query
 * @returns {Promise<import('../../shared/message_groups.js').Groups>}
 */
export async function groupsOf(content, told, query) {
  const q = engineQuery(query);
  const parts = await Promise.all(told.engines.map((engine) => content.background(engine, Op.STORY_GROUPS, q)));
  if (parts.length === 1) return parts[0];
  if (parts.length === 0) {
    return {text: '', ends: new Uint32Array(0), counts: new Float64Array(0), severities: new Uint8Array(0),
      first: new Float64Array(0), last: new Float64Array(0)};
  }
  return content.background(told.engines[0], Op.GROUPS_MERGE, {parts});
}

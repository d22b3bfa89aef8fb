// @ts-check
// The records of the engine's answers, each laid out once, here: the worker
// reads them by these layouts (story_reader.js), and the engine's C++ writes
// them through functions made from them (web/build/answers.mjs makes
// build-web/answers.h, one put function a record, its parameters the
// fields in order), so that a field added here and not there fails the
// engine's build. Fields are little-endian: u8, i32, u32 and f64; `time`, an
// f64 of seconds (story.h's secondsOf), NaN for none; `text`, a u32 length
// and that many bytes of UTF-8; `stamp`, a u8 (1 when there is one) and six
// i32 (year, month, day, hour, minute, second).
//
// The answers, made of them (and of plain arrays, whose length a record
// before them gives):
//   story-clock:        count, then a clockLines for each section asked
//   story:              storyHead, a fact each, then `entries` times (f64,
//                       NaN for none), sections (i32) and severities (u8)
//   story-match:        count, then the places that match (u32 each)
//   story-rows:         count, then a row each
//   outline:            count, then an outlineItem each
//   story-choose-clock: fileClock
//   story-choose-facts: count, then the places chosen (u32 each)
//   story-merge:        count, then each entry's place (u32) and each its
//                       engine (u8)

/** @typedef {'u8' | 'i32' | 'u32' | 'f64' | 'time' | 'text' | 'stamp'} FieldType */

/** @type {Readonly<Record<string, [string, FieldType][]>>} */
export const RECORDS = Object.freeze({
  count: [['n', 'u32']],
  clockLines: [['date', 'stamp'], ['time', 'stamp'], ['exportHeader', 'stamp']],
  storyHead: [['entries', 'f64'], ['critical', 'f64'], ['error', 'f64'], ['warning', 'f64'], ['info', 'f64'],
    ['debug', 'f64'], ['other', 'f64'], ['first', 'time'], ['last', 'time'], ['facts', 'u32']],
  fact: [['section', 'i32'], ['key', 'i32'], ['line', 'f64'], ['offset', 'f64'], ['value', 'text']],
  row: [['section', 'i32'], ['line', 'f64'], ['offset', 'f64'], ['time', 'time'], ['severity', 'i32'],
    ['written', 'text'], ['topics', 'text'], ['message', 'text']],
  outlineItem: [['line', 'f64'], ['offset', 'f64'], ['lines', 'f64'], ['path', 'text']],
  fileClock: [['clock', 'stamp'], ['text', 'text']],
});

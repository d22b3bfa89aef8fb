// Makes the engine's writers of its answers' records from their layouts in
// web/src/shared/answers.js: one inline put function a record, whose
// parameters are its fields in order.
//   node web/build/answers.mjs OUT.h
import {writeFileSync} from 'node:fs';

import {RECORDS} from '../src/shared/answers.js';

const types = {
  u8: ['uint8_t', 'putU8'],
  i32: ['int32_t', 'putI32'],
  u32: ['uint32_t', 'putU32'],
  f64: ['double', 'putF64'],
  time: ['int64_t', 'putTime'],
  text: ['std::string_view', 'putText'],
  stamp: ['const std::optional<rifcat::DateTime>&', 'putStamp'],
};

const functions = Object.entries(RECORDS).map(([name, fields]) => {
  const params = fields.map(([field, type]) => `${types[type][0]} ${field}`).join(', ');
  const body = fields.map(([field, type]) => `  ${types[type][1]}(out, ${field});`).join('\n');
  return `inline void put${name[0].toUpperCase()}${name.slice(1)}(std::string& out, ${params}) {\n${body}\n}`;
});

writeFileSync(process.argv[2], `// Made by web/build/answers.mjs from web/src/shared/answers.js; not to be
// edited: change the layouts there.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "rifcat/story.h"

namespace answers {

inline void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
inline void putU32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; k++) out.push_back(static_cast<char>(v >> (8 * k)));
}
inline void putI32(std::string& out, int32_t v) { putU32(out, static_cast<uint32_t>(v)); }
inline void putF64(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}
inline void putTime(std::string& out, int64_t t) {
  putF64(out, t == rifcat::kNoTime ? std::numeric_limits<double>::quiet_NaN()
                                   : static_cast<double>(t));
}
inline void putText(std::string& out, std::string_view text) {
  putU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}
inline void putStamp(std::string& out, const std::optional<rifcat::DateTime>& t) {
  putU8(out, t ? 1 : 0);
  const rifcat::DateTime v = t.value_or(rifcat::DateTime{});
  for (const int field : {v.year, v.month, v.day, v.hour, v.minute, v.second}) putI32(out, field);
}

${functions.join('\n\n')}

}  // namespace answers
`);

// @ts-check
// The constants the page and the workers share with the engine, written by
// web/build/constants.mjs from the engine's own (engine.cpp's
// rifcat_constants) each time it is built: they are changed there.
export const EventKind = Object.freeze({"NAME":1,"CONTENT":2,"END":3,"FAILED":4,"STOPPED":5,"TEXT":6,"TEXT_PIECE":7,"TEXT_DROPPED":8});
export const KEPT = 1;
export const NOT_KEPT = 0;
export const CompareWord = Object.freeze({"IDENTICAL":0,"COMPLETE":1,"REMOVED":2,"ADDED":3,"FIRST":4,"RUNS":5,"HEADER":6});
export const ENGINE_MODE = Object.freeze({"inline":0,"frame":1,"decode":2});
export const REDACT_CHOICE = Object.freeze({"users":1,"addresses":2,"macs":4,"serials":8,"identity":16});
export const CLOCK_WORDS = 22;
export const BINARY_HEAD = 65536;
export const FACT_KEYS = Object.freeze(["version","board-name","model","serial-number","architecture-name","uptime","cpu","cpu-count","cpu-load","free-memory","total-memory","free-hdd-space","total-hdd-space","current-firmware","software-id","system-id","identity"]);
export const SEVERITIES = Object.freeze(["critical","error","warning","info","debug","other"]);
export const CHANGE_KINDS = Object.freeze(["added","removed","changed"]);
export const COLUMN_KINDS = Object.freeze(["index","flags","verb","target","comment","note","field"]);
export const DiffRun = Object.freeze({"SAME":0,"REMOVED":1,"ADDED":2});

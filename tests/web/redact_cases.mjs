// The support file that the tests of redacted copies open, made with the
// project's make-rif from the texts below, with a section that fails to
// decode and a binary one from the case files after them; and what of it
// a copy must not hold.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';

const root = new URL('../../', import.meta.url).pathname;
const makeRif = process.env.RIFCAT_MAKE_RIF || `${root}build/make-rif`;
const cases = process.env.RIFCAT_CASES || `${root}build/web-cases`;

// Each section's name and text, in file order.
export const sections = [
  ['export', '# jan/02/2025 10:00:00 by RouterOS 7.16.2\n# software id = AB12-CD34\n#\n' +
    '# model = RB5009UG+S+\n# serial number = HCQ0812ABCD\n' +
    '/interface ethernet\nset [ find default-name=ether1 ] mac-address=48:A9:8A:12:34:56\n' +
    '/ip address\nadd address=93.184.216.34/24 interface=ether1\nadd address=10.0.0.1/24 interface=bridge\n' +
    '/ppp secret\nadd name=bob password=hunter2 service=pppoe\n' +
    '/user\nadd group=full name=alice password=swordfish\n' +
    '/system identity\nset name=core-router-7\n'],
  ['system routerboard print', '       routerboard: yes\n             model: RB5009UG+S+\n' +
    '     serial-number: HCQ0812ABCD\n'],
  ['log print', 'jan/02 10:00:01 system,info,account user alice logged in from 8.8.4.4 via ssh\n' +
    'jan/02 10:00:05 system,error,critical login failure for user bob from 1.2.3.4 via ssh\n'],
  ['system resource print', '                   uptime: 3d4h12m51s\n                  version: 7.16.2 (stable)\n'],
];
// The case files put after them: a section that fails ("checksum") and a
// binary one ("binary").
const after = ['bad-checksum.rif', 'binary.rif'];

// What the copy replaces, by the choice that replaces it (secrets always).
export const values = {
  secrets: ['hunter2', 'swordfish'],
  users: ['alice', 'bob'],
  addresses: ['93.184.216.34', '8.8.4.4', '1.2.3.4'],
  macs: ['48:A9:8A:12:34:56'],
  serials: ['HCQ0812ABCD', 'AB12-CD34'],
  identity: ['core-router-7'],
};
// What stays whatever is chosen.
export const kept = ['10.0.0.1/24', 'RB5009UG+S+', '7.16.2', '48:A9:8A:'];

// Writes the file into `dir` as `name`; gives its path.
export function writeRedactCase(dir, name = 'secrets.rif') {
  const texts = mkdtempSync(`${tmpdir()}/rifcat-redact-texts-`);
  try {
    const args = [`${dir}/${name}`];
    sections.forEach(([section, text], k) => {
      writeFileSync(`${texts}/${k}.txt`, text);
      args.push(section, `${texts}/${k}.txt`);
    });
    const r = spawnSync(makeRif, args, {stdio: ['ignore', 'ignore', 'inherit']});
    if (r.status !== 0) throw new Error(`${makeRif} exited ${r.status}`);
  } finally {
    rmSync(texts, {recursive: true, force: true});
  }
  const made = readFileSync(`${dir}/${name}`);
  writeFileSync(`${dir}/${name}`, Buffer.concat([made, ...after.map((f) => readFileSync(`${cases}/${f}`))]));
  return `${dir}/${name}`;
}

// The sections of a copy, its `bytes` decoded by the native `binary` (a
// file written in `folder`): each one's name and content.
export function sectionsOfCopy(binary, folder, bytes) {
  const path = `${folder}/copy-${process.pid}.rif`;
  writeFileSync(path, bytes);
  const r = spawnSync(binary, [path], {maxBuffer: 1 << 26});
  if (r.status !== 0 || /Error decoding RIF section/.test(r.stdout.toString())) {
    throw new Error(`the copy does not decode: ${r.stderr}`);
  }
  return r.stdout.toString().split(/^== SECTION /m).slice(1).map((s) => {
    const nl = s.indexOf('\n');
    return {name: s.slice(0, nl), content: s.slice(nl + 1, -2)};
  });
}

// The viewer in WebKit, the engine of Safari, through WebKitWebDriver: the
// demo and every encoder-made case, opened through the file input, must give
// the native binary's output. Here the page itself must read the file and
// hand the worker its bytes, since a WebKit worker cannot read a File.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {caseFiles, checkSectionsAgree, launchWebKit, nativeReport, sha256,
  WebKitViewer} from './harness.mjs';

describe('webkit', {timeout: 600000}, () => {
  let webkit;
  let viewer;
  before(async () => {
    webkit = await launchWebKit();
    viewer = await WebKitViewer.open(webkit.driver);
  });
  after(async () => {
    await webkit?.quit();
  });

  test('report() is the native output, byte for byte, and sections() agrees', async () => {
    for (const file of caseFiles()) {
      await viewer.openFile(file);
      const want = nativeReport(file);
      const got = await viewer.reportDigest();
      assert.equal(got.error, undefined, file);
      assert.equal(got.length, want.length, file);
      if (got.base64 !== null) {
        assert.deepEqual(Buffer.from(got.base64, 'base64'), want, file);
      }
      assert.equal(got.sha256, sha256(want), file);
      checkSectionsAgree(await viewer.sections(), want, assert, file);
    }
  });

  test('no CSP violation happened', async () => {
    assert.deepEqual(await viewer.allProblems(), []);
  });
});

'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { describe, it } = require('node:test');

const { startSimulator } = require('./helpers');

const SERVER = path.join(__dirname, '..', 'server.js');

describe('the simulator process', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    it(`ends with code 0 on ${signal}, also with an event stream open`, async () => {
      const sim = await startSimulator();
      const stream = await fetch(`${sim.base}/events`);
      assert.equal(stream.status, 200);
      assert.deepEqual(await sim.stop(signal), { code: 0, signal: null });
    });
  }

  const refusedOptions = [
    ['no port', []],
    ['a port that is no number', ['--port', 'abc']],
    ['a host other than loopback', ['--port', '0', '--host', '0.0.0.0']],
    ['an own number that is not digits', ['--port', '0', '--own-number', '+55 11']],
    ['a key file that does not exist', ['--port', '0', '--key', '/nonexistent/key.pem']],
    ['an unknown option', ['--port', '0', '--verbose']],
  ];
  for (const [name, args] of refusedOptions) {
    it(`refuses ${name} with code 2 and the usage`, () => {
      const run = spawnSync(process.execPath, [SERVER, ...args], {
        encoding: 'utf8',
        timeout: 10000,
      });
      assert.equal(run.status, 2);
      assert.match(run.stderr, /usage: node server\.js --port PORT/);
    });
  }

  it('reports its own number as given', async () => {
    const sim = await startSimulator(['--own-number', '5531988887777']);
    assert.equal((await sim.get('/api/state')).json.me, '5531988887777@c.us');
    await sim.stop();
  });
});

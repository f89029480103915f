'use strict';

// Start-up to the first reply: the phone is paired and a customer has written before the
// program starts; the time runs from starting the process to the reply's delivery in the page.
// Each run starts the process afresh and ends it. Prints one JSON object with every run and
// their median.
//   node bench/firstreply.js --sim URL --runs N --cwd FOLDER -- COMMAND [ARGUMENTS…]

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { Simulator, openCustomers, sleep } = require('./load');

const REPLY_TIMEOUT_MS = 120000;

function parse(argv) {
  const split = argv.indexOf('--');
  if (split < 0) throw new Error('usage: firstreply.js --sim URL --runs N --cwd DIR -- COMMAND…');
  const settings = { sim: '', runs: 3, cwd: '.', log: '' };
  const own = argv.slice(0, split);
  for (let i = 0; i < own.length; i += 2) settings[own[i].replace(/^--/, '')] = own[i + 1];
  settings.runs = Number(settings.runs);
  settings.command = argv.slice(split + 1);
  return settings;
}

async function oneRun(simulator, settings) {
  await simulator.api('POST', '/api/reset');
  await simulator.api('POST', '/api/pair');
  const [customer] = await openCustomers(simulator, 1);
  const reply = new Promise((resolve) => {
    customer.waiting = resolve;
  });
  await simulator.api('POST', '/api/incoming', {
    from: customer.number,
    pushname: customer.pushname,
    body: 'oi',
  });
  const output = settings.log ? fs.openSync(settings.log, 'a') : 'ignore';
  const started = Date.now();
  const child = spawn(settings.command[0], settings.command.slice(1), {
    cwd: settings.cwd,
    stdio: ['ignore', output, output],
  });
  const answer = await Promise.race([reply, sleep(REPLY_TIMEOUT_MS).then(() => null)]);
  const elapsed = answer ? answer.at - started : null;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(15000).then(() => child.kill('SIGKILL'))]);
  customer.close();
  if (elapsed === null) throw new Error(`no reply within ${REPLY_TIMEOUT_MS} ms`);
  return elapsed;
}

async function main() {
  const settings = parse(process.argv.slice(2));
  const simulator = new Simulator(settings.sim);
  const runs = [];
  for (let i = 0; i < settings.runs; i++) runs.push(await oneRun(simulator, settings));
  const sorted = [...runs].sort((a, b) => a - b);
  console.log(JSON.stringify({ runs, median_ms: sorted[Math.floor(sorted.length / 2)] }));
  // The time-outs of the races are still pending.
  process.exit(0);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(2);
});

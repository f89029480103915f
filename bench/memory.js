'use strict';

// Memory over a long run: the real program serves customers without pause, and the resident
// memory of the program and of its browser processes is read after the first interactions (a
// baseline), after --first and after --last interactions. Before each reading the customers stop and the
// program rests for a while, so that no work in flight is counted. Prints one JSON object.
//   node bench/memory.js --sim URL --log PONTUARO_LOG --pid PROGRAM_PID
//                        [--customers 50] [--first 25000] [--last 50000]

const fs = require('node:fs');

const {
  Simulator,
  openCustomers,
  pairAndWaitOnline,
  answeredExactlyOnce,
  options,
  sleep,
} = require('./load');

const REPLY_TIMEOUT_MS = 120000;
const REST_MS = 10000;
const WARM_UP_INTERACTIONS = 200;

/** The parent of every process, from /proc. */
function parents() {
  const result = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold blanks and parentheses; the fields after it do not.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      result.set(Number(entry), Number(fields[1]));
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  return result;
}

/** The program and every process it started, directly or through others. */
function processTree(root) {
  const parentOf = parents();
  const tree = [root];
  for (let added = true; added; ) {
    added = false;
    for (const [pid, parent] of parentOf) {
      if (tree.includes(parent) && !tree.includes(pid)) {
        tree.push(pid);
        added = true;
      }
    }
  }
  return tree;
}

/** Rss and Pss of one process in kB, from smaps_rollup. */
function residentKb(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
  return { rss: field('Rss'), pss: field('Pss') };
}

function commandOf(pid) {
  return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].split('/').pop();
}

/** The program's own memory and its browser processes' together. */
function measure(programPid) {
  const program = residentKb(programPid);
  const browser = { rss: 0, pss: 0, processes: 0 };
  for (const pid of processTree(programPid).slice(1)) {
    try {
      const memory = residentKb(pid);
      browser.rss += memory.rss;
      browser.pss += memory.pss;
      browser.processes += 1;
    } catch (error) {
      // A helper that ended meanwhile holds nothing.
    }
  }
  return {
    program,
    browser,
    total: { rss: program.rss + browser.rss, pss: program.pss + browser.pss },
    commands: processTree(programPid).map(commandOf),
  };
}

async function main() {
  const settings = options(process.argv.slice(2), {
    sim: '',
    log: '',
    pid: 0,
    customers: 50,
    first: 25000,
    last: 50000,
  });
  const simulator = new Simulator(settings.sim);
  const customers = await openCustomers(simulator, settings.customers);
  await pairAndWaitOnline(simulator, settings.log, 120000);

  let answered = 0;
  const serveUntil = async (target) => {
    const drive = async (customer) => {
      while (answered < target) {
        answered += 1;
        await customer.writeAndWait(REPLY_TIMEOUT_MS);
      }
    };
    await Promise.all(customers.map(drive));
    await sleep(REST_MS);
    return { interactions: answered, at: new Date().toISOString(), ...measure(settings.pid) };
  };

  const baseline = await serveUntil(WARM_UP_INTERACTIONS);
  const first = await serveUntil(settings.first);
  const last = await serveUntil(settings.last);
  const check = await answeredExactlyOnce(customers, 5000);
  const growth = (what) => (last.total[what] - first.total[what]) / first.total[what];
  console.log(
    JSON.stringify({
      customers: settings.customers,
      baseline,
      first,
      last,
      growth_rss: growth('rss'),
      growth_pss: growth('pss'),
      answered_exactly_once: check.ok,
      wrong: check.wrong,
    })
  );
  process.exit(check.ok ? 0 : 1);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(2);
});

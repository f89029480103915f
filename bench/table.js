'use strict';

// Prints the table of bench/run.sh from the results folder: each figure beside its floor,
// their ratio and the goal. Google Benchmark results give the median of their repetitions.
//   node bench/table.js RESULTS_FOLDER

const fs = require('node:fs');
const path = require('node:path');

const folder = process.argv[2];
const read = (name) => JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
const exists = (name) => fs.existsSync(path.join(folder, name));

/** The median of a benchmark's repetitions (or its only run), by name. */
function benchmark(file, name) {
  const runs = read(file).benchmarks.filter((run) => run.run_name === name);
  const median = runs.find((run) => run.aggregate_name === 'median');
  const run = median || runs.find((candidate) => candidate.run_type === 'iteration');
  if (!run) throw new Error(`${name} is missing from ${file}`);
  return run;
}

const UNIT_SECONDS = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
const seconds = (run) => run.real_time * UNIT_SECONDS[run.time_unit];

function duration(value) {
  if (value >= 1) return `${value.toFixed(2)} s`;
  if (value >= 1e-3) return `${(value * 1e3).toFixed(2)} ms`;
  if (value >= 1e-6) return `${(value * 1e6).toFixed(2)} µs`;
  return `${(value * 1e9).toFixed(0)} ns`;
}

const rows = [];
const row = (what, figure, floor, ratio, goal, met) =>
  rows.push([what, figure, floor, ratio, goal, met === undefined ? '' : met ? 'yes' : 'NO']);
const times = (ratio) => `${ratio.toFixed(2)}×`;

// 1. Record reading.
for (const chats of [1, 20, 200]) {
  const run = benchmark('bench_records.json', `BM_ReadUnreadReport/${chats}/manual_time`);
  row(
    `1 read a report of ${chats} chat(s)`,
    duration(seconds(run)),
    `${duration(run.floor_s)} parse`,
    times(run.ratio),
    '≤ 3×',
    run.ratio <= 3
  );
}
const pause = benchmark('bench_records.json', 'BM_BuildWithPause/manual_time');
row(
  '1 pause per record (by design)',
  duration(seconds(pause) - pause.floor_s),
  `(build ${duration(seconds(pause))})`,
  '',
  'reported apart'
);

// 2. Conversation manager.
for (const [name, what] of [
  ['BM_MessageOfServedPartner', 'served partner writes'],
  ['BM_MessageOfWaitingPartner', 'waiting partner writes'],
  ['BM_Turnover', 'one ends, one admitted, one queued'],
]) {
  for (const count of [1000, 10000]) {
    const run = benchmark('bench_manager.json', `${name}/${count}/manual_time`);
    const floorWhat = name === 'BM_MessageOfWaitingPartner' ? 'served @10' : '@10';
    row(
      `2 ${what} @${count}`,
      duration(seconds(run) / run.batch),
      `${duration(run.floor_s / run.batch)} ${floorWhat}`,
      times(run.ratio),
      count === 10000 ? '≤ 2×' : '',
      count === 10000 ? run.ratio <= 2 : undefined
    );
  }
}

// 3. Dialogue against the ERP.
const perSecond = (secondsEach) => `${(1 / secondsEach).toFixed(0)}/s`;
const greeting = benchmark('bench_dialogue.json', 'BM_KnownCustomerIsGreeted/manual_time');
const points = benchmark('bench_dialogue.json', 'BM_KnownCustomerAsksForPoints/manual_time');
const visitRatio =
  (seconds(greeting) + seconds(points)) / (greeting.floor_s + points.floor_s);
row(
  '3 points answer (identified customer)',
  perSecond(seconds(points)),
  `${perSecond(points.floor_s)} bare SQL`,
  times(points.ratio),
  '≤ 1.3×',
  points.ratio <= 1.3
);
row(
  '3 greeting (identification by phone)',
  perSecond(seconds(greeting)),
  `${perSecond(greeting.floor_s)} bare SQL`,
  times(greeting.ratio),
  '≤ 1.3×',
  greeting.ratio <= 1.3
);
row(
  '3 visit: greeting + points',
  perSecond((seconds(greeting) + seconds(points)) / 2),
  `${perSecond((greeting.floor_s + points.floor_s) / 2)} bare SQL`,
  times(visitRatio),
  '≤ 1.3×',
  visitRatio <= 1.3
);
const dataModule = benchmark('bench_dialogue.json', 'BM_DataModuleReadsPoints/manual_time');
row(
  '3 (data module alone: consultaPontos)',
  duration(seconds(dataModule)),
  `${duration(dataModule.floor_s)} bare SQL`,
  times(dataModule.ratio),
  'breakdown'
);
const prepared = benchmark('bench_dialogue.json', 'BM_PointsQueryPreparedForEveryCall/manual_time');
row(
  '3 (points query prepared per call)',
  duration(seconds(prepared)),
  `${duration(prepared.floor_s)} prepared once`,
  times(prepared.ratio),
  'what-if'
);
const indexed = benchmark(
  'bench_dialogue.json',
  'BM_KnownCustomerIsGreetedWithPhoneIndexes/manual_time'
);
row(
  '3 (greeting if fone1/fone2 had indexes)',
  perSecond(seconds(indexed)),
  `${perSecond(indexed.floor_s)} bare SQL`,
  times(indexed.ratio),
  'what-if'
);

// Identification as the ERP grows, with the index of phones.
const scale = benchmark('bench_dialogue.json', 'BM_IdentificationAtScale/manual_time');
const large = scale.customers;
row(
  `3 identification @${large}`,
  duration(seconds(scale)),
  `${duration(scale.floor_s)} @1000`,
  times(scale.ratio),
  '≤ 2×',
  scale.ratio <= 2
);
const besideIndexed = benchmark(
  'bench_dialogue.json',
  'BM_IdentificationBesideIndexedStatement/manual_time'
);
row(
  `3 identification @${large}, beside indexes`,
  duration(seconds(besideIndexed)),
  `${duration(besideIndexed.floor_s)} indexed stmt`,
  times(besideIndexed.ratio),
  '≤ 1.5×',
  besideIndexed.ratio <= 1.5
);
row(
  `3 index of phones @${large} (RSS)`,
  `${scale.index_mb.toFixed(1)} MB`,
  scale.index_load_s === undefined ? '' : `(read in ${scale.index_load_s.toFixed(1)} s)`,
  '',
  '≤ 100 MB',
  scale.index_mb <= 100
);
const burst = benchmark('bench_dialogue.json', 'BM_BurstOfNewcomersAndCustomers/manual_time');
row(
  `3 window stall, burst of 50 + 50 @${large}`,
  duration(seconds(burst)),
  `(longest one ${burst.longest_interaction_ms.toFixed(2)} ms)`,
  '',
  '≤ 50 ms',
  seconds(burst) <= 0.05
);

// The staff's money operations and the shop's balance.
const confirmation = benchmark(
  'bench_dialogue.json',
  'BM_StaffConfirmationBesidePointsAnswer/iterations:500/manual_time'
);
row(
  '3 staff confirmation (ledger, answer, receipt)',
  duration(seconds(confirmation)),
  `${duration(confirmation.floor_s)} points answer`,
  times(confirmation.ratio),
  'reported'
);
const phoneStep = benchmark(
  'bench_dialogue.json',
  'BM_StaffPhoneStepAtScale/iterations:20/manual_time'
);
row(
  `3 staff's phone step @${large}`,
  duration(seconds(phoneStep)),
  `${duration(phoneStep.floor_s)} identification`,
  times(phoneStep.ratio),
  'reported'
);
const balanceStall = benchmark(
  'bench_dialogue.json',
  'BM_WindowStallWhileShopBalanceIsRead/iterations:5/manual_time'
);
row(
  `3 window stall, shop balance read @${large} credit rows`,
  duration(seconds(balanceStall)),
  `(read in ${duration(balanceStall.reading_s)}; idle ${duration(balanceStall.idle_stall_s)})`,
  '',
  '≤ 25 ms',
  seconds(balanceStall) <= 0.025
);

// 4. End-to-end reply latency, beside the page that answers by itself.
for (const interval of [3, 1]) {
  const name = `latency-${interval}.json`;
  if (!exists(name)) continue;
  const run = read(name);
  const ms = interval * 1000;
  const echo = exists(`echo-${interval}.json`) ? read(`echo-${interval}.json`) : null;
  const beside = (key) => (echo ? `${echo[key]} ms page alone` : '');
  const ratioTo = (key) => (echo ? times(run[key] / echo[key]) : '');
  row(
    `4 p50 reply, monitor ${interval} s`,
    `${run.p50_ms} ms`,
    beside('p50_ms'),
    ratioTo('p50_ms'),
    '≤ 250 ms',
    run.p50_ms <= 250
  );
  row(
    `4 p95 reply, monitor ${interval} s`,
    `${run.p95_ms} ms`,
    beside('p95_ms'),
    ratioTo('p95_ms'),
    '≤ 600 ms',
    run.p95_ms <= 600
  );
  row(
    `4 max reply, monitor ${interval} s`,
    `${run.max_ms} ms`,
    beside('max_ms'),
    ratioTo('max_ms'),
    ''
  );
  row(
    `4 every message answered once, ${interval} s`,
    `${run.messages} messages`,
    '',
    '',
    'all',
    run.answered_exactly_once
  );
}

for (const interval of [3, 1]) {
  const name = `latency-${interval}-indexed.json`;
  if (!exists(name)) continue;
  const run = read(name);
  const echo = exists(`echo-${interval}.json`) ? read(`echo-${interval}.json`) : null;
  row(
    `4 (with indexes on fone1/fone2) ${interval} s`,
    `p50 ${run.p50_ms} / p95 ${run.p95_ms} ms`,
    echo ? `${echo.p50_ms} / ${echo.p95_ms} ms page alone` : '',
    '',
    'what-if',
    run.answered_exactly_once ? undefined : false
  );
}

if (exists('first-reply.json') && exists('first-reply-echo.json')) {
  const program = read('first-reply.json');
  const page = read('first-reply-echo.json');
  const ratio = program.median_ms / page.median_ms;
  row(
    '4 start, already paired, to first reply',
    `${program.median_ms} ms`,
    `${page.median_ms} ms bare page`,
    times(ratio),
    '≤ 2×',
    ratio <= 2
  );
}

if (exists('two-1.json') && exists('two-2.json') && exists('latency-3.json')) {
  const one = read('latency-3.json');
  const two = [read('two-1.json'), read('two-2.json')];
  const p95 = Math.max(...two.map((run) => run.p95_ms));
  row(
    '4 two programs on one ERP, p95 (3 s)',
    `${p95} ms`,
    `${one.p95_ms} ms one program`,
    times(p95 / one.p95_ms),
    '≤ 1.3×',
    p95 / one.p95_ms <= 1.3
  );
  row(
    '4 every message answered once, two programs',
    `${two[0].messages} + ${two[1].messages} messages`,
    '',
    '',
    'all',
    two.every((run) => run.answered_exactly_once)
  );
}

// 5. Memory over a long run.
if (exists('memory.json')) {
  const run = read('memory.json');
  const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
  for (const [what, key] of [
    ['RSS', 'rss'],
    ['PSS', 'pss'],
  ]) {
    const growth = run[`growth_${key}`];
    row(
      `5 ${what} program + browser @${run.last.interactions}`,
      mb(run.last.total[key]),
      `${mb(run.first.total[key])} @${run.first.interactions}`,
      `${(growth * 100).toFixed(1)} %`,
      '≤ 2 %',
      growth <= 0.02
    );
  }
  row(
    '5   of it the program itself (RSS)',
    mb(run.last.program.rss),
    mb(run.first.program.rss),
    `${(((run.last.program.rss - run.first.program.rss) / run.first.program.rss) * 100).toFixed(1)} %`,
    ''
  );
  row(
    `5   browser processes (RSS, ${run.last.browser.processes})`,
    mb(run.last.browser.rss),
    mb(run.first.browser.rss),
    `${(((run.last.browser.rss - run.first.browser.rss) / run.first.browser.rss) * 100).toFixed(1)} %`,
    ''
  );
  row(
    '5 every message answered once',
    `${run.last.interactions} messages`,
    '',
    '',
    'all',
    run.answered_exactly_once
  );
}

// 6. A chain of shops on a Galera cluster, beside one program on one server.
if (exists('bench_dialogue_galera.json')) {
  const onNode = (name) => benchmark('bench_dialogue_galera.json', `${name}/manual_time`);
  const onServer = (name) => benchmark('bench_dialogue.json', `${name}/manual_time`);
  for (const [name, what] of [
    ['BM_KnownCustomerIsGreeted', 'greeting (identification by phone)'],
    ['BM_KnownCustomerAsksForPoints', 'points answer'],
    ['BM_NewcomerIsRegistered', 'registration through the line claim'],
  ]) {
    const node = seconds(onNode(name));
    const server = seconds(onServer(name));
    // Identification is the goal; the others are shown beside it.
    const goal = name === 'BM_KnownCustomerIsGreeted' ? '≤ 1.3×' : '';
    row(
      `6 ${what}, cluster node`,
      perSecond(node),
      `${perSecond(server)} one server`,
      times(node / server),
      goal,
      goal ? node / server <= 1.3 : undefined
    );
  }
}
const chain = [1, 2, 3].map((shop) => `chain-${shop}.json`);
if (chain.every(exists) && exists('latency-3.json')) {
  const one = read('latency-3.json');
  const runs = chain.map(read);
  for (const key of ['p50_ms', 'p95_ms']) {
    const worst = Math.max(...runs.map((run) => run[key]));
    row(
      `6 ${key.slice(0, 3)} reply, 3 programs on 3 nodes (3 s)`,
      `${worst} ms`,
      `${one[key]} ms one program, one server`,
      times(worst / one[key]),
      '≤ 1.3×',
      worst / one[key] <= 1.3
    );
  }
  row(
    '6 every message answered once, 3 programs',
    runs.map((run) => run.messages).join(' + ') + ' messages',
    '',
    '',
    'all',
    runs.every((run) => run.answered_exactly_once)
  );
}

const header = ['benchmark', 'figure', 'floor', 'ratio', 'goal', 'met'];
const widths = header.map((title, i) => Math.max(title.length, ...rows.map((r) => r[i].length)));
const line = (cells) => cells.map((cell, i) => cell.padEnd(widths[i])).join('  ').trimEnd();
console.log(line(header));
console.log(line(widths.map((width) => '-'.repeat(width))));
rows.forEach((r) => console.log(line(r)));
if (exists('machine.txt')) console.log(`\n${fs.readFileSync(path.join(folder, 'machine.txt'), 'utf8').trim()}`);

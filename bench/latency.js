'use strict';

// End-to-end reply latency: the real program, the simulator and MariaDB. Customers write at
// random moments, each its next message only after the reply to the one before; every reply is
// timed from the POST /api/incoming of its message to its delivery in the page. Prints one JSON
// object with p50, p95 and max, the monitor interval it ran with and whether every message was
// answered exactly once.
//   node bench/latency.js --sim URL --log PONTUARO_LOG --interval SECONDS
//                         [--customers 50] [--messages 200] [--first 1]

const {
  Simulator,
  openCustomers,
  pairAndWaitOnline,
  answeredExactlyOnce,
  percentile,
  options,
  sleep,
} = require('./load');

const REPLY_TIMEOUT_MS = 120000;

async function main() {
  const settings = options(process.argv.slice(2), {
    sim: '',
    log: '',
    interval: 3,
    customers: 50,
    messages: 200,
    first: 1,
  });
  const simulator = new Simulator(settings.sim);
  const intervalMs = settings.interval * 1000;
  const customers = await openCustomers(simulator, settings.customers, settings.first);
  await pairAndWaitOnline(simulator, settings.log, 120000);

  // The first exchange places the page script and warms the program up; it is not counted.
  const warmUp = customers[0];
  await warmUp.writeAndWait(REPLY_TIMEOUT_MS);

  // Random moments: a start within two intervals and a pause of up to two intervals between a
  // reply and the next message, so that messages fall anywhere in the monitor's cycle.
  const latencies = [];
  const untilSeen = [];
  const afterSeen = [];
  let remaining = settings.messages;
  const drive = async (customer) => {
    await sleep(Math.random() * 2 * intervalMs);
    while (remaining > 0) {
      remaining -= 1;
      const delay = await customer.writeAndWait(REPLY_TIMEOUT_MS);
      latencies.push(delay.total);
      untilSeen.push(delay.untilSeen);
      afterSeen.push(delay.total - delay.untilSeen);
      await sleep(Math.random() * 2 * intervalMs);
    }
  };
  await Promise.all(customers.map(drive));
  const check = await answeredExactlyOnce(customers, 2 * intervalMs + 2000);

  const summary = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return {
      p50_ms: percentile(sorted, 0.5),
      p95_ms: percentile(sorted, 0.95),
      max_ms: sorted[sorted.length - 1],
    };
  };
  console.log(
    JSON.stringify({
      interval_s: settings.interval,
      customers: settings.customers,
      messages: latencies.length,
      ...summary(latencies),
      until_seen: summary(untilSeen),
      after_seen: summary(afterSeen),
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

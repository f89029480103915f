'use strict';

// Customers of the chat service simulator for the end-to-end benchmarks. Each customer writes
// to the shop, waits for the bot's reply and writes again later, so that every message is one
// the bot serves (it handles only the first unread message of a chat per report). A reply is
// timed from the moment the customer's message was posted to the moment the page delivered the
// reply (the simulator's delivery time); the customers' phones follow the conversation through
// the simulator's phone event streams, so nothing polls.

const fs = require('node:fs');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The simulator's control API. */
class Simulator {
  constructor(url) {
    this.url = url.replace(/\/$/, '');
  }

  async api(method, path, body) {
    const response = await fetch(this.url + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return JSON.parse(text);
  }
}

/**
 * One customer's phone event stream (GET /phone/events): calls `onEvent(type, data)` for every
 * server-sent event.
 */
async function openPhoneStream(simulator, number, onEvent) {
  const controller = new AbortController();
  const response = await fetch(`${simulator.url}/phone/events?number=${number}`, {
    signal: controller.signal,
  });
  if (!response.ok) throw new Error(`phone stream of ${number}: ${response.status}`);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  (async function readEvents() {
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (error) {
        return; // closed
      }
      if (chunk.done) return;
      buffered += decoder.decode(chunk.value, { stream: true });
      let end;
      while ((end = buffered.indexOf('\n\n')) >= 0) {
        const block = buffered.slice(0, end);
        buffered = buffered.slice(end + 2);
        const type = /^event: (.*)$/m.exec(block);
        const data = /^data: (.*)$/m.exec(block);
        if (type && data) onEvent(type[1], JSON.parse(data[1]));
      }
    }
  })();
  return () => controller.abort();
}

/**
 * A customer of the demo ERP: the n-th customer of erp/generate-customers.sh, whose phone
 * 91000-0001 (area 11) is 5511910000001. What it writes goes round the menu: the greeting
 * first, then the points, how it works and the referral.
 */
class Customer {
  constructor(simulator, n) {
    this.simulator = simulator;
    this.number = String(5511910000000 + n);
    this.pushname = `Cliente ${n}`;
    this.texts = ['oi', '1', '2', '3'];
    this.sent = 0;
    this.replies = [];
    this.waiting = null;
    this.seenAt = null;
    this.sentT = Infinity;
  }

  async open() {
    this.close = await openPhoneStream(this.simulator, this.number, (type, data) => {
      if (type === 'message' && data.fromShop) this.replied(data);
      // Only the mark that covers the message waited for: the bot marks a chat seen twice.
      if (type === 'seen' && this.waiting && this.seenAt === null && data.seenT >= this.sentT)
        this.seenAt = Date.now();
    });
  }

  replied(message) {
    this.replies.push(message);
    if (this.waiting) {
      const resolve = this.waiting;
      this.waiting = null;
      resolve(message);
    }
  }

  /**
   * Writes the next text and waits for the reply: the reply's delay in milliseconds, and the
   * part of it until the bot marked the chat seen (its first step with the message).
   */
  async writeAndWait(timeoutMs) {
    const text = this.texts[this.sent % this.texts.length];
    const reply = new Promise((resolve) => {
      this.waiting = resolve;
    });
    this.seenAt = null;
    this.sentT = Infinity;
    const posted = Date.now();
    const message = await this.simulator.api('POST', '/api/incoming', {
      from: this.number,
      pushname: this.pushname,
      body: text,
    });
    this.sentT = message.t;
    this.sent += 1;
    const timeout = sleep(timeoutMs).then(() => null);
    const answer = await Promise.race([reply, timeout]);
    if (!answer) throw new Error(`no reply to ${this.number} within ${timeoutMs} ms`);
    return { total: answer.at - posted, untilSeen: (this.seenAt || answer.at) - posted };
  }
}

/** Customers first … first + count - 1, their phone streams open. */
async function openCustomers(simulator, count, first = 1) {
  const customers = [];
  for (let n = first; n < first + count; n++) customers.push(new Customer(simulator, n));
  await Promise.all(customers.map((customer) => customer.open()));
  return customers;
}

/** Pairs the simulated phone and waits until the program says it is online. */
async function pairAndWaitOnline(simulator, programLog, timeoutMs) {
  await simulator.api('POST', '/api/pair');
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (fs.existsSync(programLog) && fs.readFileSync(programLog, 'utf8').includes('Status: ONLINE'))
      return;
    await sleep(100);
  }
  throw new Error('the program did not come online');
}

/**
 * Every served message answered exactly once: each customer got as many replies as it sent,
 * after a quiet period in which nothing more may arrive.
 */
async function answeredExactlyOnce(customers, quietMs) {
  await sleep(quietMs);
  const wrong = customers.filter((customer) => customer.replies.length !== customer.sent);
  return {
    ok: wrong.length === 0,
    wrong: wrong.map((c) => ({ number: c.number, sent: c.sent, replies: c.replies.length })),
  };
}

/** The value at fraction q of the sorted values (nearest rank). */
function percentile(sorted, q) {
  if (sorted.length === 0) return null;
  const rank = Math.min(sorted.length, Math.max(1, Math.ceil(q * sorted.length)));
  return sorted[rank - 1];
}

/** Command-line options --name value into an object. */
function options(argv, defaults) {
  const result = { ...defaults };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in defaults) || i + 1 >= argv.length) throw new Error(`unknown option ${argv[i]}`);
    result[name] = typeof defaults[name] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return result;
}

module.exports = {
  Simulator,
  openCustomers,
  pairAndWaitOnline,
  answeredExactlyOnce,
  percentile,
  options,
  sleep,
};

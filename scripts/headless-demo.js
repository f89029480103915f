// Plays a short customer conversation against the chat service simulator while Pontuaro runs
// headless, and prints the transcript: what each customer wrote and what the bot answered.
//   node scripts/headless-demo.js SIM_URL PONTUARO_LOG
'use strict';

const fs = require('node:fs');

const [simUrl, logFile] = process.argv.slice(2);
if (!simUrl || !logFile) {
  console.error('usage: node scripts/headless-demo.js SIM_URL PONTUARO_LOG');
  process.exit(2);
}

const conversations = [
  { from: '5511987654321', pushname: 'Maria', texts: ['oi', '1', '2'] },
  { from: '5511955554444', pushname: 'Carla', texts: ['olá', 'Carla Dias', '1'] },
];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function api(method, path, body) {
  const response = await fetch(simUrl + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

async function waitFor(what, condition, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const programLog = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');

// The replies to one message: everything delivered to the chat until it stays quiet.
async function repliesAfter(chatId, count) {
  let replies = [];
  await waitFor('a reply', async () => {
    replies = (await api('GET', '/api/outbox')).slice(count).filter((entry) => entry.to === chatId);
    return replies.length > 0;
  }, 60000);
  for (let quiet = 0; quiet < 8; ) {
    await sleep(250);
    const now = (await api('GET', '/api/outbox')).slice(count).filter((entry) => entry.to === chatId);
    quiet = now.length === replies.length ? quiet + 1 : 0;
    replies = now;
  }
  return replies;
}

function printReply(body) {
  const lines = body.split('\n');
  console.log(`  bot     > ${lines[0]}`);
  for (const line of lines.slice(1)) console.log(`            ${line}`);
}

async function main() {
  await api('POST', '/api/pair');
  await waitFor('the status ONLINE', () => programLog().includes('Status: ONLINE'), 90000);
  console.log('Pontuaro is ONLINE (paired with the simulated phone).\n');

  for (const customer of conversations) {
    const chatId = `${customer.from}@c.us`;
    console.log(`--- ${customer.pushname} (${customer.from}) ---`);
    for (const text of customer.texts) {
      const count = (await api('GET', '/api/outbox')).length;
      await api('POST', '/api/incoming', { from: customer.from, pushname: customer.pushname, body: text });
      console.log(`  cliente > ${text}`);
      for (const reply of await repliesAfter(chatId, count)) printReply(reply.body);
    }
    console.log('');
  }
}

main().catch((error) => {
  console.error(`headless demo failed: ${error.message}`);
  process.exit(1);
});

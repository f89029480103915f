'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { describe, it, beforeEach, afterEach } = require('node:test');

const { startSimulator, openEvents, incoming } = require('./helpers');

const ANA = '5511987654321';
const BRUNO = '5521912345678';
const HIDDEN = '123456789012345@lid';

let sim;

beforeEach(async () => {
  sim = await startSimulator();
});

afterEach(async () => {
  await sim.stop();
});

/** What a refused request must leave untouched. */
async function observable() {
  const [state, outbox, seen] = await Promise.all([
    sim.get('/api/state'),
    sim.get('/api/outbox'),
    sim.get('/api/seen'),
  ]);
  const { token, ...rest } = state.json;
  return { state: rest, outbox: outbox.json, seen: seen.json };
}

describe('pairing', () => {
  it('pairs once, ends the session from the phone once, and refuses the repeats', async () => {
    const before = (await sim.get('/api/state')).json;
    assert.equal(before.paired, false);
    assert.match(before.token, /^2@/);
    assert.equal(before.me, '5511999990000@c.us');

    assert.deepEqual((await sim.post('/api/pair')).json, { paired: true });
    assert.equal((await sim.get('/api/state')).json.token, null, 'no code is shown while paired');
    assert.equal((await sim.post('/api/pair')).status, 409);

    assert.deepEqual((await sim.post('/api/unpair')).json, { paired: false });
    const after = (await sim.get('/api/state')).json;
    assert.equal(after.paired, false);
    assert.notEqual(after.token, before.token, 'a new session shows a new code');
    assert.equal((await sim.post('/api/unpair')).status, 409);
  });

  it('pairs with the code shown now and refuses a code that is no longer shown', async () => {
    assert.equal((await sim.post('/api/pair', { token: 'an old code' })).status, 409);
    assert.equal((await sim.get('/api/state')).json.paired, false);
    assert.equal((await sim.post('/api/pair', { token: 42 })).status, 400);

    const { token } = (await sim.get('/api/state')).json;
    assert.equal((await sim.post('/api/pair', { token })).status, 200);
  });

  it('shows a new code every --token-seconds while unpaired, and none while paired', async () => {
    await sim.stop();
    sim = await startSimulator(['--token-seconds', '0.2']);
    const events = await openEvents(`${sim.base}/events`);
    const first = await events.next();
    assert.equal(first.type, 'snapshot');
    const rotated = await events.next();
    assert.equal(rotated.type, 'token');
    assert.notEqual(rotated.data.token, first.data.token);
    assert.equal(rotated.data.qr.rows.length, rotated.data.qr.size);
    events.close();
  });
});

describe('incoming messages', () => {
  it('answers id and t, with t strictly increasing even within one second', async () => {
    const answers = [];
    for (let i = 0; i < 20; i++) {
      answers.push(
        (await sim.post('/api/incoming', incoming(i % 2 ? ANA : BRUNO, `msg ${i}`))).json
      );
    }
    for (let i = 1; i < answers.length; i++) assert.ok(answers[i].t > answers[i - 1].t);
    assert.equal(new Set(answers.map((a) => a.id)).size, answers.length);
    assert.match(answers[0].id, new RegExp(`^false_${BRUNO}@c\\.us_[0-9A-F]+$`));

    const state = (await sim.get('/api/state')).json;
    assert.deepEqual(
      state.chats.map((c) => [c.id, c.messages, c.unreadCount, c.name]),
      [
        [`${BRUNO}@c.us`, 10, 10, 'Ana'],
        [`${ANA}@c.us`, 10, 10, 'Ana'],
      ]
    );
  });

  const badRequests = [
    ['not JSON', '{"from":', 400],
    ['a JSON array', [], 400],
    ['no from', { body: 'oi' }, 400],
    ['from with a plus sign', incoming(`+${ANA}`, 'oi'), 400],
    ['from as a number', { from: 5511987654321, body: 'oi' }, 400],
    ['from too short', incoming('5511', 'oi'), 400],
    ["the shop's own number", incoming('5511999990000', 'oi'), 400],
    ['no body', { from: ANA }, 400],
    ['a blank body', incoming(ANA, ' \n '), 400],
    ['a body that is not text', { from: ANA, body: { text: 'oi' } }, 400],
    ['a pushname that is not text', { from: ANA, body: 'oi', pushname: 7 }, 400],
    ['a body of more than 1 MiB', incoming(ANA, 'x'.repeat(1100000)), 413],
    ['a malformed hidden identifier', incoming('1234@lid', 'oi'), 400],
    [
      'a phone for a number that is no hidden identifier',
      { ...incoming(ANA, 'oi'), phone: BRUNO },
      400,
    ],
    ['a malformed phone of a hidden identifier', { ...incoming(HIDDEN, 'oi'), phone: '+55' }, 400],
  ];
  for (const [name, body, status] of badRequests) {
    it(`refuses ${name} with ${status} and changes nothing`, async () => {
      await sim.post('/api/incoming', incoming(BRUNO, 'before'));
      const before = await observable();
      const answer = await sim.post('/api/incoming', body);
      assert.equal(answer.status, status);
      assert.equal(typeof answer.json.error, 'string');
      assert.deepEqual(await observable(), before);
    });
  }

  it('writes in a group chat when a group is named, and refuses a malformed group', async () => {
    const group = { ...incoming(ANA, 'oi, grupo'), group: '120363012345678901', groupName: 'VIP' };
    assert.equal((await sim.post('/api/incoming', group)).status, 200);
    assert.equal((await sim.post('/api/incoming', { ...group, group: 'abc' })).status, 400);
    const chats = (await sim.get('/api/state')).json.chats;
    assert.deepEqual(
      chats.map((chat) => [chat.id, chat.isGroup, chat.name, chat.messages]),
      [['120363012345678901@g.us', true, 'VIP', 1]]
    );
  });

  it('takes a hidden identifier with and without the number the web client knows', async () => {
    await sim.post('/api/pair');
    const events = await openEvents(`${sim.base}/events`);
    assert.equal((await events.next()).type, 'snapshot');
    const withPhone = { ...incoming(HIDDEN, 'oi'), phone: ANA };
    assert.equal((await sim.post('/api/incoming', withPhone)).status, 200);
    const message = await events.next();
    assert.equal(message.data.chat.id, HIDDEN);
    assert.deepEqual(message.data.chat.contact.phoneNumber, `${ANA}@c.us`);
    events.close();

    const other = '987654321098765@lid';
    assert.equal((await sim.post('/api/incoming', incoming(other, 'oi'))).status, 200);
    const page = await openEvents(`${sim.base}/events`);
    const { contacts } = (await page.next()).data;
    page.close();
    assert.equal(contacts.find((c) => c.id === other).phoneNumber, undefined);

    const phone = await openEvents(`${sim.base}/phone/events?number=${HIDDEN}`);
    assert.equal((await phone.next()).type, 'conversation');
    assert.equal((await sim.post('/page/send', { to: HIDDEN, body: 'Olá!' })).status, 200);
    assert.equal((await phone.next()).data.body, 'Olá!', "the hidden chat's phone shows it");
    phone.close();
    assert.deepEqual(
      (await sim.get(`/api/outbox?to=${HIDDEN}`)).json.map((entry) => [entry.to, entry.body]),
      [[HIDDEN, 'Olá!']]
    );
    const conversation = (await sim.get(`/api/conversation?number=${HIDDEN}`)).json;
    assert.deepEqual(
      conversation.messages.map((m) => [m.fromShop, m.body]),
      [
        [false, 'oi'],
        [true, 'Olá!'],
      ]
    );
  });

  it('keeps the line breaks and marks of the text as written', async () => {
    await sim.post('/api/pair');
    await sim.post('/api/incoming', incoming(ANA, 'linha 1\nlinha 2 *negrito* "aspas" \\ fim'));
    const conversation = (await sim.get(`/api/conversation?number=${ANA}`)).json;
    assert.equal(conversation.messages[0].body, 'linha 1\nlinha 2 *negrito* "aspas" \\ fim');
    assert.equal(conversation.messages[0].fromShop, false);
  });
});

describe('what the web client delivers', () => {
  it('keeps every delivered text in order, exactly as the page sent it', async () => {
    await sim.post('/api/pair');
    const texts = ['Olá, *Ana*!\nEscolha:\n1 - saldo', 'segunda', 'terceira'];
    for (const body of texts) {
      assert.equal((await sim.post('/page/send', { to: `${ANA}@c.us`, body })).status, 200);
    }
    await sim.post('/page/send', { to: `${BRUNO}@c.us`, body: 'para o Bruno' });

    const outbox = (await sim.get('/api/outbox')).json;
    assert.deepEqual(
      outbox.map((entry) => [entry.to, entry.body]),
      [...texts.map((body) => [`${ANA}@c.us`, body]), [`${BRUNO}@c.us`, 'para o Bruno']]
    );
    for (let i = 1; i < outbox.length; i++) assert.ok(outbox[i].at >= outbox[i - 1].at);
    assert.deepEqual(Object.keys(outbox[0]).sort(), ['at', 'body', 'to']);

    const forAna = (await sim.get(`/api/outbox?to=${ANA}`)).json;
    assert.equal(forAna.length, 3);
  });

  it('runs the calls of a batch in order, each answered as its own request would be', async () => {
    await sim.post('/api/pair');
    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    const answer = await sim.post('/page/batch', {
      requests: [
        { path: '/page/seen', body: { chatId: `${ANA}@c.us` } },
        { path: '/page/send', body: { to: `${ANA}@c.us`, body: 'primeira' } },
        { path: '/page/send', body: { to: ANA, body: 'recusada' } },
        { path: '/page/nada', body: {} },
        { path: '/page/send', body: { to: `${ANA}@c.us`, body: 'segunda' } },
      ],
    });
    assert.equal(answer.status, 200);
    assert.deepEqual(
      answer.json.results.map((result) => result.status),
      [200, 200, 400, 404, 200]
    );
    assert.equal(answer.json.results[1].answer.body, 'primeira');
    assert.match(answer.json.results[2].error, /chat identifier/);
    const outbox = (await sim.get('/api/outbox')).json;
    assert.deepEqual(
      outbox.map((entry) => entry.body),
      ['primeira', 'segunda']
    );
    assert.equal((await sim.get('/api/seen')).json.length, 1);
  });

  it('keeps a record of every message and of what each seen mark read up to', async () => {
    await sim.post('/api/pair');
    const first = (await sim.post('/api/incoming', incoming(ANA, 'oi'))).json;
    const second = (await sim.post('/api/incoming', incoming(ANA, '1'))).json;
    // A mark up to the first message leaves the second unread; one without t reads them all.
    await sim.post('/page/seen', { chatId: `${ANA}@c.us`, t: first.t });
    await sim.post('/page/send', { to: `${ANA}@c.us`, body: 'resposta' });
    await sim.post('/api/incoming', { from: HIDDEN, phone: BRUNO, body: 'escondido' });
    let record = (await sim.get('/api/record')).json;
    const ana = record.chats.find((chat) => chat.id === `${ANA}@c.us`);
    assert.deepEqual(
      ana.messages.map((m) => [m.fromMe, m.body]),
      [
        [false, 'oi'],
        [false, '1'],
        [true, 'resposta'],
      ]
    );
    assert.equal(ana.messages[1].t, second.t);
    assert.equal(ana.unreadCount, 1);
    assert.deepEqual(
      record.seen.map((mark) => [mark.chatId, mark.seenT]),
      [[`${ANA}@c.us`, first.t]]
    );
    assert.equal(record.chats.find((chat) => chat.id === HIDDEN).phone, `${BRUNO}@c.us`);
    assert.deepEqual(
      record.outbox.map((entry) => entry.body),
      ['resposta']
    );

    await sim.post('/page/seen', { chatId: `${ANA}@c.us` });
    record = (await sim.get('/api/record')).json;
    assert.equal(record.chats.find((chat) => chat.id === `${ANA}@c.us`).unreadCount, 0);
    assert.equal(record.seen[1].seenT, ana.messages[2].t, 'a mark reads up to the newest message');
    assert.deepEqual(
      Object.keys((await sim.get('/api/seen')).json[0]).sort(),
      ['at', 'chatId'],
      'the seen marks of the control API stay as they were'
    );

    await sim.post('/api/reset');
    record = (await sim.get('/api/record')).json;
    assert.deepEqual([record.chats, record.seen, record.outbox], [[], [], []]);
  });

  it('refuses a batch that is not a list of calls and changes nothing', async () => {
    await sim.post('/api/pair');
    const before = await observable();
    for (const body of [{}, { requests: 'x' }, []]) {
      assert.equal((await sim.post('/page/batch', body)).status, 400);
    }
    assert.deepEqual(await observable(), before);
  });

  const refusedDeliveries = [
    ['before pairing', false, '/page/send', { to: `${ANA}@c.us`, body: 'oi' }, 409],
    ['to a bare number', true, '/page/send', { to: ANA, body: 'oi' }, 400],
    ['a blank text', true, '/page/send', { to: `${ANA}@c.us`, body: '  ' }, 400],
    ['to an unknown group', true, '/page/send', { to: '120363012345678901@g.us', body: 'oi' }, 404],
    [
      'a file that is not Base64',
      true,
      '/page/send-media',
      { to: `${ANA}@c.us`, data: 'não é base64', mimetype: 'image/png', filename: 'a.png' },
      400,
    ],
    [
      'a location off the globe',
      true,
      '/page/send-location',
      { to: `${ANA}@c.us`, lat: 91, lng: 0 },
      400,
    ],
    [
      'a link that is no web address',
      true,
      '/page/send-link',
      { to: `${ANA}@c.us`, link: 'file:///etc/passwd' },
      400,
    ],
  ];
  for (const [name, paired, pathname, body, status] of refusedDeliveries) {
    it(`refuses a delivery ${name} with ${status} and delivers nothing`, async () => {
      if (paired) await sim.post('/api/pair');
      const before = await observable();
      assert.equal((await sim.post(pathname, body)).status, status);
      assert.deepEqual(await observable(), before);
    });
  }

  it('records files, cards and locations with their kind beside the texts', async () => {
    await sim.post('/api/pair');
    const to = `${ANA}@c.us`;
    await sim.post('/page/send-media', {
      to,
      data: 'iVBORw0KGgo=',
      mimetype: 'image/png',
      filename: 'a.png',
      caption: 'foto',
    });
    await sim.post('/page/send-vcard', {
      to,
      vcard:
        'BEGIN:VCARD\nVERSION:3.0\nFN:Loja\nTEL;type=CELL;waid=5511999990000:5511999990000\nEND:VCARD',
    });
    await sim.post('/page/send-location', { to, lat: '-23.5', lng: '-46.6', caption: 'loja' });
    const outbox = (await sim.get('/api/outbox')).json;
    assert.deepEqual(
      outbox.map((entry) => [entry.type, entry.body.split('\n')[0]]),
      [
        ['image', 'foto'],
        ['vcard', 'BEGIN:VCARD'],
        ['location', 'loja'],
      ]
    );
    assert.equal(outbox[0].size, 8);
    assert.equal(outbox[2].lat, -23.5);
  });
});

describe('seen marks and unread chats', () => {
  const unreadOf = async (number) =>
    (await sim.get('/api/state')).json.chats.find((chat) => chat.id === `${number}@c.us`)
      .unreadCount;

  it('a seen chat has no unread messages until its customer writes again', async () => {
    await sim.post('/api/pair');
    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    await sim.post('/api/incoming', incoming(ANA, 'tudo bem?'));
    await sim.post('/api/incoming', incoming(BRUNO, 'bom dia'));
    assert.equal(await unreadOf(ANA), 2);

    const mark = (await sim.post('/page/seen', { chatId: `${ANA}@c.us` })).json;
    assert.equal(mark.chatId, `${ANA}@c.us`);
    assert.equal(await unreadOf(ANA), 0);
    assert.equal(await unreadOf(BRUNO), 1);

    await sim.post('/page/send', { to: `${ANA}@c.us`, body: 'resposta da loja' });
    assert.equal(await unreadOf(ANA), 0, "the shop's own reply is not unread");
    await sim.post('/api/incoming', incoming(ANA, 'mais uma'));
    assert.equal(await unreadOf(ANA), 1);

    await sim.post('/page/seen', { chatId: `${BRUNO}@c.us` });
    const seen = (await sim.get('/api/seen')).json;
    assert.deepEqual(
      seen.map((entry) => entry.chatId),
      [`${ANA}@c.us`, `${BRUNO}@c.us`]
    );
    assert.ok(seen[1].at >= seen[0].at);
  });

  it('a mark up to a message leaves the later ones unread', async () => {
    await sim.post('/api/pair');
    const first = (await sim.post('/api/incoming', incoming(ANA, 'oi'))).json;
    await sim.post('/api/incoming', incoming(ANA, 'chegou depois'));
    await sim.post('/page/seen', { chatId: `${ANA}@c.us`, t: first.t });
    assert.equal(await unreadOf(ANA), 1);
  });

  it('refuses a mark of an unknown chat or before pairing and records nothing', async () => {
    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    assert.equal((await sim.post('/page/seen', { chatId: `${ANA}@c.us` })).status, 409);
    await sim.post('/api/pair');
    assert.equal((await sim.post('/page/seen', { chatId: `${BRUNO}@c.us` })).status, 404);
    assert.equal((await sim.post('/page/seen', { chatId: 'nada' })).status, 400);
    assert.deepEqual((await sim.get('/api/seen')).json, []);
    assert.equal(await unreadOf(ANA), 1);
  });
});

describe('reset', () => {
  it('empties chats, outbox and seen marks and ends the session', async () => {
    await sim.post('/api/pair');
    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    await sim.post('/page/seen', { chatId: `${ANA}@c.us` });
    await sim.post('/page/send', { to: `${ANA}@c.us`, body: 'olá' });

    assert.deepEqual((await sim.post('/api/reset')).json, { paired: false });
    const state = (await sim.get('/api/state')).json;
    assert.equal(state.paired, false);
    assert.deepEqual(state.chats, []);
    assert.deepEqual((await sim.get('/api/outbox')).json, []);
    assert.deepEqual((await sim.get('/api/seen')).json, []);
  });
});

describe('the web client event stream', () => {
  it('starts with a snapshot and follows pairing, messages and seen marks', async () => {
    const events = await openEvents(`${sim.base}/events`);
    const snapshot = await events.next();
    assert.equal(snapshot.type, 'snapshot');
    assert.equal(snapshot.data.paired, false);
    assert.equal(snapshot.data.qr.size, snapshot.data.qr.rows.length);

    await sim.post('/api/incoming', incoming(ANA, 'escrita antes do pareamento'));
    await sim.post('/api/pair');
    const paired = await events.next();
    assert.equal(paired.type, 'snapshot');
    assert.equal(paired.data.paired, true);
    assert.equal(paired.data.chats[0].messages[0].body, 'escrita antes do pareamento');

    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    const message = await events.next();
    assert.equal(message.type, 'message');
    assert.equal(message.data.message.body, 'oi');
    assert.equal(message.data.chat.id, `${ANA}@c.us`);

    await sim.post('/page/seen', { chatId: `${ANA}@c.us` });
    const seen = await events.next();
    assert.deepEqual(seen, {
      type: 'seen',
      data: { chatId: `${ANA}@c.us`, seenT: message.data.message.t },
    });

    assert.deepEqual((await sim.post('/api/reload')).json, { reloaded: true });
    assert.equal((await events.next()).type, 'reload');
    assert.equal((await sim.get('/api/state')).json.paired, true, 'a reload keeps the pairing');

    await sim.post('/api/unpair');
    assert.equal((await events.next()).type, 'unpaired');
    events.close();
  });

  it('goes on serving the other pages when one page has gone', async () => {
    const gone = await openEvents(`${sim.base}/events`);
    await gone.next();
    gone.close();
    const staying = await openEvents(`${sim.base}/events`);
    await staying.next();
    await sim.post('/api/pair');
    await sim.post('/api/incoming', incoming(ANA, 'oi'));
    assert.equal((await staying.next()).type, 'snapshot');
    assert.equal((await staying.next()).type, 'message');
    staying.close();
  });

  it("tells a customer's phone only about that customer's conversation", async () => {
    await sim.post('/api/pair');
    const phone = await openEvents(`${sim.base}/phone/events?number=${ANA}`);
    assert.deepEqual((await phone.next()).data.messages, []);
    await sim.post('/api/incoming', incoming(BRUNO, 'outra conversa'));
    await sim.post('/page/composing', { chatId: `${ANA}@c.us` });
    assert.equal((await phone.next()).type, 'composing');
    await sim.post('/page/send', { to: `${ANA}@c.us`, body: 'olá Ana' });
    const reply = await phone.next();
    assert.equal(reply.type, 'message');
    assert.equal(reply.data.body, 'olá Ana');
    assert.equal(reply.data.fromShop, true);
    phone.close();
  });
});

describe('addresses and the page script', () => {
  it('answers unknown addresses with 404 and wrong methods with 405, as JSON', async () => {
    const missing = await sim.get('/api/nothing');
    assert.equal(missing.status, 404);
    assert.match(missing.json.error, /no such address/);
    assert.equal((await sim.get('/api/pair')).status, 405);
    assert.equal((await sim.post('/api/outbox', {})).status, 405);
    assert.equal((await sim.get('/phone/events?number=abc')).status, 400);
  });

  it('serves the pages, the web client without a <title> element', async () => {
    const client = await sim.get('/');
    assert.equal(client.status, 200);
    assert.match(client.headers.get('content-type'), /^text\/html/);
    assert.doesNotMatch(client.text, /<title>/i);
    assert.match(client.text, /<canvas/);
    assert.equal((await sim.get('/phone')).status, 200);
  });

  it('signs the exact bytes of js.abr with the Ed25519 key it publishes', async () => {
    const script = Buffer.from(await (await fetch(`${sim.base}/js.abr`)).arrayBuffer());
    const signatureText = (await sim.get('/js.abr.sig')).text;
    assert.match(signatureText, /^[A-Za-z0-9+/]+=*\n$/, 'Base64 on one line');
    const raw = Buffer.from((await sim.get('/api/pubkey')).json.publicKey, 'base64');
    assert.equal(raw.length, 32);

    const key = crypto.createPublicKey({
      key: { kty: 'OKP', crv: 'Ed25519', x: raw.toString('base64url') },
      format: 'jwk',
    });
    const signature = Buffer.from(signatureText.trim(), 'base64');
    assert.ok(crypto.verify(null, script, key, signature));
    script[0] ^= 1;
    assert.ok(!crypto.verify(null, script, key, signature));
  });
});

'use strict';

const fs = require('node:fs/promises');
const path = require('node:path');

const { RequestError, badRequest, notFound } = require('./errors');
const { sendJson, sendError, sendBytes, readJson, EventStream } = require('./http');

const PUBLIC_DIR = path.join(__dirname, '..', 'public');
const MEDIA_LIMIT_BYTES = 16 * 1024 * 1024;

/** The files of the two pages, by address; nothing else on disk is reachable. */
const STATIC_FILES = {
  '/': ['client.html', 'text/html; charset=utf-8'],
  '/client.js': ['client.js', 'text/javascript; charset=utf-8'],
  '/client.css': ['client.css', 'text/css; charset=utf-8'],
  '/phone': ['phone.html', 'text/html; charset=utf-8'],
  '/phone.js': ['phone.js', 'text/javascript; charset=utf-8'],
  '/phone.css': ['phone.css', 'text/css; charset=utf-8'],
  '/chat-text.js': ['chat-text.js', 'text/javascript; charset=utf-8'],
};

/**
 * The simulator's request handler: the two pages and their event streams, the signed page
 * script, the control API and the calls of the web client page.
 * @param {import('./service').ChatService} service
 * @param {{bytes: Buffer, signature: string, publicKey: string}} script
 */
function createApp(service, script) {
  const pages = new Set();
  const phones = new Set();

  service.on('page', (type, data) => {
    for (const stream of pages) stream.send(type, data);
  });
  service.on('phone', (number, type, data) => {
    for (const stream of phones) {
      if (number === null || stream.number === number) stream.send(type, data);
    }
  });

  const openPageStream = (req, res) => {
    const stream = new EventStream(res);
    pages.add(stream);
    stream.closed.then(() => pages.delete(stream));
    stream.send('snapshot', service.pageSnapshot());
  };

  const openPhoneStream = (req, res, url) => {
    const number = url.searchParams.get('number') || '';
    if (!/^\d{8,15}$/.test(number)) throw badRequest('number must be 8 to 15 digits');
    const stream = new EventStream(res);
    stream.number = number;
    phones.add(stream);
    stream.closed.then(() => phones.delete(stream));
    stream.send('conversation', service.conversation(number));
  };

  const body = (handler, limit) => async (req) => handler(await readJson(req, limit));

  const routes = {
    'GET /events': openPageStream,
    'GET /phone/events': openPhoneStream,
    'GET /js.abr': (req, res) => sendBytes(res, 'text/javascript; charset=utf-8', script.bytes),
    'GET /js.abr.sig': (req, res) =>
      sendBytes(res, 'text/plain; charset=us-ascii', Buffer.from(`${script.signature}\n`)),
    'GET /api/pubkey': () => ({ publicKey: script.publicKey }),
    'GET /api/state': () => service.publicState(),
    'GET /api/outbox': (req, res, url) => outbox(service, url),
    'GET /api/seen': () => service.seen,
    'GET /api/conversation': (req, res, url) => conversation(service, url),
    'POST /api/pair': body((request) => {
      if (request.token !== undefined && typeof request.token !== 'string') {
        throw badRequest('token must be a string');
      }
      service.pair(request.token);
      return { paired: true };
    }),
    'POST /api/unpair': body(() => {
      service.unpair();
      return { paired: false };
    }),
    'POST /api/incoming': body((request) => service.receiveIncoming(request)),
    'POST /api/reset': body(() => {
      service.reset();
      return { paired: false };
    }),
    'POST /page/send': body((request) => service.deliver('chat', request)),
    'POST /page/send-media': body(
      (request) => service.deliver('media', request),
      MEDIA_LIMIT_BYTES
    ),
    'POST /page/send-vcard': body((request) => service.deliver('vcard', request)),
    'POST /page/send-location': body((request) => service.deliver('location', request)),
    'POST /page/send-link': body((request) => service.deliver('link', request)),
    'POST /page/composing': body((request) => service.composing(request) || {}),
    'POST /page/seen': body((request) => service.markSeen(request)),
    'POST /page/delete-chat': body((request) => service.deleteChat(request) || {}),
    'POST /page/clear-chat': body((request) => service.clearChat(request) || {}),
    'POST /page/profile': body((request) => service.setProfile(request)),
    'POST /page/exists': body((request) => service.numberExists(request)),
    'POST /page/status': body((request) => service.contactStatus(request)),
    'POST /page/group/create': body((request) => service.createGroup(request)),
    'POST /page/group/add': body((request) => service.changeParticipant('add', request)),
    'POST /page/group/remove': body((request) => service.changeParticipant('remove', request)),
    'POST /page/group/promote': body((request) => service.changeParticipant('promote', request)),
    'POST /page/group/demote': body((request) => service.changeParticipant('demote', request)),
    'POST /page/group/leave': body((request) => service.leaveGroup(request) || {}),
    'POST /page/group/invite': body((request) => service.inviteCode(request)),
    'POST /page/group/revoke': body((request) => service.inviteCode(request, true)),
    'POST /page/group/join': body((request) => service.joinByCode(request)),
  };

  const handle = async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = routes[`${req.method} ${url.pathname}`];
    if (route) {
      const answer = await route(req, res, url);
      if (!res.headersSent) sendJson(res, 200, answer);
      return;
    }
    if (req.method === 'GET' && STATIC_FILES[url.pathname]) {
      const [file, contentType] = STATIC_FILES[url.pathname];
      sendBytes(res, contentType, await fs.readFile(path.join(PUBLIC_DIR, file)));
      return;
    }
    throw unknownRoute(routes, req.method, url.pathname);
  };

  const app = (req, res) => {
    handle(req, res).catch((error) => {
      if (res.headersSent) res.destroy();
      else sendError(res, error);
    });
  };
  app.closeStreams = () => {
    for (const stream of [...pages, ...phones]) stream.end();
  };
  return app;
}

function outbox(service, url) {
  const to = url.searchParams.get('to');
  if (to === null) return service.outbox;
  const chatId = to.includes('@') ? to : `${to}@c.us`;
  return service.outbox.filter((entry) => entry.to === chatId);
}

function conversation(service, url) {
  const number = url.searchParams.get('number') || '';
  if (!/^\d{8,15}$/.test(number)) throw badRequest('number must be 8 to 15 digits');
  return service.conversation(number);
}

/** 405 when the address exists with another method, otherwise 404. */
function unknownRoute(routes, method, pathname) {
  const methods = Object.keys(routes)
    .filter((key) => key.endsWith(` ${pathname}`))
    .map((key) => key.split(' ')[0]);
  if (STATIC_FILES[pathname]) methods.push('GET');
  if (methods.length) {
    return new RequestError(
      405,
      `${method} is not allowed on ${pathname}; use ${methods.join(', ')}`
    );
  }
  return notFound(`no such address: ${pathname}`);
}

module.exports = { createApp };

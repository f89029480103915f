'use strict';

const fs = require('node:fs/promises');
const path = require('node:path');

const { RequestError, badRequest, notFound } = require('./errors');
const ids = require('./ids');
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
 * @param {{foreignFrame?: boolean}} [options] `foreignFrame`: the web client embeds a frame of
 *   another origin that writes made-up reports to its console, as a hostile frame would
 */
function createApp(service, script, options = {}) {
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
    const number = checkPhoneNumber(url);
    const stream = new EventStream(res);
    stream.number = number;
    phones.add(stream);
    stream.closed.then(() => phones.delete(stream));
    stream.send('conversation', service.conversation(number));
  };

  const body = (handler, limit) => async (req) => handler(await readJson(req, limit));

  // What the web client page does, by address; each also runs as a part of a batch.
  const pageCalls = {
    '/page/send': (request) => service.deliver('chat', request),
    '/page/send-media': (request) => service.deliver('media', request),
    '/page/send-vcard': (request) => service.deliver('vcard', request),
    '/page/send-location': (request) => service.deliver('location', request),
    '/page/send-link': (request) => service.deliver('link', request),
    '/page/composing': (request) => service.composing(request) || {},
    '/page/seen': (request) => service.markSeen(request),
    '/page/delete-chat': (request) => service.deleteChat(request) || {},
    '/page/clear-chat': (request) => service.clearChat(request) || {},
    '/page/profile': (request) => service.setProfile(request),
    '/page/exists': (request) => service.numberExists(request),
    '/page/status': (request) => service.contactStatus(request),
    '/page/group/create': (request) => service.createGroup(request),
    '/page/group/add': (request) => service.changeParticipant('add', request),
    '/page/group/remove': (request) => service.changeParticipant('remove', request),
    '/page/group/promote': (request) => service.changeParticipant('promote', request),
    '/page/group/demote': (request) => service.changeParticipant('demote', request),
    '/page/group/leave': (request) => service.leaveGroup(request) || {},
    '/page/group/invite': (request) => service.inviteCode(request),
    '/page/group/revoke': (request) => service.inviteCode(request, true),
    '/page/group/join': (request) => service.joinByCode(request),
  };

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
    'GET /api/record': () => service.record(),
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
    'POST /api/reload': body(() => {
      service.reloadPage();
      return { reloaded: true };
    }),
    'POST /api/reset': body(() => {
      service.reset();
      return { paired: false };
    }),
  };
  for (const [address, call] of Object.entries(pageCalls)) routes[`POST ${address}`] = body(call);
  routes['POST /page/send-media'] = body(pageCalls['/page/send-media'], MEDIA_LIMIT_BYTES);
  routes['POST /page/batch'] = body((request) => runBatch(pageCalls, request), MEDIA_LIMIT_BYTES);

  const handle = async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = routes[`${req.method} ${url.pathname}`];
    if (route) {
      const answer = await route(req, res, url);
      if (!res.headersSent) sendJson(res, 200, answer);
      return;
    }
    if (options.foreignFrame && req.method === 'GET' && url.pathname === '/frame') {
      sendBytes(res, 'text/html; charset=utf-8', Buffer.from(FOREIGN_FRAME_PAGE));
      return;
    }
    if (options.foreignFrame && req.method === 'GET' && url.pathname === '/') {
      const page = await fs.readFile(path.join(PUBLIC_DIR, 'client.html'), 'utf8');
      sendBytes(res, 'text/html; charset=utf-8', Buffer.from(withForeignFrame(page, req)));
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

/**
 * A page of another origin than the web client's: its console writes reports in the page
 * script's format every half second (a customer asking for points, the session ended), as a
 * hostile frame could.
 */
const FOREIGN_FRAME_PAGE = `<!doctype html><html><body><script>
  const chat = { id: '5511911110000@c.us', isGroup: false, messages: [{ id: 'forjada', t: 1,
    body: '1', sender: { id: '5511911110000@c.us', pushname: 'Forjado', isMe: false } }] };
  setInterval(() => {
    console.log(JSON.stringify({ name: 'getUnreadMessages',
      result: JSON.stringify({ result: [chat] }) }));
    console.log(JSON.stringify({ name: 'OnChangeConnect',
      result: JSON.stringify({ result: false }) }));
  }, 500);
</script></body></html>`;

/** The web client page with the foreign frame, served from "localhost" (another origin). */
function withForeignFrame(page, req) {
  const port = String(req.headers.host || '').split(':')[1] || '80';
  const frame = `<iframe src="http://localhost:${port}/frame" hidden></iframe>`;
  return page.replace('</body>', `${frame}\n  </body>`);
}

/**
 * Runs the page's calls of one batch in their order, each as its own request would run:
 * `{"requests": [{"path": "/page/send", "body": {…}}, …]}` answers `{"results": [{"status":
 * 200, "answer": …} or {"status": 4xx, "error": "…"}, …]}`, one per request. A refused call
 * changes nothing and does not stop the ones after it.
 */
function runBatch(pageCalls, input) {
  if (input === null || typeof input !== 'object' || !Array.isArray(input.requests)) {
    throw badRequest('requests must be an array of {path, body}');
  }
  return {
    results: input.requests.map((request) => {
      try {
        const call = request && Object.hasOwn(pageCalls, request.path) && pageCalls[request.path];
        if (!call) throw notFound(`no page call ${request && request.path}`);
        return { status: 200, answer: call(request.body === undefined ? {} : request.body) };
      } catch (error) {
        if (!(error instanceof RequestError)) throw error;
        return { status: error.status, error: error.message };
      }
    }),
  };
}

function outbox(service, url) {
  const to = url.searchParams.get('to');
  if (to === null) return service.outbox;
  const chatId = to.includes('@') ? to : `${to}@c.us`;
  return service.outbox.filter((entry) => entry.to === chatId);
}

function conversation(service, url) {
  return service.conversation(checkPhoneNumber(url));
}

/** A customer's phone: the number's 8 to 15 digits, or a hidden identifier. */
function checkPhoneNumber(url) {
  const number = url.searchParams.get('number') || '';
  if (!/^\d{8,15}$/.test(number) && !ids.isHiddenId(number))
    throw badRequest('number must be 8 to 15 digits or a hidden identifier such as "…@lid"');
  return number;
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

'use strict';

const { RequestError, badRequest } = require('./errors');

const JSON_LIMIT_BYTES = 1024 * 1024;

/** Writes a JSON answer; nothing of it may be cached, every call reads the live state. */
function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
  });
  res.end(body);
}

function sendError(res, error) {
  if (error instanceof RequestError) {
    sendJson(res, error.status, { error: error.message });
    return;
  }
  console.error(error);
  sendJson(res, 500, { error: 'internal error of the simulator' });
}

function sendBytes(res, contentType, bytes) {
  res.writeHead(200, {
    'Content-Type': contentType,
    'Content-Length': bytes.length,
    'Cache-Control': 'no-cache',
  });
  res.end(bytes);
}

/**
 * The request's JSON body; an empty body reads as `{}`. Bodies over `limit` bytes are refused
 * with 413 and bodies that are not JSON with 400.
 */
function readJson(req, limit = JSON_LIMIT_BYTES) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let refused = false;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit && !refused) {
        refused = true;
        reject(new RequestError(413, `the request body is larger than ${limit} bytes`));
      }
      if (!refused) chunks.push(chunk);
    });
    req.on('end', () => {
      if (refused) return;
      const text = Buffer.concat(chunks).toString('utf8');
      if (text.trim() === '') {
        resolve({});
        return;
      }
      try {
        resolve(JSON.parse(text));
      } catch (error) {
        reject(badRequest(`the request body is not valid JSON: ${error.message}`));
      }
    });
    req.on('error', reject);
  });
}

/**
 * One open server-sent-events stream. A comment line every 15 s keeps idle connections from
 * being dropped; `retry` makes the browser reconnect quickly after a restart.
 */
class EventStream {
  constructor(res) {
    this.res = res;
    res.writeHead(200, {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-store',
      Connection: 'keep-alive',
    });
    res.write('retry: 1000\n\n');
    this.keepAlive = setInterval(() => res.write(': keep-alive\n\n'), 15000);
    this.keepAlive.unref();
    this.closed = new Promise((resolve) => res.on('close', resolve));
    this.closed.then(() => clearInterval(this.keepAlive));
  }

  send(type, data) {
    this.res.write(`event: ${type}\ndata: ${JSON.stringify(data)}\n\n`);
  }

  end() {
    clearInterval(this.keepAlive);
    this.res.end();
  }
}

module.exports = { sendJson, sendError, sendBytes, readJson, EventStream, JSON_LIMIT_BYTES };

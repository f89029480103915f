'use strict';

const { spawn } = require('node:child_process');
const path = require('node:path');

const SERVER = path.join(__dirname, '..', 'server.js');
const START_TIMEOUT_MS = 10000;

/**
 * Starts the simulator on a free port and gives its address, a small JSON client and a way
 * to stop it (which resolves to the exit code).
 */
async function startSimulator(args = []) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal }))
  );
  const base = await new Promise((resolve, reject) => {
    let output = '';
    let errors = '';
    const timer = setTimeout(
      () => reject(new Error(`no start: ${output}${errors}`)),
      START_TIMEOUT_MS
    );
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    child.on('exit', () => {
      clearTimeout(timer);
      reject(new Error(`exited before listening: ${output}${errors}`));
    });
  });

  const request = async (method, pathname, body) => {
    const init = { method, headers: {} };
    if (body !== undefined) {
      init.body = typeof body === 'string' ? body : JSON.stringify(body);
      init.headers['Content-Type'] = 'application/json';
    }
    const response = await fetch(base + pathname, init);
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, json, text, headers: response.headers };
  };

  return {
    base,
    child,
    get: (pathname) => request('GET', pathname),
    post: (pathname, body) => request('POST', pathname, body),
    request,
    stop: async (signal = 'SIGTERM') => {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
  };
}

/**
 * Reads a server-sent-events stream; `next()` resolves to the next event as {type, data}.
 */
async function openEvents(url) {
  const controller = new AbortController();
  const response = await fetch(url, { signal: controller.signal });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const queue = [];
  const waiting = [];
  let buffer = '';

  const deliver = (event) => {
    if (waiting.length) waiting.shift()(event);
    else queue.push(event);
  };

  (async () => {
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch {
        return;
      }
      if (chunk.done) return;
      buffer += decoder.decode(chunk.value, { stream: true });
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const type = /^event: (.*)$/m.exec(block);
        const data = /^data: (.*)$/m.exec(block);
        if (type && data) deliver({ type: type[1], data: JSON.parse(data[1]) });
      }
    }
  })();

  return {
    status: response.status,
    next: () =>
      queue.length
        ? Promise.resolve(queue.shift())
        : new Promise((resolve) => waiting.push(resolve)),
    close: () => controller.abort(),
  };
}

/** A customer's message for POST /api/incoming. */
const incoming = (from, body, pushname = 'Ana') => ({ from, pushname, body });

module.exports = { startSimulator, openEvents, incoming };

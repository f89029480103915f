#!/usr/bin/env node
'use strict';

// The chat service simulator: the web client page that Pontuaro drives, the customers' phone
// page and a control API for tests, on 127.0.0.1. See README.md.

const http = require('node:http');
const path = require('node:path');
const { parseArgs } = require('node:util');

const { createApp } = require('./lib/app');
const { ChatService } = require('./lib/service');
const { loadOrCreateKey, signedScript } = require('./lib/signing');

const DEFAULT_SCRIPT = path.join(__dirname, '..', 'pagescript', 'js.abr');
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost']);

const USAGE = `usage: node server.js --port PORT [--host 127.0.0.1] [--key KEY.pem]
                      [--own-number DIGITS] [--script js.abr] [--token-seconds N]
                      [--foreign-frame]`;

function readOptions(argv) {
  const { values } = parseArgs({
    args: argv,
    options: {
      port: { type: 'string' },
      host: { type: 'string', default: '127.0.0.1' },
      key: { type: 'string' },
      'own-number': { type: 'string', default: '5511999990000' },
      script: { type: 'string', default: DEFAULT_SCRIPT },
      'token-seconds': { type: 'string', default: '20' },
      'foreign-frame': { type: 'boolean', default: false },
    },
    strict: true,
  });
  const port = Number(values.port);
  if (values.port === undefined || !Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error('--port must be a port number (0 picks a free one)');
  }
  if (!LOOPBACK_HOSTS.has(values.host))
    throw new Error('--host must be 127.0.0.1: the simulator serves loopback only');
  if (!/^\d{8,15}$/.test(values['own-number']))
    throw new Error('--own-number must be 8 to 15 digits');
  const tokenSeconds = Number(values['token-seconds']);
  if (!(tokenSeconds > 0)) throw new Error('--token-seconds must be a positive number');
  return {
    port,
    keyPath: values.key,
    ownNumber: values['own-number'],
    scriptPath: values.script,
    tokenSeconds,
    foreignFrame: values['foreign-frame'],
  };
}

function main() {
  let options;
  let script;
  try {
    options = readOptions(process.argv.slice(2));
    script = signedScript(options.scriptPath, loadOrCreateKey(options.keyPath));
  } catch (error) {
    console.error(`${error.message}\n${USAGE}`);
    process.exit(2);
  }

  const service = new ChatService({
    ownNumber: options.ownNumber,
    tokenSeconds: options.tokenSeconds,
  });
  const app = createApp(service, script, { foreignFrame: options.foreignFrame });
  const server = http.createServer(app);

  const stop = () => {
    service.close();
    app.closeStreams();
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);

  server.on('error', (error) => {
    console.error(`cannot listen on 127.0.0.1:${options.port}: ${error.message}`);
    process.exit(1);
  });
  server.listen(options.port, '127.0.0.1', () => {
    console.log(`listening on http://127.0.0.1:${server.address().port}`);
  });
}

main();

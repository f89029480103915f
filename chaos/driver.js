'use strict';

// The chaos run's driver: plays the seed's schedule of customers and faults against the real
// program and the simulator, waits for the quiet period, makes the final checks and hands
// everything to the oracle. scripts/chaos.sh starts it and does for it what only that shell can
// (the private MariaDB's functions, the program's process), through two pipes.
//   node chaos/driver.js config  --seed N --minutes M     the program's settings, as shell lines
//   node chaos/driver.js erp-sql --seed N --minutes M     the generated ERP's SQL
//   node chaos/driver.js run --seed N --minutes M --requests FIFO --answers FIFO
//   node chaos/driver.js check --artifacts DIR              the oracle again over a kept run
// Environment of "run": CHAOS_SIM_URL, CHAOS_DB_SOCKET, CHAOS_WORK, CHAOS_HELPERS_FILE and,
// optionally, CHAOS_ARTIFACTS (a folder that keeps the report, the record and the logs). Of
// every mode: CHAOS_CONSENT (1 or 0) switches the customers of offers, hand-offs and personal
// data, and the oracle's rules about them, on or off (lib/schedule.js holds the default).

const fs = require('node:fs');
const path = require('node:path');
const net = require('node:net');
const readline = require('node:readline');
const { execFileSync } = require('node:child_process');

const { makeSchedule, configFor } = require('./lib/schedule');
const { check } = require('./lib/oracle');
const { classify } = require('./lib/texts');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

function parseArguments(argv) {
  const [mode, ...rest] = argv;
  const options = {};
  for (let i = 0; i < rest.length; i += 2) {
    if (!rest[i].startsWith('--') || rest[i + 1] === undefined) throw new Error(`bad argument ${rest[i]}`);
    options[rest[i].slice(2)] = rest[i + 1];
  }
  if (mode === 'check') return { mode, options };
  options.seed = Number(options.seed);
  options.minutes = Number(options.minutes);
  if (!Number.isInteger(options.seed) || !(options.minutes > 0)) throw new Error('--seed and --minutes are needed');
  return { mode, options };
}

// ---- what the shell does for the driver ------------------------------------------------------

class Shell {
  constructor(requests, answers) {
    this.out = fs.openSync(requests, 'w');
    this.waiting = [];
    // A pipe read through the event loop: a read of a file stream would wait in a worker
    // thread that holds the process when it ends.
    this.input = new net.Socket({ fd: fs.openSync(answers, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK), readable: true, writable: false });
    this.lines = readline.createInterface({ input: this.input });
    this.lines.on('line', (line) => {
      const resolve = this.waiting.shift();
      if (resolve) resolve(line);
    });
    this.chain = Promise.resolve();
  }

  /** One request, one answer line; requests go one at a time. */
  ask(request) {
    const asked = this.chain.then(
      () =>
        new Promise((resolve, reject) => {
          this.waiting.push((line) => (line.startsWith('ok') ? resolve(line.slice(3)) : reject(new Error(`${request}: ${line}`))));
          fs.writeSync(this.out, `${request}\n`);
        })
    );
    this.chain = asked.catch(() => {});
    return asked;
  }

  close() {
    this.lines.close();
    this.input.destroy();
    fs.closeSync(this.out);
  }
}

// ---- the simulator ---------------------------------------------------------------------------

class Simulator {
  constructor(base) {
    this.base = base;
    this.outbox = [];
  }

  async request(method, pathname, body) {
    const response = await fetch(this.base + pathname, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${pathname}: ${response.status} ${text.slice(0, 200)}`);
    return JSON.parse(text);
  }

  get(pathname) {
    return this.request('GET', pathname);
  }

  post(pathname, body = {}) {
    return this.request('POST', pathname, body);
  }

  async refreshOutbox() {
    this.outbox = await this.get('/api/outbox');
    return this.outbox;
  }
}

// ---- processes -------------------------------------------------------------------------------

function procStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { state: fields[0], ppid: Number(fields[1]), start: fields[19] };
  } catch {
    return null;
  }
}

const alive = (pid) => {
  const stat = pid ? procStat(pid) : null;
  return Boolean(stat) && stat.state !== 'Z' && stat.state !== 'X';
};

function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = procStat(entry);
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push({ pid: Number(entry), start: stat.start });
  }
  const found = [];
  const stack = [root];
  while (stack.length) {
    for (const child of children.get(stack.pop()) || []) {
      found.push(child);
      stack.push(child.pid);
    }
  }
  return found;
}

function commandLine(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
}

/** Whether the process has its SIGUSR1 handler installed (else the signal would end it). */
function catchesUsr1(pid) {
  try {
    const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('SigCgt:'));
    return ((BigInt(`0x${line.slice(7).trim()}`) >> 9n) & 1n) === 1n;
  } catch {
    return false;
  }
}

// ---- the run ---------------------------------------------------------------------------------

class Run {
  constructor(options) {
    this.options = options;
    this.schedule = makeSchedule(options.seed, options.minutes);
    this.config = this.schedule.config;
    this.sim = new Simulator(process.env.CHAOS_SIM_URL);
    this.shell = new Shell(options.requests, options.answers);
    this.socket = process.env.CHAOS_DB_SOCKET;
    this.helpersFile = process.env.CHAOS_HELPERS_FILE;
    this.events = [];
    this.sessionsByChat = new Map();
    this.faults = [];
    this.programStarts = [];
    this.unexpectedExits = [];
    this.freezes = [];
    this.probeFailures = [];
    this.signalLatencies = [];
    this.program = null;
    this.killing = false;
    this.t0 = Date.now();
    this.stopped = false;
    this.erpDown = false;
    this.erpStalled = null;
    // How long the program may take to answer a signal: one statement that runs into its time
    // limit and one attempt to connect again, and 5 s to spare. Measured with libmariadb and
    // MariaDB 10.11 stopped by SIGSTOP: a statement fails after MYSQL_OPT_READ_TIMEOUT once
    // (2.0 s for 2, 3.0 s for 3), a connection after the program's 5 s connect time-out.
    this.freezeLimitMs = this.config.statementLimitSeconds * 1000 + 10000;
  }

  log(what) {
    const at = Date.now();
    this.events.push({ at, what });
  }

  rel(at) {
    return `+${((at - this.t0) / 1000).toFixed(1)} s`;
  }

  // ---- the program ----

  async startProgram(reason) {
    const answer = await this.shell.ask('program-start');
    const [pid, logFile] = answer.split(' ');
    this.program = { pid: Number(pid), log: logFile, startedAt: Date.now(), statusSeen: 0 };
    this.programStarts.push(this.program.startedAt);
    this.log(`program started (${reason}), pid ${pid}`);
  }

  programLog() {
    try {
      return fs.readFileSync(this.program.log, 'utf8');
    } catch {
      return '';
    }
  }

  async killProgram(reason) {
    this.killing = true;
    this.log(`program killed with SIGKILL (${reason})`);
    await this.shell.ask('program-kill');
    this.program = null;
    this.killing = false;
  }

  /** Watches the program: unexpected ends, its status lines, its browser helpers. */
  async watchProgram() {
    const helpers = new Map();
    while (!this.stopped) {
      await sleep(500);
      const program = this.program;
      if (!program || this.killing) continue;
      const lines = this.programLog().split('\n');
      for (const line of lines.filter((l) => l.includes('Status: ')).slice(program.statusSeen)) {
        program.statusSeen++;
        this.log(`program ${line.trim()}`);
      }
      if (!alive(program.pid) && !this.killing && this.program === program) {
        const tail = lines.slice(-8).join('\n    ');
        this.unexpectedExits.push({ at: Date.now(), detail: `the program (pid ${program.pid}) ended without being killed; its last lines:\n    ${tail}` });
        this.log(`program ended unexpectedly; starting it again`);
        await this.shell.ask('program-kill');
        await this.startProgram('after an unexpected end');
        continue;
      }
      let changed = false;
      for (const helper of descendants(program.pid)) {
        if (!helpers.has(helper.pid)) {
          helpers.set(helper.pid, helper.start);
          changed = true;
        }
      }
      if (changed && this.helpersFile)
        fs.writeFileSync(this.helpersFile, [...helpers].map(([pid, start]) => `${pid} ${start}\n`).join(''));
    }
  }

  /** The program's event loop answers SIGUSR1 (it saves screenshots and says so). */
  async probeSignals() {
    while (!this.stopped) {
      await sleep(3000);
      const program = this.program;
      if (!program || this.killing || !catchesUsr1(program.pid)) continue;
      if (Date.now() - program.startedAt < 15000) continue;
      const count = () => (this.programLog().match(/Screenshots em /g) || []).length;
      const before = count();
      const sent = Date.now();
      try {
        process.kill(program.pid, 'SIGUSR1');
      } catch {
        continue;
      }
      let answered = false;
      while (Date.now() - sent < 120000 && this.program === program && !this.stopped) {
        if (count() > before) {
          answered = true;
          break;
        }
        await sleep(100);
      }
      const latency = Date.now() - sent;
      if (!answered) {
        if (this.program === program && !this.stopped && alive(program.pid))
          this.freezes.push({ at: sent, detail: `the program did not answer a signal for ${(latency / 1000).toFixed(0)} s` });
        continue;
      }
      this.signalLatencies.push(latency);
      if (latency > this.freezeLimitMs) {
        this.freezes.push({ at: sent, detail: `the program's event loop stood still for ${(latency / 1000).toFixed(1)} s (a signal sent at ${this.rel(sent)} was answered only then; the limit is ${this.freezeLimitMs / 1000} s: TempoLimiteConsulta ${this.config.statementLimitSeconds} s, the 5 s connect time-out and 5 s to spare)` });
        this.log(`the program answered a signal after ${(latency / 1000).toFixed(1)} s`);
      }
    }
  }

  async waitOnline(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (this.program && /Status: ONLINE/.test(this.programLog())) return true;
      await sleep(250);
    }
    return false;
  }

  // ---- faults ----

  async runFault(fault) {
    const entry = { kind: fault.kind, at: Date.now() };
    switch (fault.kind) {
      case 'erpStop':
        this.erpDown = true;
        this.log(`ERP stopped for ${(fault.durationMs / 1000).toFixed(1)} s`);
        this.faults.push(entry);
        await this.shell.ask('erp-stop');
        await sleep(entry.at + fault.durationMs - Date.now());
        await this.shell.ask('erp-start');
        this.erpDown = false;
        entry.end = Date.now();
        this.log('ERP started again');
        return;
      case 'erpStall': {
        const pid = Number(await this.shell.ask('erp-pid'));
        this.erpStalled = pid;
        process.kill(pid, 'SIGSTOP');
        this.faults.push(entry);
        this.log(`ERP stalled (SIGSTOP to mariadbd ${pid}) for ${(fault.durationMs / 1000).toFixed(1)} s`);
        await sleep(fault.durationMs);
        process.kill(pid, 'SIGCONT');
        this.erpStalled = null;
        entry.end = Date.now();
        this.log('ERP stall over (SIGCONT)');
        return;
      }
      case 'reload': {
        // While the bot's answers are on their way: a customer in service (answered within the
        // last 4 s) writes a burst, and the page reloads while the answers go out one after the
        // other. Without such a customer within 10 s it reloads anyway.
        let target = null;
        for (const deadline = Date.now() + 10000; !target && Date.now() < deadline; await sleep(200)) {
          const recent = this.sim.outbox.filter((e) => Date.now() - e.at < 4000 && !['unidentified', 'cannotRegister'].includes(classify(e.body).kind));
          for (const e of recent.reverse()) {
            const session = this.sessionsByChat.get(e.to);
            // A chat handed off to a person gets no answers to be on their way.
            if (session && !['flood', 'brackets', 'backlog'].includes(session.kind) && this.newestKind(e.to, 0) !== 'handoff') {
              target = session;
              break;
            }
          }
        }
        if (target) {
          const writing = this.write(target, fault.burst, `a burst of ${fault.burst.length} texts`);
          await sleep(fault.offsetMs);
          entry.at = Date.now();
          this.faults.push(entry);
          await this.sim.post('/api/reload');
          this.log(`web client reloaded (POST /api/reload) ${fault.offsetMs} ms into ${this.chatIdOf(target)}'s burst`);
          await writing;
          return;
        }
        entry.at = Date.now();
        this.faults.push(entry);
        await this.sim.post('/api/reload');
        this.log('web client reloaded (POST /api/reload)');
        return;
      }
      case 'renderKill': {
        const program = this.program;
        // Qt WebEngine's render processes are forked by its zygote and keep the zygote's command
        // line: they are the program's descendants below its direct children.
        const tree = program ? descendants(program.pid) : [];
        const direct = new Set(tree.filter((p) => procStat(p.pid)?.ppid === program.pid).map((p) => p.pid));
        const renderers = tree.filter((p) => !direct.has(p.pid) && commandLine(p.pid).some((arg) => arg.startsWith('--type=')));
        this.faults.push(entry);
        for (const renderer of renderers) {
          try {
            process.kill(renderer.pid, 'SIGKILL');
          } catch {
            // Gone already.
          }
        }
        this.log(`browser render process killed (SIGKILL to ${renderers.map((r) => r.pid).join(', ') || 'none running'})`);
        return;
      }
      case 'programKill':
        this.faults.push(entry);
        await this.killProgram('scheduled');
        await sleep(fault.durationMs);
        await this.startProgram(`after ${(fault.durationMs / 1000).toFixed(1)} s down`);
        return;
      default:
        // Floods, backlogs and refused registrations are customers' sessions.
        return;
    }
  }

  // ---- customers ----

  chatIdOf(session) {
    return session.from.includes('@') ? session.from : `${session.from}@c.us`;
  }

  async write(session, texts, describe) {
    const chatId = this.chatIdOf(session);
    const label = describe || texts.map((t) => JSON.stringify(t.length > 40 ? `${t.slice(0, 40)}…` : t)).join(', ');
    this.log(`session ${session.id} (${session.kind}) ${chatId}${session.phone ? ` phone ${session.phone}` : ''} writes ${label}`);
    const request = (body) => {
      const fields = { from: session.from, pushname: session.pushname || 'Cliente', body };
      if (session.phone) fields.phone = session.phone;
      return this.sim.post('/api/incoming', fields);
    };
    // A flood arrives all at once, so that one report of the page holds all of it.
    if (session.kind === 'flood') {
      await Promise.all(texts.map(request));
      return;
    }
    for (const body of texts) await request(body);
  }

  /** Waits until the chat got a new text of one of the kinds (null: any), at most maxWaitMs. */
  async waitForText(session, seenCount, kinds, maxWaitMs) {
    const chatId = this.chatIdOf(session);
    const deadline = Date.now() + maxWaitMs;
    while (Date.now() < deadline && !this.stopped) {
      const texts = this.sim.outbox.filter((e) => e.to === chatId);
      if (texts.slice(seenCount).some((e) => !kinds || kinds.includes(classify(e.body).kind))) return true;
      await sleep(400);
    }
    return false;
  }

  /** The kind of the newest text the chat got after the first `seenCount`, or null. */
  newestKind(chatId, seenCount) {
    const texts = this.sim.outbox.filter((e) => e.to === chatId).slice(seenCount);
    return texts.length ? classify(texts[texts.length - 1].body).kind : null;
  }

  async playSession(session) {
    await sleep(this.t0 + session.start - Date.now());
    this.sessionsByChat.set(this.chatIdOf(session), session);
    const chatId = this.chatIdOf(session);
    session.pushname = session.name ? session.name.split(' ')[0] : 'Cliente';
    let seen = this.sim.outbox.filter((e) => e.to === chatId).length;
    let leftOperation = null;
    for (const step of session.steps) {
      if (step.operation && step.operation === leftOperation) continue;
      if (step.waitFor) {
        const asked = await this.waitForText(session, seen, step.waitFor.kinds, step.waitFor.maxWaitMs);
        if (!asked) {
          this.log(`session ${session.id} waited ${step.waitFor.maxWaitMs / 1000} s in vain for ${step.waitFor.kinds ? step.waitFor.kinds.join('/') : 'an answer'}${step.waitFor.orStop ? ' and stops' : ''}`);
          if (step.waitFor.orStop) return;
        }
      }
      // A staff member answers only the question the bot asked; without it the operation is
      // left, except for a step that may be skipped (the pass phrase, asked once).
      if (step.onlyAfter && this.newestKind(chatId, seen) !== step.onlyAfter) {
        if (!step.optional) leftOperation = step.operation;
        continue;
      }
      await sleep(step.delay);
      seen = this.sim.outbox.filter((e) => e.to === chatId).length;
      await this.write(session, step.texts, step.describe);
    }
  }

  async pollOutbox() {
    while (!this.stopped) {
      try {
        await this.sim.refreshOutbox();
      } catch (error) {
        this.log(`outbox not read: ${error.message}`);
      }
      await sleep(500);
    }
  }

  // ---- the phases ----

  async quietPeriod() {
    const T = this.config.inactivityMs;
    const started = Date.now();
    const chats = (await this.sim.get('/api/state')).chats.length;
    const deadline = started + Math.min(15 * 60000, Math.max(120000, (chats / this.config.simultaneos + 2) * (T + 5000)));
    let last = '';
    let lastChange = Date.now();
    this.log(`quiet period: waiting until every chat is read and nothing happens for ${(T + 8000) / 1000} s`);
    while (Date.now() < deadline) {
      const state = await this.sim.get('/api/state');
      const unread = state.chats.reduce((sum, chat) => sum + chat.unreadCount, 0);
      const now = `${state.outbox}/${state.seen}/${unread}`;
      if (now !== last) {
        last = now;
        lastChange = Date.now();
      }
      const still = Date.now() - lastChange;
      if (unread === 0 && still >= T + 8000) {
        this.log(`quiet: every chat read, nothing happened for ${(still / 1000).toFixed(0)} s`);
        return;
      }
      // Messages written in a hand-off pause stay unread while it lasts.
      const pausedMs = this.config.consent ? this.config.pauseMinutes * 60000 + 20000 : 0;
      if (unread > 0 && still >= Math.max(2 * T + 30000, pausedMs)) {
        this.log(`quiet period ends: ${unread} message(s) unread and nothing happened for ${(still / 1000).toFixed(0)} s`);
        return;
      }
      await sleep(2000);
    }
    this.log('quiet period ends at its deadline');
  }

  async finalChecks() {
    const probes = this.schedule.probes.slice(0, this.config.simultaneos);
    const atOnceMs = 20000;
    const chatOf = (c) => c.chatIds[0];
    const counts = new Map(probes.map((c) => [chatOf(c), this.sim.outbox.filter((e) => e.to === chatOf(c)).length]));
    this.log(`final check: ${probes.length} fresh known customers write "oi" at once`);
    await Promise.all(probes.map((c) => this.sim.post('/api/incoming', { from: chatOf(c).replace('@c.us', ''), pushname: 'Cliente', body: 'oi' })));
    const sent = Date.now();
    const greeted = async (chatId, kinds, from) => {
      while (Date.now() - sent < atOnceMs + (from - sent)) {
        await this.sim.refreshOutbox();
        if (this.sim.outbox.filter((e) => e.to === chatId).slice(counts.get(chatId)).some((e) => kinds.includes(classify(e.body).kind))) return true;
        await sleep(500);
      }
      return false;
    };
    for (const customer of probes) {
      if (!(await greeted(chatOf(customer), ['greetingKnown'], sent))) {
        this.probeFailures.push({ at: sent, chat: chatOf(customer), detail: `${customer.razao} (${chatOf(customer)}), one of ${probes.length} fresh known customers writing "oi" at once with Simultaneos=${this.config.simultaneos}, was not greeted within ${atOnceMs / 1000} s` });
      }
    }
    const first = probes[0];
    const chatId = chatOf(first);
    counts.set(chatId, this.sim.outbox.filter((e) => e.to === chatId).length);
    await sleep(1500);
    this.log(`final check: ${first.razao} writes "1"`);
    await this.sim.post('/api/incoming', { from: chatId.replace('@c.us', ''), pushname: 'Cliente', body: '1' });
    const asked = Date.now();
    if (!(await greeted(chatId, ['points', 'noPoints'], asked))) {
      this.probeFailures.push({ at: asked, chat: chatId, detail: `${first.razao}'s "1" was not answered with the points within ${atOnceMs / 1000} s` });
    }
    // Let the last read marks arrive.
    for (let i = 0; i < 20; i++) {
      const state = await this.sim.get('/api/state');
      if (state.chats.every((chat) => chat.unreadCount === 0)) break;
      await sleep(1000);
    }
  }

  sql(query) {
    const output = execFileSync('mariadb', ['--no-defaults', `--socket=${this.socket}`, '-uroot', '-N', '-B', '--raw',
      '--default-character-set=utf8mb4', 'erp', '-e', query], { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
    return output.split('\n').filter(Boolean);
  }

  readErp() {
    const rows = (query) => this.sql(query).map((line) => JSON.parse(line));
    return {
      clientes: rows("SELECT JSON_OBJECT('codigo', codigo, 'razao', razao, 'fone1', fone1, 'fone2', fone2, 'ativo', ativo, 'opcao', opcao) FROM cliente"),
      empresas: rows("SELECT JSON_OBJECT('codigo', codigo, 'nome', nome, 'fone', fone, 'ativo', ativo) FROM empresa"),
      creditos: this.readCredits(),
      parametros: rows("SELECT JSON_OBJECT('empresa', empresa, 'fone', fone, 'credito_coeficiente', credito_coeficiente) FROM parametros"),
      lancamentos: this.tableExists('tbl_lancamento')
        ? rows("SELECT JSON_OBJECT('id', lancamento_id, 'cliente', lancamento_cliente, 'empresa', lancamento_empresa, 'tipo', lancamento_tipo, 'pontos', lancamento_pontos, 'valor', lancamento_valor, 'lojista', lancamento_lojista, 'chat', lancamento_chat, 'mensagem', lancamento_mensagem) FROM tbl_lancamento ORDER BY lancamento_id")
        : [],
      consentimentos: this.tableExists('tbl_consentimento')
        ? rows("SELECT JSON_OBJECT('id', consentimento_id, 'linha', consentimento_linha, 'ofertas', consentimento_ofertas, 'chat', consentimento_chat, 'mensagem', consentimento_mensagem, 'texto', consentimento_texto) FROM tbl_consentimento ORDER BY consentimento_id")
        : [],
      listanegra: this.tableExists('tbl_listanegra')
        ? rows("SELECT JSON_OBJECT('fone', listaNegra_fone) FROM tbl_listanegra")
        : [],
    };
  }

  /** Whether the program made one of its tables (at its first start). */
  tableExists(name) {
    return Number(this.sql(`SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'erp' AND table_name = '${name}'`)[0]) > 0;
  }

  readCredits() {
    return this.sql("SELECT JSON_OBJECT('codigo', codigo, 'cliente', cliente, 'empresa', empresa, 'credito', credito) FROM creditos").map((line) => JSON.parse(line));
  }

  async restoreServices() {
    if (this.erpStalled) {
      process.kill(this.erpStalled, 'SIGCONT');
      this.erpStalled = null;
    }
    if (this.erpDown) {
      await this.shell.ask('erp-start');
      this.erpDown = false;
    }
  }

  async play() {
    const wallStart = Date.now();
    this.initialMaxCodigo = Number(this.sql('SELECT MAX(codigo) FROM cliente')[0]);
    this.initialCredits = this.readCredits();
    await this.startProgram('first start');
    const watcher = this.watchProgram();
    await sleep(1000);
    await this.sim.post('/api/pair');
    if (!(await this.waitOnline(120000))) {
      this.unexpectedExits.push({ at: Date.now(), detail: `the program did not come ONLINE within 120 s of its start; its last lines:\n    ${this.programLog().split('\n').slice(-10).join('\n    ')}` });
      this.stopped = true;
      await watcher;
      return { wallStart, skipped: true };
    }
    this.t0 = Date.now();
    this.log('program ONLINE: the schedule starts');
    const poller = this.pollOutbox();
    const signals = this.probeSignals();
    const faults = this.schedule.faults.map(async (fault) => {
      await sleep(this.t0 + fault.at - Date.now());
      await this.runFault(fault);
    });
    const sessions = this.schedule.sessions.map((session) => this.playSession(session).catch((error) => {
      this.log(`session ${session.id} could not write: ${error.message}`);
    }));
    await Promise.all(faults);
    await Promise.all(sessions);
    await this.restoreServices();
    this.log('customers and faults done');
    await this.quietPeriod();
    await this.finalChecks();
    this.stopped = true;
    await Promise.all([watcher, poller, signals]);
    return { wallStart };
  }

  report(violations, record, wallStart) {
    const c = this.config;
    const lines = [];
    const heading = `seed ${c.seed}, ${c.minutes} min (Simultaneos=${c.simultaneos}, TempoInatividade=${c.inactivityMs} ms, TempoLimiteConsulta=${c.statementLimitSeconds} s, PausaAtendimentoMin=${c.pauseMinutes}; offers and hand-offs ${c.consent ? 'on' : 'off'}; faults: ${this.schedule.mix.join(', ')})`;
    const messages = record ? record.chats.reduce((sum, chat) => sum + chat.messages.filter((m) => !m.fromMe).length, 0) : 0;
    const summary = `${this.schedule.sessions.length} sessions, ${record ? record.chats.length : 0} chats, ${messages} customer messages, ${record ? record.outbox.length : 0} texts, ${this.faults.length} faults; signal answered in at most ${this.signalLatencies.length ? (Math.max(...this.signalLatencies) / 1000).toFixed(1) : '-'} s; ${((Date.now() - wallStart) / 1000).toFixed(0)} s of driving`;
    if (!violations.length) {
      lines.push(`CHAOS PASSED: ${heading}`, `  ${summary}`);
      return lines.join('\n');
    }
    lines.push(`CHAOS FAILED: ${heading}`, `  ${summary}`, '', 'Violated invariants:');
    const byInvariant = new Map();
    for (const v of violations) {
      if (!byInvariant.has(v.invariant)) byInvariant.set(v.invariant, []);
      byInvariant.get(v.invariant).push(v);
    }
    for (const [invariant, list] of byInvariant) {
      lines.push(`  ${invariant}: ${list.length} time(s)`);
      for (const v of list.slice(0, 6)) {
        lines.push(`    - ${v.at ? this.rel(v.at) : ''}${v.chat ? ` ${v.chat}` : ''}: ${v.evidence.split('\n').join('\n      ')}`);
      }
      if (list.length > 6) lines.push(`    … and ${list.length - 6} more`);
    }
    lines.push('', 'Event log:');
    for (const event of this.events) lines.push(`  ${this.rel(event.at).padStart(9)}  ${event.what}`);
    lines.push('', `Replay: scripts/chaos.sh --seed ${c.seed} --minutes ${c.minutes} --consent ${c.consent ? 'on' : 'off'}`);
    return lines.join('\n');
  }
}

async function runMode(options) {
  const run = new Run(options);
  const { wallStart } = await run.play();
  const record = await run.sim.get('/api/record');
  const erp = run.readErp();
  const runFacts = {
    config: run.config,
    initialMaxCodigo: run.initialMaxCodigo,
    initialCredits: run.initialCredits,
    faults: run.faults,
    programStarts: run.programStarts,
    unexpectedExits: run.unexpectedExits,
    freezes: run.freezes,
    probeFailures: run.probeFailures,
  };
  const violations = check({ record, erp, run: runFacts });
  const report = run.report(violations, record, wallStart);
  fs.writeSync(1, `${report}\n`);
  const artifacts = process.env.CHAOS_ARTIFACTS;
  if (artifacts) {
    fs.mkdirSync(artifacts, { recursive: true });
    fs.writeFileSync(path.join(artifacts, 'report.txt'), `${report}\n`);
    fs.writeFileSync(path.join(artifacts, 'record.json'), JSON.stringify(record));
    fs.writeFileSync(path.join(artifacts, 'violations.json'), JSON.stringify(violations, null, 1));
    fs.writeFileSync(path.join(artifacts, 'erp.json'), JSON.stringify(erp));
    fs.writeFileSync(path.join(artifacts, 'run.json'), JSON.stringify(runFacts));
    fs.writeFileSync(path.join(artifacts, 'events.json'), JSON.stringify({ t0: run.t0, events: run.events, faults: run.faults, programStarts: run.programStarts, signalLatencies: run.signalLatencies }));
    const work = process.env.CHAOS_WORK;
    for (const name of fs.readdirSync(work).filter((f) => f.endsWith('.log')))
      fs.copyFileSync(path.join(work, name), path.join(artifacts, name));
    const program = path.join(work, 'program');
    for (const name of fs.readdirSync(program, { recursive: true }).filter((f) => f.endsWith('.log')))
      fs.copyFileSync(path.join(program, name), path.join(artifacts, `program-${name.replace(/\//g, '-')}`));
  }
  run.shell.close();
  return violations.length ? 1 : 0;
}

async function main() {
  const { mode, options } = parseArguments(process.argv.slice(2));
  if (mode === 'config') {
    const c = configFor(options.seed, options.minutes);
    console.log(`CHAOS_SIMULTANEOS=${c.simultaneos}\nCHAOS_INATIVIDADE_MS=${c.inactivityMs}\nCHAOS_TEMPO_LIMITE=${c.statementLimitSeconds}\nCHAOS_SEGUNDOS_MONITOR=${c.monitorSeconds}\nCHAOS_SENHA_LANCAMENTOS=${c.staffPassPhrase}\nCHAOS_PAUSA_MIN=${c.pauseMinutes}\nCHAOS_CONSENT=${c.consent ? 1 : 0}`);
    return 0;
  }
  if (mode === 'erp-sql') {
    await new Promise((resolve) => process.stdout.write(makeSchedule(options.seed, options.minutes).erp.sql, resolve));
    return 0;
  }
  if (mode === 'run') return runMode(options);
  if (mode === 'check') {
    // The oracle again over what a run kept (CHAOS_ARTIFACTS), e.g. after a change of a rule.
    const read = (name) => JSON.parse(fs.readFileSync(path.join(options.artifacts, name), 'utf8'));
    const violations = check({ record: read('record.json'), erp: read('erp.json'), run: read('run.json') });
    for (const v of violations) fs.writeSync(1, `${v.invariant}${v.chat ? ` ${v.chat}` : ''}: ${v.evidence.split('\n')[0]}\n`);
    return violations.length ? 1 : 0;
  }
  throw new Error(`unknown mode ${mode}`);
}

// The pipes keep reads pending: the process ends here rather than when nothing is left to do.
main().then(
  (status) => process.exit(status),
  (error) => {
    fs.writeSync(2, `chaos driver: ${error.stack || error.message}\n`);
    process.exit(3);
  }
);

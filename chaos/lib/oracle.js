'use strict';

// The oracle: what must hold after a chaos run, judged from the chat service simulator's record
// (every message, every delivered text, every seen mark), the ERP's tables and the times the
// driver did things (faults, starts of the program). It shares no code with the program and
// models its dialogue only as far as the texts a partner may receive.
//
// The rules, per chat (messages in the order the service numbered them, texts in delivery order):
//
// 1. Only chats that wrote get texts: every text goes to a chat that had written to the shop
//    before it was delivered.
//
// 2. No message is answered twice. The texts are grouped into answers: one text each, except a
//    registration's confirmation together with the greeting that follows it. Each answer answers
//    one message of the chat written before its delivery, and the answers follow the messages'
//    order (the bot handles a partner's messages oldest first), so there must be an assignment of
//    answers to distinct earlier messages in order. An answer for which no message is left is a
//    message answered twice. Exception: the chat service offers no transaction over "deliver a
//    reply" and "mark the chat read", so an answer may repeat one given earlier when a kill of the
//    program, a reload of the web client or a kill of the browser's render process fell between
//    the writing of the messages that earlier answer may have answered (those still unread when
//    it went out: it may have been on its way, and delivered, when the fault came) and the first
//    read mark that covered them (or no such mark came before the repeat).
//
// 3. Every message is accounted for. A message that no answer was assigned to must be
//    - part of a greeting's backlog: a greeting (known customer's or newcomer's) that opens a
//      conversation answers everything the partner wrote before its delivery and after the
//      message it answers. A greeting opens a conversation when the message it answers is the
//      chat's first, or came at least TempoInatividade (less 2 s for timing) after the chat's
//      previous activity (the previous message or the previous answer), so that the conversation
//      before may have timed out, or when the program was started, the web client reloaded or the
//      render process killed since that activity. A greeting inside a conversation (the partner
//      wrote "oi" again) answers only its own message;
//    - or written after a notice that silences the dialogue: a partner whose telephone number
//      cannot be read is told so once per conversation and nothing more is said; a newcomer whose
//      number the ERP cannot store is told once and only a greeting word starts over;
//    - and in every case read: at the end no chat has unread messages (a message left unread is
//      reported under that rule only; "accounted for" names the messages read and left).
//    An answer of a kind the catalogue does not know (e.g. a short apology when the program gives
//    up on a message) counts as the answer to one message.
//    Rules 2 and 3 are checked together: among the in-order assignments the one leaving the
//    fewest messages unaccounted for is taken.
//
// 4. The notice about an unreadable number goes out once per conversation: two of them need a
//    silence of TempoInatividade (less 2 s) between, or a start of the program.
//
// 5. Answers carry the right customer: a points answer (or "no points") names a customer on the
//    chat's telephone line and carries that customer's balance (the sum over the customer's credit
//    rows of the chain's companies, each credit times its company's credito_coeficiente, rows of a
//    company without one left out, truncated to a whole number; "no points" only without a
//    credit row); a staff line is a line of an active company whose field holds that one number
//    and nothing else (digits and + ( ) - . / only, no digits after the local number); a staff
//    look-up names the customer of a
//    number the staff member typed and
//    carries that customer's balance; "not found" is never said of a typed number that has a
//    customer; a known customer's greeting names the customer on the line (or, on a line of an
//    active company and no customer, the company); a newcomer's greeting never goes to a line
//    that had a customer before the run; a chat whose number is unknown gets none of these.
//
// 6. The ERP: at most one active customer row per telephone line, and no active customer row
//    without a telephone line (phones read with libphonenumber-js, region BR, the shop's area code
//    for numbers stored without one).
//
// 7. The program ran the whole time except where the schedule killed it, its event loop never
//    stood still longer than one ERP statement may take (SIGUSR1, which makes it save its
//    screenshots and say so, is answered within TempoLimiteConsulta, the 5 s connect time-out
//    and 5 s to spare: a statement on a stalled server fails after the time limit, a connection
//    after the connect time-out, as measured with libmariadb), and after the quiet period it holds no place: as many
//    fresh known customers as there are places are all greeted within 20 s, and a known
//    customer's "1" is answered with the points within 20 s.
//
// 8. A name the bot stored answers the name question: every customer row the bot created in the
//    ERP (a code above the run's starting ones) holds the text of a message that a chat on one
//    of its lines wrote after a newcomer's greeting (the question for the name) was delivered to
//    that chat, with no other text of the bot between but the notice that an answer was too
//    short (after an apology or any other answer the question no longer stands), compared as
//    the program stores names: line breaks and control characters as
//    blanks, blanks collapsed and trimmed, accents dropped, ASCII letters upper-cased, anything
//    else outside ASCII taken as any one character (the ERP's code page keeps some, a question
//    mark stands for the others), and a long name possibly cut to the column.
//
// 9. The staff's credits and redemptions move points only through the ledger: every credit row's
//    `credito`, summed per customer and company, is what it was at the start plus the ledger's
//    (`tbl_lancamento`) purchases less its redemptions for that customer and company; no credit
//    row goes below zero. A purchase's points are its reais; a redemption takes more than
//    nothing and at most its reais divided by the company's credito_coeficiente. While the
//    ledger moves a customer's balance, rule 5 takes any whole balance the customer held on the
//    way (the start's, then after each ledger row in order; without a credit row at the start,
//    also none).
//
// 10. One ledger row per confirmed operation: each row names, by the chat service's message id,
//    a message its chat wrote, a yes ("SIM", case, accents and blanks ignored) from a staff line
//    (a line of an active company, the row's lojista), and no message is named twice. Every
//    "recorded" text (purchase credited, points used) names a receipt that is a row of the
//    ledger, of that kind, for the customer the text names, confirmed in the chat the text went
//    to. Every row is told so in its chat, unless a fault (a kill of the program, a reload, a
//    render kill, the ERP stopped or stalled) came within a minute after its confirmation, or
//    the chat was told that it is not known whether the operation was recorded. A text saying
//    that nothing was recorded, sent after a yes (the chat's newest message before it), leaves
//    that yes without a row.

const { classify, GREETINGS, SILENCING } = require('./texts');
const { linesOfField, lineOfWritten, lineOfChat } = require('./phones');

const TIMING_SLACK_MS = 2000;
const LOOKUP_KINDS = new Set(['staffPoints', 'staffNoPoints', 'notFound']);

/** The answers to a chat: its texts in delivery order, a confirmation and greeting as one. */
function answersOf(texts) {
  const answers = [];
  for (let i = 0; i < texts.length; i++) {
    const text = texts[i];
    const kind = classify(text.body);
    if (kind.kind === 'registered' && i + 1 < texts.length) {
      const next = classify(texts[i + 1].body);
      if (next.kind === 'greetingKnown') {
        answers.push({ at: text.at, kind: 'registration', texts: [text, texts[i + 1]], parsed: [kind, next] });
        i++;
        continue;
      }
    }
    answers.push({ at: text.at, kind: kind.kind, texts: [text], parsed: [kind] });
  }
  return answers;
}

/**
 * Rules 2 and 3 for one chat. Returns {duplicates: [answer], unaccounted: [message]}.
 * @param {object[]} messages the partner's messages, in order ({t, at, body})
 * @param {object[]} answers from answersOf
 * @param {object} context {inactivityMs, resets (times the program started or the page was
 *   reloaded or its render process killed), excusing (times of kills, reloads, render kills),
 *   marks (this chat's seen marks {at, seenT})}
 */
function assignAnswers(messages, answers, context) {
  const n = messages.length;
  const k = answers.length;
  const T = context.inactivityMs - TIMING_SLACK_MS;
  const resetBetween = (from, to) => context.resets.some((at) => at > from && at <= to);

  // The chat's previous activity before message i: its previous message or an earlier answer.
  const previousActivity = messages.map((message, i) => {
    let at = i > 0 ? messages[i - 1].at : -Infinity;
    for (const answer of answers) if (answer.at < message.at) at = Math.max(at, answer.at);
    return at;
  });
  const opens = (i, answer) =>
    i === 0 ||
    messages[i].at - previousActivity[i] >= T ||
    resetBetween(previousActivity[i], answer.at);

  // May answer j repeat an earlier one? (rule 2's exception) The earlier answer answered one of
  // the messages written before it that were still unread when it went out; that message may be
  // handled again when a fault falls after it was written (the answer may be on its way then,
  // delivered after the fault) and before the read mark that covers it.
  const excusable = answers.map((answer, j) =>
    answers.slice(0, j).some((earlier) => {
      const before = messages.filter((m) => m.at < earlier.at);
      if (!before.length) return false;
      const newest = before[before.length - 1].t;
      const readBefore = context.marks
        .filter((m) => m.at <= earlier.at)
        .reduce((read, m) => Math.max(read, m.seenT), -Infinity);
      const unread = before.filter((m) => m.t > readBefore);
      const from = unread.length ? unread[0].at : earlier.at;
      const mark = context.marks.find((m) => m.seenT >= newest);
      const until = Math.min(answer.at, mark ? Math.max(mark.at, earlier.at) : Infinity);
      return context.excusing.some((at) => at >= from && at <= until);
    })
  );

  // States after answer p: key "i,u" (i: index of the last message answered, -1 for none; u: the
  // answer that took it, -1 for none; answers after u up to p-1 repeated earlier ones). Value:
  // {cost (messages left unaccounted), back}.
  const firstAtOrAfter = (at) => {
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (messages[mid].at < at) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  // How the answers u..p-1 account for messages between two answered ones.
  const coverage = (i, u, p) => {
    let silencing = false;
    let absorbUntil = -Infinity;
    for (let q = Math.max(u, 0); q < p; q++) {
      const answer = answers[q];
      if (SILENCING.has(answer.kind)) silencing = true;
      const absorbs = GREETINGS.has(answer.kind) && (q === u ? opens(i, answer) : true);
      if (absorbs) absorbUntil = Math.max(absorbUntil, answer.at);
    }
    if (u < 0) return { silencing: false, absorbUntil: -Infinity };
    return { silencing, absorbUntil };
  };
  // Messages in (i, end) left unaccounted for.
  const uncovered = (i, end, cover) => {
    if (end <= i + 1 || cover.silencing) return 0;
    const from = Math.max(i + 1, firstAtOrAfter(cover.absorbUntil));
    return Math.max(0, end - from);
  };

  let states = new Map([['-1,-1', { i: -1, u: -1, cost: 0, back: null }]]);
  const history = [states];
  let stuckAt = -1;
  for (let p = 0; p < k; p++) {
    const next = new Map();
    const offer = (key, state) => {
      const known = next.get(key);
      if (!known || state.cost < known.cost) next.set(key, state);
    };
    for (const state of states.values()) {
      const cover = coverage(state.i, state.u, p);
      for (let j = state.i + 1; j < n && messages[j].at < answers[p].at; j++) {
        offer(`${j},${p}`, { i: j, u: p, cost: state.cost + uncovered(state.i, j, cover), back: state });
      }
      if (excusable[p]) offer(`${state.i},${state.u}`, { ...state, back: state, repeated: p });
    }
    if (next.size === 0) {
      stuckAt = p;
      break;
    }
    states = next;
    history.push(states);
  }

  const duplicates = [];
  if (stuckAt >= 0) {
    duplicates.push(answers[stuckAt]);
    return { duplicates, unaccounted: [] };
  }
  let best = null;
  for (const state of states.values()) {
    const cost = state.cost + uncovered(state.i, n, coverage(state.i, state.u, k));
    if (!best || cost < best.cost) best = { state, cost };
  }
  if (!best || best.cost === 0) return { duplicates, unaccounted: [] };
  // Walk back to name the messages left over: between two answered messages, those the answers
  // in between do not account for.
  const path = [];
  for (let s = best.state; s; s = s.back) path.push(s);
  path.reverse();
  const triggers = [];
  for (const s of path) {
    const last = triggers[triggers.length - 1];
    if (s.i >= 0 && (!last || last.i !== s.i)) triggers.push({ i: s.i, u: s.u });
  }
  const unaccounted = [];
  const segments = [{ i: -1, u: -1 }, ...triggers];
  segments.forEach((segment, idx) => {
    const following = segments[idx + 1];
    const end = following ? following.i : n;
    const cover = coverage(segment.i, segment.u, following ? following.u : k);
    for (let x = segment.i + 1; x < end; x++) {
      if (!(cover.silencing || messages[x].at < cover.absorbUntil)) unaccounted.push(messages[x]);
    }
  });
  return { duplicates, unaccounted };
}

/** The customers' credit rows, each customer's in the rows' order. */
function creditsByCustomer(creditos) {
  const creditsOf = new Map();
  for (const credit of [...creditos].sort((a, b) => a.codigo - b.codigo)) {
    if (!creditsOf.has(credit.cliente)) creditsOf.set(credit.cliente, []);
    creditsOf.get(credit.cliente).push(credit);
  }
  return creditsOf;
}

/** A balance as the bot tells it: the rows' credits times their company's coefficient, truncated. */
function wholeBalance(credits, coefficients) {
  // The terms are added in the rows' order, as the server adds them.
  let sum = 0;
  for (const credit of credits) {
    const coefficient = coefficients.get(Number(credit.empresa));
    if (credit.credito !== null && coefficient !== null && coefficient !== undefined)
      sum += credit.credito * coefficient;
  }
  return Math.trunc(sum);
}

/**
 * The whole balances a customer the ledger touched held during the run (rule 9's note on rule
 * 5): from the start's rows, each ledger row applied in turn to the first row of its company.
 */
function balancesOnTheWay(initial, rows, coefficients) {
  const credits = initial.map((c) => ({ ...c }));
  const balances = credits.length ? [wholeBalance(credits, coefficients)] : [];
  for (const row of rows) {
    let credit = credits.find((c) => Number(c.empresa) === Number(row.empresa));
    if (!credit) {
      credit = { codigo: Infinity, cliente: row.cliente, empresa: row.empresa, credito: 0 };
      credits.push(credit);
    }
    credit.credito += row.tipo === 'C' ? Number(row.pontos) : -Number(row.pontos);
    balances.push(wholeBalance(credits, coefficients));
  }
  return { balances, noRowAtStart: initial.length === 0 };
}

// Digits and the signs a number is written with, nothing else.
const SOLE_NUMBER = /^[\d\s+().\-/]*$/;

/** The ERP's customers and staff by telephone line. */
function erpIndex(erp, shopArea, history = { initialCredits: null }) {
  const coefficients = new Map(erp.parametros.map((p) => [Number(p.empresa), p.credito_coeficiente]));
  const creditsOf = creditsByCustomer(erp.creditos);
  const initialOf = history.initialCredits ? creditsByCustomer(history.initialCredits) : null;
  const ledgerOf = new Map();
  for (const row of erp.lancamentos || []) {
    if (!ledgerOf.has(row.cliente)) ledgerOf.set(row.cliente, []);
    ledgerOf.get(row.cliente).push(row);
  }
  const customers = erp.clientes
    .filter((c) => c.ativo === 'S' && c.opcao === 'CLIENTE')
    .map((c) => {
      const lines = [...new Set([...linesOfField(c.fone1, shopArea), ...linesOfField(c.fone2, shopArea)])];
      const credits = creditsOf.get(c.codigo) || [];
      // The balance as one whole number; none without a credit row.
      const balances = credits.length ? [wholeBalance(credits, coefficients)] : [];
      let noRow = credits.length === 0;
      if (initialOf && ledgerOf.has(c.codigo)) {
        const onTheWay = balancesOnTheWay(initialOf.get(c.codigo) || [], ledgerOf.get(c.codigo), coefficients);
        balances.push(...onTheWay.balances);
        noRow = noRow || onTheWay.noRowAtStart;
      }
      return { ...c, name: String(c.razao || '').trim(), lines, balances, noRow };
    });
  const byLine = new Map();
  for (const customer of customers) {
    for (const line of customer.lines) {
      if (!byLine.has(line)) byLine.set(line, []);
      byLine.get(line).push(customer);
    }
  }
  const staffByLine = new Map();
  for (const shop of erp.empresas.filter((e) => e.ativo === 'S')) {
    // A company's field names a staff line only when it is one number and nothing else: a note,
    // an extension or a second number makes nobody staff.
    const field = String(shop.fone || '');
    const lines = SOLE_NUMBER.test(field) ? linesOfField(field, shopArea) : [];
    // Digits after the local number are an extension ("3222-1100-21").
    const sole = lines.length === 1 && field.replace(/\D/g, '').endsWith(lines[0].slice(-8));
    for (const line of sole ? lines : []) {
      if (!staffByLine.has(line)) staffByLine.set(line, []);
      staffByLine.get(line).push({ ...shop, name: String(shop.nome || '').trim() });
    }
  }
  return { customers, byLine, staffByLine };
}

/** The shop's area code, from its phone in parametros (empresa 1). */
function shopAreaOf(erp) {
  const own = erp.parametros.find((p) => Number(p.empresa) === 1);
  const line = own ? linesOfField(own.fone, '')[0] : null;
  return line && line.startsWith('+55') ? line.slice(3, 5) : '';
}

// Names this long may have been cut to the ERP's column.
const CUT_NAME_CHARS = 30;

/** A text as the program stores it as a name, outside ASCII a "?" for any one character. */
function nameAsStored(text) {
  return String(text)
    .replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^\u0000-\u007f]/g, '?')
    .replace(/[a-z]/g, (c) => c.toUpperCase());
}

/** Whether a customer row's name is the text of a message, as the program stores it. */
function storedFrom(name, body) {
  const stored = String(name).trim().replace(/[^\u0000-\u007f]/g, '?');
  const written = nameAsStored(body);
  const cut = stored.length >= CUT_NAME_CHARS && written.length > stored.length;
  if (!stored || (written.length !== stored.length && !cut)) return false;
  for (let i = 0; i < stored.length; i++) {
    if (stored[i] !== written[i] && stored[i] !== '?' && written[i] !== '?') return false;
  }
  return true;
}

// The bot's texts after which the name question still stands: the question itself, and the
// notice that an answer was too short.
const ASKING_NAME = new Set(['greetingNew', 'invalid']);

/**
 * The messages of a chat (the record's, in the service's order) that answer a newcomer's
 * greeting delivered to it: written after it, with no other text of the bot between.
 */
function answersToTheNameQuestion(chat) {
  const answers = [];
  let asked = false;
  for (const message of [...chat.messages].sort((a, b) => a.t - b.t)) {
    if (!message.fromMe) {
      if (asked) answers.push(message);
      continue;
    }
    const kind = classify(message.body).kind;
    asked = kind === 'greetingNew' || (asked && ASKING_NAME.has(kind));
  }
  return answers;
}

/**
 * Rule 8: the rows the bot created whose name no chat on their lines wrote after the name
 * question. @returns {{customer: object, evidence: string}[]}
 */
function unaskedNames(record, customers, initialMaxCodigo) {
  const chatsByLine = new Map();
  for (const chat of record.chats) {
    const line = chat.isGroup ? null : lineOfChat(chat.id, chat.phone);
    if (!line) continue;
    if (!chatsByLine.has(line)) chatsByLine.set(line, []);
    chatsByLine.get(line).push(chat);
  }
  const found = [];
  for (const customer of customers.filter((c) => c.codigo > initialMaxCodigo)) {
    const chats = customer.lines.flatMap((line) => chatsByLine.get(line) || []);
    const answered = chats.some((chat) =>
      answersToTheNameQuestion(chat).some((m) => storedFrom(customer.name, m.body)));
    if (answered) continue;
    const sameText = chats.flatMap((chat) =>
      chat.messages.filter((m) => !m.fromMe && storedFrom(customer.name, m.body)).map((m) => {
        const before = chat.messages.filter((q) => q.fromMe && q.t < m.t).sort((a, b) => b.t - a.t)[0];
        return `${chat.id} wrote "${short(m.body)}" (t ${m.t}) after ${before ? `"${short(before.body, 40)}" (${classify(before.body).kind}, t ${before.t})` : 'no text of the bot'}`;
      }));
    found.push({ customer, evidence: sameText.length ? sameText.join('; ') : `no chat on ${customer.lines.join(', ') || 'its lines'} wrote that text` });
  }
  return found;
}

const short = (text, max = 80) => {
  const s = String(text).replace(/\n/g, '⏎');
  return s.length > max ? `${s.slice(0, max)}… (${s.length} characters)` : s;
};

/**
 * Every rule over one run.
 * @returns {object[]} violations {invariant, chat?, at?, evidence}
 */
function check({ record, erp, run }) {
  const violations = [];
  const add = (invariant, fields) => violations.push({ invariant, ...fields });
  const shopArea = shopAreaOf(erp);
  const index = erpIndex(erp, shopArea, { initialCredits: run.initialCredits || null });
  const resets = [...run.programStarts, ...run.faults.filter((f) => f.kind === 'reload' || f.kind === 'renderKill').map((f) => f.at)];
  const excusing = run.faults
    .filter((f) => f.kind === 'programKill' || f.kind === 'reload' || f.kind === 'renderKill')
    .map((f) => f.at);
  const chats = new Map(record.chats.map((chat) => [chat.id, chat]));

  // Rule 1.
  for (const entry of record.outbox) {
    const chat = chats.get(entry.to);
    const wrote = chat && chat.messages.some((m) => !m.fromMe && m.at <= entry.at);
    if (!wrote)
      add('texts only to chats that wrote', { chat: entry.to, at: entry.at,
        evidence: `"${short(entry.body)}" went to ${entry.to}, which had not written to the shop` });
  }

  for (const chat of record.chats) {
    if (chat.isGroup) continue;
    const messages = chat.messages.filter((m) => !m.fromMe);
    if (messages.length === 0) continue;
    const texts = record.outbox.filter((e) => e.to === chat.id).sort((a, b) => a.at - b.at);
    const answers = answersOf(texts);
    const marks = record.seen.filter((m) => m.chatId === chat.id);
    const timeline = () => describeTimeline(messages, answers, marks);

    // Rules 2 and 3.
    const { duplicates, unaccounted } = assignAnswers(messages, answers, {
      inactivityMs: run.config.inactivityMs, resets, excusing, marks,
    });
    for (const answer of duplicates)
      add('no message answered twice', { chat: chat.id, at: answer.at,
        evidence: `"${short(answer.texts[0].body)}" (${answer.kind}) left no unanswered message of the chat before it\n${timeline()}` });
    // A message still unread is the next rule's; this one is about messages read and left.
    const readAndLeft = unaccounted.filter((m) => m.t <= chat.seenT);
    if (readAndLeft.length)
      add('every message accounted for', { chat: chat.id, at: readAndLeft[0].at,
        evidence: `${readAndLeft.length} message(s) read but neither answered nor part of a greeting's backlog, first "${short(readAndLeft[0].body)}"\n${timeline()}` });
    if (chat.unreadCount > 0)
      add('nothing unread at the end', { chat: chat.id, at: messages[messages.length - 1].at,
        evidence: `${chat.unreadCount} unread message(s), the oldest "${short(messages.find((m) => m.t > chat.seenT).body)}"\n${timeline()}` });

    // Rule 4.
    const notices = answers.filter((a) => a.kind === 'unidentified');
    for (let i = 1; i < notices.length; i++) {
      const from = notices[i - 1].at;
      const to = notices[i].at;
      const times = [from, ...messages.filter((m) => m.at > from && m.at < to).map((m) => m.at)];
      const silence = times.some((at, j) => (j + 1 < times.length ? times[j + 1] : to) - at >= run.config.inactivityMs - TIMING_SLACK_MS);
      const restarted = run.programStarts.some((at) => at > from && at <= to);
      if (!silence && !restarted)
        add('told once per conversation', { chat: chat.id, at: to,
          evidence: `the unreadable-number notice came again ${((to - from) / 1000).toFixed(1)} s after the previous one, in the same conversation\n${timeline()}` });
    }

    // Rule 5.
    const line = lineOfChat(chat.id, chat.phone);
    const customers = line ? index.byLine.get(line) || [] : [];
    const staff = line && customers.length === 0 ? index.staffByLine.get(line) || [] : [];
    const who = line ? `line ${line} (${customers.length ? customers.map((c) => `${c.codigo} ${c.name} ${JSON.stringify(c.balances)}`).join('; ') : staff.length ? `staff ${staff.map((s) => s.name).join('; ')}` : 'nobody'})` : 'no known line';
    for (const answer of answers) {
      for (const parsed of answer.parsed) {
        const wrong = wrongCustomer(parsed, { line, customers, staff, messages, answer, index, shopArea, run });
        if (wrong)
          add('answers carry the right customer', { chat: chat.id, at: answer.at,
            evidence: `${wrong}; the chat is on ${who}: "${short(answer.texts[0].body, 120)}"` });
      }
    }
  }

  // Rule 6.
  for (const [line, rows] of index.byLine) {
    if (rows.length > 1)
      add('one active customer row per line', { evidence: `${line} has ${rows.length} active customer rows: ${rows.map((r) => `${r.codigo} "${r.name}" (${r.fone1} | ${r.fone2})`).join(', ')}` });
  }
  for (const customer of index.customers) {
    if (customer.lines.length === 0)
      add('no customer row without a phone', { evidence: `row ${customer.codigo} "${customer.name}" has no telephone line: fone1 ${JSON.stringify(customer.fone1)}, fone2 ${JSON.stringify(customer.fone2)}` });
  }

  // Rule 8.
  for (const { customer, evidence } of unaskedNames(record, index.customers, run.initialMaxCodigo))
    add('names only from answers to the name question', { evidence: `row ${customer.codigo} "${customer.name}" (${customer.fone1} | ${customer.fone2}): ${evidence}` });

  // Rules 9 and 10.
  if (run.initialCredits) {
    for (const evidence of ledgerBalanceFaults(run.initialCredits, erp))
      add('points move only through the ledger', { evidence });
    for (const fault of ledgerRowFaults(record, erp, index, run))
      add('one ledger row per confirmed operation', fault);
  }

  // Rule 7.
  for (const exit of run.unexpectedExits)
    add('the program ran the whole time', { at: exit.at, evidence: exit.detail });
  for (const freeze of run.freezes)
    add('the program ran the whole time', { at: freeze.at, evidence: freeze.detail });
  for (const failure of run.probeFailures)
    add('no place held and answered at once at the end', { at: failure.at, chat: failure.chat, evidence: failure.detail });
  return violations;
}

// Sums of credits and points are compared to this much: a double's error over a run's additions.
const POINTS_TOLERANCE = 1e-6;

/** Rule 9: what is wrong between the start's credits, the ledger and the end's credits. */
function ledgerBalanceFaults(initialCredits, erp) {
  const faults = [];
  const key = (cliente, empresa) => `${cliente}/${empresa}`;
  const sums = new Map();
  const add = (cliente, empresa, field, amount) => {
    const k = key(cliente, empresa);
    if (!sums.has(k)) sums.set(k, { cliente, empresa, start: 0, end: 0, ledger: 0, rows: 0 });
    sums.get(k)[field] += amount;
  };
  for (const credit of initialCredits) add(credit.cliente, credit.empresa, 'start', Number(credit.credito || 0));
  for (const credit of erp.creditos) add(credit.cliente, credit.empresa, 'end', Number(credit.credito || 0));
  for (const row of erp.lancamentos || []) {
    add(row.cliente, row.empresa, 'ledger', row.tipo === 'C' ? Number(row.pontos) : -Number(row.pontos));
    sums.get(key(row.cliente, row.empresa)).rows++;
  }
  for (const sum of sums.values()) {
    if (Math.abs(sum.start + sum.ledger - sum.end) > POINTS_TOLERANCE * Math.max(1, Math.abs(sum.end)))
      faults.push(`customer ${sum.cliente} at company ${sum.empresa}: ${sum.start} at the start, ${sum.ledger >= 0 ? '+' : ''}${sum.ledger} in ${sum.rows} ledger row(s), but ${sum.end} at the end`);
  }
  for (const credit of erp.creditos) {
    if (Number(credit.credito) < -POINTS_TOLERANCE)
      faults.push(`credit row ${credit.codigo} of customer ${credit.cliente} at company ${credit.empresa} is ${credit.credito}, below zero`);
  }
  const coefficients = new Map(erp.parametros.map((p) => [Number(p.empresa), Number(p.credito_coeficiente)]));
  for (const row of erp.lancamentos || []) {
    const points = Number(row.pontos);
    const reais = Number(row.valor);
    const wrong = row.tipo === 'C'
      ? Math.abs(points - reais) > POINTS_TOLERANCE * Math.max(1, reais)
      : !(points > 0 && points <= reais / coefficients.get(Number(row.empresa)) * (1 + POINTS_TOLERANCE));
    if (wrong || (row.tipo !== 'C' && row.tipo !== 'R'))
      faults.push(`ledger row ${row.id} (${row.tipo}, R$ ${row.valor}) holds ${row.pontos} points`);
  }
  return faults;
}

/** "SIM" as staff type it: case, accents and blanks around it ignored. */
const isYes = (body) => String(body).trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase() === 'SIM';

// Faults after which the answer to a confirmation may be lost on its way.
const LOSING_FAULTS = new Set(['programKill', 'reload', 'renderKill', 'erpStop', 'erpStall']);
const TOLD_WITHIN_MS = 60000;

/** Rule 10: the ledger's rows against the staff's confirmations and the texts they were told. */
function ledgerRowFaults(record, erp, index, run) {
  const faults = [];
  const chats = new Map(record.chats.map((chat) => [chat.id, chat]));
  const customers = new Map(index.customers.map((c) => [c.codigo, c]));
  const rows = erp.lancamentos || [];
  const named = new Map();
  const confirmedAt = new Map();
  for (const row of rows) {
    const chat = chats.get(row.chat);
    const message = chat && chat.messages.find((m) => m.id === row.mensagem);
    const line = chat ? lineOfChat(chat.id, chat.phone) : null;
    const staff = line && !(index.byLine.get(line) || []).length ? index.staffByLine.get(line) || [] : [];
    const where = `ledger row ${row.id} (${row.tipo}, R$ ${row.valor}, customer ${row.cliente}, ${row.chat})`;
    if (!message || message.fromMe) faults.push({ chat: row.chat, evidence: `${where} names ${row.mensagem}, no message the chat wrote` });
    else if (!isYes(message.body)) faults.push({ chat: row.chat, at: message.at, evidence: `${where} was confirmed by "${short(message.body)}", not a yes` });
    if (!staff.length || `+${row.lojista}` !== line) faults.push({ chat: row.chat, evidence: `${where} was confirmed by ${row.lojista}, the chat's line is ${line || 'unknown'}${staff.length ? '' : ', no staff line'}` });
    if (named.has(`${row.chat} ${row.mensagem}`)) faults.push({ chat: row.chat, evidence: `${where} names the message of ledger row ${named.get(`${row.chat} ${row.mensagem}`)} again` });
    named.set(`${row.chat} ${row.mensagem}`, row.id);
    if (message) confirmedAt.set(row.id, message.at);
  }
  const byId = new Map(rows.map((row) => [Number(row.id), row]));
  const told = new Set();
  for (const entry of record.outbox) {
    const parsed = classify(entry.body);
    if (parsed.kind !== 'operationRecorded') continue;
    const row = byId.get(parsed.receipt);
    const customer = row && customers.get(row.cliente);
    if (!row || row.chat !== entry.to || row.tipo !== parsed.operation || !customer || customer.name !== parsed.name)
      faults.push({ chat: entry.to, at: entry.at, evidence: `"${short(entry.body, 120)}" names receipt ${parsed.receipt}: ${row ? `ledger row of ${row.tipo} for customer ${row.cliente} (${customer ? customer.name : 'unknown'}) confirmed in ${row.chat}` : 'no such ledger row'}` });
    else told.add(row.id);
  }
  for (const entry of record.outbox) {
    if (classify(entry.body).kind !== 'nothingRecorded') continue;
    const chat = chats.get(entry.to);
    const before = chat ? chat.messages.filter((m) => !m.fromMe && m.at <= entry.at) : [];
    const last = before[before.length - 1];
    if (last && isYes(last.body) && named.has(`${entry.to} ${last.id}`))
      faults.push({ chat: entry.to, at: entry.at, evidence: `"${short(entry.body, 120)}" answered "${short(last.body)}", which ledger row ${named.get(`${entry.to} ${last.id}`)} recorded` });
  }
  for (const row of rows) {
    const at = confirmedAt.get(row.id);
    if (told.has(row.id) || at === undefined) continue;
    const faulted = run.faults.some((f) => LOSING_FAULTS.has(f.kind) && f.at >= at - 1000 && f.at <= at + TOLD_WITHIN_MS);
    const uncertain = record.outbox.some((e) => e.to === row.chat && e.at >= at && classify(e.body).kind === 'operationUncertain');
    if (!faulted && !uncertain)
      faults.push({ chat: row.chat, at, evidence: `ledger row ${row.id} (${row.tipo}, R$ ${row.valor}, customer ${row.cliente}) was never told to its chat, and no fault came after its confirmation` });
  }
  return faults;
}

/** Rule 5 for one recognised text: null when right, else what is wrong. */
function wrongCustomer(parsed, { line, customers, staff, messages, answer, index, shopArea, run }) {
  const named = (name) => customers.filter((c) => c.name === name);
  switch (parsed.kind) {
    case 'greetingKnown':
      if (customers.length) return customers.some((c) => c.name === parsed.name) ? (parsed.menu === 'customer' ? null : "a customer's greeting with the staff menu") : `the greeting names "${parsed.name}"`;
      if (staff.length) return staff.some((s) => s.name === parsed.name) ? (parsed.menu === 'staff' ? null : "a staff member's greeting with the customer menu") : `the greeting names "${parsed.name}"`;
      return `a known customer's greeting for "${parsed.name}" on a line without customer or company`;
    case 'greetingNew': {
      if (!line) return "a newcomer's greeting to a chat whose number is unknown";
      const before = customers.filter((c) => c.codigo <= run.initialMaxCodigo);
      if (before.length) return `a newcomer's greeting to customer ${before[0].codigo} "${before[0].name}", in the ERP before the run`;
      if (staff.length) return `a newcomer's greeting on the line of company "${staff[0].name}"`;
      return null;
    }
    case 'points': {
      const rows = named(parsed.name);
      if (!rows.length) return `points of "${parsed.name}", who is not the customer on this line`;
      return rows.some((c) => c.balances.includes(parsed.balance)) ? null : `balance ${parsed.balance} for "${parsed.name}"`;
    }
    case 'noPoints': {
      const rows = named(parsed.name);
      if (!rows.length) return `"no points" for "${parsed.name}", who is not the customer on this line`;
      return rows.some((c) => c.noRow) ? null : `"no points" for "${parsed.name}", who has credit rows`;
    }
    case 'staffPoints':
    case 'staffNoPoints': {
      if (!staff.length) return 'a staff look-up answer to a chat that is no staff member';
      const typed = messages.filter((m) => m.at < answer.at).map((m) => lineOfWritten(m.body, shopArea)).filter(Boolean);
      const matches = typed.flatMap((l) => index.byLine.get(l) || []).filter((c) => c.name === parsed.name);
      if (!matches.length) return `a look-up answer for "${parsed.name}", whose number the staff member never typed`;
      const right = parsed.kind === 'staffPoints' ? matches.some((c) => c.balances.includes(parsed.balance)) : matches.some((c) => c.noRow);
      return right ? null : `the look-up of "${parsed.name}" says ${parsed.kind === 'staffPoints' ? `balance ${parsed.balance}` : 'no points'}, the ERP gives ${JSON.stringify(matches.map((c) => c.balances))}`;
    }
    case 'notFound': {
      const typedLine = lineOfWritten(parsed.typed, shopArea);
      const found = typedLine ? index.byLine.get(typedLine) || [] : [];
      return found.length ? `"not found" for ${parsed.typed}, the line of customer ${found[0].codigo} "${found[0].name}"` : null;
    }
    default:
      if (!line && ['points', 'noPoints', 'registration', 'registered', 'cannotRegister'].includes(parsed.kind))
        return `${parsed.kind} to a chat whose number is unknown`;
      return null;
  }
}

/** The chat's messages, answers and seen marks in time order, for the evidence. */
function describeTimeline(messages, answers, marks) {
  const rows = [
    ...messages.map((m) => ({ at: m.at, text: `  customer  t=${m.t} "${short(m.body, 60)}"` })),
    ...answers.map((a) => ({ at: a.at, text: `  bot       ${a.kind}: "${short(a.texts[0].body, 60)}"` })),
    ...marks.map((m) => ({ at: m.at, text: `  read mark up to t=${m.seenT}` })),
  ].sort((a, b) => a.at - b.at);
  const first = rows.length ? rows[0].at : 0;
  const lines = rows.map((r) => `  ${new Date(r.at).toISOString().slice(11, 23)}${r.text}`);
  void first;
  if (lines.length > 40) return [...lines.slice(0, 15), `    … ${lines.length - 30} more …`, ...lines.slice(-15)].join('\n');
  return lines.join('\n');
}

module.exports = { check, assignAnswers, answersOf, erpIndex, shopAreaOf, nameAsStored, unaskedNames,
  ledgerBalanceFaults, ledgerRowFaults };

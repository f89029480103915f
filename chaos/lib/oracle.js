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
//    registration's confirmation together with the greeting that follows it (and the question
//    about offers after that greeting, when it came). Each answer answers
//    one message of the chat written before its delivery, and the answers follow the messages'
//    order (the bot handles a partner's messages oldest first), so there must be an assignment of
//    answers to distinct earlier messages in order. An answer for which no message is left is a
//    message answered twice. Exception: the chat service offers no transaction over "deliver a
//    reply" and "mark the chat read", so an answer may repeat one given earlier when a kill of the
//    program, a reload of the web client or a kill of the browser's render process fell between
//    the writing of the messages that earlier answer may have answered (those still unread when
//    it went out: it may have been on its way, and delivered, when the fault came) and the first
//    read mark that covered them (or no such mark came before the repeat). Two exceptions to the
//    order: an opt-out is answered at once, also while the partner waits for a place, so each
//    opt-out answer takes an opt-out message written before it wherever it stands (the surest
//    first: its words, then a "4" that may be at the menu), and the two leave the conversation
//    where it was (after an opt-out as the first message, the next message opens it); and a
//    newcomer's name question that directly follows an opt-out answer may be part of it.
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
//    - or written during a hand-off pause (rule 13), from the message that asked for a person
//      until the partner's VOLTAR, the pause's end by time (PausaAtendimentoMin, 5 s to spare)
//      or a start of the program (which forgets the pause): those are never answered;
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
//    that had a customer before the run; a partner's data name the customer on the line, and
//    "no record of this number" never goes to a line that had a customer before the run; a chat
//    whose number is unknown gets none of these.
//
// 6. The ERP: at most one active customer row per telephone line, and no active customer row
//    the program registered without a telephone line (phones read with libphonenumber-js, region
//    BR, the shop's area code for numbers stored without one; a field whose digits are also a CPF,
//    a CNPJ or a date names no line, as the program reads it).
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
//
// Rules 11 and 12 read the partner's choices about offers from her messages, compared as the
// program compares whole messages (trimmed, accents dropped, upper case, final punctuation
// dropped, inner blanks collapsed), and the program's consent rows (tbl_consentimento, one per
// explicit choice, the line's preference its row with the highest id; tbl_listanegra mirrors
// it). A choice is
//    - an opt-out: SAIR, PARAR, STOP, CANCELAR, DESCADASTRAR, NAO QUERO PROMOCOES or NAO QUERO
//      RECEBER PROMOCOES as the whole message (N), at any step but a staff member's money
//      operation; or "4" written at the customer menu (the bot's newest text ended with it);
//    - an answer to the question about offers (the bot's newest text, nothing written since):
//      SIM (S) or NAO (N); anything else is no choice;
//    - APAGAR after the warning that the data will be erased (N).
//    It is sure when the step of the dialogue is known from the record: the bot's newest text
//    came after the partner's previous message, a read mark covered that message before this one
//    was written, less than TempoInatividade (less 2 s) went by and the program did not start
//    again before the next text. An opt-out by its words is sure but in a money operation, in a
//    hand-off pause or after a refused registration; a "4" or an answer whose step is not known
//    may or may not be a choice. A keyword inside a sentence, a "4" answering another question,
//    silence and a registration are no choice.
//
// 11. No opt-out goes unrecorded: every sure opt-out (and APAGAR) has its N row, by chat and
//    message id, unless the program gave up on the message (its apology came before any text
//    that tells a choice); a line whose preference is N is in tbl_listanegra, one whose
//    preference is S is not.
//
// 12. The recorded preference is the last choice: every consent row names a message that its
//    chat (on the row's line) wrote and that chose the row's value, no message twice, an S row
//    keeps the question the customer was shown; every sure answer to the question has its row;
//    the answer to an opt-out answers an opt-out (or repeats one, as rule 2 allows);
//    the line's preference (its highest row, or none) is its last sure choice or one of the
//    unsure choices after it (none: no sure choice at all). A line is the same with or without
//    a Brazilian mobile's ninth digit (older chats are named without it). A chat whose number
//    cannot be read may keep its choices under the chat's id (none of them required, no
//    mirror).
//
// 13. A hand-off pause is silent: after the answer to "ATENDENTE" (HUMANO, FALAR COM ALGUEM,
//    any message with ATENDENTE) nothing goes to the chat until the partner's VOLTAR, the
//    pause's time (less 5 s: it starts when the program decides) or a start of the program.
//    The consent rules are checked when the run switched them on (run.config.consent); rule 13
//    always.

const { classify, GREETINGS, SILENCING, says } = require('./texts');
const { holdsOtherValue, linesOfField, lineOfWritten, lineOfChat } = require('./phones');

const TIMING_SLACK_MS = 2000;
const LOOKUP_KINDS = new Set(['staffPoints', 'staffNoPoints', 'notFound']);

/**
 * The answers to a chat: its texts in delivery order, a registration's confirmation with the
 * greeting that follows it (and the offers question after that) as one.
 */
function answersOf(texts) {
  const answers = [];
  for (let i = 0; i < texts.length; i++) {
    const text = texts[i];
    const kind = classify(text.body);
    if (kind.kind === 'registered' && i + 1 < texts.length) {
      const next = classify(texts[i + 1].body);
      if (next.kind === 'greetingKnown') {
        const group = { at: text.at, kind: 'registration', texts: [text, texts[i + 1]], parsed: [kind, next] };
        i++;
        const question = i + 1 < texts.length ? classify(texts[i + 1].body) : null;
        if (question && question.kind === 'askOffers') {
          group.texts.push(texts[i + 1]);
          group.parsed.push(question);
          i++;
        }
        answers.push(group);
        continue;
      }
    }
    const answer = { at: text.at, kind: kind.kind, texts: [text], parsed: [kind] };
    // A newcomer's opt-out may come with the name question again, or her next message gets it.
    const previous = answers[answers.length - 1];
    if (kind.kind === 'greetingNew' && previous && previous.kind === 'optedOut') answer.companion = true;
    answers.push(answer);
  }
  return answers;
}

/** How surely a message is an opt-out when nothing else is known: 2 its words, 1 a "4", 0 none. */
const optOutRankByWords = (message) => (says.optOut(message.body) ? 2 : says.four(message.body) ? 1 : 0);

/**
 * Rules 2 and 3 for one chat. Returns {duplicates: [answer], unaccounted: [message],
 * strayOptOuts: [answer] (opt-out answers that answer no opt-out, for rule 12)}.
 * @param {object[]} allMessages the partner's messages, in order ({t, at, body})
 * @param {object[]} allAnswers from answersOf
 * @param {object} context {inactivityMs, resets (times the program started or the page was
 *   reloaded or its render process killed), excusing (times of kills, reloads, render kills),
 *   marks (this chat's seen marks {at, seenT}), pauses (hand-off pauses {from, to}: messages
 *   written from `from` until before `to` are never answered), optOutRank (message => 2 when
 *   it is an opt-out, 1 when it may be one, 0 when not; by its words when not given)}
 */
function assignAnswers(allMessages, allAnswers, context) {
  const T = context.inactivityMs - TIMING_SLACK_MS;
  const resetBetween = (from, to) => context.resets.some((at) => at > from && at <= to);
  const pauses = context.pauses || [];
  const optOutRank = context.optOutRank || optOutRankByWords;


  // May an answer repeat an earlier one? (rule 2's exception) The earlier answer answered one of
  // the messages written before it that were still unread when it went out; that message may be
  // handled again when a fault falls after it was written (the answer may be on its way then,
  // delivered after the fault) and before the read mark that covers it.
  const excusable = new Map(allAnswers.map((answer, j) => [answer,
    allAnswers.slice(0, j).some((earlier) => {
      const before = allMessages.filter((m) => m.at < earlier.at);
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
    })]));

  // An opt-out is answered at once, also while the partner waits for a place, so its answer
  // need not follow the order of her other messages: each opt-out answer takes an opt-out
  // message written before it (the surest first, then the oldest), and both leave the in-order
  // assignment below. An opt-out answer left without one stays in it.
  const taken = new Set();
  const outOfOrder = new Set();
  for (const answer of allAnswers) {
    if (answer.kind !== 'optedOut') continue;
    let best = null;
    for (const message of allMessages) {
      if (message.at >= answer.at) break;
      const rank = taken.has(message) ? 0 : optOutRank(message);
      if (rank > 0 && (!best || rank > best.rank)) best = { message, rank };
    }
    if (best) {
      taken.add(best.message);
      outOfOrder.add(answer);
    }
  }
  const messages = allMessages.filter((m) => !taken.has(m));
  const answers = allAnswers.filter((a) => !outOfOrder.has(a));

  // The chat's previous activity before each message: its previous message or an earlier answer
  // (an opt-out and its answer leave the conversation where it was: after an opt-out as the
  // first message, the next one opens it).
  const previousActivity = new Map(messages.map((message, i) => {
    let at = i > 0 ? messages[i - 1].at : -Infinity;
    for (const answer of answers) if (answer.at < message.at) at = Math.max(at, answer.at);
    return [message, at];
  }));
  const opens = (message, answer) =>
    message === messages[0] ||
    message.at - previousActivity.get(message) >= T ||
    resetBetween(previousActivity.get(message), answer.at);
  // An opt-out answer to no opt-out message, unless it may repeat an earlier one.
  const strayOptOuts = answers.filter((a) => a.kind === 'optedOut' && !excusable.get(a));
  const n = messages.length;
  const k = answers.length;
  // Messages written in a hand-off pause are never answered: prefix counts of the others.
  const paused = messages.map((m) => pauses.some((p) => m.at >= p.from && m.at < p.to));
  const freeBefore = [0];
  paused.forEach((p, x) => freeBefore.push(freeBefore[x] + (p ? 0 : 1)));

  // States after answer p: key "i,u" (i: index of the last message answered, -1 for none; u: the
  // answer that took it, -1 for none; answers after u up to p-1 repeated earlier ones or went
  // with the opt-out before them). Value: {cost (messages left unaccounted), back}.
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
      const absorbs = GREETINGS.has(answer.kind) && (q === u ? opens(messages[i], answer) : !answer.companion);
      if (absorbs) absorbUntil = Math.max(absorbUntil, answer.at);
    }
    if (u < 0) return { silencing: false, absorbUntil: -Infinity };
    return { silencing, absorbUntil };
  };
  // Messages in (i, end) left unaccounted for.
  const uncovered = (i, end, cover) => {
    if (end <= i + 1 || cover.silencing) return 0;
    const from = Math.max(i + 1, firstAtOrAfter(cover.absorbUntil));
    return from >= end ? 0 : freeBefore[end] - freeBefore[from];
  };

  let states = new Map([['-1,-1', { i: -1, u: -1, cost: 0, back: null }]]);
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
      if (excusable.get(answers[p]) || answers[p].companion) offer(`${state.i},${state.u}`, { ...state, back: state, repeated: p });
    }
    if (next.size === 0) {
      stuckAt = p;
      break;
    }
    states = next;
  }

  const duplicates = [];
  if (stuckAt >= 0) {
    duplicates.push(answers[stuckAt]);
    return { duplicates, unaccounted: [], strayOptOuts };
  }
  let best = null;
  for (const state of states.values()) {
    const cost = state.cost + uncovered(state.i, n, coverage(state.i, state.u, k));
    if (!best || cost < best.cost) best = { state, cost };
  }
  if (!best || best.cost === 0) return { duplicates, unaccounted: [], strayOptOuts };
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
      if (!(cover.silencing || paused[x] || messages[x].at < cover.absorbUntil)) unaccounted.push(messages[x]);
    }
  });
  return { duplicates, unaccounted, strayOptOuts };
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

// The bot's texts after which the name question still stands: the question itself, the notice
// that an answer was too short, and the answer to an opt-out (it leaves the question open).
const ASKING_NAME = new Set(['greetingNew', 'invalid', 'optedOut']);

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
  const chatsWithChoices = [];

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
    const pauses = pausesOf(messages, answers, run);
    const choices = choicesOf(chat, { pauses, marks, run });
    chatsWithChoices.push({ chat, line: lineOfChat(chat.id, chat.phone), choices, texts });
    const rankOf = new Map(choices.filter((c) => c.optOut).map((c) => [c.message.id, c.certain ? 2 : 1]));

    // Rules 2 and 3.
    const { duplicates, unaccounted, strayOptOuts } = assignAnswers(messages, answers, {
      inactivityMs: run.config.inactivityMs, resets, excusing, marks, pauses,
      optOutRank: (m) => rankOf.get(m.id) || 0,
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

    if (run.config.consent) {
      for (const answer of strayOptOuts)
        add('the preference is the last choice', { chat: chat.id, at: answer.at,
          evidence: `"${short(answer.texts[0].body, 60)}" answered no opt-out of the chat\n${timeline()}` });
    }

    // Rule 13.
    for (const pause of pauses) {
      for (const text of texts.filter((e) => e.at > pause.answer.at && e.at < pause.quietUntil))
        add('nothing said during a hand-off pause', { chat: chat.id, at: text.at,
          evidence: `"${short(text.body)}" (${classify(text.body).kind}) went out ${((text.at - pause.answer.at) / 1000).toFixed(1)} s after the hand-off, the pause lasting at least ${((pause.quietUntil - pause.answer.at) / 1000).toFixed(1)} s\n${timeline()}` });
    }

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
  // Rows the shop wrote before the run may hold a field that names no line (a CPF typed into the
  // phone column); a row the program registered always names hers.
  for (const customer of index.customers.filter((c) => !(c.codigo <= run.initialMaxCodigo))) {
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

  // Rules 11 and 12.
  if (run.config.consent) {
    const { unrecorded, notLast } = consentFaults(chatsWithChoices, erp, chats);
    for (const fault of unrecorded) add('no opt-out unrecorded', fault);
    for (const fault of notLast) add("the preference is the last choice", fault);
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

// A hand-off pause starts when the program decides, a little before its text is delivered.
const PAUSE_SLACK_MS = 5000;

const pauseMsOf = (config) => (config.pauseMinutes === undefined ? 1 : Number(config.pauseMinutes)) * 60000;

/**
 * A chat's hand-off pauses: {answer, from, to, quietUntil, back}. Messages written from `from`
 * (the request) until before `to` are never answered; between the hand-off text and
 * `quietUntil` nothing goes to the chat. A pause ends with the partner's VOLTAR, when its time
 * is up or when the program starts again (it forgets pauses).
 */
function pausesOf(messages, answers, run) {
  const pauseMs = pauseMsOf(run.config);
  return answers.filter((a) => a.kind === 'handoff').map((answer) => {
    const requests = messages.filter((m) => m.at < answer.at && says.handoff(m.body));
    const from = requests.length ? requests[requests.length - 1].at : answer.at;
    const back = messages.find((m) => m.at > from && says.back(m.body));
    const restart = run.programStarts.find((at) => at > answer.at);
    const end = Math.min(back ? back.at : Infinity, restart === undefined ? Infinity : restart);
    return { answer, from, back,
      to: Math.min(end, answer.at + pauseMs + PAUSE_SLACK_MS),
      quietUntil: Math.max(answer.at, Math.min(end, answer.at + pauseMs - PAUSE_SLACK_MS)) };
  });
}

// Texts after which a "4" answers their question, not the customer menu.
const NOT_AT_MENU = new Set(['greetingNew', 'askPhone', 'askPassPhrase', 'askOperationPhone', 'askPurchase',
  'askRedeem', 'confirmOperation', 'askPartner', 'askCorrectName', 'handoff', 'eraseWarning', 'typeErase']);
// Texts that start or continue a staff member's money operation (keywords are not read there).
const IN_OPERATION = new Set(['askPassPhrase', 'askOperationPhone', 'askPurchase', 'askRedeem', 'confirmOperation']);

/**
 * The partner's explicit choices about offers in one chat (rules 11 and 12):
 * {message, value 'N'|'S', what, certain, optOut}. Certain: the program must record it; not
 * certain: it may (the step of the dialogue cannot be told from the record). A message that is
 * no choice at all must leave no row.
 */
function choicesOf(chat, { pauses, marks, run }) {
  const T = run.config.inactivityMs - TIMING_SLACK_MS;
  const all = [...chat.messages].sort((a, b) => a.t - b.t);
  const choices = [];
  let last = null;
  let previous = null;
  let inOperation = false;
  let refused = false;
  all.forEach((message, x) => {
    if (message.fromMe) {
      const parsed = classify(message.body);
      if (IN_OPERATION.has(parsed.kind)) inOperation = true;
      else if (parsed.menu || GREETINGS.has(parsed.kind) || parsed.kind === 'timeOut') inOperation = false;
      if (parsed.kind === 'cannotRegister') refused = true;
      last = { ...parsed, at: message.at, t: message.t };
      return;
    }
    const next = all.slice(x + 1).find((q) => q.fromMe);
    const restarted = Boolean(last) && run.programStarts.some((at) => at > last.at && at <= (next ? next.at : Infinity));
    // The step is known when the bot's newest text came after the previous message and a read
    // mark covered that one before this was written, and the conversation neither timed out
    // nor was forgotten by a restart since.
    const settled = Boolean(last) && !restarted && message.at - last.at < T &&
      (!previous || (last.t > previous.t && marks.some((k) => k.at <= message.at && k.seenT >= previous.t)));
    const inPause = pauses.some((p) => message.at >= p.from && message.at < p.to);
    const add = (value, what, certain, optOut = false) => choices.push({ message, value, what, certain, optOut });
    const answersOffers = last && last.kind === 'askOffers' && (!previous || last.t > previous.t);
    if (says.optOut(message.body)) {
      if (!inOperation) add('N', 'a word to stop offers', !inPause && !refused, true);
      else if (!settled) add('N', 'a word to stop offers, maybe in a money operation', false, true);
    } else if (says.four(message.body)) {
      if (settled && last.menu === 'customer' && !inPause) add('N', '"4" at the customer menu', true, true);
      else if (!(settled && (last.menu === 'staff' || NOT_AT_MENU.has(last.kind))))
        add('N', 'a "4" that may be at the customer menu', false, true);
    } else if ((says.yes(message.body) || says.no(message.body)) && answersOffers) {
      add(says.yes(message.body) ? 'S' : 'N', 'an answer to the offers question', settled && !inPause);
    } else if (says.erase(message.body) && last && (last.kind === 'eraseWarning' || last.kind === 'typeErase')) {
      add('N', 'APAGAR after the warning', settled && !inPause);
    }
    previous = message;
  });
  return choices;
}

// Texts that tell a choice was recorded.
const CHOICE_TOLD = new Set(['optedOut', 'offersAccepted', 'offersRefused', 'eraseRecorded']);

/**
 * A line's digits as one form: a Brazilian mobile number without its ninth digit (as older
 * chats are named) is the same line as with it.
 */
const sameDigits = (digits) => {
  const text = String(digits).trim();
  const line = /^\d+$/.test(text) ? lineOfChat(`${text}@c.us`) : null;
  return line ? line.slice(1) : text;
};

/** Rules 11 and 12 over every chat's choices and the program's consent rows. */
function consentFaults(chatsWithChoices, erp, chats) {
  const unrecorded = [];
  const notLast = [];
  const rows = [...(erp.consentimentos || [])].sort((a, b) => a.id - b.id);
  const listed = new Set((erp.listanegra || []).map((r) => sameDigits(r.fone)));
  const choiceOf = new Map();
  const lines = new Map();
  const lineOf = (digits) => {
    if (!lines.has(digits)) lines.set(digits, { choices: [], rows: [] });
    return lines.get(digits);
  };
  for (const { chat, line, choices, texts } of chatsWithChoices) {
    // A chat whose number cannot be read may keep its choices under the chat; none is required.
    const digits = line ? line.slice(1) : chat.id;
    for (const choice of choices) {
      if (!line) choice.certain = false;
      choiceOf.set(`${chat.id} ${choice.message.id}`, { ...choice, original: choice, chat, digits, texts });
      lineOf(digits).choices.push(choice);
    }
    if (!line) lineOf(digits).underTheChat = true;
  }
  const sameLine = (row, choice) => sameDigits(row.linha) === choice.digits ||
    (choice.digits === choice.chat.id && String(row.linha) === choice.chat.id.split('@')[0]);
  const named = new Map();
  for (const row of rows) {
    const key = `${row.chat} ${row.mensagem}`;
    const where = `consent row ${row.id} (${row.ofertas}, line ${row.linha}, ${row.chat}, message ${row.mensagem})`;
    const chat = chats.get(row.chat);
    const message = chat && chat.messages.find((m) => m.id === row.mensagem && !m.fromMe);
    const choice = choiceOf.get(key);
    if (named.has(key)) notLast.push({ chat: row.chat, evidence: `${where} names the message of consent row ${named.get(key)} again` });
    named.set(key, row.id);
    if (!choice)
      notLast.push({ chat: row.chat, at: message && message.at, evidence: `${where} records ${message ? `"${short(message.body)}", which chose nothing` : 'no message the chat wrote'}` });
    else if (choice.value !== row.ofertas)
      notLast.push({ chat: row.chat, at: message.at, evidence: `${where} records ${row.ofertas} for "${short(message.body)}", ${choice.what} (${choice.value})` });
    else if (!sameLine(row, choice))
      notLast.push({ chat: row.chat, at: message.at, evidence: `${where} is on line ${row.linha}, the chat's line is ${choice.digits}` });
    else if (row.ofertas === 'S' && !/Quer receber ofertas/.test(String(row.texto || '')))
      notLast.push({ chat: row.chat, at: message.at, evidence: `${where} keeps "${short(row.texto || '')}", not the question the customer was shown` });
    lineOf(choice && sameLine(row, choice) ? choice.digits : sameDigits(row.linha)).rows.push(row);
  }
  // A sure choice has its row, unless the program gave up on the message (its apology came
  // before any text telling a choice): then it may have none.
  const missing = new Set();
  for (const [key, choice] of choiceOf) {
    if (!choice.certain || named.has(key)) continue;
    const after = choice.texts.filter((e) => e.at > choice.message.at);
    const told = after.find((e) => CHOICE_TOLD.has(classify(e.body).kind));
    if (after.some((e) => classify(e.body).kind === 'gaveUp' && (!told || e.at < told.at))) {
      choice.original.certain = false;
      continue;
    }
    missing.add(choice.digits);
    const fault = { chat: choice.chat.id, at: choice.message.at,
      evidence: `"${short(choice.message.body)}" (${choice.message.id}), ${choice.what}, has no consent row${told ? `; the chat was told "${short(told.body, 60)}"` : ''}` };
    (choice.optOut || choice.value === 'N' && choice.what.startsWith('APAGAR') ? unrecorded : notLast).push(fault);
  }
  for (const [digits, line] of lines) {
    const choices = [...line.choices].sort((a, b) => a.message.at - b.message.at || a.message.t - b.message.t);
    let allowed = new Set(['none']);
    for (const choice of choices) {
      if (choice.certain) allowed = new Set([choice.value]);
      else allowed.add(choice.value);
    }
    const final = line.rows.length ? line.rows[line.rows.length - 1] : null;
    const value = final ? final.ofertas : 'none';
    const lastSure = [...choices].reverse().find((c) => c.certain);
    if (!allowed.has(value) && !(value === 'none' && missing.has(digits)))
      notLast.push({ evidence: `line ${digits} holds ${final ? `${value} (consent row ${final.id}, the highest)` : 'no consent row'}, but the customer's last choice was ${[...allowed].join(' or ')}${lastSure ? ` ("${short(lastSure.message.body)}", ${lastSure.what}, ${lastSure.message.id})` : ''}; choices: ${choices.map((c) => `"${short(c.message.body, 30)}" ${c.value}${c.certain ? '' : '?'}`).join(', ') || 'none'}` });
    if (line.underTheChat) continue;
    if (value === 'N' && !listed.has(digits))
      unrecorded.push({ evidence: `line ${digits} opted out (consent row ${final.id}) but is not in tbl_listanegra` });
    if (value === 'S' && listed.has(digits))
      unrecorded.push({ evidence: `line ${digits} opted in (consent row ${final.id}) but is still in tbl_listanegra` });
  }
  return { unrecorded, notLast };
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
    case 'myData':
      if (!line) return "a partner's data to a chat whose number is unknown";
      return customers.some((c) => c.name === parsed.name) ? null : `the partner's data name "${parsed.name}"`;
    case 'myDataNone': {
      const before = customers.filter((c) => c.codigo <= run.initialMaxCodigo);
      return before.length ? `"no record of this number" to customer ${before[0].codigo} "${before[0].name}", in the ERP before the run` : null;
    }
    case 'notFound': {
      const typedLine = holdsOtherValue(parsed.typed) ? null : lineOfWritten(parsed.typed, shopArea);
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
  ledgerBalanceFaults, ledgerRowFaults, pausesOf, choicesOf, consentFaults };

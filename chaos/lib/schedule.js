'use strict';

// The schedule of one chaos run, made from its seed alone: the program's settings, the
// customers who write (each with a plan of what to write and when), and the faults. The plans
// react to the bot only where a person would wait to be asked (a newcomer's name, the number a
// member of staff looks up); what they write is fixed by the seed.

const { Prng } = require('./prng');
const { generateErp, typedForms, DEMO_LINES } = require('./erpdata');

const GENERATED_CUSTOMERS = 3000;
// The first generated customers write only in the final check that no place is held.
const PROBE_POOL = 20;

const OPENERS = ['oi', 'olá', 'Oi', 'bom dia', 'boa tarde', 'OI', 'oii', 'Olá, tudo bem?'];
const INVALID = ['quero pizza', '99', 'obrigado', 'kkk', '0', 'menu', '4', '👍', 'ok'];
// Bursts: written at once, so that one report holds them together.
const BURSTS = [['2', '1'], ['oi', '1'], ['3', '1'], ['1', '1'], ['quero pizza', '1'], ['2', '3', '1']];
const NEW_NAMES = ['Carla Dias', 'José Araújo', 'Mário Sérgio Lima', 'Beatriz Nogueira',
  'Luiz Fernando', 'Tânia Regina', 'Otávio Luz', 'Helena Prado', 'Caio Martins', 'Iara Gomes'];
const BAD_NAMES = ['ab', '12', '??', 'x'];
const REFUSED_NAMES = ['Paulo Recusado', 'Ana Recusada', 'Nelson Recusado'];
const BACKLOG_TEXTS = ['oi?', '??', '...', 'oi?', '!!', '?', 'oi?', '1'];
const STAFF_PASS_PHRASE = 'caixa-do-caos';
// What staff type as a purchase's value and as the reais a customer uses: some above the limit
// of one operation (R$ 500,00), some more than a balance holds, some not read as money.
const PURCHASES = ['12,50', '120', 'R$ 45,90', '1.200,00', '7', '89,99', '1,200.00'];
const REDEMPTIONS = ['1', '2,50', 'R$ 5', '10,00', '60', '0,01', 'dez'];
const CONFIRMATIONS = ['SIM', 'sim', 'Sim', ' SIM ', 'NÃO', 'nao'];
const FOREIGN_PREFIXES = ['1', '44', '49', '33', '351', '54', '598', '81', '34', '39', '61'];

const FAULT_KINDS = ['erpStop', 'erpStall', 'reload', 'renderKill', 'programKill', 'flood',
  'brackets', 'backlog', 'refused'];
// Events per minute of each kind, once the seed has chosen the kind.
const FAULT_RATES = { erpStop: 1.2, erpStall: 1.2, reload: 3, renderKill: 0.8,
  programKill: 0.8, flood: 0.6, brackets: 0.6, backlog: 0.8, refused: 1.2 };
// The customers who stop and ask for offers, hand off to a person and ask for their data. They
// need a program that knows these words: switched off with CHAOS_CONSENT=0 (on with 1), else by
// this default (off for an older program). They come from a stream of their own, so that the
// rest of a seed's schedule stays the same either way.
const CONSENT_DEFAULT = true;
const OFFERS_PER_MINUTE = 6;
const OFFER_KINDS = ['optOutMenu', 'optOutFirst', 'optOutFour', 'optOutNewcomer', 'optOutStaffPhone',
  'keywordInOperation', 'sentence', 'offersQuestion', 'optInWords', 'handoffBack', 'handoffTime', 'myData', 'partner'];
const OPT_OUT_WORDS = ['SAIR', 'PARAR', 'STOP', 'CANCELAR', 'DESCADASTRAR', 'NÃO QUERO PROMOÇÕES',
  'NÃO QUERO RECEBER PROMOÇÕES'];
const OPT_IN_WORDS = ['QUERO PROMOÇÕES', 'QUERO RECEBER PROMOÇÕES'];
// Keywords inside a sentence: no opt-out.
const SENTENCES = ['vou PARAR aí amanhã', 'não posso sair agora', 'quero cancelar meu pedido de ontem',
  'stop de mandar áudio kkk', 'sair daqui a pouco', 'Parar de fumar é difícil'];
// Answers to the question about offers; null: none at all.
const OFFER_ANSWERS = ['SIM', 'sim!', 'Sim.', 'não', 'Não!', 'NAO', '1', 'talvez', null];
const HANDOFF_REQUESTS = ['ATENDENTE', 'Atendente!', 'quero falar com um atendente', 'humano', 'Falar com alguém',
  'FALAR COM ALGUEM?'];
const PAUSE_TEXTS = ['oi?', 'alguém aí?', '1', 'obrigada', 'ok', '2'];
const BACK_WORDS = ['VOLTAR', 'voltar', 'Voltar!'];
const PARTNER_PITCHES = ['Padaria Pão Quente, pães e bolos', 'Auto Peças Silva, peças para carros', 'Studio Bela, salão de beleza'];

/** Whether this run has the customers of offers, hand-offs and personal data (CHAOS_CONSENT). */
function consentSwitch() {
  const value = process.env.CHAOS_CONSENT;
  if (value === '1') return true;
  if (value === '0') return false;
  return CONSENT_DEFAULT;
}

// Customers' sessions: kind weights.
const SESSION_WEIGHTS = { known: 45, newcomer: 14, staff: 10, foreign: 8, hiddenWithPhone: 8,
  hiddenNoPhone: 6 };

/** The program's settings for a seed. */
function configFor(seed, minutes) {
  const prng = new Prng(seed).fork('config');
  return {
    seed,
    minutes,
    simultaneos: prng.pick([2, 3]),
    inactivityMs: prng.pick([15000, 20000]),
    statementLimitSeconds: prng.pick([2, 3]),
    monitorSeconds: 3,
    // The staff's credits and redemptions are switched on with this pass phrase.
    staffPassPhrase: STAFF_PASS_PHRASE,
    // PausaAtendimentoMin: how long a hand-off to a person keeps the bot silent.
    pauseMinutes: 1,
    consent: consentSwitch(),
  };
}

function digits(prng, count) {
  let text = String(prng.int(1, 9));
  while (text.length < count) text += String(prng.int(0, 9));
  return text;
}

/**
 * The whole schedule: {config, erp, sessions, faults, probes, activeMs}. Times are
 * milliseconds after the program first came ONLINE.
 */
function makeSchedule(seed, minutes) {
  const config = configFor(seed, minutes);
  const root = new Prng(seed);
  const erp = generateErp(root.fork('erp'), GENERATED_CUSTOMERS);
  const activeMs = Math.round(minutes * 60000);
  const prng = root.fork('schedule');
  const T = config.inactivityMs;

  const usedLines = new Set([...DEMO_LINES, ...erp.staff.map((s) => s.line)]);
  for (const c of erp.customers) c.lines.forEach((line) => usedLines.add(line));
  const freshBrazilian = () => {
    for (;;) {
      const area = prng.pick(['11', '11', '17', '21', '19']);
      const line = `+55${area}9${prng.int(6, 9)}${digits(prng, 7)}`;
      if (!usedLines.has(line)) {
        usedLines.add(line);
        return line.slice(1);
      }
    }
  };
  const hiddenId = () => `${digits(prng, 15)}@lid`;
  const probes = erp.customers.slice(0, PROBE_POOL).filter((c) => c.credit !== null).slice(0, 6);
  const writers = [
    ...erp.demoCustomers.map((c) => ({ razao: c.razao, chatId: `${c.lines[0].slice(1)}@c.us`, line: c.lines[0] })),
    ...erp.customers.slice(PROBE_POOL).map((c) => ({ razao: c.razao, chatId: c.chatIds[0], line: c.lines[0] })),
  ];
  const typedNumber = () => {
    if (prng.chance(0.15)) return prng.pick([`(11) 9${prng.int(6, 9)}${digits(prng, 3)}-0000`, '12345', 'não sei']);
    return prng.pick(typedForms(prng.pick(writers).line));
  };

  // ---- faults --------------------------------------------------------------------------------
  const mix = prng.chance(0.35)
    ? [...FAULT_KINDS]
    : prng.shuffled(FAULT_KINDS).slice(0, prng.int(1, 2));
  const faults = [];
  for (const kind of mix) {
    let at = prng.range(0.1, 0.75) * activeMs;
    while (at < activeMs - 5000) {
      faults.push({ kind, at: Math.round(at) });
      at += prng.exponential(60000 / FAULT_RATES[kind]);
    }
  }
  faults.sort((a, b) => a.at - b.at);
  // One ERP fault and one program kill at a time.
  let erpFree = 0;
  let programFree = 0;
  const placed = [];
  for (const fault of faults) {
    if (fault.kind === 'erpStop' || fault.kind === 'erpStall') {
      fault.at = Math.max(fault.at, erpFree);
      fault.durationMs = Math.round(fault.kind === 'erpStop' ? prng.range(5000, 20000) : prng.range(8000, 30000));
      // Shortened to end within the active period; one that cannot last 5 s there is left out.
      fault.durationMs = Math.min(fault.durationMs, activeMs - fault.at);
      if (fault.durationMs < 5000) continue;
      erpFree = fault.at + fault.durationMs + 3000;
    }
    if (fault.kind === 'programKill') {
      fault.at = Math.max(fault.at, programFree);
      fault.durationMs = Math.round(prng.range(1000, 5000));
      if (fault.at + fault.durationMs > activeMs) continue;
      programFree = fault.at + fault.durationMs + 20000;
    }
    placed.push(fault);
  }
  placed.sort((a, b) => a.at - b.at);

  // ---- hostile customers ---------------------------------------------------------------------
  const sessions = [];
  const killWindows = placed.filter((f) => f.kind === 'programKill');
  for (const fault of placed) {
    if (fault.kind === 'flood') {
      const body = prng.chance(0.75) ? '"'.repeat(65536) : 'a'.repeat(65536);
      sessions.push({ kind: 'flood', from: freshBrazilian(), start: fault.at,
        steps: [{ delay: 0, texts: Array(17).fill(body), describe: `17 × 65536 × ${body[0]}` }] });
    } else if (fault.kind === 'brackets') {
      sessions.push({ kind: 'brackets', from: freshBrazilian(), start: fault.at,
        steps: [{ delay: 0, texts: ['['.repeat(20000) + ']'.repeat(20000)], describe: '20000 × [ then 20000 × ]' }] });
    } else if (fault.kind === 'backlog') {
      // Written before the chat is answered: while the program is down when the run kills it.
      const window = killWindows.find((w) => w.at <= fault.at + 30000 && w.at >= fault.at - 30000);
      const start = window ? window.at + 300 : fault.at;
      const known = prng.chance(0.4);
      const from = known ? prng.pick(writers).chatId.replace('@c.us', '') : freshBrazilian();
      const texts = Array.from({ length: 300 }, (_, i) => BACKLOG_TEXTS[i % BACKLOG_TEXTS.length]);
      sessions.push({ kind: 'backlog', from, start,
        steps: [{ delay: 0, texts, describe: `300 messages (${known ? 'known customer' : 'stranger'})` }] });
    } else if (fault.kind === 'erpStall') {
      // A crowd writes at once while the ERP is stalled, so that one report holds them all, and
      // every one of them needs the ERP to be known.
      const crowd = prng.int(6, 10);
      for (let i = 0; i < crowd; i++) {
        const start = fault.at + 500;
        if (prng.chance(0.7)) sessions.push(walkSession(prng, 'crowd', prng.pick(writers).chatId.replace('@c.us', ''), null, start, T));
        else sessions.push(newcomerSession(prng, 'crowd', freshBrazilian(), start, T, prng.pick(NEW_NAMES)));
      }
    } else if (fault.kind === 'refused') {
      sessions.push(newcomerSession(prng, 'refused', freshBrazilian(), fault.at, T, prng.pick(REFUSED_NAMES)));
    }
  }

  // ---- customers -----------------------------------------------------------------------------
  // Somewhat more arrivals than the places can serve (a session holds its place for about 18 s
// of writing and TempoInatividade after), so that partners wait in the queue.
  const perMinute = (2 * config.simultaneos * 60000) / (T + 18000);
  for (let at = prng.exponential(60000 / perMinute); at < activeMs - 10000; at += prng.exponential(60000 / perMinute)) {
    const kind = prng.weighted(SESSION_WEIGHTS);
    const start = Math.round(at);
    if (kind === 'known') {
      const writer = prng.pick(writers);
      sessions.push(walkSession(prng, 'known', writer.chatId.replace('@c.us', ''), null, start, T));
    } else if (kind === 'hiddenWithPhone') {
      const writer = prng.pick(writers);
      sessions.push(walkSession(prng, kind, hiddenId(), writer.line.slice(1), start, T));
    } else if (kind === 'hiddenNoPhone') {
      sessions.push(walkSession(prng, kind, hiddenId(), null, start, T));
    } else if (kind === 'newcomer') {
      sessions.push(newcomerSession(prng, kind, freshBrazilian(), start, T, prng.pick(NEW_NAMES)));
    } else if (kind === 'foreign') {
      const prefix = prng.pick(FOREIGN_PREFIXES);
      const from = prefix + digits(prng, prng.int(8, 15) - prefix.length);
      sessions.push(newcomerSession(prng, kind, from, start, T, prng.pick(NEW_NAMES)));
    } else if (kind === 'staff') {
      const member = prng.pick(erp.staff);
      sessions.push(staffSession(prng, member.line.slice(1), start, typedNumber));
    }
  }
  if (config.consent) sessions.push(...offerSessions(root.fork('offers'), { config, activeMs, writers, erp, placed, freshBrazilian, typedNumber: (p) => p.pick(typedForms(p.pick(writers).line)) }));

  // A reload comes while the bot's answers to a burst of a customer in service go out: the
  // driver finds such a customer, writes the burst and reloads this long after.
  for (const fault of placed.filter((f) => f.kind === 'reload')) {
    fault.offsetMs = prng.int(50, 110);
    fault.burst = Array.from({ length: 20 }, () => prng.pick(INVALID));
  }
  placed.sort((a, b) => a.at - b.at);
  sessions.sort((a, b) => a.start - b.start);
  sessions.forEach((session, index) => {
    session.id = index + 1;
  });
  return { config, erp, sessions, faults: placed, probes, activeMs, mix };
}

/** A keyword as people type it: any case, with or without accents, a final mark, blanks. */
function asTyped(prng, word) {
  let text = prng.chance(0.5) ? word.normalize('NFD').replace(/[\u0300-\u036f]/g, '').normalize('NFC') : word;
  text = prng.pick([(w) => w, (w) => w.toLowerCase(), (w) => w[0] + w.slice(1).toLowerCase()])(text);
  if (prng.chance(0.2)) text = text.replace(' ', '  ');
  text += prng.pick(['', '', '.', '!', '?', ',', ';', ':']);
  return prng.chance(0.2) ? ` ${text} ` : text;
}

/**
 * The customers of offers, hand-offs and personal data: their kinds in turn (shuffled), at
 * their own rate, and a waiting partner's opt-out in each crowd the stalled ERP gathers.
 */
function offerSessions(prng, { config, activeMs, writers, erp, placed, freshBrazilian, typedNumber }) {
  const pauseMs = config.pauseMinutes * 60000;
  const sessions = [];
  const known = () => prng.pick(writers).chatId.replace('@c.us', '');
  const typing = () => Math.round(prng.range(1500, 5000));
  const greeted = { kinds: ['greetingKnown'], maxWaitMs: 90000, orStop: true };
  const askedFor = (kinds, maxWaitMs = 30000) => ({ kinds, maxWaitMs, orStop: true });
  const anyAnswer = { kinds: null, maxWaitMs: 30000 };
  const optOut = () => asTyped(prng, prng.pick(OPT_OUT_WORDS));
  const opener = () => prng.pick(OPENERS);
  const maybeMenu = () => (prng.chance(0.5) ? [{ waitFor: anyAnswer, delay: typing(), texts: [prng.pick(['1', '2', '1'])] }] : []);
  const make = {
    // At the menu, by a keyword, then on with the menu (the step does not change).
    optOutMenu: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: [optOut()] }, ...maybeMenu()] }),
    // As the first message of a conversation: the next one gets the greeting.
    optOutFirst: () => ({ from: known(), steps: [{ delay: 0, texts: [optOut()] },
      { waitFor: askedFor(['optedOut'], 90000), delay: typing(), texts: [opener()] }, ...maybeMenu()] }),
    optOutFour: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: ['4'] }, ...maybeMenu()] }),
    // A newcomer at the name question: the question stays open, the registration asks nothing.
    optOutNewcomer: () => {
      const name = prng.pick(NEW_NAMES);
      return { from: freshBrazilian(), name, steps: [{ delay: 0, texts: [opener()] },
        { waitFor: askedFor(['greetingNew'], 90000), delay: typing(), texts: [optOut()] },
        { waitFor: askedFor(['optedOut', 'greetingNew']), delay: Math.round(prng.range(2500, 4000)), texts: [name] },
        ...maybeMenu()] };
    },
    // A member of staff at the look-up's phone question, which stays open.
    optOutStaffPhone: () => ({ from: prng.pick(erp.staff).line.slice(1), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: ['1'] },
      { waitFor: askedFor(['askPhone']), delay: typing(), texts: [optOut()] },
      { waitFor: anyAnswer, delay: typing(), texts: [typedNumber(prng)] }] }),
    // A keyword where staff confirm a money operation: not read there.
    keywordInOperation: () => {
      const credit = prng.chance(0.5);
      return { from: prng.pick(erp.staff).line.slice(1), steps: [{ delay: 0, texts: [opener()] },
        { waitFor: greeted, delay: typing(), texts: [credit ? '2' : '3'] },
        { waitFor: askedFor(['askPassPhrase', 'askOperationPhone']), onlyAfter: 'askPassPhrase', optional: true, operation: 1,
          delay: typing(), texts: [STAFF_PASS_PHRASE] },
        { waitFor: askedFor(['askOperationPhone']), onlyAfter: 'askOperationPhone', operation: 1, delay: typing(), texts: [typedNumber(prng)] },
        { waitFor: askedFor(['askPurchase', 'askRedeem']), onlyAfter: credit ? 'askPurchase' : 'askRedeem', operation: 1,
          delay: typing(), texts: [credit ? '12,50' : '1'] },
        { waitFor: askedFor(['confirmOperation']), onlyAfter: 'confirmOperation', operation: 1, delay: typing(),
          texts: [asTyped(prng, prng.pick(['CANCELAR', 'PARAR', 'SAIR']))] }] };
    },
    sentence: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: [prng.pick(SENTENCES)] }, ...maybeMenu()] }),
    // A newcomer's registration asks about offers: yes, no, something else or nothing.
    offersQuestion: () => {
      const name = prng.pick(NEW_NAMES);
      const answer = prng.pick(OFFER_ANSWERS);
      return { from: freshBrazilian(), name, steps: [{ delay: 0, texts: [opener()] },
        { waitFor: askedFor(['greetingNew'], 90000), delay: typing(), texts: [name] },
        ...(answer === null ? [] : [{ waitFor: askedFor(['askOffers']), delay: typing(), texts: [answer] }, ...maybeMenu()])] };
    },
    // Asking for offers at the menu, then perhaps stopping them again: the last choice counts.
    optInWords: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: [asTyped(prng, prng.pick(OPT_IN_WORDS))] },
      { waitFor: askedFor(['askOffers']), delay: typing(), texts: [prng.pick(['SIM', 'sim', 'Sim!', 'SIM', 'não'])] },
      ...(prng.chance(0.5) ? [{ waitFor: anyAnswer, delay: typing(), texts: [optOut()] }] : [])] }),
    // A person asked for: messages in the pause, then VOLTAR.
    handoffBack: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: [prng.pick(HANDOFF_REQUESTS)] },
      ...pauseMessages(askedFor(['handoff'])),
      { delay: typing(), texts: [prng.pick(BACK_WORDS)] },
      { waitFor: askedFor(['greetingKnown', 'greetingNew']), delay: typing(), texts: ['1'] }] }),
    // The pause ends by its time: the next message starts a conversation.
    handoffTime: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: [prng.pick(HANDOFF_REQUESTS)] },
      ...pauseMessages(askedFor(['handoff'])),
      { delay: Math.round(pauseMs + prng.range(6000, 12000)), texts: [opener()] },
      { waitFor: askedFor(['greetingKnown']), delay: typing(), texts: ['1'] }] }),
    // The partner's own data: a corrected name, an erasure, or only a look.
    myData: () => {
      const then = prng.pick(['name', 'erase', 'look']);
      const steps = [{ delay: 0, texts: [opener()] },
        { waitFor: greeted, delay: typing(), texts: [prng.pick(['MEUS DADOS', 'meus dados', 'Quero apagar meus dados', 'LGPD'])] }];
      if (then === 'name') steps.push({ waitFor: askedFor(['myData']), delay: typing(), texts: ['1'] },
        { waitFor: askedFor(['askCorrectName']), delay: typing(), texts: [prng.pick(NEW_NAMES)] });
      if (then === 'erase') steps.push({ waitFor: askedFor(['myData']), delay: typing(), texts: ['2'] },
        { waitFor: askedFor(['eraseWarning', 'typeErase']), delay: typing(), texts: [prng.pick(['APAGAR', 'apagar'])] });
      return { from: known(), steps };
    },
    partner: () => ({ from: known(), steps: [{ delay: 0, texts: [opener()] },
      { waitFor: greeted, delay: typing(), texts: ['5'] },
      { waitFor: askedFor(['askPartner']), delay: typing(), texts: [prng.pick(PARTNER_PITCHES)] }] }),
  };
  function pauseMessages(waitFor) {
    const count = prng.int(1, 3);
    return Array.from({ length: count }, (_, i) => ({ ...(i === 0 ? { waitFor } : {}), delay: Math.round(prng.range(2000, 6000)),
      texts: [prng.pick(PAUSE_TEXTS)] }));
  }
  const kinds = prng.shuffled(OFFER_KINDS);
  let turn = 0;
  // The first soon, so that a short run has some.
  for (let at = prng.range(1000, 6000); at < activeMs - 10000; at += prng.exponential(60000 / OFFERS_PER_MINUTE)) {
    const kind = kinds[turn++ % kinds.length];
    sessions.push({ kind, phone: null, start: Math.round(at), ...make[kind]() });
  }
  // A partner waiting for a place in the crowd of a stalled ERP stops the offers.
  for (const fault of placed.filter((f) => f.kind === 'erpStall')) {
    sessions.push({ kind: 'optOutWaiting', from: known(), phone: null, start: fault.at + 500,
      steps: [{ delay: 0, texts: [opener()] }, { delay: Math.round(prng.range(1000, 2500)), texts: [optOut()] }] });
  }
  return sessions;
}

/** A known customer (or a hidden chat) walking the menu at random. */
function walkSession(prng, kind, from, phone, start, T) {
  const steps = [{ delay: 0, texts: [prng.pick(OPENERS)] }];
  const count = prng.int(2, 6);
  for (let i = 0; i < count; i++) {
    const choice = prng.weighted({ one: 4, two: 2, three: 1, greet: 1, back: 1, invalid: 2, burst: 2, silence: 1 });
    const delay = Math.round(choice === 'silence' ? T + prng.range(2000, 6000) : prng.range(1500, 7000));
    const texts = {
      one: ['1'],
      two: ['2'],
      three: ['3'],
      greet: ['oi'],
      back: ['voltar'],
      invalid: [prng.pick(INVALID)],
      burst: prng.pick(BURSTS),
      silence: [prng.pick(OPENERS)],
    }[choice];
    steps.push({ delay, texts });
  }
  return { kind, from, phone, start, steps };
}

/** A newcomer: greets, gives a name when asked (sometimes a bad one first), then asks. */
function newcomerSession(prng, kind, from, start, T, name) {
  const steps = [{ delay: 0, texts: [prng.pick(OPENERS)] }];
  // A newcomer answers only when asked; one never asked (waiting in the queue for long) stops.
  const asked = { kinds: ['greetingNew', 'invalid'], maxWaitMs: 90000, orStop: true };
  if (prng.chance(0.3)) steps.push({ waitFor: asked, delay: Math.round(prng.range(1000, 4000)), texts: [prng.pick(BAD_NAMES)] });
  steps.push({ waitFor: asked, delay: Math.round(prng.range(1000, 4000)), texts: [name] });
  const after = prng.int(0, 2);
  for (let i = 0; i < after; i++) {
    steps.push({ waitFor: { kinds: ['greetingKnown', 'noPoints', 'points', 'howItWorks', 'other', 'gaveUp', 'askOffers'], maxWaitMs: 30000 },
      delay: Math.round(prng.range(1500, 5000)), texts: [prng.pick(['1', '2', '1', '3'])] });
  }
  return { kind, from, phone: null, start, steps, name };
}

/**
 * A member of staff crediting a purchase ("2") or redeeming points ("3"): the pass phrase when
 * asked, the customer's number, the value, then a confirmation or a cancellation. Each answer
 * goes only once its question came; when it does not come, the rest of the operation is left.
 */
function moneyOperation(prng, operation, typedNumber) {
  const credit = prng.chance(0.55);
  const asked = (kinds) => ({ kinds, maxWaitMs: 30000 });
  const typing = () => Math.round(prng.range(1000, 4000));
  return [
    // After the bot answered what came before (the greeting, while the chat waited for a place).
    { waitFor: { kinds: null, maxWaitMs: 90000 }, delay: Math.round(prng.range(1500, 5000)), texts: [credit ? '2' : '3'] },
    { waitFor: asked(['askPassPhrase', 'askOperationPhone']), onlyAfter: 'askPassPhrase', optional: true,
      operation, delay: typing(), texts: [STAFF_PASS_PHRASE] },
    { waitFor: asked(['askOperationPhone']), onlyAfter: 'askOperationPhone', operation, delay: typing(),
      texts: [typedNumber()] },
    { waitFor: asked(['askPurchase', 'askRedeem']), onlyAfter: credit ? 'askPurchase' : 'askRedeem', operation,
      delay: typing(), texts: [prng.pick(credit ? PURCHASES : REDEMPTIONS)] },
    { waitFor: asked(['confirmOperation']), onlyAfter: 'confirmOperation', operation, delay: typing(),
      texts: [prng.pick(CONFIRMATIONS)] },
  ];
}

/** A member of staff looking up customers' points and crediting and redeeming them. */
function staffSession(prng, from, start, typedNumber) {
  const steps = [{ delay: 0, texts: [prng.pick(OPENERS)] }];
  const lookups = prng.int(1, 3);
  for (let i = 0; i < lookups; i++) {
    if (prng.chance(0.5)) {
      steps.push(...moneyOperation(prng, i + 1, typedNumber));
      continue;
    }
    if (prng.chance(0.25)) {
      // Typed at once after the choice: one report holds both.
      steps.push({ delay: Math.round(prng.range(1500, 5000)), texts: ['1', typedNumber()] });
      continue;
    }
    steps.push({ delay: Math.round(prng.range(1500, 5000)), texts: ['1'] });
    steps.push({ waitFor: { kinds: ['askPhone'], maxWaitMs: 30000 }, delay: Math.round(prng.range(1000, 4000)),
      texts: [typedNumber()] });
    if (prng.chance(0.2)) steps.push({ delay: Math.round(prng.range(1500, 4000)), texts: ['voltar'] });
  }
  return { kind: 'staff', from, phone: null, start, steps };
}

module.exports = { makeSchedule, configFor, FAULT_KINDS, FAULT_RATES, SESSION_WEIGHTS, STAFF_PASS_PHRASE, OFFER_KINDS };

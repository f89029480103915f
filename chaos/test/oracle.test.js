'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { assignAnswers, unaskedNames, erpIndex, ledgerBalanceFaults, ledgerRowFaults } = require('../lib/oracle');
const { classify } = require('../lib/texts');
const { linesOfField, lineOfChat } = require('../lib/phones');
const { generateErp } = require('../lib/erpdata');
const { makeSchedule } = require('../lib/schedule');
const { Prng } = require('../lib/prng');

const T = 20000;
// A chat's story as [ms, "c"|"b"|"r", text-or-kind]: the customer writes, the bot answers with a
// text of that kind, or a read mark covers everything written so far.
function story(events, extra = {}) {
  const messages = [];
  const answers = [];
  const marks = [];
  let t = 0;
  for (const [at, who, what] of events) {
    if (who === 'c') messages.push({ t: ++t, at, body: what });
    if (who === 'b') answers.push({ at, kind: what, texts: [{ at, body: what }] });
    if (who === 'r') marks.push({ at, seenT: t });
  }
  const result = assignAnswers(messages, answers, {
    inactivityMs: T,
    resets: extra.resets || [],
    excusing: extra.excusing || [],
    marks,
  });
  return { duplicates: result.duplicates.map((a) => a.at), unaccounted: result.unaccounted.map((m) => m.body) };
}

describe('answers assigned to messages', () => {
  const cases = [
    ['one answer per message', [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [3000, 'c', '1'], [3500, 'b', 'points']], {}, [], []],
    ['an opening greeting answers the backlog before it', [[0, 'c', 'oi'], [10, 'c', 'oi?'], [20, 'c', 'alguém?'], [900, 'b', 'greetingKnown']], {}, [], []],
    ['a greeting in a conversation answers only its own message: "1" lost',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [3000, 'c', 'oi'], [3010, 'c', '1'], [3500, 'b', 'greetingKnown']], {}, [], ['1']],
    ['an answer lost after another in the same burst', [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [3000, 'c', '2'], [3010, 'c', '1'], [3500, 'b', 'howItWorks']], {}, [], ['1']],
    ['an answer without a message left is a repeat', [[0, 'c', '1'], [500, 'b', 'greetingKnown'], [900, 'b', 'greetingKnown']], {}, [900], []],
    ['a repeat after a kill between delivery and read mark is excused',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [8000, 'b', 'greetingKnown'], [8100, 'r']], { excusing: [600], resets: [5000] }, [], []],
    ['a repeat after a reload that came while the answer was on its way is excused',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [3000, 'c', 'x'], [3100, 'b', 'invalid'], [3200, 'b', 'invalid'], [3300, 'r']], { excusing: [3050], resets: [3050] }, [], []],
    ['a repeat after a fault before the message was written is not excused',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [510, 'r'], [3000, 'c', 'x'], [3100, 'b', 'invalid'], [3200, 'b', 'invalid'], [3300, 'r']], { excusing: [2000], resets: [2000] }, [3200], []],
    ['a repeat after a kill that came after the read mark is not excused',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [510, 'r'], [8000, 'b', 'greetingKnown']], { excusing: [600], resets: [5000] }, [8000], []],
    ['a new conversation after a silence opens with a greeting that answers its backlog',
      [[0, 'c', 'oi'], [500, 'b', 'greetingKnown'], [25000, 'c', 'oi'], [25010, 'c', 'kkk'], [25500, 'b', 'greetingKnown']], {}, [], []],
    ['after the unreadable-number notice nothing more is said',
      [[0, 'c', 'oi'], [500, 'b', 'unidentified'], [3000, 'c', '1'], [6000, 'c', '2']], {}, [], []],
    ['a message never answered', [[0, 'c', 'oi'], [500, 'b', 'greetingNew'], [3000, 'c', 'Carla Dias']], {}, [], ['Carla Dias']],
    ['the answers follow the messages in order: a later answer may skip a backlog message only after an opening greeting',
      [[0, 'c', 'oi'], [10, 'c', 'abc'], [20, 'c', '1'], [800, 'b', 'greetingKnown'], [900, 'b', 'points']], {}, [], []],
  ];
  for (const [name, events, extra, duplicates, unaccounted] of cases) {
    it(name, () => {
      assert.deepEqual(story(events, extra), { duplicates, unaccounted });
    });
  }
});

describe('names stored only from answers to the name question', () => {
  const asked = '\u{1F469}\u{1F3FC}\u200D\u{1F4BC}Olá ! \nIdentifiquei que você é novo aqui. Seja bem vindo! Poderia dizer seu nome completo?';
  const invalid = 'Desculpe, sua resposta *não é válida*';
  const apology = 'Desculpe, não consegui atender a sua mensagem agora.';
  // A chat's messages as [who, text]: "c" the partner, "b" the bot, in the service's order.
  const chat = (events) => ({
    id: '5511955554444@c.us',
    isGroup: false,
    phone: null,
    messages: events.map(([who, body], i) => ({ fromMe: who === 'b', t: i + 1, at: i * 1000, body })),
  });
  const row = (codigo, name) => ({ codigo, name, fone1: '95555-4444', fone2: '', lines: ['+5511955554444'] });
  const cases = [
    ['an answer to the question', [['c', 'oi'], ['b', asked], ['c', 'Ana Souza']], 'ANA SOUZA', false],
    ['stored as the program stores it', [['c', 'oi'], ['b', asked], ['c', '  José\nda  Conceição ']], 'JOSE DA CONCEICAO', false],
    ['after a too-short answer the question still stands', [['c', 'oi'], ['b', asked], ['c', 'Jo'], ['b', invalid], ['c', 'Joana Dias']], 'JOANA DIAS', false],
    ['a long name cut to the column', [['c', 'oi'], ['b', asked], ['c', 'B'.repeat(80)]], 'B'.repeat(59), false],
    ['the opening words, never asked', [['c', 'Olá, tudo bem?'], ['c', 'BOA TARDE']], 'OLA, TUDO BEM?', true],
    ['written before the question', [['c', 'oi'], ['c', 'quero pizza'], ['b', asked]], 'QUERO PIZZA', true],
    ['the words after a give-up', [['c', 'oi'], ['b', asked], ['c', 'Ana Paula'], ['b', apology], ['c', 'Obrigada, tento depois']], 'OBRIGADA, TENTO DEPOIS', true],
    ['a text nobody wrote', [['c', 'oi'], ['b', asked], ['c', 'Ana Souza']], 'MENU', true],
  ];
  for (const [name, events, stored, violated] of cases) {
    it(name, () => {
      const found = unaskedNames({ chats: [chat(events)] }, [row(10, stored), row(1, 'CUSTOMER BEFORE THE RUN')], 5);
      assert.deepEqual(found.map((f) => f.customer.name), violated ? [stored] : []);
    });
  }
});

describe('texts recognised by their wording', () => {
  const office = '\u{1F469}\u{1F3FC}\u200D\u{1F4BC}';
  const cases = [
    [`${office}Olá *MARIA DA SILVA*!\nVocê está no *Programa de Fidelidade da Mercado Bom Preço *  \nMeu nome é Iriana`, { kind: 'greetingKnown', name: 'MARIA DA SILVA', menu: null }],
    [`${office} Olha MARIA DA SILVA, você possui: 60! \u{1F604} \n\n1\uFE0F\u20E3 Consultar meus pontos \n`, { kind: 'points', name: 'MARIA DA SILVA', balance: 60, menu: 'customer' }],
    [`${office} Pontos do cliente: ANA SOUZA : 59! \u{1F604} \n\n1\uFE0F\u20E3 Consultar pontos do cliente \n`, { kind: 'staffPoints', name: 'ANA SOUZA', balance: 59, menu: 'staff' }],
    [`${office} Cliente com fone : 12345 não encontrado no PROGRAMA DE FIDELIDADE. \n\n`, { kind: 'notFound', typed: '12345', menu: null }],
    ['Desculpe, não foi possível atender agora.', { kind: 'other', menu: null }],
    [`${office} Para lançar ou utilizar pontos, digite a *senha de lançamentos*.\n\nPara retornar ao menu inicial digite *VOLTAR*`, { kind: 'askPassPhrase', menu: null }],
    [`${office} Digite o número do celular do cliente.\n\nPara retornar ao menu inicial digite *VOLTAR*`, { kind: 'askOperationPhone', menu: null }],
    [`${office} Cliente: *MARIA DA SILVA*\nSaldo: *1.200 pontos (R$ 60,00)*\n\nDigite o *valor da compra* em reais, como 120,50.`, { kind: 'askPurchase', name: 'MARIA DA SILVA', menu: null }],
    [`${office} Cliente: *MARIA DA SILVA*\nSaldo nesta loja: *1.200 pontos (R$ 60,00)*\nMínimo para utilizar: *50 pontos*\n\nDigite quantos *reais* o cliente vai utilizar, como 10,00.`, { kind: 'askRedeem', name: 'MARIA DA SILVA', menu: null }],
    [`${office} Utilizar *R$ 10,00* de *MARIA DA SILVA*?\nSaldo depois: *1.000 pontos (R$ 50,00)*\n\nDigite *SIM* para confirmar ou *NÃO* para cancelar.`, { kind: 'confirmOperation', menu: null }],
    [`${office} Pontos utilizados por *MARIA DA SILVA*! \u{1F604}\nNovo saldo: *1.000 pontos (R$ 50,00)*\nRecibo: *7*\n\n1\uFE0F\u20E3 Consultar pontos do cliente \n`, { kind: 'operationRecorded', operation: 'R', name: 'MARIA DA SILVA', receipt: 7, menu: 'staff' }],
  ];
  for (const [text, expected] of cases) {
    it(expected.kind, () => assert.deepEqual(classify(text), expected));
  }
});

describe('points move only through the ledger, one row per confirmed operation', () => {
  const staffChat = '551133335555@c.us';
  const recorded = (receipt) => `\u{1F469} Compra lançada para *MARIA DA SILVA*! \u{1F604}\nNovo saldo: *1.320,5 pontos (R$ 66,02)*\nRecibo: *${receipt}*\n\n`;
  // The demo's Maria (1200 points at company 1, R$ 0,05 a point), a staff line, and a run whose
  // staff confirmed a purchase of R$ 120,50 with message "m1".
  const run = (change = {}) => {
    const erp = {
      clientes: [{ codigo: 1, razao: 'MARIA DA SILVA', fone1: '98765-4321', fone2: null, ativo: 'S', opcao: 'CLIENTE' }],
      empresas: [{ codigo: 2, nome: 'Filial Centro', fone: '3333-5555', ativo: 'S' }],
      parametros: [{ empresa: 1, fone: '(11) 3333-4444', credito_coeficiente: 0.05 }],
      creditos: [{ codigo: 1, cliente: 1, empresa: 1, credito: 1320.5 }],
      lancamentos: [{ id: 1, cliente: 1, empresa: 1, tipo: 'C', pontos: 120.5, valor: 120.5, lojista: '551133335555', chat: staffChat, mensagem: 'm1' }],
    };
    const record = {
      chats: [{ id: staffChat, isGroup: false, phone: null, messages: [{ id: 'm1', fromMe: false, t: 1, at: 1000, body: 'Sim' }] }],
      outbox: [{ to: staffChat, at: 1500, body: recorded(1) }],
    };
    const facts = { initialCredits: [{ codigo: 1, cliente: 1, empresa: 1, credito: 1200 }], faults: [] };
    change(erp, record, facts);
    const index = erpIndex(erp, '11', facts);
    return [...ledgerBalanceFaults(facts.initialCredits, erp), ...ledgerRowFaults(record, erp, index, facts).map((f) => f.evidence)];
  };
  const cases = [
    ['a purchase in the ledger and in the credit row', () => {}, false],
    ['a credit row changed beside the ledger', (erp) => { erp.creditos[0].credito = 1340.5; }, true],
    ['a ledger row whose change of the credit row is missing', (erp) => { erp.creditos[0].credito = 1200; }, true],
    // Redemptions, their answers lost to a kill: only the points are judged.
    ['a redemption of what its reais buy', (erp, record, facts) => {
      Object.assign(erp.lancamentos[0], { tipo: 'R', pontos: 200, valor: 10 });
      erp.creditos[0].credito = 1000;
      record.outbox = [];
      facts.faults = [{ kind: 'programKill', at: 1200 }];
    }, false],
    ['a redemption taking more points than its reais buy', (erp, record, facts) => {
      Object.assign(erp.lancamentos[0], { tipo: 'R', pontos: 300, valor: 10 });
      erp.creditos[0].credito = 900;
      record.outbox = [];
      facts.faults = [{ kind: 'programKill', at: 1200 }];
    }, true],
    ['a credit row below zero', (erp, record, facts) => {
      Object.assign(erp.lancamentos[0], { tipo: 'R', pontos: 1300, valor: 65 });
      erp.creditos[0].credito = -100;
      record.outbox = [];
      facts.faults = [{ kind: 'programKill', at: 1200 }];
    }, true],
    ['a row confirmed by something other than a yes', (erp, record) => { record.chats[0].messages[0].body = 'talvez'; }, true],
    ['a row naming no message of its chat', (erp) => { erp.lancamentos[0].mensagem = 'm2'; }, true],
    ['a row confirmed from a customer\'s line', (erp, record) => {
      erp.lancamentos[0].chat = '5511987654321@c.us';
      erp.lancamentos[0].lojista = '5511987654321';
      record.chats[0].id = '5511987654321@c.us';
      record.outbox[0].to = '5511987654321@c.us';
    }, true],
    ['a receipt told that the ledger does not hold', (erp, record) => { record.outbox.push({ to: staffChat, at: 2000, body: recorded(2) }); }, true],
    ['a row never told', (erp, record) => { record.outbox = []; }, true],
    ['"nothing recorded" told for a yes the ledger recorded', (erp, record) => {
      record.outbox.push({ to: staffChat, at: 1600, body: '\u{1F64D} Não foi possível lançar agora: *nada foi lançado*.' });
    }, true],
    ['"nothing recorded" told for a cancellation', (erp, record) => {
      record.chats[0].messages.push({ id: 'm2', fromMe: false, t: 2, at: 3000, body: 'NÃO' });
      record.outbox.push({ to: staffChat, at: 3500, body: '\u{1F64D} Não foi possível lançar agora: *nada foi lançado*.' });
    }, false],
    ['a row not told after the program was killed', (erp, record, facts) => {
      record.outbox = [];
      facts.faults = [{ kind: 'programKill', at: 1200 }];
    }, false],
  ];
  for (const [name, change, violated] of cases) {
    it(name, () => {
      const faults = run(change);
      assert.equal(faults.length > 0, violated, faults.join('\n'));
    });
  }

  it('takes a balance the customer held on the way for the points answer', () => {
    const erp = {
      clientes: [{ codigo: 1, razao: 'MARIA DA SILVA', fone1: '98765-4321', fone2: null, ativo: 'S', opcao: 'CLIENTE' },
        { codigo: 2, razao: 'JOÃO PEREIRA', fone1: '8765-1111', fone2: null, ativo: 'S', opcao: 'CLIENTE' }],
      empresas: [],
      parametros: [{ empresa: 1, fone: '(11) 3333-4444', credito_coeficiente: 0.05 }],
      creditos: [{ codigo: 1, cliente: 1, empresa: 1, credito: 1100 }, { codigo: 2, cliente: 2, empresa: 1, credito: 100 }],
      lancamentos: [{ id: 1, cliente: 1, empresa: 1, tipo: 'C', pontos: 100, valor: 100 },
        { id: 2, cliente: 1, empresa: 1, tipo: 'R', pontos: 200, valor: 10 },
        { id: 3, cliente: 2, empresa: 1, tipo: 'C', pontos: 100, valor: 100 }],
    };
    const initialCredits = [{ codigo: 1, cliente: 1, empresa: 1, credito: 1200 }];
    const index = erpIndex(erp, '11', { initialCredits });
    const [maria, joao] = index.customers;
    assert.deepEqual([...new Set(maria.balances)].sort(), [55, 60, 65]);
    assert.equal(maria.noRow, false);
    assert.deepEqual([...new Set(joao.balances)], [5]);
    assert.equal(joao.noRow, true, 'no credit row before his first purchase');
  });
});

describe('a company field names a staff line only when it is one number and nothing else', () => {
  const cases = [
    ['3333-5555', ['+551133335555']],
    ['(11) 3333-5555', ['+551133335555']],
    ['7175-9747', ['+5511971759747']],
    ['3333-5555 ramal 2', []],
    ['(11) 3228-1418 ext 82', []],
    ['11 4645-0829-51', []],
    ['0xx11 99744-7931', []],
    ['3333-5555 / 3333-5556', []],
  ];
  for (const [fone, lines] of cases) {
    it(fone, () => {
      const erp = { clientes: [], creditos: [], parametros: [], empresas: [{ codigo: 2, nome: 'FILIAL', fone, ativo: 'S' }] };
      assert.deepEqual([...erpIndex(erp, '11').staffByLine.keys()], lines);
    });
  }
});

describe('the oracle reads every phone form the generated ERP writes', () => {
  it('finds each generated customer\'s true lines and its chat\'s line', () => {
    const erp = generateErp(new Prng(4242).fork('erp'), 3000);
    for (const customer of erp.customers) {
      const lines = new Set([...linesOfField(customer.fone1, '11'), ...linesOfField(customer.fone2, '11')]);
      assert.deepEqual([...lines].sort(), [...customer.lines].sort(), `${customer.fone1} | ${customer.fone2}`);
      assert.equal(lineOfChat(customer.chatIds[0]), customer.lines[0], customer.chatIds[0]);
    }
  });

  const forms = [
    ['98765-4321', ['+5511987654321']],
    ['8765-1111', ['+5511987651111']],
    ['(17) 98123-4567 / 3222-1100', ['+5517981234567', '+551732221100']],
    ['0 15 17 98123-4567', ['+5517981234567']],
    ['0xx17 98123-4567', ['+5517981234567']],
    ['+55 (017) 98123-4567', ['+5517981234567']],
    ['3222-1100 ramal 21', ['+551132221100']],
    ['17 3222-1100-21', ['+551732221100']],
    ['0021 44 7911 123456', ['+447911123456']],
    ['+4915112345678', ['+4915112345678']],
    ['', []],
  ];
  for (const [field, lines] of forms) {
    it(JSON.stringify(field), () => assert.deepEqual(linesOfField(field, '11'), lines));
  }
});

describe('the schedule', () => {
  it('replays the same schedule for the same seed and another for another seed', () => {
    const strip = (s) => JSON.stringify({ config: s.config, sessions: s.sessions, faults: s.faults });
    assert.equal(strip(makeSchedule(99, 1.5)), strip(makeSchedule(99, 1.5)));
    assert.notEqual(strip(makeSchedule(99, 1.5)), strip(makeSchedule(100, 1.5)));
  });
});

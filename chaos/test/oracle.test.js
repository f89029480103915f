'use strict';

const assert = require('node:assert/strict');
const { describe, it } = require('node:test');

const { check, assignAnswers, unaskedNames, erpIndex, ledgerBalanceFaults, ledgerRowFaults } = require('../lib/oracle');
const { classify, says } = require('../lib/texts');
const { holdsOtherValue, linesOfField, lineOfChat } = require('../lib/phones');
const { generateErp } = require('../lib/erpdata');
const { makeSchedule, OFFER_KINDS } = require('../lib/schedule');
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
      // A field that is also a CPF, a CNPJ or a date names no line, as the program reads it.
      if ([customer.fone1, customer.fone2].some((field) => field && holdsOtherValue(field))) continue;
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
    // Glued, these digits are also a valid CPF; with the signs they are a phone.
    ['85994182206', []],
    ['(85) 99418-2206', ['+5585994182206']],
    ['25031985', []],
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

// ---- offers, a person when asked ----------------------------------------------------------------

const OFFICE = '\u{1F469}\u{1F3FC}\u200D\u{1F4BC}';
const INFO = '\u{1F481}\u{1F3FC}\u200D\u2640';
const SORRY = '\u{1F64D}\u{1F3FC}\u200D\u2640';
const BACK = '\n\nPara retornar ao menu inicial digite *VOLTAR*';
const MENU = ['Consultar meus pontos', 'Como funciona', 'Indique para um amigo', 'Não quero receber promoções', 'Quero ser um parceiro']
  .map((entry, i) => `${i + 1}\uFE0F\u20E3 ${entry} \n`).join('') + '\n\n Desenvolvido por VELTRONA';
// The bot's texts as the chat shows them.
const TEXT = {
  greeting: `${OFFICE}Olá *MARIA DA SILVA*!\nVocê está no *Programa de Fidelidade da Loja Teste *  \nMeu nome é Iriana e vou te atender. \n\nPor favor *escolha* uma das opções abaixo:\n\n${MENU}`,
  greetingAna: `${OFFICE}Olá *ANA SOUZA*!\nVocê está no *Programa de Fidelidade da Loja Teste *  \nMeu nome é Iriana e vou te atender. \n\nPor favor *escolha* uma das opções abaixo:\n\n${MENU}`,
  newcomer: `${OFFICE}Olá ! \nVocê está no *Programa de Fidelidade da Loja Teste *  \n\nMeu nome é Iriana e vou te atender. \nSeus dados servem só para o programa de fidelidade; para vê-los ou apagá-los, digite *MEUS DADOS*. \nIdentifiquei que você é novo aqui. Seja bem vindo! Poderia dizer seu nome completo?`,
  registered: `${OFFICE}Seu cadastro foi realizado com sucesso! \n\n\u27A1Continue prestigiando nosso chatbot! \n\n`,
  askOffers: `${OFFICE} Quer receber ofertas da loja por aqui? No máximo 1 por semana. Responda *SIM* ou *NÃO*`,
  optedOut: `${INFO} Pronto! Você *não vai mais receber ofertas* da loja por aqui. \n\nOs seus pontos continuam guardados e você pode consultá-los quando quiser. Se mudar de ideia, é só escrever *QUERO PROMOÇÕES*.${BACK}`,
  accepted: `${OFFICE} Combinado! Você vai receber as *ofertas* da loja por aqui, no máximo 1 por semana. Para parar, é só escrever *SAIR*. \n\n${MENU}\n\n`,
  refused: `${OFFICE} Tudo bem, você *não vai receber ofertas* por aqui. Se mudar de ideia, é só escrever *QUERO PROMOÇÕES*. \n\n${MENU}\n\n`,
  handoff: `${OFFICE} Certo! Uma pessoa da nossa equipe vai falar com você por aqui. \n\nEnquanto isso eu fico em silêncio nesta conversa. Para voltar a falar comigo, digite *VOLTAR*.`,
  howItWorks: `${OFFICE} Como funciona o *PROGRAMA DE FIDELIDADE* \n\nSempre que você comprar na Loja Teste você estará gerando créditos acumulativos.\n\n${MENU}\n\n`,
  invalid: `${SORRY}\u2049 Desculpe, sua resposta *não é válida*. Ainda estou aprendendo novos vocabulários..rsrs\n\nTente novamente ou digite *voltar* para voltar ao menu principal`,
  gaveUp: `${SORRY} Desculpe, não consegui atender a sua mensagem agora. \u{1F622} \n\nTente de novo mais tarde ou fale com a gente no balcão da loja.`,
  myData: `\u{1F512} *Seus dados no Programa de Fidelidade da Loja Teste * \n\nNome: *MARIA DA SILVA*\nTelefone: (11) 98765-4321\nPontos: 60\nOfertas por aqui: sim\n\nEstes dados servem só para o programa de fidelidade. \n\n1\uFE0F\u20E3 Corrigir meu nome \n2\uFE0F\u20E3 Apagar meus dados ${BACK}`,
  eraseWarning: `${INFO} Atenção: com os seus dados apagados, *os seus pontos serão perdidos* e você deixa o programa de fidelidade. \n\nPara confirmar, digite *APAGAR*.${BACK}`,
  confirm: `${OFFICE} Lançar *R$ 12,50* para *MARIA DA SILVA*?\n\nDigite *SIM* para confirmar ou *NÃO* para cancelar.`,
  answerYesOrNo: `${SORRY} Responda *SIM* ou *NÃO*.`,
  eraseRecorded: `${INFO} O seu pedido para apagar os seus dados foi registrado. \nProtocolo: *4* \nA loja vai atender o pedido até *05/02/2027*. \n\nA partir de agora você não recebe mais ofertas por aqui.`,
};
const MARIA = { chat: '5511987654321@c.us', line: '5511987654321' };
const ANA = { chat: '5511955554444@c.us', line: '5511955554444' };

/**
 * One chat's recorded run for the whole oracle: events [ms, "c"|"b"|"r", text] (the partner
 * writes message m1, m2, …; the bot sends a text of TEXT or its own; a read mark up to now),
 * the consent rows as [message, value] (ids in that order) and the lines in tbl_listanegra.
 */
function judge(events, { who = MARIA, rows = [], listed, starts = [-5000], faults = [], consent = true } = {}) {
  const messages = [];
  const outbox = [];
  const seen = [];
  let t = 0;
  let partner = 0;
  for (const [at, kind, text] of events) {
    if (kind === 'c') messages.push({ id: `m${++partner}`, fromMe: false, t: ++t, at, body: text });
    if (kind === 'b') {
      const body = TEXT[text] || text;
      messages.push({ id: `b${t + 1}`, fromMe: true, t: ++t, at, body });
      outbox.push({ to: who.chat, at, body });
    }
    if (kind === 'r') seen.push({ chatId: who.chat, at, seenT: t });
  }
  const seenT = seen.length ? seen[seen.length - 1].seenT : 0;
  const chat = { id: who.chat, isGroup: false, phone: null, seenT, messages,
    unreadCount: messages.filter((m) => !m.fromMe && m.t > seenT).length };
  const consentimentos = rows.map(([mensagem, ofertas], i) => ({ id: i + 1, linha: who.line, ofertas, chat: who.chat, mensagem,
    texto: ofertas === 'S' ? TEXT.askOffers : messages.find((m) => m.id === mensagem)?.body }));
  // By default the mirror of the rows: the line listed when its highest row is N.
  const last = consentimentos[consentimentos.length - 1];
  const listaNegra = listed !== undefined ? listed : last && last.ofertas === 'N' ? [who.line] : [];
  const erp = {
    // Ana is the newcomer the bot registers when she gives her name.
    clientes: [{ codigo: 1, razao: 'MARIA DA SILVA', fone1: '98765-4321', fone2: null, ativo: 'S', opcao: 'CLIENTE' },
      ...(who === ANA && events.some((e) => e[2] === 'Ana Souza') ? [{ codigo: 11, razao: 'ANA SOUZA', fone1: '(11) 95555-4444', fone2: null, ativo: 'S', opcao: 'CLIENTE' }] : [])],
    empresas: [],
    parametros: [{ empresa: 1, fone: '(11) 3333-4444', credito_coeficiente: 0.05 }],
    creditos: [],
    consentimentos,
    listanegra: listaNegra.map((fone) => ({ fone })),
  };
  const run = { config: { inactivityMs: T, pauseMinutes: 1, consent }, initialMaxCodigo: 10, faults,
    programStarts: starts, unexpectedExits: [], freezes: [], probeFailures: [] };
  return check({ record: { chats: [chat], outbox, seen }, erp, run }).map((v) => v.invariant);
}

describe('texts of offers, personal data and a person when asked', () => {
  const cases = [
    [TEXT.optedOut, 'optedOut', null],
    [TEXT.askOffers, 'askOffers', null],
    [TEXT.accepted, 'offersAccepted', 'customer'],
    [TEXT.refused, 'offersRefused', 'customer'],
    [TEXT.handoff, 'handoff', null],
    [TEXT.gaveUp, 'gaveUp', null],
    [TEXT.eraseWarning, 'eraseWarning', null],
    [TEXT.eraseRecorded, 'eraseRecorded', null],
    [`\u{1F512} Não há cadastro deste número no *Programa de Fidelidade da Loja Teste *. \n\nDe você guardamos só a sua escolha sobre receber ofertas por aqui: não.${BACK}`, 'myDataNone', null],
    [`${OFFICE} Digite o seu *nome completo* como deve ficar no cadastro.${BACK}`, 'askCorrectName', null],
    [`${OFFICE} Anotado! A loja vai corrigir o seu nome para *ANA S*. \nProtocolo: *3* \n\n${MENU}\n\n`, 'nameCorrectionRecorded', 'customer'],
    [`${INFO} Para confirmar o pedido para apagar os seus dados, digite *APAGAR*.${BACK}`, 'typeErase', null],
    [`${OFFICE} Que bom que você quer ser nosso parceiro! \n\nConte em uma mensagem o *nome da sua empresa* e *o que ela faz*.${BACK}`, 'askPartner', null],
    [`${OFFICE} Obrigada! A loja recebeu a sua mensagem e vai responder por aqui mesmo, pelo chat. \n\n${MENU}\n\n`, 'partnerRecorded', 'customer'],
    // The newcomer's greeting now points to the partner's data: still the name question.
    [TEXT.newcomer, 'greetingNew', null],
  ];
  for (const [text, kind, menu] of cases) it(kind, () => assert.deepEqual(classify(text), { kind, menu }));
  it('the partner\'s data name the customer', () => assert.equal(classify(TEXT.myData).name, 'MARIA DA SILVA'));

  const words = [
    ['Sair!', 'optOut'], [' parar ', 'optOut'], ['STOP.', 'optOut'], ['Cancelar?', 'optOut'], ['descadastrar;', 'optOut'],
    ['Não  quero promoções', 'optOut'], ['nao quero receber promocoes:', 'optOut'], ['Quero Promoções!', 'optIn'],
    ['quero receber promoções', 'optIn'], ['Atendente', 'handoff'], ['quero falar com um atendente', 'handoff'],
    ['Falar com alguém', 'handoff'], ['humano', 'handoff'], ['voltar!', 'back'], ['sim!', 'yes'], ['Não.', 'no'],
  ];
  for (const [body, kind] of words) it(`"${body}" is ${kind}`, () => assert.ok(says[kind](body)));
  for (const body of ['vou PARAR aí amanhã', 'sair daqui', 'quero pizza', 'não sei', 'stop de reclamar'])
    it(`"${body}" says nothing of offers`, () => assert.ok(!says.optOut(body) && !says.optIn(body) && !says.handoff(body)));
});

describe('no opt-out unrecorded, the preference is the last choice', () => {
  const atMenu = [[0, 'c', 'oi'], [500, 'b', 'greeting'], [600, 'r']];
  const offered = [[0, 'c', 'oi'], [500, 'b', 'newcomer'], [600, 'r'], [3000, 'c', 'Ana Souza'],
    [3500, 'b', 'registered'], [3510, 'b', 'greetingAna'], [3520, 'b', 'askOffers'], [3600, 'r']];
  const UNRECORDED = 'no opt-out unrecorded';
  const NOT_LAST = 'the preference is the last choice';
  const cases = [
    ['an opt-out at the menu with its row and the line listed',
      [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']], { rows: [['m2', 'N']] }, []],
    ['an opt-out without its row', [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']], {}, [UNRECORDED]],
    ['an opt-out whose line is not in tbl_listanegra',
      [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']], { rows: [['m2', 'N']], listed: [] }, [UNRECORDED]],
    ['an opt-out as the first message of a conversation',
      [[0, 'c', 'NÃO QUERO PROMOÇÕES'], [400, 'b', 'optedOut'], [500, 'r'], [3000, 'c', 'oi'], [3400, 'b', 'greeting'], [3500, 'r']],
      { rows: [['m1', 'N']] }, []],
    // Answered at once, out of the order of her messages: the greeting answers the rest.
    ['a waiting partner\'s opt-out answered before her greeting',
      [[0, 'c', 'oi'], [1000, 'c', 'parar'], [1400, 'b', 'optedOut'], [2000, 'c', 'alguém?'], [9000, 'b', 'greeting'], [9100, 'r']],
      { rows: [['m2', 'N']] }, []],
    // The opt-out as her first message leaves the conversation unopened: the greeting, when a
    // place is free, opens it and answers what she wrote meanwhile.
    ['a waiting partner\'s opt-out as her first message, her greeting later',
      [[0, 'c', 'Não quero receber promoções'], [100, 'b', 'optedOut'], [2500, 'c', 'OI'], [37000, 'c', '2'],
        [76000, 'b', 'greeting'], [76100, 'r']], { rows: [['m1', 'N']] }, []],
    ['the program gave up on the opt-out',
      [...atMenu, [3000, 'c', 'STOP'], [9000, 'b', 'gaveUp'], [9100, 'r']], {}, []],
    ['"4" at the customer menu', [...atMenu, [3000, 'c', '4'], [3400, 'b', 'optedOut'], [3500, 'r']], { rows: [['m2', 'N']] }, []],
    ['"4" at the customer menu without its row', [...atMenu, [3000, 'c', '4'], [3400, 'b', 'optedOut'], [3500, 'r']], {}, [UNRECORDED]],
    ['"4" answering the name question recorded as an opt-out',
      [[0, 'c', 'oi'], [500, 'b', 'newcomer'], [600, 'r'], [3000, 'c', '4'], [3400, 'b', 'invalid'], [3500, 'r']],
      { who: ANA, rows: [['m2', 'N']] }, [NOT_LAST]],
    // Written before the answer to "2" came: its step is not known, a row may or may not follow.
    ['a "4" of unknown step, recorded', [...atMenu, [3000, 'c', '2'], [3010, 'c', '4'], [3400, 'b', 'howItWorks'], [3800, 'b', 'optedOut'], [3900, 'r']], { rows: [['m3', 'N']] }, []],
    ['a "4" of unknown step, not recorded', [...atMenu, [3000, 'c', '2'], [3010, 'c', '4'], [3400, 'b', 'howItWorks'], [3800, 'b', 'invalid'], [3900, 'r']], {}, []],
    ['a keyword in a sentence, no row', [...atMenu, [3000, 'c', 'vou PARAR aí amanhã'], [3400, 'b', 'invalid'], [3500, 'r']], {}, []],
    ['a keyword in a sentence recorded as an opt-out',
      [...atMenu, [3000, 'c', 'vou PARAR aí amanhã'], [3400, 'b', 'invalid'], [3500, 'r']], { rows: [['m2', 'N']] }, [NOT_LAST]],
    ['"sim!" to the question after a registration', [...offered, [6000, 'c', 'sim!'], [6400, 'b', 'accepted'], [6500, 'r']],
      { who: ANA, rows: [['m3', 'S']] }, []],
    ['"sim!" recorded as N', [...offered, [6000, 'c', 'sim!'], [6400, 'b', 'accepted'], [6500, 'r']], { who: ANA, rows: [['m3', 'N']] }, [NOT_LAST]],
    ['"sim!" without its row', [...offered, [6000, 'c', 'sim!'], [6400, 'b', 'accepted'], [6500, 'r']], { who: ANA }, [NOT_LAST]],
    ['"não" to the question', [...offered, [6000, 'c', 'não'], [6400, 'b', 'refused'], [6500, 'r']], { who: ANA, rows: [['m3', 'N']] }, []],
    ['another answer to the question, no row', [...offered, [6000, 'c', '2'], [6400, 'b', 'howItWorks'], [6500, 'r']], { who: ANA }, []],
    ['another answer to the question recorded as a yes',
      [...offered, [6000, 'c', 'talvez'], [6400, 'b', 'invalid'], [6500, 'r']], { who: ANA, rows: [['m3', 'S']] }, [NOT_LAST]],
    ['no answer at all, no row', offered, { who: ANA }, []],
    ['a registration that recorded a choice', offered, { who: ANA, rows: [['m2', 'S']] }, [NOT_LAST]],
    ['an opt-in then an opt-out: the opt-out is the preference',
      [...atMenu, [3000, 'c', 'QUERO PROMOÇÕES'], [3400, 'b', 'askOffers'], [3500, 'r'], [6000, 'c', 'SIM'], [6400, 'b', 'accepted'], [6500, 'r'],
        [9000, 'c', 'descadastrar'], [9400, 'b', 'optedOut'], [9500, 'r']], { rows: [['m3', 'S'], ['m4', 'N']] }, []],
    ['an opt-in then an opt-out, the rows in the wrong order',
      [...atMenu, [3000, 'c', 'QUERO PROMOÇÕES'], [3400, 'b', 'askOffers'], [3500, 'r'], [6000, 'c', 'SIM'], [6400, 'b', 'accepted'], [6500, 'r'],
        [9000, 'c', 'descadastrar'], [9400, 'b', 'optedOut'], [9500, 'r']], { rows: [['m4', 'N'], ['m3', 'S']], listed: [MARIA.line] }, [NOT_LAST, UNRECORDED]],
    ['an opt-out then an opt-in: the line leaves tbl_listanegra',
      [...atMenu, [3000, 'c', 'sair'], [3400, 'b', 'optedOut'], [3500, 'r'], [6000, 'c', 'quero receber promoções'], [6400, 'b', 'askOffers'], [6500, 'r'],
        [9000, 'c', 'Sim'], [9400, 'b', 'accepted'], [9500, 'r']], { rows: [['m2', 'N'], ['m4', 'S']], listed: [MARIA.line] }, [UNRECORDED]],
    ['APAGAR after the warning', [...atMenu, [3000, 'c', 'MEUS DADOS'], [3400, 'b', 'myData'], [3500, 'r'], [6000, 'c', '2'],
      [6400, 'b', 'eraseWarning'], [6500, 'r'], [9000, 'c', 'apagar'], [9400, 'b', 'eraseRecorded'], [9500, 'r']], { rows: [['m4', 'N']] }, []],
    ['APAGAR after the warning without its row', [...atMenu, [3000, 'c', 'MEUS DADOS'], [3400, 'b', 'myData'], [3500, 'r'], [6000, 'c', '2'],
      [6400, 'b', 'eraseWarning'], [6500, 'r'], [9000, 'c', 'apagar'], [9400, 'b', 'eraseRecorded'], [9500, 'r']], {}, [UNRECORDED]],
    ['a keyword where staff confirm an operation, not read', [...atMenu, [3000, 'c', '2'], [3400, 'b', 'confirm'], [3500, 'r'],
      [6000, 'c', 'Cancelar'], [6400, 'b', 'answerYesOrNo'], [6500, 'r']], {}, []],
    ['a keyword where staff confirm an operation, taken for an opt-out', [...atMenu, [3000, 'c', '2'], [3400, 'b', 'confirm'], [3500, 'r'],
      [6000, 'c', 'Cancelar'], [6400, 'b', 'optedOut'], [6500, 'r']], {}, [NOT_LAST]],
    ['a keyword in a sentence told it stopped the offers',
      [...atMenu, [3000, 'c', 'vou PARAR aí amanhã'], [3400, 'b', 'optedOut'], [3500, 'r']], {}, [NOT_LAST]],
    // An older chat's name lacks the mobile's ninth digit: the same line either way.
    ['an opt-out recorded under the line without its ninth digit',
      [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']],
      { who: { chat: '551187654321@c.us', line: '551187654321' }, rows: [['m2', 'N']], listed: ['5511987654321'] }, []],
    ['an opt-out recorded under another line',
      [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']],
      { who: { chat: '551187654321@c.us', line: '551187654322' }, rows: [['m2', 'N']], listed: ['551187654322'] }, [NOT_LAST]],
    ['an opt-out from a chat without a readable number, kept under the chat',
      [[0, 'c', 'sair'], [400, 'b', 'optedOut'], [500, 'r']], { who: { chat: '123456789012345@lid', line: '123456789012345@lid' }, rows: [['m1', 'N']], listed: [] }, []],
    ['an opt-out from a chat without a readable number, not kept',
      [[0, 'c', 'sair'], [400, 'b', 'optedOut'], [500, 'r']], { who: { chat: '123456789012345@lid', line: null } }, []],
    ['the rules wait for their switch', [...atMenu, [3000, 'c', 'Sair!'], [3400, 'b', 'optedOut'], [3500, 'r']], { consent: false }, []],
  ];
  for (const [name, events, options, violated] of cases) {
    it(name, () => assert.deepEqual([...new Set(judge(events, options))].sort(), [...violated].sort()));
  }
});

describe('a hand-off pause is silent and its messages are accounted for', () => {
  const handedOff = [[0, 'c', 'oi'], [500, 'b', 'greeting'], [600, 'r'], [3000, 'c', 'ATENDENTE'], [3400, 'b', 'handoff'],
    [8000, 'c', 'alô?'], [12000, 'c', '1']];
  const SILENT = 'nothing said during a hand-off pause';
  const cases = [
    ['ended by VOLTAR', [...handedOff, [20000, 'c', 'Voltar'], [20400, 'b', 'greeting'], [20500, 'r']], {}, []],
    ['a text during the pause', [...handedOff, [12400, 'b', 'invalid'], [20000, 'c', 'Voltar'], [20400, 'b', 'greeting'], [20500, 'r']], {}, [SILENT]],
    ['ended by its time: the messages read, the next one greeted',
      [...handedOff, [64000, 'r'], [70000, 'c', 'oi'], [70400, 'b', 'greeting'], [70500, 'r']], {}, []],
    ['ended by its time, a message of the pause answered in it',
      [...handedOff, [30000, 'b', 'howItWorks'], [64000, 'r'], [70000, 'c', 'oi'], [70400, 'b', 'greeting'], [70500, 'r']], {}, [SILENT]],
    ['forgotten by a restart: the hand-off repeated',
      [...handedOff, [14000, 'b', 'handoff'], [40000, 'c', 'voltar'], [40400, 'b', 'greeting'], [40500, 'r']],
      { starts: [-5000, 13000], faults: [{ kind: 'programKill', at: 10000 }] }, []],
    ['repeated without a restart', [...handedOff, [14000, 'b', 'handoff'], [40000, 'c', 'voltar'], [40400, 'b', 'greeting'], [40500, 'r']], {}, [SILENT]],
    // Without the pause the same messages are left unanswered.
    ['no hand-off, messages left', [[0, 'c', 'oi'], [500, 'b', 'greeting'], [600, 'r'], [3000, 'c', 'ATENDENTE'], [3400, 'b', 'invalid'],
      [8000, 'c', 'alô?'], [12000, 'c', '1'], [20000, 'c', 'Voltar'], [20400, 'b', 'greeting'], [20500, 'r']], {}, ['every message accounted for']],
  ];
  for (const [name, events, options, violated] of cases) {
    it(name, () => assert.deepEqual([...new Set(judge(events, options))].sort(), [...violated].sort()));
  }
});

describe('the schedule of offers, hand-offs and personal data', () => {
  const withSwitch = (value, make) => {
    const before = process.env.CHAOS_CONSENT;
    process.env.CHAOS_CONSENT = value;
    try {
      return make();
    } finally {
      if (before === undefined) delete process.env.CHAOS_CONSENT;
      else process.env.CHAOS_CONSENT = before;
    }
  };
  const offerKinds = new Set([...OFFER_KINDS, 'optOutWaiting']);
  const on = withSwitch('1', () => makeSchedule(77, 10));
  const off = withSwitch('0', () => makeSchedule(77, 10));

  it('leaves the rest of the seed\'s schedule as it was', () => {
    const rest = (s) => JSON.stringify(s.sessions.filter((x) => !offerKinds.has(x.kind)).map(({ id, ...x }) => x));
    assert.equal(rest(on), rest(off));
    assert.ok(!off.sessions.some((x) => offerKinds.has(x.kind)));
  });

  it('brings every kind of these customers', () => {
    const kinds = new Set(on.sessions.map((x) => x.kind));
    assert.deepEqual(OFFER_KINDS.filter((k) => !kinds.has(k)), []);
  });

  it('writes the keywords so that they read as keywords, and the sentences so that they do not', () => {
    const texts = (kind) => on.sessions.filter((x) => x.kind === kind).map((x) => x.steps.map((s) => s.texts[0]));
    for (const steps of texts('optOutFirst')) assert.ok(says.optOut(steps[0]), steps[0]);
    for (const steps of texts('optOutMenu')) assert.ok(says.optOut(steps[1]), steps[1]);
    for (const steps of texts('optInWords')) assert.ok(says.optIn(steps[1]), steps[1]);
    for (const steps of texts('sentence')) assert.ok(!says.optOut(steps[1]) && !says.optIn(steps[1]) && !says.handoff(steps[1]), steps[1]);
    for (const steps of texts('handoffBack')) assert.ok(says.handoff(steps[1]) && says.back(steps[steps.length - 2]), steps.join(' | '));
  });
});

'use strict';

// The kinds of text the shop's bot sends, recognised by their wording as the customers read it
// (the message catalogue's texts after the chat channel turned "\n" into line breaks). A text
// of none of these kinds is "other" (e.g. an apology a newer program sends when it gives up).

const KINDS = [
  ['greetingKnown', /^\S*Olá \*(.*?)\*!\nVocê está no \*Programa de Fidelidade da /s],
  ['greetingNew', /Identifiquei que você é novo aqui\. .*Poderia dizer seu nome completo\?/s],
  ['points', /^\S* Olha (.*), você possui: (-?\d+)! /s],
  ['noPoints', /^\S* Pôxa (.*), infelizmente não encontrei nenhum ponto em seu cadastro\./s],
  ['staffPoints', /^\S* Pontos do cliente: (.*) : (-?\d+)! /s],
  ['staffNoPoints', /^\S* O cliente (.*) infelizmente não possui pontos em seu cadastro\./s],
  ['howItWorks', /^\S* Como funciona o \*PROGRAMA DE FIDELIDADE\*/s],
  ['referral', /^\S* Como funciona a indicação no \*PROGRAMA DE FIDELIDADE\*/s],
  ['askPhone', /Solicite o número do celular do cliente\./s],
  ['notFound', /^\S* Cliente com fone : (.*) não encontrado no PROGRAMA DE FIDELIDADE\./s],
  ['invalid', /Desculpe, sua resposta \*não é válida\*/s],
  ['timeOut', /Seu tempo de atendimento acabou\./s],
  ['registered', /Seu cadastro foi realizado com sucesso!/s],
  ['cannotRegister', /Desculpe, não consegui fazer o seu cadastro no \*Programa de Fidelidade/s],
  ['unidentified', /funciona pelo número do seu telefone, mas não consegui ler o seu número/s],
  // The staff's credits and redemptions.
  ['askPassPhrase', /Para lançar ou utilizar pontos, digite a \*senha de lançamentos\*\./s],
  ['askOperationPhone', /^\S* Digite o número do celular do cliente\./s],
  ['askPurchase', /^\S* Cliente: \*(.*?)\*\nSaldo: .*Digite o \*valor da compra\* em reais/s],
  ['askRedeem', /^\S* Cliente: \*(.*?)\*\nSaldo nesta loja: .*Digite quantos \*reais\* o cliente vai utilizar/s],
  ['confirmOperation', /Digite \*SIM\* para confirmar ou \*NÃO\* para cancelar\./s],
  ['operationRecorded', /^\S* (Compra lançada para|Pontos utilizados por) \*(.*?)\*! .*\nRecibo: \*(\d+)\*/s],
  ['operationUncertain', /não sei se o lançamento foi gravado/s],
  ['nothingRecorded', /nada foi lançado/is],
  // The apology when the program gives up on a message.
  ['gaveUp', /Desculpe, não consegui atender a sua mensagem agora\./s],
  // Offers: the opt-out, the question and its two answers.
  ['optedOut', /^\S* Pronto! Você \*não vai mais receber ofertas\* da loja por aqui\./s],
  ['askOffers', /Quer receber ofertas da loja por aqui\? No máximo 1 por semana\. Responda \*SIM\* ou \*NÃO\*/s],
  ['offersAccepted', /^\S* Combinado! Você vai receber as \*ofertas\* da loja por aqui/s],
  ['offersRefused', /^\S* Tudo bem, você \*não vai receber ofertas\* por aqui\./s],
  // A person when asked.
  ['handoff', /^\S* Certo! Uma pessoa da nossa equipe vai falar com você por aqui\./s],
  // The partner's own data.
  ['myData', /^\S* \*Seus dados no Programa de Fidelidade da .*?\nNome: \*(.*?)\*\n/s],
  ['myDataNone', /^\S* Não há cadastro deste número no \*Programa de Fidelidade da /s],
  ['askCorrectName', /Digite o seu \*nome completo\* como deve ficar no cadastro\./s],
  ['nameCorrectionRecorded', /^\S* Anotado! A loja vai corrigir o seu nome para \*/s],
  ['eraseWarning', /Atenção: com os seus dados apagados, \*os seus pontos serão perdidos\*/s],
  ['typeErase', /Para confirmar o pedido para apagar os seus dados, digite \*APAGAR\*\./s],
  ['eraseRecorded', /O seu pedido para apagar os seus dados foi registrado\./s],
  // A company that wants to be a partner.
  ['askPartner', /Que bom que você quer ser nosso parceiro!/s],
  ['partnerRecorded', /^\S* Obrigada! A loja recebeu a sua mensagem e vai responder por aqui/s],
];

/**
 * What a delivered text is: {kind, name?, balance?, typed?, menu}; menu is "customer", "staff"
 * or null (which menu the text ends with).
 */
function classify(body) {
  const text = String(body);
  const menu = text.includes('Consultar meus pontos')
    ? 'customer'
    : text.includes('Consultar pontos do cliente')
      ? 'staff'
      : null;
  for (const [kind, pattern] of KINDS) {
    const match = pattern.exec(text);
    if (!match) continue;
    const found = { kind, menu };
    if (kind === 'greetingKnown' || kind === 'noPoints' || kind === 'staffNoPoints' || kind === 'myData')
      found.name = match[1];
    if (kind === 'points' || kind === 'staffPoints') {
      found.name = match[1];
      found.balance = Number(match[2]);
    }
    if (kind === 'notFound') found.typed = match[1];
    if (kind === 'askPurchase' || kind === 'askRedeem') found.name = match[1];
    if (kind === 'operationRecorded') {
      found.operation = match[1].startsWith('Compra') ? 'C' : 'R';
      found.name = match[2];
      found.receipt = Number(match[3]);
    }
    return found;
  }
  return { kind: 'other', menu };
}

/** Kinds that open a conversation and may answer what the partner wrote before them. */
const GREETINGS = new Set(['greetingKnown', 'greetingNew']);
/**
 * Kinds after which the dialogue legitimately stays silent: a partner without a readable number
 * is told once per conversation, and a newcomer whose number the ERP cannot store is told once.
 */
const SILENCING = new Set(['unidentified', 'cannotRegister']);

// ---- what partners write, read as the program reads whole messages ---------------------------

/**
 * A whole message as the dialogue compares it with its words: trimmed, accents dropped, upper
 * case, final punctuation dropped, inner blanks collapsed.
 */
function normalised(body) {
  return String(body)
    .trim()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toUpperCase()
    .replace(/[.!?,;:]+$/, '')
    .trim()
    .replace(/\s+/g, ' ');
}

const OPT_OUT_WORDS = new Set(['SAIR', 'PARAR', 'STOP', 'CANCELAR', 'DESCADASTRAR', 'NAO QUERO PROMOCOES',
  'NAO QUERO RECEBER PROMOCOES']);
const OPT_IN_WORDS = new Set(['QUERO PROMOCOES', 'QUERO RECEBER PROMOCOES']);
const HANDOFF_WORDS = new Set(['ATENDENTE', 'HUMANO', 'FALAR COM ALGUEM']);

/** What a partner's message says of itself, before the step of the dialogue is known. */
const says = {
  optOut: (body) => OPT_OUT_WORDS.has(normalised(body)),
  optIn: (body) => OPT_IN_WORDS.has(normalised(body)),
  handoff: (body) => HANDOFF_WORDS.has(normalised(body)) || normalised(body).includes('ATENDENTE'),
  back: (body) => normalised(body) === 'VOLTAR',
  yes: (body) => normalised(body) === 'SIM',
  no: (body) => normalised(body) === 'NAO',
  erase: (body) => normalised(body) === 'APAGAR',
  four: (body) => normalised(body) === '4',
};

module.exports = { classify, GREETINGS, SILENCING, normalised, says, OPT_OUT_WORDS, OPT_IN_WORDS, HANDOFF_WORDS };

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
    if (kind === 'greetingKnown' || kind === 'noPoints' || kind === 'staffNoPoints')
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

module.exports = { classify, GREETINGS, SILENCING };

'use strict';

// The oracle's own reading of telephone numbers, on libphonenumber-js (region BR): which
// telephone lines an ERP's phone field holds, and which line a chat belongs to. A line is named
// by its E.164 form ("+5517981234567"). Written independently of the program: only the forms
// README.md says an ERP writes are taken apart here, and libphonenumber-js does the reading.

const { parsePhoneNumberFromString } = require('libphonenumber-js/max');

// Where one field holds two numbers: "(17) 98123-4567 / 3222-1100", also ";", ",", " ou ", " e ".
const SEPARATORS = /\s*(?:\/|;|,|\bou\b|\be\b)\s*/i;
// An extension after the number is no part of the line: "ramal 21", "r. 21", "ext 21", "x21".
const EXTENSION = /\s*(?:ramal|r\.|ext\.?|x)\s*\d{1,5}\s*$/i;
// "3222-1100-21": a third hyphenated group after a complete local number is an extension.
const HYPHEN_EXTENSION = /^(.*\d{4}-\d{4})-\d{1,5}$/;

/**
 * A Brazilian mobile written in its old 8-digit form ("(17) 8123-4567", local number starting
 * with 6 to 9) is the same line as the 9-digit one ("(17) 98123-4567").
 */
function modernBrazilian(e164) {
  const match = /^\+55(\d{2})([6-9]\d{7})$/.exec(e164);
  return match ? `+55${match[1]}9${match[2]}` : e164;
}

/** The line of one written number, or null; `area` is used for a number without one. */
function lineOfWritten(text, area) {
  let written = text.trim();
  if (!/\d/.test(written)) return null;
  written = written.replace(EXTENSION, '');
  const hyphenated = HYPHEN_EXTENSION.exec(written);
  if (hyphenated) written = hyphenated[1];
  written = written.replace(/0\s*x\s*x\s*/i, '0');
  const digits = written.replace(/\D/g, '');
  // A local number alone (8 or 9 digits, no trunk or country prefix) takes the area code.
  const local = !written.startsWith('+') && /^[2-9]\d{7,8}$/.test(digits);
  const parsed = parsePhoneNumberFromString(local ? `${area} ${written}` : written, 'BR');
  if (parsed && parsed.number) {
    if (parsed.countryCallingCode === '55') {
      // A Brazilian line has an area code and 8 or 9 digits.
      if (!/^\d{10,11}$/.test(parsed.nationalNumber)) return null;
      return modernBrazilian(parsed.number);
    }
    return parsed.number;
  }
  // Another country's number libphonenumber-js does not know: its digits as written after "+".
  const plus = /^\+(\d{8,15})$/.exec(written.replace(/[\s().-]/g, ''));
  return plus ? `+${plus[1]}` : null;
}

/** The check digit of a CPF (weights 10..2, then 11..2) or a CNPJ (5..2, 9..2; then 6..2, 9..2). */
function checkDigit(digits, count, weights) {
  let sum = 0;
  for (let i = 0; i < count; i++) sum += Number(digits[i]) * weights[i];
  const rest = sum % 11;
  return rest < 2 ? 0 : 11 - rest;
}

const CPF_WEIGHTS = [[10, 9, 8, 7, 6, 5, 4, 3, 2], [11, 10, 9, 8, 7, 6, 5, 4, 3, 2]];
const CNPJ_WEIGHTS = [
  [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2],
  [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2],
];

function isCpf(d) {
  return d.length === 11 && checkDigit(d, 9, CPF_WEIGHTS[0]) === Number(d[9]) &&
    checkDigit(d, 10, CPF_WEIGHTS[1]) === Number(d[10]);
}

function isCnpj(d) {
  return d.length === 14 && checkDigit(d, 12, CNPJ_WEIGHTS[0]) === Number(d[12]) &&
    checkDigit(d, 13, CNPJ_WEIGHTS[1]) === Number(d[13]);
}

/** Eight digits that read as day, month and a year of 1900 to 2099. */
function isDate(d) {
  if (d.length !== 8) return false;
  const day = Number(d.slice(0, 2));
  const month = Number(d.slice(2, 4));
  const century = d.slice(4, 6);
  return day >= 1 && day <= 31 && month >= 1 && month <= 12 && (century === '19' || century === '20');
}

/**
 * A field where a run of digits written alone (not after "+") is also a CPF, a CNPJ or a date:
 * nothing tells which value was meant, and such a field names no line (docs/reference.md, "Who is writing").
 */
function holdsOtherValue(field) {
  for (const match of String(field).matchAll(/(?<![\d+])(?<!\+\s)\d+(?!\d)/g)) {
    const digits = match[0];
    if (isCpf(digits) || isCnpj(digits) || isDate(digits)) return true;
  }
  return false;
}

/**
 * Every line a field holds. A second number without area code takes the first one's.
 * @param {string|null} field
 * @param {string} shopArea the shop's area code, for numbers the ERP stored without one
 */
function linesOfField(field, shopArea) {
  if (field === null || field === undefined) return [];
  if (holdsOtherValue(field)) return [];
  const lines = [];
  let area = shopArea;
  for (const part of String(field).split(SEPARATORS)) {
    const line = lineOfWritten(part, area);
    if (!line) continue;
    if (line.startsWith('+55')) area = line.slice(3, 5);
    if (!lines.includes(line)) lines.push(line);
  }
  return lines;
}

/**
 * The line of a chat: a person's chat identifier carries the international number; a hidden
 * identifier ("…@lid") has only the phone the web client knows for it, or none.
 */
function lineOfChat(chatId, knownPhone) {
  const person = /^(\d{8,15})@c\.us$/.exec(chatId);
  const digits = person ? person[1] : knownPhone ? /^(\d{8,15})/.exec(knownPhone)?.[1] : null;
  if (!digits) return null;
  return lineOfWritten(`+${digits}`, '') || `+${digits}`;
}

/** A line's chat identifier: the international digits. */
const chatIdOfLine = (line) => `${line.slice(1)}@c.us`;

module.exports = { holdsOtherValue, linesOfField, lineOfWritten, lineOfChat, chatIdOfLine, modernBrazilian };
